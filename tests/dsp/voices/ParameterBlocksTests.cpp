/*
 * Checks how SynthParams fills the path 2 and path 3 filter and envelope fields from path 1, and
 * pins defaults of several parameter blocks. Each resolving test builds its own SynthParams, sets
 * fields, calls resolveVcoFilterEnvDefaults and then compares. The edits must come before that
 * call, because fields still holding a sentinel take path 1's value as it stands then. PathView
 * gives both paths one layout, so a single comparison serves either.
 */
#include "dsp/voices/ParameterBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using VynDSP::SynthParams;

namespace
{
// An aggregate filled by position in path2, path3 and the expected values: a new or moved member
// must change in all three places. Two swapped floats would still compile.
struct PathView
{
    float cutoff, reso, hpf, egInt, velToFilter, attack, decay, sustain, release;
    int32_t mode, kbdTrack, vcaMode;
};

PathView path2(const SynthParams& p)
{
    return { p.vco2VcfCutoff, p.vco2VcfReso, p.vco2HpfCutoff, p.vco2VcfEgInt, p.vco2VelToFilter, p.vco2EgAttack,
             p.vco2EgDecay, p.vco2EgSustain, p.vco2EgRelease, p.vco2VcfMode, p.vco2VcfKbdTrack, p.vco2VcaEgMode };
}

PathView path3(const SynthParams& p)
{
    return { p.vco3VcfCutoff, p.vco3VcfReso, p.vco3HpfCutoff, p.vco3VcfEgInt, p.vco3VelToFilter, p.vco3EgAttack,
             p.vco3EgDecay, p.vco3EgSustain, p.vco3EgRelease, p.vco3VcfMode, p.vco3VcfKbdTrack, p.vco3VcaEgMode };
}

// Uses EXPECT rather than ASSERT, so one run reports every field that differs.
void expectPath(const PathView& v, const PathView& want)
{
    EXPECT_FLOAT_EQ(v.cutoff, want.cutoff);
    EXPECT_FLOAT_EQ(v.reso, want.reso);
    EXPECT_FLOAT_EQ(v.hpf, want.hpf);
    EXPECT_FLOAT_EQ(v.egInt, want.egInt);
    EXPECT_FLOAT_EQ(v.velToFilter, want.velToFilter);
    EXPECT_FLOAT_EQ(v.attack, want.attack);
    EXPECT_FLOAT_EQ(v.decay, want.decay);
    EXPECT_FLOAT_EQ(v.sustain, want.sustain);
    EXPECT_FLOAT_EQ(v.release, want.release);
    EXPECT_EQ(v.mode, want.mode);
    EXPECT_EQ(v.kbdTrack, want.kbdTrack);
    EXPECT_EQ(v.vcaMode, want.vcaMode);
}
} // namespace

TEST(ParameterBlocks, DefaultsResolveToPathOneValues)
{
    SynthParams p;
    p.resolveVcoFilterEnvDefaults();
    // The fifth value stays -1 after resolving: path 1's own velToFilter defaults to -1, so
    // following it yields -1 again.
    const PathView want { 5.0f, 0.0f, 15.0f, 0.0f, -1.0f, 0.01f, 0.3f, 0.7f, 0.4f, 0, 1, 0 };
    expectPath(path2(p), want);
    expectPath(path3(p), want);
}

TEST(ParameterBlocks, ResolveFollowsEditedPathOneAndKeepsOwnValues)
{
    SynthParams p;
    p.vcfCutoff = 7.5f;
    p.vcfMode = 3;
    p.egRelease = 1.25f;
    p.vco3VcfCutoff = 2.0f; // path 3 has its own cutoff
    p.vco3VcfMode = 0;      // zero is a real choice, not a sentinel
    p.vco2EgAttack = 0.0f;  // zero attack is a real time
    p.resolveVcoFilterEnvDefaults();

    EXPECT_FLOAT_EQ(p.vco2VcfCutoff, 7.5f);
    EXPECT_EQ(p.vco2VcfMode, 3);
    EXPECT_FLOAT_EQ(p.vco2EgRelease, 1.25f);
    EXPECT_FLOAT_EQ(p.vco2EgAttack, 0.0f);
    EXPECT_FLOAT_EQ(p.vco3VcfCutoff, 2.0f);
    EXPECT_EQ(p.vco3VcfMode, 0);
    EXPECT_FLOAT_EQ(p.vco3EgRelease, 1.25f);
}

