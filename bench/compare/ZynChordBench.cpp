// A small LV2 host that plays the render benchmark's held 16-note chord on ZynAddSubFX, an
// open-source synthesizer used only as a yardstick for our own render speed. It runs the plug-in
// the way bench/SynthRenderBench.cpp runs our processor (48 kHz, 512-sample blocks, the chord held
// from the first block, a warm-up, then timed stretches of at least half a second each, as
// Google Benchmark's default minimum time) and prints microseconds per block, best and median.
//
// It makes sure the plug-in really plays: the chord's lowest notes, which a note limit would take
// first, must sound in the chord as each does alone (checked before timing), the timed output
// must not be silent, and no timed block may be all zeros (a block the plug-in skipped, busy
// elsewhere, would time nothing).
//
// Built by tools/compare_zynaddsubfx.sh (needs liblilv-dev, lv2-dev and zynaddsubfx-lv2); run
// with --help for the options.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace zyn_chord_bench
{
namespace
{

// Turns the command line into settings, finds the plug-in through lilv and gets a patch as XML
// text, from a preset or from a fresh instance. The note limit in that text is rewritten, and the
// text is then restored into the timed instance and into one solo instance for each checked note.
// The timed instance first renders the chord through warm-up and check, and only afterwards is it
// timed. Order matters here: the keys go out once, in the first rendered block, and the timing
// loop relies on their still being held. Errors raised as Failure travel up to main, which turns
// them into the exit status.
constexpr double kRate = 48000.0;
// One block is 512 / 48000 s, about 10.67 ms of sound, so a result of 10667 us per block would
// mean the plug-in just keeps up with real time.
constexpr uint32_t kBlock = 512;
constexpr uint8_t kVelocity = 100;
// Seconds after the warm-up in which every checked note must sound.
constexpr double kCheckSeconds = 2.0;
constexpr const char* kPluginUri = "http://zynaddsubfx.sourceforge.net";
// The one state property of the plug-in: its whole setup as the XML of its own file format.
constexpr const char* kStateKey = "urn:distrho:state";

// Exit codes the comparison script tells apart.
constexpr int kExitUsage = 64;
constexpr int kExitSetup = 1;  // plug-in, preset or state not usable
constexpr int kExitSilent = 2; // the plug-in did not play the chord

// Carries the exit status from the place of the error to main. It derives from std::runtime_error,
// so main must catch it before the general std::exception handler, or the code would be lost.
struct Failure : std::runtime_error
{
    Failure(int code, const std::string& what) : std::runtime_error(what), exitCode(code) {}
    int exitCode;
};

// The keys of the chord `orvelin-cli render --notes 16` holds (tools/cli/OfflineRender.h, which
// needs JUCE and so is not included here): stacked Cmaj7 shapes from C2 upward.
std::vector<int> chordKeys(int count)
{
    // Semitones above the root of each octave's group: root, major third, fifth and major seventh.
    static constexpr int shape[4] = {0, 4, 7, 11};
    std::vector<int> keys;
    // The loop ends at the first key above 127, the highest MIDI key. Sixteen notes run from 36 to
    // 36 + 36 + 11 = 83; asking for 32 gives 31, because the last would be 36 + 84 + 11 = 131. The
    // keys come out in ascending order, which checkNotes relies on.
    for (int i = 0; i < count && 36 + 12 * (i / 4) + shape[i % 4] <= 127; ++i)
        keys.push_back(36 + 12 * (i / 4) + shape[i % 4]);
    return keys;
}

double keyFrequency(int key)
{
    // Equal temperament around key 69 at 440 Hz: key 36 lies 33 semitones below and gives about
    // 65.41 Hz.
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

// ---------------------------------------------------------------------------------------------
// Host services the plug-in requires: URID mapping, options, a worker.

class UridMap
{
public:
    // The features hand out this object's address as their handle, so the map must stay where it
    // is and outlive the instances that use it. The lambdas capture nothing, which is what lets
    // them convert to the C function pointers LV2 expects.
    UridMap()
    {
        mapFeature = {this, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->map(uri); }};
        unmapFeature = {this, [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*>(h)->unmap(id); }};
    }

    LV2_URID map(const char* uri)
    {
        // The plug-in may map from its own threads.
        const std::lock_guard lock(mutex);
        // Ids count up from 1, because LV2 reserves 0 for "no URID". A URI seen before keeps its
        // id: try_emplace then changes nothing and the candidate id is dropped.
        const auto [it, added] = ids.try_emplace(uri, static_cast<LV2_URID>(uris.size() + 1));
        if (added)
            uris.push_back(it->first);
        return it->second;
    }

    // Id n sits at index n - 1. Zero and ids never given out yield null. The returned text stays
    // valid after the lock is released, since entries are neither changed nor removed.
    const char* unmap(LV2_URID id)
    {
        const std::lock_guard lock(mutex);
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeature {};
    LV2_URID_Unmap unmapFeature {};

private:
    std::mutex mutex;
    std::unordered_map<std::string, LV2_URID> ids;
    // A deque leaves its elements in place when it grows at the end, so pointers returned by unmap
    // survive later calls to map. A vector could move the strings and leave those pointers
    // dangling.
    std::deque<std::string> uris;
};

// Work the plug-in schedules is done at once on the calling thread, and its responses are handed
// back after the block, as an offline host may. Counted, so a report shows whether any came.
struct Worker
{
    // Both pointers stay null until the Instance constructor has the plug-in's handle. Work
    // scheduled before then, during instantiation, is answered with an error.
    const LV2_Worker_Interface* iface = nullptr;
    LV2_Handle handle = nullptr;
    std::vector<std::vector<uint8_t>> responses;
    long scheduled = 0;
    // Holds this object's address, so a Worker must not be copied or moved once the plug-in has
    // been given the schedule.
    LV2_Worker_Schedule schedule {this, &Worker::scheduleWork};

    // Runs the work inside the plug-in's own call. Anything scheduled during a timed block
    // therefore counts towards that block's time. Requests that end in an error are counted in
    // `scheduled` as well.
    static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle h, uint32_t size, const void* data)
    {
        auto& self = *static_cast<Worker*>(h);
        ++self.scheduled;
        if (self.iface == nullptr || self.iface->work == nullptr)
            return LV2_WORKER_ERR_UNKNOWN;
        // The same handle is passed on as the respond handle, so that respond finds its way back
        // to this Worker.
        return self.iface->work(self.handle, &Worker::respond, h, size, data);
    }

    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle h, uint32_t size, const void* data)
    {
        auto& self = *static_cast<Worker*>(h);
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The bytes are copied because the plug-in's data need only last for this call, while the
        // response is delivered after the block.
        self.responses.emplace_back(bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }

    // Must follow each run of the plug-in. Responses are delivered in the order they were queued,
    // then dropped, and end_run comes last, as the worker extension asks. Both callbacks are
    // optional and are tested before use.
    void afterRun()
    {
        if (iface == nullptr)
            return;
        for (const auto& response : responses)
            if (iface->work_response != nullptr)
                iface->work_response(handle, static_cast<uint32_t>(response.size()), response.data());
        responses.clear();
        if (iface->end_run != nullptr)
            iface->end_run(handle);
    }
};

// ---------------------------------------------------------------------------------------------
// The world: the plug-in and its presets, found through lilv.

struct Nodes
{
    explicit Nodes(LilvWorld* w)
        : world(w), input(uri(LV2_CORE__InputPort)), output(uri(LV2_CORE__OutputPort)), audio(uri(LV2_CORE__AudioPort)),
          control(uri(LV2_CORE__ControlPort)), atom(uri(LV2_ATOM__AtomPort)), preset(uri(LV2_PRESETS__Preset)),
          label(uri(LILV_NS_RDFS "label")), state(uri(LV2_STATE__state)), stateKey(uri(kStateKey))
    {
    }
    // Frees the nodes this object created. This has to happen while the world still exists.
    ~Nodes()
    {
        for (auto* node : {input, output, audio, control, atom, preset, label, state, stateKey})
            lilv_node_free(node);
    }
    // A copy would hold the same raw nodes and free them a second time.
    Nodes(const Nodes&) = delete;
    Nodes& operator=(const Nodes&) = delete;

    LilvNode* uri(const char* text) const { return lilv_new_uri(world, text); }

    // Must stay declared ahead of the nodes: members are initialised in declaration order, and
    // uri() already needs the world for the first of them.
    LilvWorld* world;
    LilvNode *input, *output, *audio, *control, *atom, *preset, *label, *state, *stateKey;
};

// Owns the lilv world and the nodes used to query it. Once constructed, `plugin` is not null,
// because a failed search throws.
class World
{
public:
    World() : owner(lilv_world_new(), &lilv_world_free), world(owner.get()), nodes(world)
    {
        // Reads the descriptions of the installed LV2 bundles. Before this the plug-in list is
        // empty and the search below would find nothing.
        lilv_world_load_all(world);
        LilvNode* uri = lilv_new_uri(world, kPluginUri);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
        if (plugin == nullptr)
        {
            // getenv returns null for an unset variable, and a std::string cannot be built from
            // null, so the message puts a fallback text in its place.
            const char* path = std::getenv("LV2_PATH");
            throw Failure(kExitSetup, std::string("the ZynAddSubFX LV2 plug-in <") + kPluginUri +
                                          "> was not found (LV2_PATH=" + (path ? path : "unset, the system folders") +
                                          "); install Debian's zynaddsubfx-lv2");
        }
    }

    // The state XML of a preset named by URI or by its label ("Strings: 0041-Saw 1.xiz").
    std::string presetXml(const std::string& name) const
    {
        // Points into the `presets` collection and is not owned. The collection may be freed only
        // after the state has been read through it, though the null test further down is still
        // fine.
        const LilvNode* found = nullptr;
        LilvNodes* presets = lilv_plugin_get_related(plugin, nodes.preset);
        LILV_FOREACH(nodes, i, presets)
        {
            const LilvNode* preset = lilv_nodes_get(presets, i);
            // The URI is compared first because it needs no further loading. The first preset that
            // matches by either name wins.
            if (name == lilv_node_as_uri(preset))
                found = preset;
            else
            {
                // A preset's label stands in the preset's own data file, which the initial scan
                // does not read, so it has to be loaded before the label can be asked for.
                lilv_world_load_resource(world, preset);
                if (LilvNode* label = lilv_world_get(world, preset, nodes.label, nullptr))
                {
                    if (name == lilv_node_as_string(label))
                        found = preset;
                    lilv_node_free(label);
                }
            }
            if (found != nullptr)
                break;
        }
        std::string xml;
        if (found != nullptr)
        {
            // A match by URI skipped the load in the loop above, and without it the state would
            // not yet be known to the world.
            lilv_world_load_resource(world, found);
            // Two steps lead to the text: from the preset to its state node, and from that node to
            // the value under kStateKey. If either is absent, xml stays empty and is reported
            // below.
            if (LilvNode* state = lilv_world_get(world, found, nodes.state, nullptr))
            {
                if (LilvNode* value = lilv_world_get(world, state, nodes.stateKey, nullptr))
                {
                    xml = lilv_node_as_string(value);
                    lilv_node_free(value);
                }
                lilv_node_free(state);
            }
        }
        // Freed ahead of the two checks that throw, so that neither error path leaks the
        // collection.
        lilv_nodes_free(presets);
        if (found == nullptr)
            throw Failure(kExitSetup, "no ZynAddSubFX preset has the URI or label \"" + name + "\" (lv2info " +
                                          kPluginUri + " lists them)");
        if (xml.empty())
            throw Failure(kExitSetup, "the preset \"" + name + "\" holds no <" + kStateKey + "> state");
        return xml;
    }

    // Declared first so that it goes last: the nodes are the world's.
    std::unique_ptr<LilvWorld, decltype(&lilv_world_free)> owner;
    LilvWorld* world;
    Nodes nodes;
    // Belongs to the lilv world and is not freed here; it is valid as long as `owner` is.
    const LilvPlugin* plugin = nullptr;
};

// ---------------------------------------------------------------------------------------------
// One running instance of the plug-in.

class Instance
{
public:
    // The order is fixed: URIDs and options first, since the features point to them, then
    // instantiation, the extension interfaces, the ports and finally activation. LV2 wants the
    // ports connected before the first run.
    Instance(const World& world, UridMap& urids) : urids(urids)
    {
        uridSequence = urids.map(LV2_ATOM__Sequence);
        uridChunk = urids.map(LV2_ATOM__Chunk);
        uridMidi = urids.map(LV2_MIDI__MidiEvent);
        uridString = urids.map(LV2_ATOM__String);
        uridStateKey = urids.map(kStateKey);

        const LV2_URID intType = urids.map(LV2_ATOM__Int), floatType = urids.map(LV2_ATOM__Float);
        // Nominal, largest and smallest length all point to the same 512, which promises the
        // plug-in a constant block size. The options hold pointers to members, so those must live
        // as long as the instance. The zeroed last entry ends the list.
        options = {{
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), intType,
             &blockLength},
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &blockLength},
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType, &blockLength},
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_PARAMETERS__sampleRate), sizeof(float), floatType, &sampleRate},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
        }};
        // The bounded block length is a bare promise with no data behind it. The other features
        // point to objects that must outlive the plug-in.
        featureData = {{
            {LV2_URID__map, &urids.mapFeature},
            {LV2_URID__unmap, &urids.unmapFeature},
            {LV2_OPTIONS__options, options.data()},
            {LV2_WORKER__schedule, &worker.schedule},
            {LV2_BUF_SIZE__boundedBlockLength, nullptr},
        }};
        for (auto& feature : featureData)
            features.push_back(&feature);
        // LV2 finds the end of the feature array by its null pointer. The same array is passed
        // again when state is saved and restored.
        features.push_back(nullptr);

        instance = lilv_plugin_instantiate(world.plugin, kRate, features.data());
        if (instance == nullptr)
            throw Failure(kExitSetup, "ZynAddSubFX would not instantiate at 48 kHz");
        // From here on the worker can serve requests. The interface may be null when the plug-in
        // has none, and Worker copes with that.
        worker.handle = lilv_instance_get_handle(instance);
        worker.iface =
            static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
        stateInterface =
            static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));
        if (stateInterface == nullptr)
            throw Failure(kExitSetup, "ZynAddSubFX offers no state interface to load a patch through");

        connectPorts(world);
        lilv_instance_activate(instance);
    }

    // Deactivation has to come before the instance is freed. The buffers and features are members,
    // so they are still alive while both calls run.
    ~Instance()
    {
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
    // The plug-in holds pointers into this object: buffers, options, the worker. A copy would
    // share the handle and free it twice.
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // The plug-in calls `store` once for each property it saves, and the one under kStateKey is
    // kept. The result is empty if that property never came, which defaultPatch checks.
    std::string saveState()
    {
        std::string xml;
        auto store = [](LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t, uint32_t)
        {
            // LV2 gives the callback a single handle, so a pair carries both the instance, for its
            // URID, and the string to fill.
            auto& [self, out] = *static_cast<std::pair<Instance*, std::string*>*>(h);
            // The stored size may or may not include a closing zero byte. strnlen stops at the
            // zero or at the size, whichever comes first, so neither form adds a stray zero or
            // reads past the value.
            if (key == self->uridStateKey)
                out->assign(static_cast<const char*>(value), strnlen(static_cast<const char*>(value), size));
            return LV2_STATE_SUCCESS;
        };
        std::pair<Instance*, std::string*> handle {this, &xml};
        stateInterface->save(worker.handle, store, &handle, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
        return xml;
    }

    // The reverse of saveState: the plug-in asks for properties by key, and `retrieve` answers
    // from the given text. The pointer it returns refers to the caller's string, which lives until
    // restore has returned.
    void restoreState(const std::string& xml)
    {
        auto retrieve = [](LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type,
                           uint32_t* flags) -> const void*
        {
            auto& [self, text] = *static_cast<std::pair<Instance*, const std::string*>*>(h);
            // Null tells the plug-in that this property is not in the state.
            if (key != self->uridStateKey)
                return nullptr;
            *size = text->size() + 1;
            *type = self->uridString;
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return text->c_str();
        };
        std::pair<Instance*, const std::string*> handle {this, &xml};
        if (stateInterface->restore(worker.handle, retrieve, &handle, 0, features.data()) != LV2_STATE_SUCCESS)
            throw Failure(kExitSetup, "ZynAddSubFX refused the patch's state");
    }

    // One block; the note-ons, if any, at its first sample. Output in left/right.
    void run(const std::vector<int>& noteOns)
    {
        // The sequence is rebuilt in place for each block. Its size is reset here, so the previous
        // block's notes are not sent again.
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(eventsIn.data());
        sequence->atom.type = uridSequence;
        // An atom's size leaves out its own 8-byte header, so an empty sequence already counts the
        // 8 bytes of its body (unit and pad).
        sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
        sequence->body.unit = 0;
        sequence->body.pad = 0;
        auto* base = reinterpret_cast<uint8_t*>(eventsIn.data());
        for (int key : noteOns)
        {
            // The next free byte, counted from the start of the buffer. The first event starts at
            // 8 + 8 = 16.
            const size_t offset = sizeof(LV2_Atom) + sequence->atom.size;
            auto* event = reinterpret_cast<LV2_Atom_Event*>(base + offset);
            event->time.frames = 0;
            event->body.type = uridMidi;
            event->body.size = 3;
            uint8_t* bytes = base + offset + sizeof(LV2_Atom_Event);
            // Note-on for the first MIDI channel, followed by key and velocity.
            bytes[0] = 0x90;
            bytes[1] = static_cast<uint8_t>(key);
            bytes[2] = kVelocity;
            // Events must start on 8-byte boundaries. One takes 16 bytes of header plus 3 of MIDI,
            // 19 in all, padded to 24, so the second starts at 40. Sixteen notes bring the atom's
            // size to 8 + 16 * 24 = 392.
            sequence->atom.size += static_cast<uint32_t>(lv2_atom_pad_size(sizeof(LV2_Atom_Event) + 3));
        }
        // The plug-in overwrites these headers with what it sends, so the type and the free space
        // must be set again before each block.
        for (auto& out : eventsOut)
        {
            auto* atom = reinterpret_cast<LV2_Atom*>(out.data());
            atom->type = uridChunk;
            // The space left after the 8-byte header: 4194304 - 8 = 4194296 bytes.
            atom->size = static_cast<uint32_t>(out.size() * sizeof(uint64_t) - sizeof(LV2_Atom));
        }
        lilv_instance_run(instance, kBlock);
        // Belongs to the block, so a caller that times run() includes the handling of worker
        // responses.
        worker.afterRun();
    }

    // connectPorts has made sure that there are exactly two audio outputs, taken in port order.
    // The contents last until the next run.
    const std::vector<float>& left() const { return audioOut.at(0); }
    const std::vector<float>& right() const { return audioOut.at(1); }
    long workScheduled() const { return worker.scheduled; }

private:
    // Gives each port a buffer and rejects layouts this host cannot drive. The plug-in keeps the
    // raw pointers, so none of the buffers may be resized afterwards.
    void connectPorts(const World& world)
    {
        const auto& n = world.nodes;
        const uint32_t count = lilv_plugin_get_num_ports(world.plugin);
        std::vector<float> defaults(count, 0.0f);
        lilv_plugin_get_port_ranges_float(world.plugin, nullptr, nullptr, defaults.data());
        // Sized in full before the loop takes addresses of its elements; growing it later could
        // leave connected control ports pointing at freed memory.
        controls.assign(count, 0.0f);
        int atomInputs = 0;
        for (uint32_t index = 0; index < count; ++index)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(world.plugin, index);
            const bool isInput = lilv_port_is_a(world.plugin, port, n.input);
            void* buffer = nullptr;
            if (lilv_port_is_a(world.plugin, port, n.audio))
            {
                if (isInput)
                    throw Failure(kExitSetup, "ZynAddSubFX shows an audio input; this host expects an instrument");
                buffer = audioOut.emplace_back(kBlock, 0.0f).data();
            }
            else if (lilv_port_is_a(world.plugin, port, n.control))
            {
                // lilv reports NaN for a port without a default value, and such a port starts at
                // 0.
                controls[index] = std::isnan(defaults[index]) ? 0.0f : defaults[index];
                buffer = &controls[index];
            }
            else if (lilv_port_is_a(world.plugin, port, n.atom))
            {
                // The counter rises for each atom input, but only the first is fed from eventsIn.
                // A second one still gets a valid buffer here and is then refused by the count
                // after the loop.
                if (isInput && atomInputs++ == 0)
                    buffer = eventsIn.data();
                else
                    buffer = eventsOut.emplace_back(kEventsOutCapacity / sizeof(uint64_t), 0).data();
            }
            else
                throw Failure(kExitSetup, "ZynAddSubFX has a port of a kind this host does not know (index " +
                                              std::to_string(index) + ")");
            lilv_instance_connect_port(instance, index, buffer);
        }
        // Runs before activation, so an instance that exists has both channels and its single
        // event input.
        if (audioOut.size() != 2 || atomInputs != 1)
            throw Failure(kExitSetup, "ZynAddSubFX's ports are not two audio outputs and one event input");
    }

    // In bytes. The longest chord chordKeys can give, 31 notes, needs 16 + 31 * 24 = 760 of them.
    static constexpr size_t kAtomCapacity = 16384;
    // After a state change the plug-in sends its whole state, the patch's XML, to a user interface
    // through its event output, and tries again every block while it does not fit.
    static constexpr size_t kEventsOutCapacity = size_t {4} << 20;

    UridMap& urids;
    LV2_URID uridSequence, uridChunk, uridMidi, uridString, uridStateKey;
    int32_t blockLength = static_cast<int32_t>(kBlock);
    float sampleRate = static_cast<float>(kRate);
    // Four options and the closing zero entry. The plug-in gets the address of this array, so it
    // is a member and not a local.
    std::array<LV2_Options_Option, 5> options {};
    std::array<LV2_Feature, 5> featureData {};
    std::vector<const LV2_Feature*> features;
    Worker worker;
    LilvInstance* instance = nullptr;
    const LV2_State_Interface* stateInterface = nullptr;
    std::vector<float> controls;
    std::deque<std::vector<float>> audioOut;
    // 64-bit words keep the atoms 8-byte aligned, as LV2 requires.
    std::vector<uint64_t> eventsIn = std::vector<uint64_t>(kAtomCapacity / sizeof(uint64_t), 0);
    std::deque<std::vector<uint64_t>> eventsOut;
};

