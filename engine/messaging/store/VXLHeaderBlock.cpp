#include "engine/messaging/store/VXLHeaderBlock.h"

#include "engine/core/base/VXLLog.h"
#include "engine/transport/mms/VXLMmsFieldTable.h"

#include <cstring>
#include <iterator>

namespace {

constexpr std::uint8_t kParametersOpen = 0xE0;
constexpr std::uint8_t kParametersClose = 0xEA;
const std::uint8_t kOpenMark[2] = {kParametersOpen, 0};
const std::uint8_t kCloseMark[2] = {kParametersClose, 0};

// A name that begins with a mark byte would read back as the mark: 0xE0 after
// a value opens a parameter map, 0xEA inside one closes it.
bool beginsWithMark(const CVXLString& name)
{
    const auto first = static_cast<std::uint8_t>(name.c_str()[0]);
    return first == kParametersOpen || first == kParametersClose;
}

bool appendText(CVXLByteBuffer& out, const CVXLString& text)
{
    return out.append(text.c_str(), text.length()) && out.append("", 1);
}

// Where the text at from ends: at its NUL, or at end when none comes first.
std::uint32_t textEnd(const std::uint8_t* bytes, std::uint32_t from, std::uint32_t end)
{
    if (from >= end)
        return end;
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(bytes + from, 0, end - from));
    return nul ? static_cast<std::uint32_t>(nul - bytes) : end;
}

// The bytes from *position up to at, where textEnd found the text's end;
// steps past the NUL.
CVXLString takeUpTo(const std::uint8_t* bytes, std::uint32_t* position, std::uint32_t at, std::uint32_t end)
{
    CVXLString text;
    if (at > *position)
        text.appendBytes(bytes + *position, at - *position);
    *position = at < end ? at + 1 : end;
    return text;
}

// The NUL-terminated string at *position, or the bytes up to end when no NUL
// comes first; steps past the NUL.
CVXLString takeString(const std::uint8_t* bytes, std::uint32_t* position, std::uint32_t end)
{
    return takeUpTo(bytes, position, textEnd(bytes, *position, end), end);
}

// The names stored blocks carry most, each made once: a name read that is
// one of them (or an MMS field's code in decimal) borrows its text instead of
// taking a block of its own.
constexpr const char* kKnownNames[] = {"Content-Type", "Content-ID", "Content-Location",
    "X-QV-Total-Media-Parts", "X-QV-From-Address", "X-QV-To-Address-List", "X-QV-CC-Address-List",
    "X-QV-BCC-Address-List", "X-QV-Message-Sent-Time", "X-QV-Received-Time", "X-QV-Message-Type",
    "X-QV-Message-Priority", "X-QV-Image-Count", "X-QV-Video-Count", "X-QV-Text-Count", "X-QV-Audio-Count",
    "X-QV-Voicememo-Count", "X-QV-Textmemo-Count", "X-QV-Alert-Status", "X-QV-MessageText-Summary",
    "X-QV-Expires", "X-QV-Forward-Locked-Count", "X-QV-Save-Locked-Count", "X-QV-Message-Charge-Text",
    "X-QV-Image-Width", "X-QV-Image-Height"};

class KnownNames {
public:
    KnownNames()
    {
        for (std::size_t i = 0; i < std::size(kKnownNames); ++i) {
            texts_[i] = kKnownNames[i];
            lengths_ |= std::uint64_t(1) << texts_[i].length();
        }
    }
    // Null when the bytes are none of them.
    const CVXLString* find(const std::uint8_t* bytes, std::uint32_t length) const
    {
        if (length > 0 && length <= 3 && (bytes[0] != '0' || length == 1)) {
            std::uint32_t code = 0;
            for (std::uint32_t i = 0; i < length; ++i) {
                if (bytes[i] < '0' || bytes[i] > '9')
                    return nullptr;
                code = code * 10 + (bytes[i] - '0');
            }
            return CVXLMmsFieldTable::sharedDecimal(code);
        }
        if (length >= 64 || !(lengths_ >> length & 1))
            return nullptr;
        for (const CVXLString& text : texts_) {
            if (text.length() == length && std::memcmp(text.c_str(), bytes, length) == 0)
                return &text;
        }
        return nullptr;
    }

private:
    CVXLString texts_[std::size(kKnownNames)];
    std::uint64_t lengths_ = 0;
};

