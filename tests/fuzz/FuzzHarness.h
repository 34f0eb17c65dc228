#pragma once

// A seeded mutation fuzzer for the readers of outside data, driven from GoogleTest so it runs
// with the same compiler, build and sanitizer passes as every other test. Each target reads
// its seed corpus (tests/fuzz/corpus/<target>/), then feeds the reader either a seed or a
// mutation of one: bit flips, cuts, splices of two seeds, repeated runs (huge counts), numbers
// replaced by extremes ("nan", "inf", "1e300", "-0", ...) and binary fields set to limits; and
// mutations that know the shape of markup: an element or bracket opened thousands of times
// (nesting far past what a recursive parser survives), very long attribute values, thousands of
// attributes on one element, and every number of the input replaced by an extreme at once.
//
// The environment chooses the run: ORVELIN_FUZZ_SEED (the random seed, fixed by default, so a
// CI run always tries the same inputs), ORVELIN_FUZZ_INPUTS (inputs per target) and
// ORVELIN_FUZZ_SECONDS (a soak: run until that many seconds have passed; then the input being
// tried is kept in ORVELIN_FUZZ_OUT/<target>.current, so a crash leaves it behind).
//
// An input's cost is counted in the processor time of the fuzz program (all its threads), not
// in the time on the wall: a slow or busy machine makes a run last longer, but only more work
// per input, such as a reader that never returns, moves the count.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvelin::fuzz
{

// What a reader made of one input, as the program would report it.
struct Outcome
{
    bool accepted = false;
    juce::String message;
};

// Largest single heap block requested on this thread since the last reset. The fuzz program's
// malloc feeds it in plain builds (ReaderFuzzTests.cpp); the sanitizer builds own malloc, and
// there it stays 0.
namespace detail
{
inline thread_local size_t largestBlock = 0;
}
inline size_t largestAllocationSinceReset() noexcept
{
    return detail::largestBlock;
}
inline void resetLargestAllocation() noexcept
{
    detail::largestBlock = 0;
}

class Mutator
{
public:
    explicit Mutator(uint32_t seed) : rng(seed) {}

    int below(int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng); }
    bool chance(int oneIn) { return below(oneIn) == 0; }

    // The steps work on one text, copied in from the seed and out as the input once: inputs grow
    // to megabytes, and a copy each way per step cost the sanitizer runs more than many readers.
    juce::MemoryBlock mutate(const std::vector<juce::MemoryBlock>& corpus)
    {
        std::string s(asString(corpus[static_cast<size_t>(below(static_cast<int>(corpus.size())))]));
        const int steps = 1 + below(4);
        for (int i = 0; i < steps; ++i)
            mutateOnce(s, corpus);
        // No input grows without bound: readers are fed at most a few megabytes.
        return juce::MemoryBlock(s.data(), std::min(s.size(), maxInputBytes));
    }

    static constexpr size_t maxInputBytes = 4u << 20;

private:
    static std::string_view asString(const juce::MemoryBlock& b)
    {
        return {static_cast<const char*>(b.getData()), b.getSize()};
    }

    void mutateOnce(std::string& s, const std::vector<juce::MemoryBlock>& corpus)
    {
        const int n = static_cast<int>(s.size());
        switch (below(15))
        {
        case 0: // bit flips
            for (int k = 0, flips = 1 + below(8); k < flips && n > 0; ++k)
                s[static_cast<size_t>(below(n))] ^= static_cast<char>(1 << below(8));
            break;
        case 1: // cut short, as a crash half-way through a write leaves a file
            if (n > 0)
                s.resize(static_cast<size_t>(below(n)));
            break;
        case 2: // splice: the head of this input and the tail of another
        {
            const auto other = asString(corpus[static_cast<size_t>(below(static_cast<int>(corpus.size())))]);
            const auto cut = static_cast<size_t>(below(n + 1));
            const auto from = static_cast<size_t>(below(static_cast<int>(other.size()) + 1));
            s.resize(cut);
            s.append(other.substr(from));
            break;
        }
        case 3: // a number replaced by an extreme
        case 4:
        {
            const auto at = findNumber(s);
            if (at.first != std::string::npos)
                s.replace(at.first, at.second, extremes[static_cast<size_t>(below(numExtremes))]);
            break;
        }
        case 5: // a run repeated many times: huge counts of elements, attributes, names
        {
            if (n == 0)
                break;
            const auto start = static_cast<size_t>(below(n));
            const auto len = static_cast<size_t>(1 + below(std::min(n - static_cast<int>(start), 200)));
            const auto run = s.substr(start, len);
            std::string repeated;
            for (int r = 0, times = 2 + below(400); r < times; ++r)
                repeated += run;
            s.insert(start, repeated);
            break;
        }
        case 6: // a run deleted
            if (n > 0)
            {
                const auto start = static_cast<size_t>(below(n));
                s.erase(start, static_cast<size_t>(1 + below(std::min(n - static_cast<int>(start), 64))));
            }
            break;
        case 7: // random bytes inserted
        {
            const auto at = static_cast<size_t>(below(n + 1));
            std::string bytes;
            for (int k = 0, len = 1 + below(16); k < len; ++k)
                bytes += static_cast<char>(below(256));
            s.insert(at, bytes);
            break;
        }
        case 8: // a binary field of a header set to a limit (chunk sizes, rates, counts)
        {
            if (n < 4)
                break;
            static const uint32_t limits[] = {0u, 1u, 0x7fffffffu, 0xffffffffu, 0x80000000u, 0xffffu, 0x10000u};
            const auto value = limits[static_cast<size_t>(below(7))];
            // Most header fields sit in the first few hundred bytes.
            const auto at = static_cast<size_t>(below(std::min(n - 3, chance(2) ? 128 : n - 3)));
            const int width = chance(3) ? 2 : 4;
            for (int k = 0; k < width; ++k)
                s[at + static_cast<size_t>(k)] = static_cast<char>((value >> (8 * k)) & 0xff);
            break;
        }
        case 9: // a markup character where it does not belong
        {
            static const char* marks[] = {"<", ">", "\"", "&", "=",  "/>", "</",   "{",         "}",
                                          "[", "]", ",",  ":", "\\", "\0", "&#0;", "<![CDATA[", "<!--"};
            const auto mark = std::string(marks[static_cast<size_t>(below(18))]);
            s.insert(static_cast<size_t>(below(n + 1)), mark.empty() ? std::string(1, '\0') : mark);
            break;
        }
        case 11: // nesting: an element of the input, or a bracket, opened thousands of times
        {
            const auto open = openingToRepeat(s);
            static const int depths[] = {300, 3000, 30000, 60000};
            // At most a few megabytes, as every input.
            const int depth =
                std::min(depths[below(4)], static_cast<int>((3u << 20) / std::max<size_t>(open.size(), 1)));
            std::string nested;
            nested.reserve(open.size() * static_cast<size_t>(depth));
            for (int k = 0; k < depth; ++k)
                nested += open;
            s.insert(static_cast<size_t>(below(n + 1)), nested);
            break;
        }
        case 12: // a very long attribute or string value
        {
            const auto quote = s.find('"', static_cast<size_t>(below(n + 1)));
            if (quote == std::string::npos)
                break;
            static const char fills[] = {'x', '9', ' ', '&', '<'};
            s.insert(quote + 1, static_cast<size_t>(1000 + below(1 << 20)), fills[below(5)]);
            break;
        }
        case 13: // thousands of attributes on one element
        {
            const auto tag = s.find('<', static_cast<size_t>(below(n + 1)));
            if (tag == std::string::npos)
                break;
            auto end = tag + 1;
            while (end < s.size() && (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '_'))
                ++end;
            std::string attributes;
            for (int k = 0, count = 100 + below(20000); k < count; ++k)
                attributes += " a" + std::to_string(k) + "=\"" + std::to_string(k) + "\"";
            s.insert(end, attributes);
            break;
        }
        case 14: // every number of the input replaced by an extreme (one for all, or one each)
        {
            const bool one = chance(2);
            const auto* all = extremes[static_cast<size_t>(below(numExtremes))];
            std::string out;
            out.reserve(s.size());
            for (size_t i = 0; i < s.size();)
            {
                if (s[i] >= '0' && s[i] <= '9')
                {
                    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.' || s[i] == 'e'))
                        ++i;
                    out += one ? all : extremes[static_cast<size_t>(below(numExtremes))];
                }
                else
                    out += s[i++];
            }
            s = std::move(out);
            break;
        }
        default: // an attribute or key value replaced by text that is no number
        {
            static const char* texts[] = {"",   " ", "abc", "1,5", "0x10",     "true", "--1",
                                          "1e", ".", "+",   "1 2", "\xff\xfe", "\xc3("};
            const auto at = findNumber(s);
            if (at.first != std::string::npos)
                s.replace(at.first, at.second, texts[static_cast<size_t>(below(13))]);
            break;
        }
        }
    }

    // What opens one level of nesting: an element start tag taken from the input (with its
    // attributes, or bare), a made-up element, or a JSON bracket or key.
    std::string openingToRepeat(const std::string& s)
    {
        const auto tag =
            s.empty() ? std::string::npos : s.find('<', static_cast<size_t>(below(static_cast<int>(s.size()))));
        if (tag != std::string::npos && tag + 1 < s.size() && s[tag + 1] != '/' && s[tag + 1] != '?' &&
            s[tag + 1] != '!' && chance(2))
        {
            const auto close = s.find('>', tag);
            if (close != std::string::npos && close - tag < 400)
            {
                auto element = s.substr(tag, close - tag + 1);
                if (element.size() >= 2 && element[element.size() - 2] == '/')
                    element.erase(element.size() - 2, 1); // a self-closing element opens nothing
                if (chance(2))
                {
                    auto nameEnd = element.find_first_of(" \t\r\n/>", 1);
                    element = element.substr(0, nameEnd) + ">";
                }
                return element;
            }
        }
        static const char* openers[] = {"<a>", "[", "{\"a\":", "[{\"presets\":", "<a x=\"1\">"};
        return openers[below(5)];
    }

    // A run of digits (with its sign, point and exponent) at a random place, or npos.
    std::pair<size_t, size_t> findNumber(const std::string& s)
    {
        if (s.empty())
            return {std::string::npos, 0};
        const auto isNum = [](char c)
        { return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == '+'; };
        auto pos = static_cast<size_t>(below(static_cast<int>(s.size())));
        for (size_t tries = 0; tries < s.size(); ++tries, pos = (pos + 1) % s.size())
        {
            if (s[pos] >= '0' && s[pos] <= '9')
            {
                auto start = pos;
                while (start > 0 && isNum(s[start - 1]))
                    --start;
                auto end = pos;
                while (end < s.size() && isNum(s[end]))
                    ++end;
                return {start, end - start};
            }
        }
        return {std::string::npos, 0};
    }

    static constexpr int numExtremes = 16;
    static constexpr const char* extremes[numExtremes] = {"nan",
                                                          "NaN",
                                                          "inf",
                                                          "-inf",
                                                          "1e300",
                                                          "-1e300",
                                                          "-0",
                                                          "1e-320",
                                                          "2147483648",
                                                          "-2147483649",
                                                          "9223372036854775808",
                                                          "4294967295",
                                                          "1e39",
                                                          "-1",
                                                          "999999999",
                                                          "0"};

    std::mt19937 rng;
};

