#include "matching/AudioSampleMatcher.h"
#include "matching/SpectrumFrame.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace VynDSP
{
namespace
{
// The lowest partials carry the pitch of a stiff string; higher ones are stretched the most and
// are too weak and too short-lived on a struck note to be read well.
constexpr int fittedPartials = 8;
// A partial this far under the loudest is noise, not part of the series.
constexpr float partialFloor = 0.01f; // -40 dB
// The longest excerpt read: some 0.75 s at 44.1 kHz, a tenth of a hertz of resolution once the
// peaks are interpolated, which is a cent or two at the lowest notes.
constexpr int maxOrder = 15;
constexpr int minOrder = 12;
// Stretch under this (a sixth partial a few cents sharp) is a harmonic sound's: its pitch is
// left as the period gives it.
constexpr double minStretch = 1.0e-4;
// A piano's bass strings reach some 0.0005 and its top strings some 0.02; beyond, the series
// is no string's.
constexpr double maxStretch = 0.05;
// A string's partials follow the stretched series within a cent or two.
constexpr double maxPartialScatterCents = 3.0;

// The frequency of the largest peak within [lo, hi] Hz, interpolated on the log magnitude, and
// its magnitude; 0 when the range holds no local maximum.
float peakIn(const SpectrumFrame& spectrum, double binHz, double lo, double hi, float& magnitude)
{
    const int size = spectrum.getSize();
    const int first = std::max(2, static_cast<int>(std::ceil(lo / binHz)));
    const int last = std::min(size / 2 - 2, static_cast<int>(std::floor(hi / binHz)));
    int best = -1;
    for (int k = first; k <= last; ++k)
        if (spectrum.magnitude(k) >= spectrum.magnitude(k - 1) && spectrum.magnitude(k) > spectrum.magnitude(k + 1) &&
            (best < 0 || spectrum.magnitude(k) > spectrum.magnitude(best)))
            best = k;
    magnitude = best < 0 ? 0.0f : spectrum.magnitude(best);
    if (best < 0 || !(magnitude > 0.0f))
        return 0.0f;
    const double a = std::log(std::max(spectrum.magnitude(best - 1), 1.0e-20f));
    const double b = std::log(static_cast<double>(magnitude));
    const double c = std::log(std::max(spectrum.magnitude(best + 1), 1.0e-20f));
    const double den = a - 2.0 * b + c;
    const double shift = den < 0.0 ? 0.5 * (a - c) / den : 0.0;
    return static_cast<float>((best + std::clamp(shift, -0.5, 0.5)) * binHz);
}
} // namespace

float AudioSampleMatcher::partialSeriesFundamental(const float* x, int n, double sampleRate, float pitchHz)
{
    if (x == nullptr || !(sampleRate > 0.0) || !std::isfinite(sampleRate) || !(pitchHz > 0.0f) ||
        !std::isfinite(pitchHz))
        return pitchHz;
    int order = maxOrder;
    while (order >= minOrder && (1 << order) > n)
        --order;
    if (order < minOrder)
        return pitchHz;
    SpectrumFrame spectrum(order);
    spectrum.analyse(x, 0);
    const double binHz = sampleRate / spectrum.getSize();
    // The partials must stand apart by several bins to be read one by one.
    if (pitchHz < 6.0 * binHz)
        return pitchHz;

    // Partial k of a stiff string lies at k f0 sqrt(1 + B k^2): (f_k / k)^2 = f0^2 + f0^2 B k^2,
    // a straight line in k^2 fitted by least squares.
    double loudest = 0.0;
    float found[fittedPartials + 1] {};
    float level[fittedPartials + 1] {};
    for (int k = 1; k <= fittedPartials; ++k)
    {
        const double centre = k * static_cast<double>(pitchHz);
        if (centre * 1.1 >= 0.45 * sampleRate)
            break;
        // Up to a tenth sharp or a twentieth flat of the harmonic: the period read lies between
        // the stretched partials, and never a partial's spacing away.
        found[k] = peakIn(spectrum, binHz, centre * 0.95 - 0.5 * binHz, centre * 1.1 + 0.5 * binHz, level[k]);
        loudest = std::max(loudest, static_cast<double>(level[k]));
    }
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    int count = 0;
    bool first = false;
    for (int k = 1; k <= fittedPartials; ++k)
    {
        if (!(found[k] > 0.0f) || level[k] < partialFloor * loudest)
            continue;
        const double xk = static_cast<double>(k) * k;
        const double yk = std::pow(found[k] / static_cast<double>(k), 2.0);
        sx += xk;
        sy += yk;
        sxx += xk * xk;
        sxy += xk * yk;
        ++count;
        first = first || k == 1;
    }
    if (count < 3 || !first)
        return pitchHz;
    const double den = count * sxx - sx * sx;
    if (!(den > 0.0))
        return pitchHz;
    const double slope = (count * sxy - sx * sy) / den;
    const double intercept = (sy - slope * sx) / count;
    if (!(intercept > 0.0))
        return pitchHz;
    const double stretch = slope / intercept;
    if (!(stretch >= minStretch && stretch <= maxStretch))
        return pitchHz;
    // Every partial read must lie on the fitted series: two detuned oscillators, a chorus or a
    // filter sweep move the peaks apart at random, and such a scatter fits a stretch by chance.
    for (int k = 1; k <= fittedPartials; ++k)
    {
        if (!(found[k] > 0.0f) || level[k] < partialFloor * loudest)
            continue;
        const double fitted = k * std::sqrt(intercept * (1.0 + stretch * k * k));
        if (!(std::abs(1200.0 * std::log2(found[k] / fitted)) < maxPartialScatterCents))
            return pitchHz;
    }
    // The fundamental heard is the first partial's.
    const double fundamental = std::sqrt(intercept * (1.0 + stretch));
    // A fit that moves the pitch by half a semitone has read another series than the period's.
    if (!(std::abs(1200.0 * std::log2(fundamental / pitchHz)) < 50.0))
        return pitchHz;
    return static_cast<float>(fundamental);
}

} // namespace VynDSP