// ---------------------------------------------------------------------------------------------
// Patches.

// Sets every part's note limit. The plug-in's parts hold at most 15 notes by default and release
// the oldest for the sixteenth, so the chord as it comes would lose its lowest note.
std::string withKeyLimit(std::string xml, int limit)
{
    // Expects the value attribute right after the name attribute. The first group captures only
    // the digits, so the rest of the text stays as it is.
    static const std::regex keyLimit(R"re(name="key_limit"\s+value="(\d+)")re");
    std::vector<std::pair<size_t, size_t>> values; // offset and length of each number
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), keyLimit); it != std::sregex_iterator(); ++it)
        values.emplace_back(static_cast<size_t>(it->position(1)), static_cast<size_t>(it->length(1)));
    if (values.empty())
        throw Failure(kExitSetup, "the patch's state has no key_limit to raise for the chord");
    // Works from the last number to the first. Replacing "15" with "9" shortens the text and
    // shifts whatever follows it, but the offsets still to be used all lie before that point.
    for (auto it = values.rbegin(); it != values.rend(); ++it)
        xml.replace(it->first, it->second, std::to_string(limit));
    return xml;
}

// Returns the pattern's first group at its first match, or an empty string when nothing matches.
// The pattern must therefore contain a group.
std::string firstMatch(const std::string& xml, const char* pattern)
{
    std::smatch match;
    return std::regex_search(xml, match, std::regex(pattern)) ? match[1].str() : std::string();
}

