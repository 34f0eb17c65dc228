/*
 * Carries bytes from a caller through a 64 KiB buffer into a temporary file, which a rename then
 * turns into the target. The first failure is kept as text and stops the writes after it, so a
 * caller may ignore the result of a single write and learn the outcome from commit(). The helpers
 * at the end rely on that: they fill the stream, then return what commit() says.
 */
#include "files/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace VynDSP
{

namespace
{
juce::String systemReason(int error)
{
    return juce::String::fromUTF8(std::strerror(error));
}
} // namespace

// A file descriptor behind a buffer, keeping the first failure and its reason. A write is
// repeated for what the system did not take, so a disk that fills up mid-write reports why
// rather than leaving a short file behind a successful call.
class AtomicFileWriter::Stream final : public juce::OutputStream
{
public:
    explicit Stream(const juce::File& target)
    {
        const auto folder = target.getParentDirectory();
        // Room for the dot and the suffix within the longest name a file system takes.
        auto base = target.getFileName();
        // Counted in bytes but cut by whole characters, so no UTF-8 sequence is split. At 200
        // bytes the full name is at most 1 + 200 + 1 + 8 + 4 = 214 bytes.
        while (base.getNumBytesAsUTF8() > 200)
            base = base.dropLastCharacters(1);
        juce::Random random; // its own: the shared one is not safe across threads
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
        {
            temporary = folder.getChildFile("." + base + "." + juce::String::toHexString(random.nextInt()) + ".tmp");
            // O_EXCL refuses a name that already exists, so two writers never share a temporary
            // file.
            fd = ::open(temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            // Only a taken name is worth another try; a missing folder or a denied permission
            // would fail the same way with any suffix.
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0)
        {
            fail(errno);
            // After a hundred taken names this path is somebody else's file. Clearing it keeps
            // closeAndRemove() from deleting that file.
            temporary = juce::File();
        }
        buffer.resize(fd >= 0 ? 64 * 1024 : 0);
    }

    ~Stream() override { closeAndRemove(); }

    bool write(const void* data, size_t size) override
    {
        if (failed())
            return false;
        if (size == 0)
            return true;
        // With 60000 bytes waiting, 10000 more would pass 65536, so the waiting bytes go out first
        // and the order in the file holds.
        if (used + size > buffer.size() && !flushBuffer())
            return false;
        // A block as large as the buffer skips the copy. Nothing is waiting at this point, so it
        // cannot overtake earlier bytes.
        if (size >= buffer.size())
        {
            if (!writeAll(static_cast<const char*>(data), size))
                return false;
        }
        else
        {
            std::memcpy(buffer.data() + used, data, size);
            used += size;
        }
        position += static_cast<juce::int64>(size);
        return true;
    }

    void flush() override { flushBuffer(); }
    juce::int64 getPosition() override { return position; }

    bool setPosition(juce::int64 newPosition) override
    {
        // The waiting bytes belong at the old offset and must land there before the descriptor
        // moves.
        if (!flushBuffer())
            return false;
        if (::lseek(fd, static_cast<off_t>(newPosition), SEEK_SET) < 0)
            return fail(errno);
        position = newPosition;
        return true;
    }

    bool failed() const noexcept { return failure.isNotEmpty(); }
    const juce::String& reason() const noexcept { return failure; }

    bool finish(bool sync)
    {
        if (!flushBuffer())
            return false;
        // Needs the descriptor still open, and the buffer already emptied into it.
        if (sync && ::fsync(fd) != 0)
            return fail(errno);
        // Given up before the close, so a failed close is not repeated by closeAndRemove() on a
        // number the system may have handed out again.
        const int toClose = std::exchange(fd, -1);
        // A file system that writes late (a network share, a quota) reports its failure here.
        if (::close(toClose) != 0)
            return fail(errno);
        return true;
    }

    bool moveTo(const juce::File& target)
    {
        if (std::rename(temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            return fail(errno);
        // The name is gone once renamed; forgetting it leaves the destructor nothing to unlink.
        temporary = juce::File();
        return true;
    }

    // Can run twice, from commit() and then the destructor: each handle is cleared as it is used.
    void closeAndRemove()
    {
        if (fd >= 0)
            ::close(std::exchange(fd, -1));
        if (temporary != juce::File())
            ::unlink(std::exchange(temporary, juce::File()).getFullPathName().toRawUTF8());
    }

private:
    bool fail(int error)
    {
        // Later errors are often consequences of the first, so they do not replace it.
        if (failure.isEmpty())
            failure = systemReason(error);
        return false;
    }

    bool flushBuffer()
    {
        if (failed())
            return false;
        // An empty buffer gives size 0, for which writeAll() succeeds without a system call.
        const auto size = std::exchange(used, size_t {0});
        return writeAll(buffer.data(), size);
    }

    bool writeAll(const char* data, size_t size)
    {
        while (size > 0)
        {
            const auto written = ::write(fd, data, size);
            if (written < 0)
            {
                if (errno == EINTR)
                    continue;
                return fail(errno);
            }
            // No error code comes with a zero count, so one is supplied; going round again could
            // loop forever.
            if (written == 0)
                return fail(ENOSPC);
            data += written;
            size -= static_cast<size_t>(written);
        }
        return true;
    }

    juce::File temporary;
    int fd = -1;
    std::vector<char> buffer;
    size_t used = 0;
    juce::int64 position = 0;
    juce::String failure;
};

namespace
{
// Hands every call on to a stream it does not own.
class StreamLentToOwner final : public juce::OutputStream
{
public:
    explicit StreamLentToOwner(juce::OutputStream& destination) : target(destination) {}
    bool write(const void* data, size_t size) override { return target.write(data, size); }
    void flush() override { target.flush(); }
    juce::int64 getPosition() override { return target.getPosition(); }
    bool setPosition(juce::int64 newPosition) override { return target.setPosition(newPosition); }

private:
    juce::OutputStream& target;
};
} // namespace

AtomicFileWriter::AtomicFileWriter(const juce::File& file, Durability durabilityWanted)
    : target(file), durability(durabilityWanted), output(std::make_unique<Stream>(file))
{
}

// Defined here because the unique_ptr needs the complete Stream type to delete it.
AtomicFileWriter::~AtomicFileWriter() = default;

juce::OutputStream& AtomicFileWriter::stream() noexcept
{
    return *output;
}

std::unique_ptr<juce::OutputStream> AtomicFileWriter::streamForOwner()
{
    return std::make_unique<StreamLentToOwner>(*output);
}

juce::Result AtomicFileWriter::status() const
{
    return output->failed() ? juce::Result::fail(output->reason()) : juce::Result::ok();
}

juce::Result AtomicFileWriter::commit()
{
    jassert(!committed);
    committed = true;
    // The && keeps an incomplete file from being renamed over the target.
    if (output->finish(durability == Durability::synced) && output->moveTo(target))
        return juce::Result::ok();
    output->closeAndRemove();
    return juce::Result::fail(output->reason());
}

juce::Result writeFileAtomically(const juce::File& file, const void* data, size_t size,
                                 AtomicFileWriter::Durability durability)
{
    AtomicFileWriter writer(file, durability);
    writer.stream().write(data, size);
    return writer.commit();
}

juce::Result writeFileAtomically(const juce::File& file, const juce::MemoryBlock& data)
{
    return writeFileAtomically(file, data.getData(), data.getSize());
}

juce::Result writeXmlAtomically(const juce::File& file, const juce::XmlElement& element,
                                const juce::XmlElement::TextFormat& format)
{
    AtomicFileWriter writer(file);
    element.writeTo(writer.stream(), format);
    return writer.commit();
}

} // namespace VynDSP