TEST(ParameterBlocks, SentinelEdges)
{
    SynthParams p;
    p.vcfEgInt = 3.0f;
    p.velToFilter = 4.0f;
    // -899 and -901 lie on either side of the threshold; the default of -999 falls well below it.
    p.vco2VcfEgInt = -899.0f;   // meaningful bipolar value, kept
    p.vco3VcfEgInt = -901.0f;   // sentinel
    p.vco2VelToFilter = 0.0f;   // zero is no sentinel
    p.vco3VelToFilter = -0.5f;  // any negative is
    // An ordered comparison with NaN is false, so a below-threshold test leaves it in place. Path
    // 1's resonance is 0 here, so a copy would show.
    p.vco2VcfReso = std::numeric_limits<float>::quiet_NaN(); // NaN is no sentinel
    p.resolveVcoFilterEnvDefaults();

    EXPECT_FLOAT_EQ(p.vco2VcfEgInt, -899.0f);
    EXPECT_FLOAT_EQ(p.vco3VcfEgInt, 3.0f);
    EXPECT_FLOAT_EQ(p.vco2VelToFilter, 0.0f);
    EXPECT_FLOAT_EQ(p.vco3VelToFilter, 4.0f);
    EXPECT_TRUE(std::isnan(p.vco2VcfReso));

    // A negative path 2/3 envelope intensity above the threshold is a real setting.
    SynthParams q;
    q.vco2VcfEgInt = -5.0f;
    q.resolveVcoFilterEnvDefaults();
    EXPECT_FLOAT_EQ(q.vco2VcfEgInt, -5.0f);
}

TEST(ParameterBlocks, DefaultsEasyToGetWrong)
{
    // Not resolved, so the raw sentinels -999 and -1 are still visible.
    const SynthParams s;
    EXPECT_FALSE(s.vco3On);
    EXPECT_FLOAT_EQ(s.velToFilter, -1.0f);
    EXPECT_FLOAT_EQ(s.vco2VcfEgInt, -999.0f);
    EXPECT_EQ(s.vco2VcfMode, -1);
    EXPECT_TRUE(s.vco2LfoOn);
    EXPECT_EQ(s.vco3LfoRoute, 1);
    EXPECT_EQ(s.driveMode, 1);
    EXPECT_EQ(s.voiceOversampling, 1);
    EXPECT_TRUE(s.legato);
    EXPECT_FLOAT_EQ(s.cutoffScale, 1.0f);
    EXPECT_FALSE(s.lfo1.on);
    EXPECT_EQ(s.lfo2.syncRate, 8);
    EXPECT_FLOAT_EQ(s.lfo2.fadeTime, 0.2f);
    EXPECT_FLOAT_EQ(s.lfo2.speed, 5.0f);

    const VynDSP::BrassParams b;
    EXPECT_TRUE(b.scale16);
    EXPECT_FALSE(b.scale8);
    EXPECT_EQ(b.silenceNote, 2);
    EXPECT_TRUE(b.multiTrigger);

    const VynDSP::StringsParams st;
    EXPECT_TRUE(st.vibratoOff);
    EXPECT_FALSE(st.ensembleOff);
    EXPECT_FLOAT_EQ(st.reservedValueA, 5.0f);

    const VynDSP::ArpParams a;
    EXPECT_TRUE(a.sync);
    EXPECT_TRUE(a.routeSynthe);
    EXPECT_EQ(a.octave, 0);
    EXPECT_FLOAT_EQ(a.gate, 0.75f);
    EXPECT_FLOAT_EQ(a.swing, 0.5f);
}