// ---------------------------------------------------------------------------------------------
// Measuring.

using Clock = std::chrono::steady_clock;

// Only the difference between two readings on the same thread means anything. Set against wall
// time, it shows whether the thread was kept waiting or pushed off its core.
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Lists the set's CPUs in ascending order, such as "2,3"; an empty set gives an empty string.
std::string cpuList(const cpu_set_t& set)
{
    std::string cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            cpus += (cpus.empty() ? "" : ",") + std::to_string(cpu);
    return cpus;
}

struct ThreadInfo
{
    std::string name, cpus;
    double cpuSeconds = 0.0;
};

// Each thread of this process: its name, the CPUs it may run on and its CPU seconds so far.
std::map<int, ThreadInfo> processThreads()
{
    std::map<int, ThreadInfo> threads;
    // The kernel gives these times in clock ticks. At 100 ticks a second, a reading moves in steps
    // of 10 ms, which is coarse for short rounds.
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    {
        // The directory holds one entry for each thread, named by its thread id.
        const int tid = std::stoi(entry.path().filename().string());
        std::ifstream comm(entry.path() / "comm"), stat(entry.path() / "stat");
        ThreadInfo info;
        std::string line;
        std::getline(comm, info.name);
        std::getline(stat, line);
        // Fields after the parenthesised name: state is the 3rd field, utime and stime the 14th and 15th.
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        // The split starts behind the last closing parenthesis, since a thread's name may itself
        // hold spaces or parentheses. The first word left is field 3, so field n is at index n -
        // 3: 14 at 11 and 15 at 12.
        std::vector<std::string> fields {std::istream_iterator<std::string>(rest), {}};
        if (fields.size() > 12)
            info.cpuSeconds = (std::stod(fields[11]) + std::stod(fields[12])) / tick;
        cpu_set_t set;
        CPU_ZERO(&set);
        // Affinity is asked for by thread id, not for the process as a whole. A thread that cannot
        // be queried is listed with "?".
        info.cpus = sched_getaffinity(tid, sizeof(set), &set) == 0 ? cpuList(set) : "?";
        threads[tid] = info;
    }
    return threads;
}