// Processor seconds this process has spent so far, all its threads together.
inline double processCpuSeconds() noexcept
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Run
{
    uint32_t seed = 0x5eed0073u;
    int inputs = 0;
    double seconds = 0.0;
    juce::File out;
};

// The run the environment asks for; `ciInputs` inputs when it asks for none.
inline Run runFromEnvironment(int ciInputs)
{
    Run run;
    run.inputs = ciInputs;
    if (const char* s = std::getenv("ORVELIN_FUZZ_SEED"))
        run.seed = static_cast<uint32_t>(std::strtoul(s, nullptr, 10));
    if (const char* s = std::getenv("ORVELIN_FUZZ_INPUTS"))
        run.inputs = std::atoi(s);
    if (const char* s = std::getenv("ORVELIN_FUZZ_SECONDS"))
        run.seconds = std::atof(s);
    if (const char* s = std::getenv("ORVELIN_FUZZ_OUT"))
        run.out = juce::File(juce::String::fromUTF8(s));
    return run;
}

inline std::vector<juce::MemoryBlock> loadCorpus(const juce::String& target)
{
    std::vector<juce::MemoryBlock> corpus;
    auto files = juce::File(ORVELIN_TEST_SOURCE_DIR)
                     .getChildFile("fuzz/corpus")
                     .getChildFile(target)
                     .findChildFiles(juce::File::findFiles, false);
    std::sort(files.begin(), files.end(),
              [](const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
    for (const auto& file : files)
    {
        juce::MemoryBlock data;
        file.loadFileAsData(data);
        corpus.push_back(std::move(data));
    }
    return corpus;
}

// Feeds `target` the seeds and then mutations until the run's count or time is reached.
// `check` runs after every input and returns an empty text when all invariants hold. Fails the
// test at the first input that breaks one or costs more than `cpuSecondsPerInputLimit` processor
// seconds, and keeps that input in the run's output folder.
inline void fuzzTarget(const juce::String& name, int ciInputs, double cpuSecondsPerInputLimit, double bytesPerInputByte,
                       const std::function<Outcome(const juce::MemoryBlock&)>& target,
                       const std::function<juce::String(const juce::MemoryBlock&, const Outcome&)>& check)
{
    const auto corpus = loadCorpus(name);
    ASSERT_FALSE(corpus.empty()) << "no seed corpus for " << name;
    const auto run = runFromEnvironment(ciInputs);
    Mutator mutator(run.seed);
    auto out = run.out == juce::File() ? juce::File::getSpecialLocation(juce::File::tempDirectory) : run.out;
    out.createDirectory();
    const auto current = out.getChildFile(name + ".current");

    // A reader that never returns would otherwise stall the run until CTest gives up: past
    // three times the limit the watchdog names the target and stops the program, and a soak
    // keeps the input (the .current file). A reader that waits for ever without working is left
    // to CTest's timeout.
    std::atomic<double> inputStartCpu {-1.0};
    std::atomic<bool> finished {false};
    std::thread watchdog(
        [&]
        {
            while (!finished.load())
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                const auto start = inputStartCpu.load();
                if (start >= 0.0 && processCpuSeconds() - start > 3.0 * cpuSecondsPerInputLimit)
                {
                    std::fprintf(stderr,
                                 "FUZZ %s: an input has worked for more than %.0f processor seconds; stopping\n",
                                 name.toRawUTF8(), 3.0 * cpuSecondsPerInputLimit);
                    std::abort();
                }
            }
        });

    // Only a soak's length is wall time, as its caller asked for.
    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [&]
    { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
    int tried = 0, accepted = 0;
    // The slowest inputs are named in the summary: a run that grows slow shows where.
    struct Slow
    {
        double seconds;
        int input;
        size_t bytes;
    };
    std::vector<Slow> slowest;
    for (;; ++tried)
    {
        if (run.seconds > 0.0 ? elapsed() >= run.seconds : tried >= run.inputs)
            break;
        const auto input =
            tried < static_cast<int>(corpus.size()) ? corpus[static_cast<size_t>(tried)] : mutator.mutate(corpus);
        if (run.seconds > 0.0)
            current.replaceWithData(input.getData(), input.getSize());

        resetLargestAllocation();
        const auto cpu0 = processCpuSeconds();
        inputStartCpu = cpu0;
        const auto outcome = target(input);
        inputStartCpu = -1.0;
        const auto took = processCpuSeconds() - cpu0;
        const auto largest = largestAllocationSinceReset();
        accepted += outcome.accepted ? 1 : 0;

        juce::String failure;
        // A fixed working set, plus what the input's own size can explain.
        const auto allowed =
            static_cast<size_t>(64.0 * 1024 * 1024 + bytesPerInputByte * static_cast<double>(input.getSize()));
        if (took > cpuSecondsPerInputLimit)
            failure = "took " + juce::String(took, 2) + " processor seconds";
        else if (largest > allowed)
            failure = "allocated " + juce::String(static_cast<juce::int64>(largest)) + " bytes at once";
        else
            failure = check(input, outcome);
        // Reading and checking together: a check can cost more than the reading it checks.
        slowest.push_back({processCpuSeconds() - cpu0, tried, input.getSize()});
        std::sort(slowest.begin(), slowest.end(), [](const Slow& a, const Slow& b) { return a.seconds > b.seconds; });
        if (slowest.size() > 3)
            slowest.pop_back();

        if (failure.isNotEmpty())
        {
            finished = true;
            watchdog.join();
            const auto kept = out.getChildFile(name + "-failure-" + juce::String(tried) + ".bin");
            kept.replaceWithData(input.getData(), input.getSize());
            FAIL() << name << ": input " << tried << " (" << input.getSize() << " bytes, "
                   << (outcome.accepted ? "accepted" : "rejected") << ": " << outcome.message << "): " << failure
                   << "\n  kept in " << kept.getFullPathName();
        }
    }
    finished = true;
    watchdog.join();
    current.deleteFile();
    std::printf("FUZZ %s seed=%u inputs=%d accepted=%d rejected=%d seconds=%.1f slowest:", name.toRawUTF8(), run.seed,
                tried, accepted, tried - accepted, elapsed());
    for (const auto& slow : slowest)
        std::printf(" #%d (%zu bytes) %.2f cpu-s", slow.input, slow.bytes, slow.seconds);
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace orvelin::fuzz
