/*
 * Carries the editor's requests to the processor and brings its state back, keeping nothing itself
 * but a reference. Edits, programs and equalizer changes are forwarded as direct calls, while
 * notes and the joystick leave through a queue and atomics that the audio thread reads. Meter
 * values come back the other way, as snapshots that may differ in age from one another. Where an
 * argument would index an array here or reach the audio thread as a raw float, it is bounded
 * first; other arguments go on as passed.
 */
#include "processor/EditorLink.h"

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

// The processor is borrowed, not owned: it must outlive this link and every reference the
// accessors hand out.
EditorLink::EditorLink(VynAudioProcessor& p) : processor(p) {}

juce::AudioProcessorValueTreeState& EditorLink::parameters() noexcept
{
    return processor.parameters;
}

VynDSP::MidiLearnManager& EditorLink::midiLearn() noexcept
{
    return processor.midiLearnManager;
}

VynDSP::PresetManager& EditorLink::presets() noexcept
{
    return processor.presetManager;
}

juce::UndoManager& EditorLink::undoManager() noexcept
{
    return processor.undoManager;
}

double EditorLink::getSampleRate() const noexcept
{
    return processor.getSampleRate();
}

// Undo --------------------------------------------------------------------------------------------

void EditorLink::noteEdit(unsigned parts)
{
    // `parts` is a mask of EditedState::Part bits: rack | equalizer is 2 + 16 = 18.
    processor.noteEdit(parts);
}

void EditorLink::recordEdits()
{
    processor.recordEdits();
}

void EditorLink::beginUndoStep()
{
    processor.beginUndoStep();
}

void EditorLink::beginPressUndoStep()
{
    // Goes straight to the undo manager instead of through the processor's beginUndoStep, which
    // would first put the pending edits into the step before. Here they were made by this very
    // press and have to land in the new transaction.
    processor.undoManager.beginNewTransaction();
}

bool EditorLink::undo()
{
    // The flag gives the direction: false steps back, true, as in redo, steps forward.
    return processor.undoEdit(false);
}

bool EditorLink::redo()
{
    return processor.undoEdit(true);
}

// Programs ----------------------------------------------------------------------------------------

int EditorLink::getCurrentProgram() const noexcept
{
    return processor.currentPresetIndex;
}

void EditorLink::setCurrentProgram(int index)
{
    processor.setCurrentProgram(index);
}

void EditorLink::setCurrentProgramIndex(int index)
{
    processor.setCurrentProgramIndex(index);
}

void EditorLink::nextPreset()
{
    processor.nextPreset();
}

void EditorLink::prevPreset()
{
    processor.prevPreset();
}

bool EditorLink::browsingFavorites() const noexcept
{
    return processor.browsingFavorites;
}

void EditorLink::setBrowsingFavorites(bool favourites) noexcept
{
    processor.browsingFavorites = favourites;
}

VynDSP::PresetData EditorLink::captureCurrentParametersToPresetData(const juce::String& name,
                                                                    const juce::String& category) const
{
    return processor.captureCurrentParametersToPresetData(name, category);
}

void EditorLink::mutateCurrentPreset(float amount)
{
    processor.mutateCurrentPreset(amount);
}

// The stored origin and its flag go together; a flag left true would vouch for an origin that has
// just been emptied.
void EditorLink::forgetMutationOrigin()
{
    processor.mutationOrigin.clear();
    processor.mutationOriginValid = false;
}

bool EditorLink::importPresetFromFile(const juce::File& file)
{
    return processor.importPresetFromFile(file);
}

bool EditorLink::importBankFromFile(const juce::File& file)
{
    return processor.importBankFromFile(file);
}

bool EditorLink::matchSampleFromFile(const juce::File& file)
{
    return processor.matchSampleFromFile(file);
}

void EditorLink::onSampleMatchComplete(std::function<void(const VynDSP::SampleAnalysisResult&)> callback)
{
    // There is one callback, not a list, so a new one replaces the last. Whatever it captures must
    // stay alive until it is replaced.
    processor.onSampleMatchComplete = std::move(callback);
}