// Moves the plug-in's own threads (all but this one, which runs its audio) to other CPUs, so that
// they neither take time from the timed core nor hide there.
void moveHelperThreads(const std::vector<int>& cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus)
        CPU_SET(cpu, &set);
    // The affinity calls take kernel thread ids, so the calling thread is recognised by gettid.
    const int self = static_cast<int>(gettid());
    // Works on a snapshot of the threads present now. On Linux a thread started later inherits the
    // CPUs of the thread that creates it.
    for (const auto& [tid, info] : processThreads())
        if (tid != self && sched_setaffinity(tid, sizeof(set), &set) != 0)
            throw Failure(kExitSetup, "could not move thread " + std::to_string(tid) + " (" + info.name + ") to CPUs " +
                                          cpuList(set) + ": " + std::strerror(errno));
}

// Level of one frequency in a stretch of audio (Hann-windowed single-bin transform), as a peak
// amplitude: the level of a steady partial whatever the window's length.
double levelAt(const float* signal, size_t n, double frequency)
{
    // Correlates the windowed signal with a cosine and a sine; hypot joins the two, so the phase
    // of the partial does not matter. The length n must be above zero, or the final division has
    // nothing to divide by.
    double re = 0.0, im = 0.0, windowSum = 0.0;
    const double step = 2.0 * std::numbers::pi * frequency / kRate;
    for (size_t i = 0; i < n; ++i)
    {
        // The window rises from 0 to 1 and falls again, which keeps neighbouring notes from
        // leaking in. Over 24000 samples its main lobe reaches 4 Hz to either side, while keys 36
        // and 40 lie about 17 Hz apart.
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
        re += w * signal[i] * std::cos(step * static_cast<double>(i));
        im -= w * signal[i] * std::sin(step * static_cast<double>(i));
        windowSum += w;
    }
    // A real sine puts half its amplitude into this bin, hence the factor 2. With amplitude 0.5,
    // hypot gives 0.25 * windowSum and the result is 0.5 again.
    return 2.0 * std::hypot(re, im) / windowSum;
}