// A name as takeString reads it; a known one ended by its NUL borrows.
CVXLString takeName(const std::uint8_t* bytes, std::uint32_t* position, std::uint32_t end)
{
    static const KnownNames known;
    const std::uint32_t at = textEnd(bytes, *position, end);
    if (at < end) {
        if (const CVXLString* text = known.find(bytes + *position, at - *position)) {
            *position = at + 1;
            return CVXLString::borrowing(*text);
        }
    }
    return takeUpTo(bytes, position, at, end);
}

struct LastPair {
    CVXLString name;
    CVXLString value;
};

// Reads pairs until end, or, inside a parameter map, until a 0xEA stands
// where a name would begin.
void readPairs(const std::uint8_t* bytes, std::uint32_t* position, std::uint32_t end, CVXLHeaderMap& map,
    int depth, LastPair* last)
{
    const bool nested = depth > 0;
    while (*position < end) {
        if (nested && bytes[*position] == kParametersClose)
            return;
        const CVXLString name = takeName(bytes, position, end);
        if (name.length() == 0)
            continue;
        if (*position >= end)
            return;
        const CVXLString value = takeString(bytes, position, end);
        bool added = false;
        if (value.length() > 0)
            added = map.add(name, value);
        if (last) {
            last->name = name;
            last->value = value;
        }
        if (*position >= end || bytes[*position] != kParametersOpen
            || depth >= CVXLHeaderBlock::kMaxParameterDepth)
            continue;
        *position = *position + 2 < end ? *position + 2 : end;
        auto* parameters = new CVXLHeaderMap();
        LastPair lastParameter;
        readPairs(bytes, position, end, *parameters, depth + 1, &lastParameter);
        *position = *position + 2 < end ? *position + 2 : end;
        const int index = static_cast<int>(map.valueCount(name)) - 1;
        if (added && lastParameter.name.length() > 0 && lastParameter.value.length() > 0
            && map.setValueObject(name, index, parameters))
            continue;
        delete parameters;
    }
}

} // namespace

bool CVXLHeaderBlock::write(const CVXLHeaderMap& map, CVXLByteBuffer& out)
{
    bool ok = true;
    const std::uint32_t names = map.nameCount();
    for (std::uint32_t n = 0; n < names; ++n) {
        const CVXLString name = map.nameAt(static_cast<int>(n));
        if (name.length() == 0)
            continue;
        if (beginsWithMark(name)) {
            VXL_LOG_INFO("header block: name beginning with byte 0x%02X left out",
                unsigned(std::uint8_t(name.c_str()[0])));
            continue;
        }
        const std::uint32_t values = map.valueCount(name);
        for (std::uint32_t v = 0; v < values; ++v) {
            const CVXLString& value = map.value(name, static_cast<int>(v));
            if (value.length() == 0)
                continue;
            ok = appendText(out, name) && appendText(out, value) && ok;
            const CVXLHeaderMap* parameters = map.valueObject(name, static_cast<int>(v));
            CVXLByteBuffer nested;
            if (parameters)
                ok = write(*parameters, nested) && ok;
            // Marks around nothing would read back as no parameters at all.
            if (nested.length() > 0) {
                ok = out.append(kOpenMark, 2) && ok;
                ok = out.append(nested.data(), nested.length()) && ok;
                ok = out.append(kCloseMark, 2) && ok;
            }
        }
    }
    return ok;
}

void CVXLHeaderBlock::read(
    const CVXLByteBuffer& bytes, std::uint32_t start, std::uint32_t length, CVXLHeaderMap& map)
{
    const std::uint32_t size = bytes.length();
    if (start >= size)
        return;
    const std::uint32_t end = length > size - start ? size : start + length;
    std::uint32_t position = start;
    readPairs(bytes.data(), &position, end, map, 0, nullptr);
}

bool CVXLHeaderBlock::writeIndex(const CVXLHeaderMap& ids, CVXLByteBuffer& out)
{
    bool ok = true;
    const std::uint32_t names = ids.nameCount();
    for (std::uint32_t n = 0; n < names; ++n) {
        const CVXLString id = ids.nameAt(static_cast<int>(n));
        if (id.length() > 0)
            ok = appendText(out, id) && ok;
    }
    return ok;
}

void CVXLHeaderBlock::readIndex(const CVXLByteBuffer& bytes, CVXLHeaderMap& ids)
{
    const std::uint32_t end = bytes.length();
    std::uint32_t position = 0;
    while (position < end) {
        const CVXLString id = takeString(bytes.data(), &position, end);
        if (id.length() > 0 && !ids.contains(id))
            ids.add(id, CVXLString());
    }
}
