#pragma once

#include "dsp/effects/master/AnalogConsoleStage.h"
#include "dsp/effects/master/FlangerEffect.h"
#include "dsp/effects/master/MasterEqualizer.h"
#include "dsp/effects/master/StereoDelay.h"
#include "dsp/effects/master/StereoReverb.h"
#include "dsp/effects/rack/FXRackEngine.h"
#include "dsp/sequencing/Arpeggiator.h"
#include "dsp/sequencing/ShaperStepEngine.h"
#include "dsp/voices/ParameterBlocks.h"
#include "dsp/voices/brass/BrassEngine.h"
#include "dsp/voices/strings/StringsEngine.h"
#include "dsp/voices/synth/SynthEngine.h"
#include "matching/SampleAnalysisResult.h"
#include "matching/SampleMatchJobs.h"
#include "presets/PresetManager.h"
#include "processor/EditedState.h"
#include "processor/EditorLink.h"
#include "processor/MidiLearnManager.h"
#include "processor/ParamCache.h"
#include "processor/RackSource.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// The processor's one-pole parameter glide.
struct ParamSmoother
{
    float current = 0.0f;
    float target = 0.0f;
    float coefficient = 1.0f;

    float next() noexcept
    {
        current += (target - current) * coefficient;
        return current;
    }
    void snap() noexcept { current = target; }
};

// A sagging power supply: the engines' summed level pushes a damped spring whose position
// lowers pitch, level and filter cutoff a little, with a faint mains ripple on top.
struct SupplySag
{
    double sampleRate = 44100.0;
    float sag = 0.0f;
    float position = 0.0f;
    float velocity = 0.0f;
    float stiffness = 0.0031f;
    float damping = 0.0044f;
    double ripplePhase = 0.0;
    double rippleIncrement = 0.0022;
    float ripple = 0.0f;
};

// The master volume knob (0..10) as a gain: 5 is unity and each step above adds 2.4 dB
// (+12 dB at 10); below 5 a cubic taper that reaches silence at the bottom of the knob.
inline float volumeLaw(float knob) noexcept
{
    if (!(knob > 0.05f))
        return 0.0f;
    if (knob >= 5.0f)
        return std::pow(10.0f, (std::min(knob, 10.0f) - 5.0f) * 2.4f / 20.0f);
    const float x = knob / 5.0f;
    return x * x * x;
}

class VynAudioProcessor : public juce::AudioProcessor,
                          public juce::AudioProcessorValueTreeState::Listener,
                          public juce::Timer,
                          private juce::AudioProcessorListener,
                          private juce::AsyncUpdater
{
public:
    static constexpr int scopeSize = EditorLink::scopeSize;
    static constexpr int numKeys = 128;
    static constexpr int uiNoteCapacity = 512;
    static constexpr int numPads = EditorLink::numPads;

    struct MidiContext
    {
        bool hold = false;
        bool latch = false;
        bool mpe = false;
    };

    struct PadTarget
    {
        juce::String xTarget;
        juce::String yTarget;
    };

    VynAudioProcessor();
    ~VynAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Orvelin"; }
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 6.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    // What the editor may see and change (the editor's only way in).
    EditorLink& getEditorLink() noexcept { return editorLink; }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override { return currentPresetIndex; }
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void parameterChanged(const juce::String& paramID, float value) override;
    void timerCallback() override { syncFXRackPreparation(); }

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void syncFXRackPreparation();
    int getOversamplingLatency(int index) const;
    void parsePerfXYConfigToTargets(const juce::String& config);
    void setPerfPadTarget(int pad, bool isX, const juce::String& paramID);
    const PadTarget& getPerfPadTarget(int pad) const;
    void applyPresetDataToParameters(const VynDSP::PresetData& preset);
    // Programs: the current index without applying anything (after saving a preset), and the
    // arrows' steps through all programs or, while browsingFavorites is set, the favourites.
    void setCurrentProgramIndex(int index);
    void nextPreset();
    void prevPreset();
    // The dice: moves the continuous sound parameters a random distance, scaled by `amount`,
    // from the values they had when the current origin was taken.
    void mutateCurrentPreset(float amount);
    // The current sound as a preset record, the rack's slot order included.
    VynDSP::PresetData captureCurrentParametersToPresetData(const juce::String& name,
                                                            const juce::String& category) const;
    bool matchSampleFromFile(const juce::File& file);
    // A dropped preset or bank file: stored as user presets, and its (last) preset becomes the
    // current program. False, with nothing changed, for a file that holds no preset.
    bool importPresetFromFile(const juce::File& file);
    bool importBankFromFile(const juce::File& file);

    // MIDI entry points.
    void handleMidiMessage(const juce::MidiMessage& message, const MidiContext& context);
    void releaseNoteEverywhere(int note, int channel);
    void triggerNoteOnFromUI(int note, float velocity);
    void triggerNoteOffFromUI(int note);
    bool isNoteHeld(int note) const;
    bool isHoldEnabled() const;

    void updateDSPParameters();
    void snapSmoothers();
    void processOutputStage(float* left, float* right, int numSamples, float volumeGain) noexcept;

    // The objects that are safe to share across threads by their own design (see EditorLink):
    // the parameter tree, the parameters' live values (filled once at construction, then only
    // read), the presets, controller learning and the undo history.
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return parameters; }
    const juce::AudioProcessorValueTreeState& getValueTreeState() const noexcept { return parameters; }
    const VynDSP::ParamCache& getParamCache() const noexcept { return paramCache; }
    VynDSP::PresetManager& getPresetManager() noexcept { return presetManager; }
    const VynDSP::PresetManager& getPresetManager() const noexcept { return presetManager; }
    VynDSP::MidiLearnManager& getMidiLearn() noexcept { return midiLearnManager; }
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    // Writes a block of output into the ring the scope pages read. The audio thread does this
    // for every block while an editor is open; something that paints the pages offline, with
    // no editor and no audio thread, feeds the ring the same way. One writer at a time.
    void feedScope(const float* left, const float* right, int numSamples) noexcept;

