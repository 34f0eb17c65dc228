#include "dsp/voices/keys/PhysicalKeyVoice.h"

#include <algorithm>
#include <cmath>

namespace VynDSP
{

namespace
{

constexpr double kTwoPi = 6.283185307179586;
constexpr float kPi = 3.14159265f;
// ln 1000: a decay rate of kSixtyDb / T falls by 60 dB in T seconds.
constexpr float kSixtyDb = 6.9078f;
// Below this the thump noise is inaudible and stops being generated.
constexpr float kThumpFloor = 0.000001f;
// Modes below this amplitude at note-on would be culled at the first clean-up anyway.
constexpr float kAmplitudeFloor = 1e-7f;

// A knob value on 0..10; anything non-finite takes the knob's resting value.
float knob(float value, float fallback) noexcept
{
    return std::isfinite(value) ? std::clamp(value, 0.0f, 10.0f) : fallback;
}

float unit(float value, float fallback) noexcept
{
    return knob(value, fallback) / 10.0f;
}

// Position of the key on an 88-key keyboard, 0 at the lowest A and 1 at the top C.
float keyPosition(int32_t note) noexcept
{
    return std::clamp((static_cast<float>(note) - 21.0f) / 87.0f, 0.0f, 1.0f);
}

// A fixed, well-spread pseudo-random value in -1..1 for each key, so every string of every note
// gets its own place in the stereo picture and the same one each time it is struck.
float hashToUnit(uint32_t k) noexcept
{
    k ^= k >> 16;
    k *= 0x7feb352du;
    k ^= k >> 15;
    k *= 0x846ca68bu;
    return static_cast<float>((k >> 16) ^ (k & 0xffffu)) / 32767.5f - 1.0f;
}

double bandFrequency(double hz, double sampleRate) noexcept
{
    return std::max(20.0, std::min(0.45 * sampleRate, hz));
}

} // namespace

void KeyThumpBand::setUp(double centreHz, double sampleRate, float damping) noexcept
{
    const float kk = static_cast<float>(std::tan(static_cast<double>(kPi) * centreHz / sampleRate));
    k = damping;
    a1 = 1.0f / (1.0f + kk * (kk + damping));
    a2 = a1 * kk;
    a3 = a2 * kk;
}

PhysicalKeyVoice::NoteTerms PhysicalKeyVoice::beginNote(const KeyModelParams& p) noexcept
{
    if (!(sampleRate > 1000.0) || !std::isfinite(sampleRate))
        sampleRate = 44100.0;
    velocity = std::isfinite(velocity) ? std::clamp(velocity, 0.0f, 1.0f) : 0.0f;
    dirty = true; // the new modes' decay factors are computed with their first rotations
    pickupLow[0] = pickupLow[1] = pickupScale = 0.0f;
    lowBand.s1 = lowBand.s2 = highBand.s1 = highBand.s2 = 0.0f;
    NoteTerms terms;
    terms.fs = static_cast<float>(sampleRate);
    terms.v = velocity;
    terms.kp = keyPosition(note);
    terms.h = unit(p.hammerStrike, 0.0f);
    // The decay knob scales every decay time by 1/4 .. 4 around its centre.
    terms.c = std::exp2((knob(p.keyDecay, 5.0f) - 5.0f) / 2.5f);
    return terms;
}

void PhysicalKeyVoice::strike(int32_t engine, int32_t key, float noteVelocity, double rate, double frequency,
                              const KeyModelParams& p) noexcept
{
    sampleRate = rate;
    keyEngine = engine;
    note = key;
    velocity = noteVelocity;
    modes.count = 0;
    damped = false;
    onsetLevel = 0.0f;
    sampleCounter = 0;
    if (engine == 1)
        buildTine(frequency, p);
    else
        buildGrand(frequency, p);
    lastRatio = -1.0;
    dirty = true;
    active = true;
    meterLevel = 1.0f;
}

void PhysicalKeyVoice::buildTine(double frequency, const KeyModelParams& p) noexcept
{
    const NoteTerms terms = beginNote(p);
    const float fs = terms.fs, v = terms.v, kp = terms.kp, h = terms.h, c = terms.c;
    const float s = (1.1f * std::pow(v, 1.35f) + 0.16f) * (1.0f - 0.45f * kp);

    baseFrequency = std::isfinite(frequency) && frequency > 0.0 ? frequency : 0.0;
    const float f = static_cast<float>(baseFrequency);

    modes.clear();
    const float held = kSixtyDb / ((14.0f - 10.5f * std::pow(kp, 0.7f)) * c);
    const float dampedRate = kSixtyDb / (0.42f - 0.3f * kp);
    const auto addMode = [this](float hz, float heldRate, float dampRate, float amplitude)
    {
        if (hz > 0.0f && amplitude > kAmplitudeFloor)
            modes.add(hz, heldRate, dampRate, amplitude, 0.0f);
    };
    // The tine's fundamental, a slightly detuned twin (the tone bar) that beats against it, and
    // the two clangorous cantilever overtones that give the attack its bell.
    addMode(f, held, dampedRate, 0.86f * s);
    addMode(f * (1.0f + 0.0022f * unit(p.keyUnison, 5.0f)), 0.6f * held, dampedRate, 0.14f * s);
    addMode(6.267f * f, kSixtyDb / ((1.0f - 0.6f * kp) * 0.45f * std::sqrt(c)), 2.0f * dampedRate,
            (0.09f * h + 0.02f) * std::pow(v, 0.9f) * (1.0f - 0.3f * kp) * s);
    addMode(17.55f * f, 98.68286f, 2.0f * dampedRate, (0.02f * h + 0.004f) * v * s);

    // The pickup sees the tine's displacement through a saturating field curve and answers with
    // its velocity; the drive sets how far up the curve the tine swings (the bark).
    pickupDrive = (2.4f * unit(p.tineBark, 0.0f) + 0.35f) * (1.0f - 0.3f * kp);
    pickupBias = 0.38f;
    pickupLast = 0.35521778f; // the curve's value at rest, so the first sample has no step
    pickupOutputGain = (0.55f * v + 0.45f) * 0.65f / (0.81683296f * pickupDrive);
    pickupCoefficient = 1.0f - std::exp(-2.0f * kPi * (6500.0f * std::pow(unit(p.keyTone, 5.0f), 1.2f) + 1800.0f) / fs);

    onsetCoefficient = 1.0f - std::exp(-1.0f / (0.0006f * fs));
    silenceThreshold = 0.00002f;
    meterScale = 1.0f / std::max(s, 0.05f);

    thumpLevel = std::max(0.0f, (0.3f + h) * 0.06f * std::pow(v, 1.5f));
    thumpDecay = std::exp(-1.0f / (0.018f * fs));
    thumpMix = std::min(1.0f, 0.4f * h + 0.35f);
    lowBand.setUp(bandFrequency(160.0 + 120.0 * kp, sampleRate), sampleRate, 0.71428573f);
    highBand.setUp(bandFrequency(2400.0, sampleRate), sampleRate, 1.1111112f);
}

// The grand's partials at the note's stretched pitch `f0`, up to the band limit, each with its
// level from the hammer's spectrum, the soundboard's body and where the hammer strikes the string.
PhysicalKeyVoice::GrandPartials PhysicalKeyVoice::grandPartials(double f0, const NoteTerms& terms,
                                                                float tone) const noexcept
{
    const float v = terms.v, kp = terms.kp, h = terms.h, t = tone;
    const double key = static_cast<double>(note);
    // String stiffness: large in the short treble strings, rising again in the wound bass.
    const double inharmonicity =
        std::min(0.02, 0.000113 * std::exp(0.0896 * (key - 48.0)) + 0.0001 * std::exp(-0.12 * (key - 21.0)));
    const double normaliser = std::sqrt(1.0 + inharmonicity);
    const auto partialHz = [&](int n)
    {
        const double dn = static_cast<double>(n);
        return dn * f0 * std::sqrt(1.0 + inharmonicity * dn * dn) / normaliser;
    };

    const float strikePoint = 0.125f - 0.05f * kp;
    const float hardness = std::pow(v * (0.5f * h + 0.5f), 1.3f);
    const float corner = std::exp2((t - 0.5f) * 1.6f) * (0.4f * kp + 0.8f) * (3200.0f * hardness + 900.0f);
    const float combBase = std::abs(std::sin(kPi * strikePoint)) + 0.04f;
    // The treble's partials above the fundamental fall away (short, stiff strings under felt).
    const float treble = note < 45 ? 0.0f
                                   : -16.0f * std::min(1.4f, (static_cast<float>(note) - 45.0f) / 27.0f) *
                                         (1.0f - 0.3f * v * (0.5f * h + 0.5f));
    const float trebleGain = std::pow(10.0f, std::exp2((0.5f - t) * 0.8f) * treble / 20.0f);
    const auto spectrumAt = [&](float f)
    {
        const float rel = f / corner;
        const float lowPass = 1.0f / std::sqrt(rel * rel * rel * rel * rel * rel + 1.0f);
        const float hp = (f / 85.0f) * (f / 85.0f);
        const float highPass = hp / (hp + 1.0f);
        const float octaves = std::log2(f / 240.0f);
        const float body = 1.0f + 0.3f * std::exp(-octaves * octaves / 0.35f);
        return highPass * lowPass * body;
    };

    GrandPartials partials;
    const double nyquistGuard = 0.45 * sampleRate;
    if (!(f0 > 0.0 && partialHz(1) <= nyquistGuard))
        return partials;
    for (int n = 1; n <= GrandPartials::capacity; ++n)
    {
        const double hz = partialHz(n);
        if (hz > nyquistGuard)
            break;
        const float f = static_cast<float>(hz);
        float amplitude = spectrumAt(f);
        if (n > 1)
        {
            const float comb =
                std::pow((std::abs(std::sin(static_cast<float>(n) * kPi * strikePoint)) + 0.04f) / combBase, 0.35f);
            amplitude *= comb * 0.5f * 1.5157166f * std::pow(static_cast<float>(n), -0.6f) * trebleGain;
        }
        partials.frequency[partials.count] = f;
        partials.amplitude[partials.count] = amplitude;
        ++partials.count;
    }
    return partials;
}

// The partials as modes, each scaled by `gain`. Bass notes have two strings per key, the rest
// three; the strings are slightly detuned (less in the upper partials) and the weaker ones die at
// their own rates, which gives the two-stage decay and the slow beating of a real unison. Above
// the 20th partial one mode stands for the strings together.
void PhysicalKeyVoice::addGrandModes(const GrandPartials& partials, float gain, const NoteTerms& terms,
                                     float unison) noexcept
{
    const float kp = terms.kp, h = terms.h, c = terms.c;
    const auto decayAt = [&](float f)
    { return (0.3f + 2.4f * std::pow(kp, 1.4f)) / c + (0.000025f / c) * f + ((2.0f - h) * 0.000000025f / c) * f * f; };

    const int strings = note < 41 ? 2 : 3;
    // Each string's share of the level and its decay multiplier, for two strings and for three.
    static constexpr float shares[2][3] = {{0.88f, 0.12f}, {0.55f, 0.35f, 0.1f}};
    static constexpr float multipliers[2][3] = {{2.6f, 0.5f}, {2.6f, 2.4f, 0.45f}};
    const float spread = std::min(2.0f, std::max(0.0f, knob(unison, 5.0f) / 5.0f)) * (0.8f * kp + 0.6f);
    const float detuneCents[3] = {0.0f, 0.35f * spread, -0.2f * spread};
    // Keys 89 and up have no dampers: they ring on after the key is let go.
    const bool hasDamper = note < 89;
    const float damperRate = kSixtyDb / (0.4f - 0.28f * kp);
    const float pan = (kp - 0.5f) * 0.25f;

    modes.clear();
    for (int j = 0; j < partials.count; ++j)
    {
        const int n = j + 1;
        const float f = partials.frequency[j];
        const float amplitude = gain * partials.amplitude[j];
        const float r = decayAt(f);
        const float order = static_cast<float>(n - 1) / 8.0f;
        const float bright = f / 1800.0f;
        const float b = 1.0f / ((order * order + 1.0f) * (bright * bright + 1.0f));
        const uint32_t hashKey = static_cast<uint32_t>(note) * 7919u + 131u * static_cast<uint32_t>(j);
        const float spreadWeight = n == 1 ? 0.22f : 0.55f;
        if (n <= 20)
        {
            for (int s = 0; s < strings; ++s)
            {
                const float share = shares[strings - 2][s];
                const float m = multipliers[strings - 2][s];
                const float hz = f * std::exp2(detuneCents[s] / std::sqrt(static_cast<float>(n)) / 1200.0f);
                const float a = amplitude * share;
                if (a <= kAmplitudeFloor || !(hz > 0.0f))
                    continue;
                const float held = ((m - 1.0f) * b + 1.0f) * r;
                const float dampRate = hasDamper ? std::max(held, damperRate) : held;
                const float w = spreadWeight * hashToUnit(hashKey + 17u * static_cast<uint32_t>(s)) + pan;
                modes.add(hz, held, dampRate, a, w);
            }
        }
        else if (amplitude > kAmplitudeFloor && f > 0.0f)
        {
            const float held = (1.7f * b + 1.0f) * r;
            const float dampRate = hasDamper ? std::max(held, damperRate) : held;
            modes.add(f, held, dampRate, amplitude, 0.55f * hashToUnit(hashKey) + pan);
        }
    }
}

void PhysicalKeyVoice::buildGrand(double frequency, const KeyModelParams& p) noexcept
{
    const NoteTerms terms = beginNote(p);
    const float fs = terms.fs, v = terms.v, kp = terms.kp, h = terms.h;
    const double key = static_cast<double>(note);

    // Stretched tuning: the octaves widen towards both ends of the keyboard, by up to 10 cents,
    // as a tuner sets a piano to match its inharmonic partials.
    const double stretch = (key - 64.0) / 44.0;
    const double f0 = std::isfinite(frequency) && frequency > 0.0
                          ? frequency * std::exp2(10.0 * stretch * stretch * stretch / 1200.0)
                          : 0.0;
    baseFrequency = f0;
    const GrandPartials partials = grandPartials(f0, terms, unit(p.keyTone, 5.0f));

    // The partials' levels normalised to one loudness for the velocity.
    float energy = 0.0f;
    for (int j = 0; j < partials.count; ++j)
        energy += partials.amplitude[j] * partials.amplitude[j];
    const float loudness = 0.94f * std::pow(v, 1.7f) + 0.06f;
    const float g = energy > 1e-12f ? 0.44f / std::sqrt(energy) * loudness : 0.0f;
    addGrandModes(partials, g, terms, p.keyUnison);

    onsetCoefficient = 1.0f - std::exp(-1.0f / ((2.2f - 1.6f * v * (0.5f * h + 0.5f)) * 0.001f * fs));
    silenceThreshold = 0.000025f;
    meterScale = g > 0.0f ? 2.0f / std::max(0.44f * loudness, 0.05f) : 1.0f;

    thumpLevel = std::max(0.0f, 0.014f * std::pow(v, 1.4f) * (0.5f + h) * (0.9f * kp + 0.6f));
    thumpDecay = std::exp(-1.0f / (std::max(0.002f, 0.03f - 0.012f * kp) * fs));
    thumpMix = std::clamp(0.2f * h + 0.12f, 0.0f, 1.0f);
    lowBand.setUp(bandFrequency(95.0 + 90.0 * kp, sampleRate), sampleRate, 0.625f);
    highBand.setUp(bandFrequency(900.0 + 1300.0 * kp, sampleRate), sampleRate, 1.0f);
}

void PhysicalKeyVoice::setUpRotations(double pitchRatio) noexcept
{
    const double fs = sampleRate;
    const double limit = 0.47 * fs;
    for (int i = 0; i < modes.count; ++i)
    {
        if (dirty)
        {
            const float decay = damped ? std::max(modes.decayDamped[i], modes.decayHeld[i]) : modes.decayHeld[i];
            modes.radius[i] = std::exp(-static_cast<double>(decay) / fs);
        }
        const double e = static_cast<double>(modes.frequency[i]) * pitchRatio;
        if (e >= limit)
        {
            // Bent past what the rate can carry: the mode falls silent and goes at the next clean-up.
            modes.rotationCos[i] = 0.0f;
            modes.rotationSin[i] = 0.0f;
            continue;
        }
        const double radius = modes.radius[i];
        const double w = kTwoPi * e / fs;
        modes.rotationCos[i] = static_cast<float>(radius * std::cos(w));
        modes.rotationSin[i] = static_cast<float>(radius * std::sin(w));
    }
    // The pickup answers the tine's velocity; scaling by the period keeps its level independent
    // of the pitch.
    pickupScale = baseFrequency > 0.0 ? static_cast<float>(fs / (baseFrequency * kTwoPi * pitchRatio)) : 0.0f;
    lastRatio = pitchRatio;
    dirty = false;
}

void PhysicalKeyVoice::cullSilentModes() noexcept
{
    const float floor = silenceThreshold * silenceThreshold;
    float energy = 0.0f;
    for (int i = 0; i < modes.count;)
    {
        const float re = modes.stateRe[i];
        const float im = modes.stateIm[i];
        const float magnitude = re * re + im * im;
        if (magnitude < floor || (modes.rotationCos[i] == 0.0f && modes.rotationSin[i] == 0.0f))
        {
            modes.remove(i);
            continue;
        }
        energy += magnitude;
        ++i;
    }
    meterLevel = std::sqrt(energy) * meterScale;
    if (modes.count == 0 && thumpLevel <= kThumpFloor)
        active = false;
}

float PhysicalKeyVoice::process(KernelSet set, double pitchRatio) noexcept
{
    if (!active)
        return 0.0f;
    // A broken ratio never reaches the rotations: the pitch stays where it was.
    if (!(pitchRatio > 0.0) || !std::isfinite(pitchRatio))
        pitchRatio = lastRatio > 0.0 ? lastRatio : 1.0;

    if (dirty || ((sampleCounter & 31) == 0 && std::abs(pitchRatio - lastRatio) > 1e-7))
        setUpRotations(pitchRatio);

    const float a = modes.tick(set);
    float out;
    float weighted;
    if (keyEngine == 1)
    {
        float y = a * pickupDrive + pickupBias;
        y = y / std::sqrt(y * y + 1.0f);
        const float d = (y - pickupLast) * pickupScale;
        pickupLast = y;
        pickupLow[0] += (d - pickupLow[0]) * pickupCoefficient;
        pickupLow[1] += (pickupLow[0] - pickupLow[1]) * pickupCoefficient;
        out = pickupLow[1] * pickupOutputGain;
        weighted = 0.0f;
    }
    else
    {
        out = a;
        weighted = modes.weightedSum;
    }

    float thump = 0.0f;
    if (thumpLevel > kThumpFloor)
    {
        uint32_t x = thumpRandom;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        thumpRandom = x;
        const float n = static_cast<float>(static_cast<int32_t>(x)) * 4.656612873077393e-10f * thumpLevel;
        thumpLevel *= thumpDecay;
        const float low = lowBand.process(n);
        const float high = highBand.process(n);
        thump = high * highBand.k * thumpMix + (1.0f - thumpMix) * low * lowBand.k;
    }

    onsetLevel += (1.0f - onsetLevel) * onsetCoefficient;
    weightedOutput = weighted * onsetLevel;

    const int32_t before = sampleCounter;
    // Wraps to 0 rather than overflowing after a day of holding one note; the low bits carry on.
    sampleCounter = before == 0x7fffffff ? 0 : before + 1;
    if ((before & 31) == 31)
        cullSilentModes();

    return (out + thump) * onsetLevel;
}

void PhysicalKeyVoice::noteOff() noexcept
{
    if (!active || damped)
        return;
    damped = true;
    dirty = true;
    const bool grand = keyEngine == 2;
    if (grand && note > 88)
        return;

    const double fs = sampleRate;
    const float kp = keyPosition(note);
    const float releaseLevel = grand ? (1.0f - 0.6f * kp) * 0.006f : (velocity + 0.4f) * 0.01f;
    const double releaseTime = grand ? 0.045 : 0.035;
    thumpLevel = std::max(thumpLevel, releaseLevel);
    thumpDecay = static_cast<float>(std::exp(-1.0 / (releaseTime * fs)));
    thumpMix = grand ? 0.2f : 0.25f;
    lowBand.setUp(bandFrequency(grand ? 110.0 : 130.0, fs), fs, grand ? 1.0f : 0.8333333f);
    highBand.setUp(bandFrequency(grand ? 700.0 : 900.0, fs), fs, 1.25f);
}

} // namespace VynDSP