bool EditorLink::seqLocked() const noexcept
{
    return processor.seqLocked.load();
}

void EditorLink::setSeqLocked(bool locked) noexcept
{
    processor.seqLocked = locked;
}

const VynDSP::RackSource& EditorLink::rackSource() const noexcept
{
    return processor.rackSource;
}

// Worked out anew from the live parameters and slot order at each call, so the answer follows
// later edits without any notice being sent.
bool EditorLink::rackChangedSinceSource() const
{
    return processor.rackSource.changed(processor.parameters, processor.fxRackEngine.slotOrder);
}

void EditorLink::rackTookChain(VynDSP::RackSource::Kind kind, const juce::String& name)
{
    // Hands over the parameters and slot order as they stand now, the same pair that
    // rackChangedSinceSource passes, so the chain has to be in place before it is named here.
    processor.rackSource.take(kind, name, processor.parameters, processor.fxRackEngine.slotOrder);
}

bool EditorLink::fxRackLocked() const noexcept
{
    return processor.fxRackLocked.load();
}

void EditorLink::setFxRackLocked(bool locked) noexcept
{
    processor.fxRackLocked = locked;
}

int EditorLink::editorWidth() const noexcept
{
    return processor.uiWidth;
}

int EditorLink::editorHeight() const noexcept
{
    return processor.uiHeight;
}

void EditorLink::setEditorSize(int width, int height) noexcept
{
    processor.uiWidth = width;
    processor.uiHeight = height;
}

// Playing -----------------------------------------------------------------------------------------

void EditorLink::triggerNoteOnFromUI(int note, float velocity)
{
    // The velocity is scaled to 1..127 before it is queued: 0.5 gives 63.5, rounded to 64, and 0
    // still gives 1, because MIDI reads a note-on of velocity 0 as a note-off. NaN or a note
    // outside the keys queues nothing.
    processor.triggerNoteOnFromUI(note, velocity);
}

void EditorLink::triggerNoteOffFromUI(int note)
{
    // Joins the same queue behind its note-on, so a quick click keeps its order.
    processor.triggerNoteOffFromUI(note);
}

bool EditorLink::isNoteHeld(int note) const
{
    // Also true for a key that key hold has latched after its release, so it is not the same as a
    // finger being down; a note outside the keys gives false.
    return processor.isNoteHeld(note);
}

bool EditorLink::isHoldEnabled() const
{
    return processor.isHoldEnabled();
}

// The finite test has to come before the clamp, since std::clamp hands NaN back unchanged. An x of
// 1.7 is stored as 1, while NaN or infinity becomes 0, the centre. The axes are two separate
// atomics, so a block may pair a new x with the old y.
void EditorLink::moveJoystick(float x, float y) noexcept
{
    // Read by the audio thread once a block: only a finite position in the well gets there.
    processor.joystickX.exchange(std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f);
    processor.joystickY.exchange(std::isfinite(y) ? std::clamp(y, -1.0f, 1.0f) : 0.0f);
}

// Meters ------------------------------------------------------------------------------------------

float EditorLink::pressureLevel() const noexcept
{
    // Relaxed is enough for a lone display value: nothing else is read on the strength of it.
    return processor.pressureDisplayLevel.load(std::memory_order_relaxed);
}

float EditorLink::modulationLevel(int source) const noexcept
{
    // Only indices 0 and 1 reach the array; another source, such as 2 or -1, reads as 0.
    return source == 0 || source == 1 ? processor.modulationDisplay[source].load(std::memory_order_relaxed) : 0.0f;
}

float EditorLink::rackTapeDriveLevel() const noexcept
{
    return processor.fxRackEngine.getDriveLevel();
}

float EditorLink::rackCompressorReductionDb() const noexcept
{
    return processor.fxRackEngine.getCompressorGR();
}

float EditorLink::rackClipLevel() const noexcept
{
    return processor.fxRackEngine.clipLevelDisplay.load(std::memory_order_relaxed);
}