private:
    friend class EditorLink;
    // The tests' door to the processor's state (tests/support/ProcessorProbe.h). Nothing else
    // may use it: production code goes through the public functions above and EditorLink.
    friend struct ProcessorProbe;

    std::function<void(const VynDSP::SampleAnalysisResult&)> onSampleMatchComplete;
    // The output ring the scope page reads on the message thread while the audio thread writes it:
    // one writer, readers take each sample and the index whole as they find them and never wait.
    std::atomic<float> scopeBuffer[2][scopeSize] {};
    std::atomic<int> scopeWriteIndex {0};
    // The panel's own size (the zoom menu's 100%), on the aspect ratio the editor keeps.
    int uiWidth = 1560;
    int uiHeight = 720;
    VynDSP::MidiLearnManager midiLearnManager;
    VynDSP::MasterEqualizer masterEqualizer;
    juce::UndoManager undoManager { 30000, 30 };
    PadTarget perfPadTargets[numPads] = {{VynDSP::pid("SYNTH_VCF_CUTOFF").text, VynDSP::pid("SYNTH_EG_DECAY").text},
                                         {VynDSP::pid("SYNTH_CROSS_MOD").text, VynDSP::pid("SYNTH_FILTER_FM").text},
                                         {VynDSP::pid("SYNTH_EG_SUSTAIN").text, VynDSP::pid("SYNTH_EG_RELEASE").text},
                                         {VynDSP::pid("SYNTH_JUNO_CHORUS").text, VynDSP::pid("FLANGER_SPEED").text}};
    juce::String performXYConfig;
    juce::AudioProcessorValueTreeState parameters;
    VynDSP::ParamCache paramCache;
    VynDSP::PresetManager presetManager;
    // The longest run of samples the synthesizer renders at once (1 to SynthEngine::maxChunk).
    // Every length gives the same output; tests compare against 1, the sample-by-sample order.
    int synthChunkLimit = VynDSP::SynthEngine::maxChunk;
    VynDSP::SynthEngine synthEngine;
    VynDSP::BrassEngine brassEngine;
    VynDSP::StringsEngine stringsEngine;
    VynDSP::FlangerEffect flanger;
    VynDSP::Arpeggiator arpeggiator;
    VynDSP::StereoDelay stereoDelay;
    VynDSP::StereoReverb stereoReverb;
    VynDSP::FXRackEngine fxRackEngine;
    VynDSP::ShaperStepEngine shaperStepEngine;
    VynDSP::AnalogConsoleStage consoleStage;
    VynDSP::SynthParams synthParams;
    VynDSP::BrassParams brassParams;
    VynDSP::StringsParams stringsParams;
    VynDSP::ArpParams arpParams;
    int currentPresetIndex = 0;
    bool browsingFavorites = false;
    std::atomic<float> joystickX { 0.0f };
    std::atomic<float> joystickY { 0.0f };
    // The loaded preset's output trim: set on the message thread, read by the audio thread once
    // per block.
    std::atomic<float> presetGainTrim {1.0f};
    double delayedVibratoTime = 0.0;
    float blockPeak = 0.0f;
    float pitchBend = 0.0f;
    float modWheel = 0.0f;
    bool sustainPedalDown = false;
    std::atomic<bool> keyHoldOn { false };
    std::atomic<bool> seqLocked {false};
    std::atomic<bool> fxRackLocked {false};
    // Where the rack's settings came from, for the rack page's chain name; message thread only.
    VynDSP::RackSource rackSource;
    std::atomic<float> pressureDisplayLevel { 0.0f }; // written by the audio thread, read by the editor
    std::atomic<bool> flushRequested { false };
    std::map<juce::String, float> mutationOrigin;
    bool mutationOriginValid = false;
    // Written by the audio thread each block, read by the editor's timer.
    std::atomic<float> modulationDisplay[2] {};
    bool heldKeys[numKeys] {};
    bool latchedKeys[numKeys] {};
    bool sustainedKeys[numKeys] {};
    int heldKeyCount = 0;

    struct DcBlocker
    {
        double b0 = 1.0, b1 = -2.0, b2 = 1.0, a1 = 0.0, a2 = 0.0;
        double z1[2] {}, z2[2] {};
    } dcBlocker;

    float midiVolumeGain = 1.0f;
    float expressionGain = 1.0f;
    int silentBlockCount = 0;
    // Samples of the silent blocks in a row so far (quietForever while every effect's lines are
    // as prepared, empty), and the longest the rack's running slots can still hold signal
    // (output samples; noted while the rack stage holds its lock).
    static constexpr int64_t quietForever = std::numeric_limits<int64_t>::max() / 2;
    int64_t quietSamples = quietForever;
    int64_t rackTailSamples = 0;
    bool sleeping = false;
    juce::AbstractFifo uiNoteFifo { uiNoteCapacity };
    uint8_t uiNoteBuffer[uiNoteCapacity][3] {};
    std::atomic<float>* fxSlotParams[VynDSP::FXRackEngine::numSlots][8] {};

    ParamSmoother vcfCutoffSmoother, cutoffFineSmoother, vcfResoSmoother, vcfDriveSmoother, wavefoldSmoother,
        synthVolumeSmoother, vco2CutoffSmoother, vco3CutoffSmoother, brassCutoffSmoother, brassResoSmoother,
        brassVolumeSmoother, stringsVolumeSmoother;

    int fadeOutLength = 0;
    int fadeOutRemaining = 0;
    int fadeInLength = 0;
    int fadeInRemaining = 0;
    juce::SpinLock rackLock;
    int rackOversamplingIndex = 0;
    bool prepared = false;
    double maxBlockSize = 512.0;
    float channelBendRange[17] {};
    int rpnMsb[17] {};
    int rpnLsb[17] {};
    VynDSP::SampleAnalysisResult lastMatchResult;

    // The block loop's helpers.
    void performAudioFlush();
    // The twelve glided block fields: targets from the blocks, then one sample of glide each.
    void setSmootherTargets() noexcept;
    void advanceSmoothers() noexcept;
    void updateSupplySag() noexcept;
    void processRackStage(juce::AudioBuffer<float>& buffer) noexcept;
    void blendConsoleRun(float* dryL, float* dryR, int count, bool consoleOn) noexcept;
    void blockDCRun(const float* inL, const float* inR, float* left, float* right, int count) noexcept;
    void applyFlushFades(float* left, float* right, int numSamples);

    // The block loop's stages, in the order processBlock runs them (ProcessBlock.cpp).
    struct BlockSettings;
    struct EngineRuns;
    bool wakeForBlock(const juce::MidiBuffer& midi);
    BlockSettings readBlockSettings();
    void followKeyHold(bool hold, bool latch);
    bool dispatchOnScreenNotes(const MidiContext& context);
    void prepareEnginesForBlock(BlockSettings& block);
    EngineRuns activeEngines() const noexcept;
    EngineRuns unheardRuns() const noexcept;
    bool sleepIfSilent(bool hold, const EngineRuns& active, bool nothingArrived, int numSamples);
    int64_t pendingTailSamples() const noexcept;
    void noteRackTail(const juce::dsp::Oversampling<float>* oversampler) noexcept;
    void renderEnginesAndEffects(const BlockSettings& block, const EngineRuns& active, const juce::MidiBuffer& midi,
                                 const MidiContext& context, float* outL, float* outR, int numSamples);
    bool arpRunning() const noexcept;
    void dispatchArpEvents(EngineRuns& render);
    void controlRun(const BlockSettings& block, int start, int count) noexcept;
    void renderEngineRun(const BlockSettings& block, const EngineRuns& render, int count) noexcept;
    void mixRun(const EngineRuns& render, float headroom, bool flangerOn, float* runL, float* runR, int count) noexcept;
    void publishOutput(const float* outL, const float* outR, int numSamples) noexcept;

    // Per thread: a relay on the message thread must not silence one on the audio thread.
    static thread_local bool padRelayActive;
    // Sent after a restored state set performXYConfig, so that an open Perform XY page takes the
    // restored text on the message thread instead of writing its own over it later.
    juce::ChangeBroadcaster performXYConfigRestored;

    // The block loop's own state.
    SequencerLink sequencerLink {shaperStepEngine};
    SupplySag supplySag;
    std::unique_ptr<juce::dsp::Oversampling<float>> rackOversamplers[3];
    double currentSampleRate = 44100.0;
    double vibratoPhase = 0.0;
    double delayedVibratoPhase = 0.0;
    float outputLevel = 0.0f;
    bool previousHold = false;
    float trillLevel = 0.0f;
    float egKnobCache[9] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    VynDSP::Arpeggiator::EventList arpEvents; // room for one sample's events, fixed at construction

    // What the block loop keeps for the samples of one run: each sample's settings and pitch,
    // and the engines' outputs.
    static constexpr int runCapacity = VynDSP::SynthEngine::maxChunk;
    struct RunBuffers
    {
        struct OtherGliding
        {
            float brassCutoff, brassResonance, brassVolume, stringsVolume;
        };
        float pitchFactors[runCapacity] {};
        float enginePitches[runCapacity] {};
        VynDSP::SynthGliding synthGliding[runCapacity] {};
        OtherGliding otherGliding[runCapacity] {};
        float synthL[runCapacity] {}, synthR[runCapacity] {};
        float brassVolumes[runCapacity] {}, brassL[runCapacity] {}, brassR[runCapacity] {};
        float stringsVolumes[runCapacity] {}, stringsL[runCapacity] {}, stringsR[runCapacity] {};
        float monoRight[runCapacity] {}; // the right channel of a mono output, which only the effects hear
        // The pitch factor of the last semitones worked out.
        float lastSemitones = 0.0f;
        float lastPitchFactor = 1.0f;
    } run;

    ParamSmoother masterGainSmoother;
    bool rackWasOn = false;
    int sagWriteCountdown = 0;
    juce::AudioFormatManager formatManager;

    juce::String padParamIDs[numPads][2];
    // The pads' targets resolved on the message thread whenever they change, so the relay never
    // reads a string another thread may be rewriting.
    std::atomic<juce::RangedAudioParameter*> padTargetParams[numPads][2] {};

    void resolvePadTargets();
    void reportRackLatency();

    // handleMidiMessage's cases. `channel` is a per-note (MPE) channel, or -1 for all notes.
    void handleKeyDown(int note, float velocity, const MidiContext& context, int engineChannel);
    void handleKeyUp(int note, const MidiContext& context, int channel);
    void handlePressure(int note, int channel, float pressure);
    void handlePitchWheel(int wheelValue, int channel);
    void handleController(int cc, int value, int engineChannel);

    // updateDSPParameters' sections, each reading its parameters into the blocks its DSP takes.
    void readSynthParameters();
    void readBrassParameters();
    void readStringsParameters();
    void readFlangerParameters();
    void readArpeggiatorParameters();
    void readDelayAndReverbParameters();
    void readSharedEngineParameters();
    void readRackParameters();
    void readShaperParameters();

    void stepProgram(bool forward);
    // Makes `index` the current program and applies it, inside the undo step already begun.
    void applyProgram(int index);

    // The undo history (ProcessorUndo.cpp). The parameter tree records the parameters' changes
    // when it takes them in; the rest of a step is what the edits named with noteEdit, recorded
    // as a StateStep next to them. Message thread only.
    class StateStep;
    // Before an edit of the parts of EditedState: holds them as they stand, unless already held.
    void noteEdit(unsigned parts);
    // Writes into the current step what is pending: the parameters' values the tree has not
    // taken in yet, and the parts noted since the last record.
    void recordEdits();
    // A step of its own: what is pending joins the step before it.
    void beginUndoStep();
    // Undo or redo, after recording what is pending, with the pads relaying nothing.
    bool undoEdit(bool redo);
    EditedState captureEdited(unsigned parts) const;
    void restoreEdited(const EditedState& state);
    // Every change a parameter takes on the message thread is recorded once the message that made
    // it is done, so a change never waits for the tree's timer and falls into a later step.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override;
    void audioProcessorChanged(juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void handleAsyncUpdate() override { recordEdits(); }
    // The parts noted and not yet recorded, as they stood before the edit.
    EditedState pendingEdit;

    // The key tables and the on-screen keys' queue (MidiDispatch.cpp).
    void clearKeyTables() noexcept;
    void releaseSustainPedal();
    void queueUiNote(uint8_t status, int note, uint8_t velocity);

    EditorLink editorLink {*this};

    // Shut down first thing in the destructor: no result reaches the processor after that.
    VynDSP::SampleMatchJobs sampleMatchJobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VynAudioProcessor)
};
