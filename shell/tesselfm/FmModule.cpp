/*
 * Keeps the library's module counts and writes its log lines. Objects and server locks are counted
 * in two atomics that moduleCanUnload reads together. fmLog and fmTrace both pass their
 * printf-style text through format, which bounds it to one line of at most 1023 bytes. fmLog sends
 * the line to the device log, and fmTrace sends it to stderr when tracing is on.
 */
#include "shell/tesselfm/FmModule.h"

#include "platform/kernel/DeviceLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tessel::fm {

namespace {

// Live objects, moved only by moduleObjectCreated and moduleObjectDestroyed; gLocks below is moved
// only by moduleLock.
std::atomic<std::int32_t> gObjects {0};
std::atomic<std::int32_t> gLocks {0};

std::string format(const char* text, va_list args)
{
    char line[1024];
    const int wanted = std::vsnprintf(line, sizeof line, text, args);
    std::string out = line;
    // A line cut for length drops the character the cut went through.
    if (wanted >= static_cast<int>(sizeof line)) {
        // Walks back over UTF-8 continuation bytes to the last lead byte. For example, a 3-byte
        // character that starts at offset 1021 keeps only bytes 1021 and 1022, fewer than its 3,
        // so the line is cut at 1021.
        std::size_t lead = out.size();
        while (lead > 0 && (static_cast<unsigned char>(out[lead - 1]) & 0xC0) == 0x80)
            --lead;
        if (lead > 0 && static_cast<unsigned char>(out[lead - 1]) >= 0xC0) {
            const auto first = static_cast<unsigned char>(out[lead - 1]);
            const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
            if (out.size() - (lead - 1) < length)
                out.resize(lead - 1);
        }
    }
    // The phone's lines carry their own line ends; the log adds one.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace

void moduleObjectCreated()
{
    gObjects.fetch_add(1);
}

void moduleObjectDestroyed()
{
    gObjects.fetch_sub(1);
}

void moduleLock(bool lock)
{
    gLocks.fetch_add(lock ? 1 : -1);
}

bool moduleCanUnload()
{
    return gLocks.load() == 0 && gObjects.load() == 0;
}

void fmLog(const char* text, ...)
{
    va_list args;
    va_start(args, text);
    const std::string line = format(text, args);
    va_end(args);
    kernel::appendDeviceLog("tesselfm", line);
}

void fmTrace(const char* text, ...)
{
    // Read once, on the first call; setting the variable later changes nothing.
    static const bool enabled = std::getenv("TESSEL_FM_TRACE") != nullptr;
    if (!enabled)
        return;
    va_list args;
    va_start(args, text);
    const std::string line = format(text, args);
    va_end(args);
    std::fprintf(stderr, "tesselfm: %s\n", line.c_str());
}

} // namespace tessel::fm