float EditorLink::rackGainReductionDbForSlot(int slot) const noexcept
{
    return processor.fxRackEngine.getGainReductionDbForSlot(slot);
}

const std::atomic<float>* EditorLink::scopeChannel(int channel) const noexcept
{
    // Channel 1 picks the second buffer and any other number the first, so the row index stays in
    // range. The pointer carries no length: the reader has to wrap its own index.
    return processor.scopeBuffer[channel == 1 ? 1 : 0];
}

// Load this before reading the samples. The acquire keeps those reads from moving ahead of it,
// which together with a releasing store makes the samples written before the index visible.
int EditorLink::scopeWriteIndex() const noexcept
{
    return processor.scopeWriteIndex.load(std::memory_order_acquire);
}

// The rack's order --------------------------------------------------------------------------------

int EditorLink::rackSlotAt(int position) const noexcept
{
    // Clamped because the position indexes the array directly: -1 gives the first slot in the
    // order, and numSlots gives the last.
    return processor.fxRackEngine.slotOrder[std::clamp(position, 0, VynDSP::FXRackEngine::numSlots - 1)];
}

void EditorLink::moveRackSlot(int from, int to) noexcept
{
    processor.fxRackEngine.moveSlot(from, to);
}

void EditorLink::setRackSlotOrder(const std::optional<std::array<int, VynDSP::FXRackEngine::numSlots>>& order) noexcept
{
    processor.fxRackEngine.takeSavedOrder(order);
}

// The perform pads --------------------------------------------------------------------------------

const juce::String& EditorLink::performXYConfig() const noexcept
{
    return processor.performXYConfig;
}

void EditorLink::setPerformXYConfig(const juce::String& config)
{
    // Replaces the stored text alone. The pads' targets are set separately, through
    // parsePerfXYConfigToTargets or setPerfPadTarget, and no restored message is sent from here.
    processor.performXYConfig = config;
}

juce::ChangeBroadcaster& EditorLink::performXYConfigRestored() noexcept
{
    return processor.performXYConfigRestored;
}

void EditorLink::parsePerfXYConfigToTargets(const juce::String& config)
{
    processor.parsePerfXYConfigToTargets(config);
}

void EditorLink::setPerfPadTarget(int pad, bool isX, const juce::String& paramID)
{
    processor.setPerfPadTarget(pad, isX, paramID);
}

juce::String EditorLink::perfPadTarget(int pad, bool isX) const
{
    const auto& target = processor.getPerfPadTarget(pad);
    // Returned by value, so the caller's string does not change when the pad is given another
    // target.
    return isX ? target.xTarget : target.yTarget;
}

// The equalizer -----------------------------------------------------------------------------------

const std::array<EditorLink::EqualizerBand, EditorLink::maxEqualizerBands>& EditorLink::equalizerBands() const noexcept
{
    // This is the live array, not a copy: later band edits show through the reference, so a caller
    // that needs the old values must copy them first.
    return processor.masterEqualizer.bands;
}

float EditorLink::equalizerMagnitudeDb(float freqHz) const noexcept
{
    return processor.masterEqualizer.getTotalMagnitudeDb(freqHz);
}

double EditorLink::equalizerSampleRate() const noexcept
{
    // The equalizer's own rate, held apart from the one getSampleRate asks the processor for.
    return processor.masterEqualizer.sampleRate;
}

void EditorLink::setEqualizerBand(int band, VynDSP::FilterType type, float freqHz, float gainDb, float q, bool enabled)
{
    processor.masterEqualizer.setBandParameters(band, type, freqHz, gainDb, q, enabled);
}

int EditorLink::addEqualizerBand(VynDSP::FilterType type, float freqHz, float gainDb, float q)
{
    return processor.masterEqualizer.addBand(type, freqHz, gainDb, q);
}

void EditorLink::removeEqualizerBand(int band)
{
    processor.masterEqualizer.removeBand(band);
}

SequencerLink& EditorLink::sequencer() noexcept
{
    return processor.sequencerLink;
}