// The loudest a frequency gets over half-second windows a quarter second apart from `start` on.
// A note's detuned voices may cancel at its fundamental for a while as they drift in phase, which
// no one window shows; the loudest of several does.
double loudestAt(const std::vector<float>& signal, size_t start, double frequency)
{
    // 24000 and 12000 samples. The check stretch of 187 blocks has 95744 samples and so holds six
    // windows, starting at 0, 12000 and so on up to 60000.
    const auto window = static_cast<size_t>(kRate / 2), hop = window / 2;
    double loudest = 0.0;
    // Only whole windows count. A signal too short for one after `start` gives 0.
    for (size_t at = start; at + window <= signal.size(); at += hop)
        loudest = std::max(loudest, levelAt(signal.data() + at, window, frequency));
    return loudest;
}

double toDb(double amplitude)
{
    // The floor keeps the logarithm away from zero: pure silence reads -240 dB instead of minus
    // infinity.
    return 20.0 * std::log10(std::max(amplitude, 1e-12));
}

// Takes its own copy, because sorting would otherwise disturb the caller's order of rounds. An
// even count gives the mean of the middle two, and an empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The defaults hold when an option is left out; parse checks the ranges of the numbers it puts in.
struct Settings
{
    std::string preset; // empty: the plug-in's own default patch
    double warmUpSeconds = 0.5;
    int rounds = 5;
    double minRoundSeconds = 0.5;
    int notes = 16;
    int keyLimit = 16;
    std::string wavPath;
    std::vector<int> helperCpus; // empty: the plug-in's threads stay where they started
};

