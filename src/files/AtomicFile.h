#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace VynDSP
{

// Every file this program writes goes through here: the bytes go to a temporary file beside the
// target (hidden, so no folder listing picks it up), each write, the flush to the disk and the
// close are checked, and only then is the temporary file renamed over the target. A write that
// fails anywhere on the way removes the temporary file and leaves the target byte for byte as it
// was; the result names the reason in the system's words ("No space left on device", "File too
// large", "No such file or directory").
//
// JUCE's own writers do not do all of that: a write the disk accepts only in part, as a full disk
// does with the last block, is not reported by FileOutputStream's status, nor by
// XmlElement::writeTo or File::replaceWithData, which then put a truncated file in the target's
// place; and no close is checked.
class AtomicFileWriter
{
public:
    enum class Durability
    {
        synced,  // the file reaches the disk before it replaces the target
        unsynced // replaced atomically, without waiting for the disk (copies written by the hundred)
    };

    explicit AtomicFileWriter(const juce::File& target, Durability durability = Durability::synced);
    // Removes the temporary file unless commit() put it in place.
    ~AtomicFileWriter();

    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Where the bytes go. After the first failure it writes nothing more and returns false.
    juce::OutputStream& stream() noexcept;
    // The same stream for a writer that deletes the stream it is given (JUCE's audio format
    // writers): deleting it leaves this object's stream open. It must go before commit().
    std::unique_ptr<juce::OutputStream> streamForOwner();

    // The first failure so far, if any.
    juce::Result status() const;

    // Flushes, syncs (when asked), closes and renames, checking each; on any failure, now or
    // earlier, removes the temporary file. Once only.
    juce::Result commit();

    const juce::File& getTargetFile() const noexcept { return target; }

private:
    class Stream;
    juce::File target;
    Durability durability;
    std::unique_ptr<Stream> output;
    bool committed = false;
};

// The whole of `data` written to `file` through an AtomicFileWriter.
juce::Result writeFileAtomically(const juce::File& file, const void* data, size_t size,
                                 AtomicFileWriter::Durability durability = AtomicFileWriter::Durability::synced);
juce::Result writeFileAtomically(const juce::File& file, const juce::MemoryBlock& data);
// An XML document, as XmlElement::writeTo(File) formats it.
juce::Result writeXmlAtomically(const juce::File& file, const juce::XmlElement& element,
                                const juce::XmlElement::TextFormat& format = {});

} // namespace VynDSP
