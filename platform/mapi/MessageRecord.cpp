/*
 * Converts a MessageRecord to and from its text file. The file has a "tessel-message 1" line, then
 * one "prop" line for each storable value of the message, then a "recipient" or "attachment" line
 * opening each further row, and a closing "end" line; every line ends in a newline. Parsing fails
 * on the first line that breaks this layout and gives a reason that the callers log.
 */
#include "platform/mapi/MessageRecord.h"

#include "platform/kernel/TextCodec.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

namespace tessel::mapi {

namespace {

constexpr std::string_view kFirstLine = "tessel-message 1";
constexpr std::string_view kLastLine = "end";
constexpr const char* kHex = "0123456789abcdef";

} // namespace

std::string escapeText(std::string_view text, bool blanksToo)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // Example: "50%\n" becomes "50%25%0a", and with blanksToo a space becomes %20. The escaped
        // text holds no newline, so it fits on one line.
        if (byte < 0x20 || byte == '%' || byte == 0x7F || (blanksToo && byte == ' ')) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

bool unescapeText(std::string_view text, std::string* out)
{
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        // escapeText never writes a raw control character, so one here means the file is damaged.
        if (byte < 0x20 || byte == 0x7F)
            return false;
        if (text[i] != '%') {
            out->push_back(text[i]);
            continue;
        }
        // Both digits are needed: for "a%4", i is 1 and i + 2 is 3, the size, so it fails.
        if (i + 2 >= text.size())
            return false;
        const int hi = kernel::hexDigitValue(text[i + 1]);
        const int lo = kernel::hexDigitValue(text[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        out->push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return true;
}

void formatRow(const PropRow& row, std::string* out)
{
    char tag[16];
    for (const PropValue& value : row) {
        // Unstorable values are dropped silently rather than failing the whole record.
        if (!storable(value))
            continue;
        // The tag is written as eight zero-padded hex digits, so it always fills the fixed columns
        // 5 to 12 that parseProp reads.
        std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(value.tag));
        *out += "prop ";
        *out += tag;
        *out += ' ';
        switch (propType(value.tag)) {
        case kTypeLong:
            *out += std::to_string(value.number);
            break;
        case kTypeText:
            *out += escapeText(value.text, false);
            break;
        default:
            *out += kernel::hexEncode(value.text);
            break;
        }
        *out += '\n';
    }
}

// "prop TTTTTTTT VALUE" into *value.
bool parseProp(std::string_view line, PropValue* value)
{
    // The layout is fixed: "prop " at 0, eight hex digits at 5, a space at 13 and the value from
    // 14. The shortest line is therefore 14 characters, with an empty value.
    if (line.size() < 14 || line.substr(0, 5) != "prop " || line[13] != ' ')
        return false;
    std::uint32_t tag = 0;
    for (std::size_t i = 5; i < 13; ++i) {
        const int digit = kernel::hexDigitValue(line[i]);
        if (digit < 0)
            return false;
        tag = (tag << 4) | static_cast<std::uint32_t>(digit);
    }
    const std::string_view text = line.substr(14);
    value->tag = tag;
    value->number = 0;
    value->text.clear();
    switch (propType(tag)) {
    case kTypeLong: {
        // An optional "-" and digits only: strtoll alone would also take a
        // "+" and leading blanks, which no writer of the format writes.
        const std::string_view magnitude = text.substr(!text.empty() && text[0] == '-' ? 1 : 0);
        // At most 11 characters, the length of "-2147483648", so strtoll never overflows;
        // "2147483648" passes this test but fails the range test below.
        if (magnitude.empty() || text.size() > 11
            || magnitude.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        const std::string digits(text);
        const long long number = std::strtoll(digits.c_str(), nullptr, 10);
        if (number < INT32_MIN || number > INT32_MAX)
            return false;
        value->number = static_cast<std::int32_t>(number);
        return true;
    }
    case kTypeText:
        return unescapeText(text, &value->text);
    case kTypeBinary:
        return kernel::hexDecode(text, &value->text);
    // A type that formatRow would not write makes the file damaged.
    default:
        return false;
    }
}

} // namespace

bool storable(const PropValue& value)
{
    const std::uint32_t type = propType(value.tag);
    return type == kTypeLong || type == kTypeText || type == kTypeBinary;
}

std::string formatMessageRecord(const MessageRecord& record)
{
    std::string out(kFirstLine);
    out += '\n';
    formatRow(record.props, &out);
    for (const PropRow& row : record.recipients) {
        out += "recipient\n";
        formatRow(row, &out);
    }
    for (const PropRow& row : record.attachments) {
        out += "attachment\n";
        formatRow(row, &out);
    }
    out += kLastLine;
    out += '\n';
    return out;
}

bool parseMessageRecord(std::string_view text, MessageRecord* record, std::string* why)
{
    *record = MessageRecord();
    if (text.size() > kMaxMessageFileBytes) {
        *why = "larger than " + std::to_string(kMaxMessageFileBytes) + " bytes";
        return false;
    }
    PropRow* section = &record->props;
    // The section's tags: a row may hold every tag of the three types, and
    // searching the row for each would take time growing with its square.
    std::unordered_set<std::uint32_t> sectionTags;
    bool ended = false;
    std::size_t number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t newline = text.find('\n', at);
        ++number;
        // A last line without its newline means the file was cut short.
        if (newline == std::string_view::npos) {
            *why = "line " + std::to_string(number) + " has no line end";
            return false;
        }
        const std::string_view line = text.substr(at, newline - at);
        at = newline + 1;
        // Anything after "end", even an empty line, is damage.
        if (ended) {
            *why = "bytes after the end line";
            return false;
        }
        if (number == 1) {
            if (line != kFirstLine) {
                *why = "not a message file of format 1";
                return false;
            }
            continue;
        }
        if (line == kLastLine) {
            ended = true;
        } else if (line == "recipient") {
            record->recipients.emplace_back();
            section = &record->recipients.back();
            // Tags must be unique within a section, not across the record, so a recipient may
            // reuse a tag of the message.
            sectionTags.clear();
        } else if (line == "attachment") {
            record->attachments.emplace_back();
            section = &record->attachments.back();
            sectionTags.clear();
        } else {
            PropValue value;
            if (!parseProp(line, &value)) {
                *why = "line " + std::to_string(number) + " is not a value";
                return false;
            }
            // Example: when two lines in one attachment carry the same tag, the parse fails at the
            // second line's number.
            if (!sectionTags.insert(value.tag).second) {
                *why = "line " + std::to_string(number) + " repeats a value";
                return false;
            }
            section->push_back(std::move(value));
        }
    }
    // Empty text also fails here, since it has no first line.
    if (!ended) {
        *why = "no end line (cut short?)";
        return false;
    }
    return true;
}

} // namespace tessel::mapi
