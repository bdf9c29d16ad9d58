#include "platform/push/WspPushReader.h"

#include "platform/kernel/TextCodec.h"

#include <cstdio>
#include <new>
#include <utility>

namespace tessel::push {

namespace {

constexpr std::uint8_t kPduPush = 0x06;
constexpr std::uint8_t kMmsContentType = 0x3e;

// A uintvar of at most five bytes that fits 32 bits; false when cut or too long.
bool readUintvar(const std::uint8_t* data, std::size_t length, std::size_t* at, std::uint32_t* value)
{
    std::uint64_t result = 0;
    for (int n = 0; n < 5; ++n) {
        if (*at >= length)
            return false;
        const std::uint8_t byte = data[(*at)++];
        result = (result << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) {
            if (result > 0xffffffffu)
                return false;
            *value = static_cast<std::uint32_t>(result);
            return true;
        }
    }
    return false;
}

// The media type of a Content-type value within [at, end): a short integer,
// a text string, or a value length followed by either or by a long integer
// (its parameters are skipped).
bool readContentType(const std::uint8_t* data, std::size_t end, std::size_t at, std::string* out)
{
    if (at >= end)
        return false;
    std::uint8_t first = data[at];
    const bool general = first <= 31;
    if (general) {
        std::uint32_t valueLength = first;
        ++at;
        if (first == 31 && !readUintvar(data, end, &at, &valueLength))
            return false;
        if (valueLength == 0 || valueLength > end - at)
            return false;
        end = at + valueLength;
        first = data[at];
    }
    if (first & 0x80) {
        char number[8];
        std::snprintf(number, sizeof number, "0x%02x", first & 0x7f);
        *out = number;
        return true;
    }
    // A well-known type may also come as a long integer: a length, then the
    // number's bytes, most significant first.
    if (general && first >= 1 && first <= 30) {
        if (first > 4 || first > end - at - 1)
            return false;
        std::uint32_t value = 0;
        for (std::size_t i = 1; i <= first; ++i)
            value = value << 8 | data[at + i];
        char number[16];
        std::snprintf(number, sizeof number, "0x%02x", static_cast<unsigned>(value));
        *out = number;
        return true;
    }
    if (first < 32 || first == 127)
        return false;
    std::string text;
    for (; at < end && data[at] != 0; ++at)
        text += static_cast<char>(data[at]);
    if (at >= end)
        return false;
    *out = text;
    return true;
}

} // namespace

const char* wspPushStatusText(WspPushStatus status)
{
    switch (status) {
    case WspPushStatus::Ok:
        return "ok";
    case WspPushStatus::TooShort:
        return "too short";
    case WspPushStatus::NotAPush:
        return "not a push PDU";
    case WspPushStatus::BadHeaderLength:
        return "headers length beyond the datagram";
    case WspPushStatus::BadContentType:
        return "unreadable content type";
    case WspPushStatus::NoMemory:
        return "no memory";
    }
    return "?";
}

WspPushStatus readWspPush(const std::uint8_t* data, std::size_t length, WspPush* out)
{
    if (!data || length < 3)
        return WspPushStatus::TooShort;
    if (data[1] != kPduPush)
        return WspPushStatus::NotAPush;
    std::size_t at = 2;
    std::uint32_t headersLength = 0;
    if (!readUintvar(data, length, &at, &headersLength) || headersLength > length - at)
        return WspPushStatus::BadHeaderLength;
    WspPush push;
    push.transactionId = data[0];
    try {
        if (!readContentType(data, at + headersLength, at, &push.contentType))
            return WspPushStatus::BadContentType;
    } catch (const std::bad_alloc&) {
        return WspPushStatus::NoMemory;
    }
    push.bodyOffset = at + headersLength;
    push.bodyLength = length - push.bodyOffset;
    *out = std::move(push);
    return WspPushStatus::Ok;
}

bool isMmsContentType(const std::string& contentType)
{
    char number[8];
    std::snprintf(number, sizeof number, "0x%02x", kMmsContentType);
    // A media type's name is the same in any case.
    return contentType == number
        || tessel::kernel::equalsIgnoringAsciiCase(contentType, "application/vnd.wap.mms-message");
}

} // namespace tessel::push
