#pragma once

#include <vector>

namespace VynDSP
{

// Choices of the warp-mode parameter ("FOLD", "P.DIST", "ASYM"). Any other value behaves as Fold.
enum class WarpMode : int
{
    Fold = 0,
    PhaseDistortion = 1,
    Asymmetric = 2
};

// Warp stage of the synthesizer voice's first oscillator, run at the oversampled rate.
//
// Fold reads a family of 21 precomputed fold curves, blending the two nearest to the
// amount, and anti-aliases with first-order antiderivatives (the average of the curve over
// the segment between successive inputs instead of its value at the newest one).
class Wavefolder
{
public:
    static constexpr int numCurves = 21;
    static constexpr int pointsPerCurve = 4097; // inputs -2.5 .. +2.5, point 2048 is input 0

    // The process-wide fold curves and their antiderivatives (about 1 MB).
    struct Tables
    {
        Tables();

        std::vector<float> curves;     // numCurves x pointsPerCurve
        std::vector<double> integrals; // antiderivative of each curve, same layout, 0 at input 0
        float step = 5.0f / 4096.0f;   // input spacing of the points
        float inverseStep = 819.2f;
    };

    // Builds the tables on the first call (thread-safe one-time initialisation) and returns
    // them. Call it once outside the audio thread (when the sample rate is set) so that the
    // build, with its allocation, never lands on the audio path; Fold calls it lazily too.
    static const Tables& tables();

    // amount is the warp knob, 0..10; below 0.01 the input passes unchanged.
    float process(float input, float amount, WarpMode mode) noexcept;

    void reset() noexcept { lastInput = 0.0f; }

    float lastInput = 0.0f; // input of the previous call, the other end of the ADAA segment
};

} // namespace VynDSP