// Renders `keys` held from the first block for `seconds`, mono (left plus right, halved).
std::vector<float> renderHeld(Instance& instance, const std::vector<int>& keys, int blocks)
{
    std::vector<float> mono;
    mono.reserve(static_cast<size_t>(blocks) * kBlock);
    for (int b = 0; b < blocks; ++b)
    {
        // The keys go out in block 0 only, and no note-off ever follows, so the notes are still
        // held when this returns. Sending them again would strike the chord anew.
        instance.run(b == 0 ? keys : std::vector<int> {});
        for (uint32_t i = 0; i < kBlock; ++i)
            mono.push_back(0.5f * (instance.left()[i] + instance.right()[i]));
    }
    return mono;
}

void writeWav(const std::string& path, const std::vector<float>& mono)
{
    std::ofstream out(path, std::ios::binary);
    auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<uint32_t>(mono.size() * sizeof(float));
    out.write("RIFF", 4);
    // The RIFF size counts what follows it: 4 bytes for "WAVE", 8 + 16 for the format chunk and 8
    // for the data chunk's header make 36, plus the samples.
    put32(36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(3); // IEEE float
    put16(1);
    put32(static_cast<uint32_t>(kRate));
    // Bytes per second: 48000 frames of one 4-byte sample, 192000.
    put32(static_cast<uint32_t>(kRate) * 4);
    put16(4);
    put16(32);
    out.write("data", 4);
    put32(bytes);
    out.write(reinterpret_cast<const char*>(mono.data()), bytes);
    // One test at the end is enough, since a stream that failed to open or to write stays in its
    // failed state.
    if (!out)
        throw Failure(kExitSetup, "could not write " + path);
}

// Holds what the instances share: the world, the URID map and the prepared patch. The instances
// themselves are created and destroyed within its methods, so these members outlive them.
class Bench
{
public:
    explicit Bench(Settings s) : settings(std::move(s)), keys(chordKeys(settings.notes)) {}

    // Prepares the patch, checks the chord, times it and reports. It returns 0 only for a usable
    // measurement; every other outcome leaves as an exception.
    int run()
    {
        patchXml = withKeyLimit(settings.preset.empty() ? defaultPatch() : world.presetXml(settings.preset),
                                settings.keyLimit);
        auto instance = makeInstance();
        // Read back from the instance, so the line below prints the instrument and note limit the
        // plug-in holds, next to the limit that was asked for.
        const std::string held = instance->saveState();
        std::printf("patch: %s, instrument \"%s\"; part note limit %s (asked %d); %zu notes from key %d to %d, "
                    "velocity %d, held\n",
                    settings.preset.empty() ? "the plug-in's default" : settings.preset.c_str(),
                    firstMatch(held, R"(<INSTRUMENT>\s*<INFO>\s*<string name="name">([^<]*)<)").c_str(),
                    firstMatch(held, R"re(name="key_limit"\s+value="(\d+)")re").c_str(), settings.keyLimit, keys.size(),
                    keys.front(), keys.back(), kVelocity);

        // Fractions of a block are dropped: 0.5 s gives 46 blocks (46.875) and the 2 s check gives
        // 187 (187.5).
        const int warmUpBlocks = static_cast<int>(settings.warmUpSeconds * kRate / kBlock);
        const int checkBlocks = static_cast<int>(kCheckSeconds * kRate / kBlock);
        // The chord's first stretch after the warm-up, on the instance that is then timed.
        const auto chord = renderHeld(*instance, keys, warmUpBlocks + checkBlocks);
        // Written before the check, so that a chord that fails it can still be listened to.
        if (!settings.wavPath.empty())
            writeWav(settings.wavPath, chord);
        // Throws when a note is missing, so no times are printed for an incomplete chord.
        checkNotes(chord, warmUpBlocks);

        if (!settings.helperCpus.empty())
            moveHelperThreads(settings.helperCpus);
        // Taken after the check and the move, so that subtracting it removes the CPU time spent on
        // loading and warming up.
        const auto before = processThreads();
        std::vector<double> perBlockUs;
        double peak = 0.0, cpuSeconds = 0.0, wallSeconds = 0.0;
        long blocks = 0, silentBlocks = 0;
        const std::vector<int> none;
        for (int round = 0; round < settings.rounds; ++round)
        {
            // Sums only the time spent inside run(). The peak scan lies outside the clock but
            // still adds to the real length of a round.
            Clock::duration timed {};
            long roundBlocks = 0;
            // Spans the whole round, including the peak scan that the wall total leaves out, so
            // the printed percentage can come out slightly above 100.
            const double cpuStart = threadCpuSeconds();
            while (std::chrono::duration<double>(timed).count() < settings.minRoundSeconds)
            {
                const auto start = Clock::now();
                // No new notes: this renders the chord already held since the warm-up.
                instance->run(none);
                timed += Clock::now() - start;
                ++roundBlocks;
                float blockPeak = 0.0f;
                for (uint32_t i = 0; i < kBlock; ++i)
                    blockPeak = std::max({blockPeak, std::abs(instance->left()[i]), std::abs(instance->right()[i])});
                // Adds 1 for a block whose samples are all exactly zero. A very quiet block does
                // not count.
                silentBlocks += blockPeak == 0.0f;
                peak = std::max(peak, static_cast<double>(blockPeak));
            }
            cpuSeconds += threadCpuSeconds() - cpuStart;
            wallSeconds += std::chrono::duration<double>(timed).count();
            blocks += roundBlocks;
            // The mean over the round in microseconds: 0.5 s spread over 400 blocks gives 1250.
            perBlockUs.push_back(1e6 * std::chrono::duration<double>(timed).count() / static_cast<double>(roundBlocks));
        }
        const auto after = processThreads();

        std::printf("timed: %d rounds of >= %.2f s after a %.2f s warm-up, %ld blocks of %u samples at %.0f Hz\n",
                    settings.rounds, settings.minRoundSeconds, settings.warmUpSeconds, blocks, kBlock, kRate);
        std::printf("us per block by round:");
        for (double us : perBlockUs)
            std::printf(" %.1f", us);
        std::printf("\nthis thread's CPU time over the timed blocks: %.1f%% of their wall time\n",
                    100.0 * cpuSeconds / std::max(wallSeconds, 1e-9));
        std::printf("process threads: CPU seconds while timing, CPUs allowed\n");
        const int self = static_cast<int>(gettid());
        for (const auto& [tid, info] : after)
        {
            const auto was = before.find(tid);
            // A thread that started during the timing has no earlier reading, so its CPU time
            // counts from zero.
            std::printf("  %-7d %-16s %7.3f s  CPUs %s%s\n", tid, info.name.c_str(),
                        info.cpuSeconds - (was != before.end() ? was->second.cpuSeconds : 0.0), info.cpus.c_str(),
                        tid == self ? "  (the host and the plug-in's audio)" : "");
        }
        std::printf("work scheduled by the plug-in: %ld\n", instance->workScheduled());

        // Needs at least one round, which parse ensures by its lower limit of 1.
        const double best = *std::min_element(perBlockUs.begin(), perBlockUs.end());
        // Printed ahead of the two checks below, so the line also appears for a run that then
        // fails; the exit status tells whether the figures count.
        std::printf("RESULT best_us=%.2f median_us=%.2f peak=%.4f peak_dbfs=%.1f silent_blocks=%ld\n", best,
                    median(perBlockUs), peak, toDb(peak), silentBlocks);
        if (peak < 1e-3)
            throw Failure(kExitSilent,
                          "ZynAddSubFX's output stayed below -60 dBFS while timed: the chord did not sound");
        if (silentBlocks > 0)
            throw Failure(kExitSilent, std::to_string(silentBlocks) +
                                           " timed blocks were all zeros: the plug-in skipped its work, so its times "
                                           "do not count");
        return 0;
    }

private:
    // Needs patchXml to be set. The timed instance and the solo ones come from here, so they play
    // the same patch. A pointer is returned because an Instance cannot be copied or moved.
    std::unique_ptr<Instance> makeInstance()
    {
        auto instance = std::make_unique<Instance>(world, urids);
        instance->restoreState(patchXml);
        return instance;
    }

    // Uses a short-lived instance only to read out the plug-in's starting state, so that the note
    // limit can be changed in its text as in a preset's.
    std::string defaultPatch()
    {
        Instance fresh(world, urids);
        std::string xml = fresh.saveState();
        if (xml.empty())
            throw Failure(kExitSetup, "ZynAddSubFX saved no state for its default patch");
        return xml;
    }

    // A part at its note limit releases its oldest notes, the chord's lowest. Those of them whose
    // fundamental no lower chord note shares as a harmonic are measured at that frequency in the
    // chord and alone: a released note falls silent, some 90 dB under its solo level, where one
    // that sounds stays within a few dB of it.
    void checkNotes(const std::vector<float>& chord, int warmUpBlocks)
    {
        const auto start = static_cast<size_t>(warmUpBlocks) * kBlock;
        // The solo renders get the chord's full length, warm-up included, so that both levels come
        // from the same windows after the note's start.
        const int blocks = static_cast<int>(chord.size() / kBlock);
        int checked = 0, missing = 0;
        std::printf("notes whose fundamental is their own, loudest in the chord and alone after the warm-up:\n");
        for (size_t k = 0; k < keys.size(); ++k)
        {
            const double f = keyFrequency(keys[k]);
            // Compares only with lower keys, which come first in the list. Key 43 over key 36
            // gives 1.498 and is kept; key 48 gives 2 and is skipped, as its level could come from
            // key 36. In the 16-note chord keys 36, 40, 43 and 47 remain, since each higher one
            // has its lower octave in the chord.
            const bool shared = std::any_of(keys.begin(), keys.begin() + static_cast<long>(k),
                                            [&](int lower)
                                            {
                                                const double ratio = f / keyFrequency(lower);
                                                return std::abs(ratio - std::round(ratio)) < 0.02;
                                            });
            if (shared)
                continue;
            // A new instance for each note, so that nothing else is sounding in it; it is
            // destroyed at the end of the pass.
            auto alone = makeInstance();
            const double inChord = toDb(loudestAt(chord, start, f));
            const double byItself = toDb(loudestAt(renderHeld(*alone, {keys[k]}, blocks), start, f));
            // The note must be audible alone, or the comparison would mean nothing. The 40 dB
            // margin lies between the few dB that a sounding note varies and the roughly 90 dB
            // that a released one drops.
            const bool sounds = byItself > -90.0 && inChord > byItself - 40.0;
            std::printf("  key %3d (%7.2f Hz): %6.1f dB in the chord, %6.1f dB alone%s\n", keys[k], f, inChord,
                        byItself, sounds ? "" : "  <- missing");
            ++checked;
            missing += !sounds;
        }
        // Thrown only after the loop, so the list above shows each checked note and not just the
        // first one missing.
        if (missing > 0)
            throw Failure(kExitSilent, std::to_string(missing) + " of the chord's " + std::to_string(checked) +
                                           " checked notes do not sound in it: ZynAddSubFX did not play all " +
                                           std::to_string(keys.size()) + " notes");
    }

    // The order counts: `keys` is computed from `settings`, so `settings` has to be declared
    // first.
    Settings settings;
    std::vector<int> keys;
    World world;
    UridMap urids;
    std::string patchXml;
};

void usage(std::FILE* to)
{
    std::fprintf(to, "usage: zyn-chord-bench [--preset URI|LABEL] [--warm-up SECONDS] [--rounds N]\n"
                     "                       [--min-round SECONDS] [--notes N] [--key-limit N] [--wav FILE]\n"
                     "                       [--helper-cpus LIST]\n"
                     "Plays the render benchmark's held chord on ZynAddSubFX's LV2 plug-in (48 kHz, 512-sample\n"
                     "blocks) and prints microseconds per block, best and median of the rounds.\n"
                     "  --preset     a preset of the plug-in by URI or label (default: the plug-in's own patch)\n"
                     "  --warm-up    seconds rendered before timing (default 0.5, as renderChord; 8 as\n"
                     "               renderChordSustained)\n"
                     "  --rounds     timed rounds (default 5), each at least --min-round seconds (default 0.5)\n"
                     "  --notes      chord size (default 16)\n"
                     "  --key-limit  the part's note limit written into the patch (default 16; the plug-in's\n"
                     "               own 15 drops the chord's lowest note, which the note check reports)\n"
                     "  --wav        write the warm-up and the checked seconds as a mono float WAV file\n"
                     "  --helper-cpus  CPUs (such as 3 or 2,3) for the plug-in's own threads while timing; by\n"
                     "               default they share the CPUs the process was started on\n"
                     "Exit status: 0 measured, 1 plug-in or patch unusable, 2 the chord did not sound, 64 usage.\n");
}

// Reads options in pairs of name and value; a repeated option overrides the earlier one, except
// --helper-cpus, whose lists add up. Bad input throws with the usage status.
Settings parse(int argc, char** argv)
{
    Settings s;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
        {
            // Help needs no value and ends the program at once, before the plug-in is looked for.
            usage(stdout);
            std::exit(0);
        }
        if (i + 1 >= argc)
            throw Failure(kExitUsage, "missing value after " + arg);
        // Moves the loop index past the value, so the next pass starts at the next option name.
        const std::string value = argv[++i];
        // Accepts the value only if it is a finite number in range with nothing after it, so "5x",
        // "nan" and an empty value are refused. The options that want whole numbers cut off a
        // fraction: --rounds 2.9 gives 2.
        auto number = [&](double low, double high)
        {
            char* end = nullptr;
            const double v = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end != '\0' || !std::isfinite(v) || v < low || v > high)
                throw Failure(kExitUsage, arg + " takes a number from " + std::to_string(low) + " to " +
                                              std::to_string(high) + ", not \"" + value + "\"");
            return v;
        };
        if (arg == "--preset")
            s.preset = value;
        else if (arg == "--warm-up")
            s.warmUpSeconds = number(0.0, 60.0);
        else if (arg == "--rounds")
            s.rounds = static_cast<int>(number(1, 1000));
        else if (arg == "--min-round")
            s.minRoundSeconds = number(0.001, 60.0);
        else if (arg == "--notes")
            s.notes = static_cast<int>(number(1, 32));
        else if (arg == "--key-limit")
            s.keyLimit = static_cast<int>(number(1, 60));
        else if (arg == "--wav")
            s.wavPath = value;
        else if (arg == "--helper-cpus")
        {
            std::istringstream list(value);
            // "2,3" yields 2 and 3. An empty item, as in "2,,3", reaches the test below and is
            // refused.
            for (std::string cpu; std::getline(list, cpu, ',');)
            {
                char* end = nullptr;
                const long v = std::strtol(cpu.c_str(), &end, 10);
                // The upper limit keeps moveHelperThreads from setting a bit outside the
                // fixed-size CPU set. A number too large for long is clamped by strtol and so
                // fails here too.
                if (cpu.empty() || *end != '\0' || v < 0 || v >= CPU_SETSIZE)
                    throw Failure(kExitUsage,
                                  "--helper-cpus takes CPU numbers separated by commas, not \"" + value + "\"");
                s.helperCpus.push_back(static_cast<int>(v));
            }
        }
        else
            throw Failure(kExitUsage, "unknown option " + arg);
    }
    return s;
}

} // namespace
} // namespace zyn_chord_bench

int main(int argc, char** argv)
{
    using namespace zyn_chord_bench;
    // Line buffering makes each report line appear when it is finished, even into a pipe, and
    // keeps it ahead of an error message that follows on stderr.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try
    {
        // The options are parsed before Bench is constructed, so a usage error appears without the
        // plug-in having been searched for.
        return Bench(parse(argc, argv)).run();
    }
    catch (const Failure& failure)
    {
        std::fprintf(stderr, "zyn-chord-bench: %s\n", failure.what());
        // Only a wrong command line is helped by the usage text; for other failures it would bury
        // the message.
        if (failure.exitCode == kExitUsage)
            usage(stderr);
        return failure.exitCode;
    }
    catch (const std::exception& error)
    {
        // Errors from the standard library, such as a failed directory listing, end here and count
        // as setup failures.
        std::fprintf(stderr, "zyn-chord-bench: %s\n", error.what());
        return kExitSetup;
    }
}
