#pragma once

#include "dsp/effects/master/MasterEqualizer.h"
#include "dsp/effects/rack/FXRackEngine.h"
#include "matching/SampleAnalysisResult.h"
#include "presets/PresetData.h"
#include "presets/PresetManager.h"
#include "processor/EditedState.h"
#include "processor/MidiLearnManager.h"
#include "processor/RackSource.h"
#include "processor/SequencerLink.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>

class VynAudioProcessor;

// Everything the editor may see of the processor and ask of it. Every call is for the message
// thread; how each change reaches the audio thread is said with it.
//
// Handed out whole, because they are safe across threads by their own design: the parameter
// tree (its attachments and listeners; the audio thread reads the parameters' atomics), the
// controller-learning table (its own locks and deferral for the audio thread), the preset
// manager and the undo history (message-thread objects the audio thread never touches).
class EditorLink
{
public:
    static constexpr int scopeSize = 4096;
    static constexpr int numPads = 4;

    explicit EditorLink(VynAudioProcessor& processor);

    juce::AudioProcessorValueTreeState& parameters() noexcept;
    VynDSP::MidiLearnManager& midiLearn() noexcept;
    VynDSP::PresetManager& presets() noexcept;
    juce::UndoManager& undoManager() noexcept;
    double getSampleRate() const noexcept;

    // --- Undo (message thread only) -----------------------------------------------------------
    // One step per user action. Parameter changes join the step of the action that made them;
    // the other parts of EditedState join it when the page names them with noteEdit before it
    // changes them. Both are recorded once the message that made them is done, or at once by
    // recordEdits and by anything that begins a step, undoes or redoes.
    void noteEdit(unsigned parts);
    void recordEdits();
    // A step of its own, not begun by a press (a key): what is pending joins the step before.
    void beginUndoStep();
    // The step of a press of the mouse. The editor hears of a press only after the pressed
    // control has acted on it, so what is pending then belongs to this press and stays for it.
    void beginPressUndoStep();
    bool undo();
    bool redo();

    // --- Programs (message thread only) ---------------------------------------------------------
    int getCurrentProgram() const noexcept;
    void setCurrentProgram(int index);
    void setCurrentProgramIndex(int index);
    void nextPreset();
    void prevPreset();
    bool browsingFavorites() const noexcept;
    void setBrowsingFavorites(bool favourites) noexcept;
    VynDSP::PresetData captureCurrentParametersToPresetData(const juce::String& name,
                                                            const juce::String& category) const;
    void mutateCurrentPreset(float amount);
    // Touching a control ends the dice's run of mutations from one origin.
    void forgetMutationOrigin();
    bool importPresetFromFile(const juce::File& file);
    bool importBankFromFile(const juce::File& file);
    bool matchSampleFromFile(const juce::File& file);
    // Called on the message thread with each finished sample match; an empty function stops it.
    void onSampleMatchComplete(std::function<void(const VynDSP::SampleAnalysisResult&)> callback);

    // The locks that keep the sequencer's and the rack's settings when a preset loads (read by
    // the preset loader on the message thread).
    bool seqLocked() const noexcept;
    void setSeqLocked(bool locked) noexcept;
    bool fxRackLocked() const noexcept;
    void setFxRackLocked(bool locked) noexcept;

    // Where the rack's settings came from: the rack page names the chain it chose here, and a
    // program that loads the rack names itself.
    const VynDSP::RackSource& rackSource() const noexcept;
    bool rackChangedSinceSource() const;
    void rackTookChain(VynDSP::RackSource::Kind kind, const juce::String& name);

    // The editor's size, kept in the saved state.
    int editorWidth() const noexcept;
    int editorHeight() const noexcept;
    void setEditorSize(int width, int height) noexcept;

    // --- Playing: on-screen keys go through a lock-free queue drained once a block; the
    // joystick through atomics read once a block ---------------------------------------------
    void triggerNoteOnFromUI(int note, float velocity);
    void triggerNoteOffFromUI(int note);
    bool isNoteHeld(int note) const;
    bool isHoldEnabled() const;
    void moveJoystick(float x, float y) noexcept;

    // --- Meters the audio thread publishes once a block (atomics) ------------------------------
    float pressureLevel() const noexcept;
    float modulationLevel(int source) const noexcept;
    float rackTapeDriveLevel() const noexcept;
    float rackCompressorReductionDb() const noexcept;
    float rackClipLevel() const noexcept;
    float rackGainReductionDbForSlot(int slot) const noexcept;
    // The output ring: the audio thread writes each sample and then the index; a reader takes
    // what it finds and never waits.
    const std::atomic<float>* scopeChannel(int channel) const noexcept;
    int scopeWriteIndex() const noexcept;

    // --- The effect rack's display order (message thread; reaches the audio thread as one
    // packed atomic) -------------------------------------------------------------------------
    int rackSlotAt(int position) const noexcept;
    void moveRackSlot(int from, int to) noexcept;
    // A chain's order: the one it was saved with, or slot-number order for a chain that carries
    // none (see FXRackEngine::takeSavedOrder).
    void setRackSlotOrder(const std::optional<std::array<int, VynDSP::FXRackEngine::numSlots>>& order) noexcept;

    // --- The perform pads -----------------------------------------------------------------------
    const juce::String& performXYConfig() const noexcept;
    void setPerformXYConfig(const juce::String& config);
    // Sent after a restored state replaced the configuration.
    juce::ChangeBroadcaster& performXYConfigRestored() noexcept;
    void parsePerfXYConfigToTargets(const juce::String& config);
    void setPerfPadTarget(int pad, bool isX, const juce::String& paramID);
    juce::String perfPadTarget(int pad, bool isX) const;

    // --- The master equalizer: the bands are the message thread's; every change ends in the
    // equalizer's published copy, which the audio thread takes at the start of a block -------
    using EqualizerBand = VynDSP::MasterEqualizer::BandData;
    static constexpr int maxEqualizerBands = VynDSP::MasterEqualizer::maxBands;
    const std::array<EqualizerBand, maxEqualizerBands>& equalizerBands() const noexcept;
    float equalizerMagnitudeDb(float freqHz) const noexcept;
    double equalizerSampleRate() const noexcept;
    void setEqualizerBand(int band, VynDSP::FilterType type, float freqHz, float gainDb, float q, bool enabled);
    int addEqualizerBand(VynDSP::FilterType type, float freqHz, float gainDb, float q);
    void removeEqualizerBand(int band);

    // --- The step sequencer (see SequencerLink) ------------------------------------------------
    SequencerLink& sequencer() noexcept;

private:
    VynAudioProcessor& processor;
};
