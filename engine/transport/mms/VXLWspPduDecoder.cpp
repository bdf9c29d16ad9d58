#include "engine/transport/mms/VXLWspPduDecoder.h"

#include "engine/transport/mms/VXLMmsPdu.h"
#include "engine/transport/mms/VXLWspReader.h"
#include "engine/transport/mms/VXLWspSharedNames.h"
#include "engine/transport/mms/VXLWspTables.h"

namespace {

// An enumerated value (-1 when unknown) without its sign.
std::uint64_t magnitudeOf(std::int32_t value)
{
    const auto wide = static_cast<std::int64_t>(value);
    return static_cast<std::uint64_t>(wide < 0 ? -wide : wide);
}

CVXLString signedDecimal(std::int32_t value)
{
    return CVXLMmsFieldTable::decimal(magnitudeOf(value), value < 0);
}

bool addSigned(CVXLMmsPdu& pdu, std::int32_t code, std::int32_t value)
{
    return pdu.setHeaderNumber(code, magnitudeOf(value), value < 0);
}

// A field value's charset parameter: the shared name of its number, or a
// name made for a number past those; none for a negative number.
class FieldCharset {
public:
    // False when the name cannot be made.
    bool name(std::int64_t number)
    {
        none_ = number < 0;
        if (none_)
            return true;
        shared_ = CVXLWspSharedNames::sharedCharsetName(static_cast<std::uint64_t>(number));
        return shared_ || charsetNameOf(static_cast<std::int32_t>(number), own_);
    }
    // Sets it on the field's last value.
    bool addTo(CVXLMmsPdu& pdu, std::int32_t code) const
    {
        if (none_)
            return true;
        return shared_ ? pdu.addFieldParameterShared(code, CVXLMmsFieldTable::kCharset, *shared_)
                       : pdu.addFieldParameter(code, CVXLMmsFieldTable::kCharset, own_);
    }

private:
    bool none_ = true;
    const CVXLString* shared_ = nullptr;
    CVXLString own_;
};

// An enumerated value by its wire byte; -1 when unknown.
std::int32_t valueOfWire(const std::int32_t* values, std::uint8_t wire)
{
    return values && wire >= 0x80 ? values[wire - 0x80] : -1;
}

// A token's text as a parameter of the field's last value.
bool addToken(CVXLMmsPdu& pdu, std::int32_t code, std::int32_t token)
{
    if (const CVXLString* shared = CVXLMmsFieldTable::sharedDecimal(magnitudeOf(token), token < 0))
        return pdu.addFieldParameterShared(code, CVXLMmsFieldTable::kToken, *shared);
    return pdu.addFieldParameter(code, CVXLMmsFieldTable::kToken, signedDecimal(token));
}

} // namespace

bool CVXLWspPduDecoder::fail(const char* why, const CVXLWspReader& at)
{
    error_ = why;
    errorPosition_ = static_cast<std::uint32_t>(at.current() - base_);
    return false;
}

bool CVXLWspPduDecoder::decode(const std::uint8_t* bytes, std::uint32_t length, CVXLMmsPdu& pdu,
    const CVXLString& fileName, std::uint32_t offset)
{
    source_ = nullptr;
    return decodeView(bytes, length, pdu, fileName, offset);
}

bool CVXLWspPduDecoder::decode(const CVXLByteBuffer& input, std::uint32_t start, std::uint32_t length,
    CVXLMmsPdu& pdu, const CVXLString& fileName, std::uint32_t offset)
{
    source_ = nullptr;
    if (start > input.length() || length > input.length() - start) {
        error_ = "range lies outside the input";
        errorPosition_ = 0;
        return false;
    }
    source_ = &input;
    sourceStart_ = start;
    const bool ok = decodeView(input.data() + start, length, pdu, fileName, offset);
    source_ = nullptr;
    return ok;
}

bool CVXLWspPduDecoder::decodeView(const std::uint8_t* bytes, std::uint32_t length, CVXLMmsPdu& pdu,
    const CVXLString& fileName, std::uint32_t offset)
{
    base_ = bytes;
    callerFileName_ = &fileName;
    offset_ = offset;
    messageType_ = 0;
    error_ = "";
    errorPosition_ = 0;
    inputLength_ = length;
    windowStart_ = 0;
    windowed_ = false;
    recording_ = false;
    windowStopped_ = false;
    body_.reset();
    CVXLWspReader in(bytes, length);
    const bool ok = in.atEnd() ? fail("no bytes to decode", in) : decodeHeaders(in, pdu);
    // The caller's name is not kept past the call.
    callerFileName_ = nullptr;
    return ok;
}

namespace {

enum class FieldStep { kField, kEnd, kCut };

// Steps over application headers (a Token-text name and a value, neither of
// which has a place among the MMS fields); false when one is cut off.
[[gnu::noinline]] bool skipApplicationHeaders(CVXLWspReader& in)
{
    std::uint8_t byte = 0;
    while (in.peek(byte) && byte < 0x80) {
        if (!in.skipText() || !in.skipValue())
            return false;
    }
    return true;
}

// Steps to the next field's code. Every field passes here and few PDUs carry
// application headers, so the step is made in place.
FieldStep nextField(CVXLWspReader& in, std::int32_t& code)
{
    std::uint8_t byte = 0;
    if (in.peek(byte) && byte < 0x80 && !skipApplicationHeaders(in))
        return FieldStep::kCut;
    if (in.atEnd())
        return FieldStep::kEnd;
    in.readByte(byte);
    code = byte - 0x80;
    return FieldStep::kField;
}

// Whether the header fields, the Content-Type and the part count after it
// lie wholly in the view; false when the view ends first.
bool headersWithin(CVXLWspReader in)
{
    constexpr std::uint32_t kLongestUintvar = 5;
    std::int32_t code = 0;
    while (nextField(in, code) == FieldStep::kField) {
        if (!in.skipValue())
            return false;
        if (code == kMmsFieldContentType) {
            // Whatever follows decides between a part count and a single
            // body; only a count cut off by the view's end needs more.
            std::uint32_t entries;
            return !in.atEnd() && (in.readUintvar(entries) || in.remaining() >= kLongestUintvar);
        }
    }
    return false;
}

} // namespace

void CVXLWspPduDecoder::beginWindows(
    CVXLMmsPdu& pdu, std::uint32_t inputLength, const CVXLString& fileName, std::uint32_t offset)
{
    pdu_ = &pdu;
    inputLength_ = inputLength;
    ownFileName_ = fileName;
    callerFileName_ = nullptr;
    fileOffset_ = offset;
    windowStart_ = 0;
    windowed_ = true;
    recording_ = false;
    headersDone_ = false;
    messageType_ = 0;
    body_.reset();
    entries_ = 0;
    entriesDone_ = 0;
    error_ = "";
    errorPosition_ = 0;
}

CVXLWspPduDecoder::WindowResult CVXLWspPduDecoder::decodeWindow(
    const std::uint8_t* bytes, std::uint32_t length, bool last)
{
    if (!windowed_ || !pdu_)
        return WindowResult::kFailed;
    if (last && length < inputLength_ - windowStart_)
        inputLength_ = windowStart_ + length;
    if (length > inputLength_ - windowStart_)
        length = inputLength_ - windowStart_;
    base_ = bytes;
    source_ = nullptr;
    offset_ = fileOffset_ + windowStart_;
    windowStopped_ = false;
    CVXLWspReader in(bytes, length);
    const bool wholeRest = length == inputLength_ - windowStart_;
    bool ok = true;
    if (!headersDone_) {
        if (in.atEnd()) {
            fail("no bytes to decode", in);
            return WindowResult::kFailed;
        }
        // The header fields are decoded from one window; the caller grows it
        // until they fit.
        if (!wholeRest && !headersWithin(in))
            return WindowResult::kNeedWindow;
        headersDone_ = true;
        ok = decodeHeaders(in, *pdu_);
    } else {
        ok = decodeParts(in) && (windowStopped_ || endBody(*pdu_));
    }
    if (!ok)
        return WindowResult::kFailed;
    return windowStopped_ ? WindowResult::kNeedWindow : WindowResult::kDone;
}

std::uint32_t CVXLWspPduDecoder::inputLeft(const CVXLWspReader& in) const
{
    return inputLength_ - windowStart_ - static_cast<std::uint32_t>(in.current() - base_);
}

void CVXLWspPduDecoder::stopWindowAt(const std::uint8_t* at)
{
    windowStart_ += static_cast<std::uint32_t>(at - base_);
    windowStopped_ = true;
}

bool CVXLWspPduDecoder::decodeHeaders(CVXLWspReader& in, CVXLMmsPdu& pdu)
{
    const VXLMmsFieldCodes& codes = mmsFieldCodes();
    for (;;) {
        std::int32_t code = 0;
        const FieldStep step = nextField(in, code);
        if (step == FieldStep::kEnd)
            return true;
        if (step == FieldStep::kCut)
            return fail("application header runs past the end", in);
        const std::int32_t kind = codes.kind[code];
        if (code == kMmsFieldContentType)
            return decodeBody(in, pdu);
        CVXLWspReader value(in);
        if (!in.splitValue(value))
            return fail("header value runs past the end", in);
        // A field this table does not know, or whose value does not read as
        // its kind, is left out; the rest of the PDU still counts.
        if (kind > kMmsKindNotEncodable)
            decodeField(code, kind, codes.values[code], value, pdu);
    }
}

bool CVXLWspPduDecoder::decodeEncodedString(
    CVXLWspReader& in, TextBytes& text, std::int64_t& charset, bool indexed)
{
    std::uint8_t first = 0;
    if (!in.peek(first))
        return false;
    charset = -1;
    // A lone NUL is an empty text: a Value-length of 0 would lack its charset.
    if (first > CVXLWspReader::kLengthQuote || first == 0)
        return in.readTextBytes(text.bytes, text.length);
    std::uint32_t length;
    CVXLWspReader value(in);
    if (!in.readValueLength(length) || !in.split(length, value))
        return false;
    if (indexed && messageType_ == kMmsMboxDeleteConf) {
        // The values of an m-mbox-delete-conf carry an index first; the
        // value after it has none, however deep a sender nests lengths.
        std::uint64_t index;
        if (!value.readInteger(index))
            return false;
        return decodeEncodedString(value, text, charset, false);
    }
    std::uint64_t number;
    if (!value.readCharsetNumber(number))
        return false;
    charset = static_cast<std::int64_t>(number);
    return value.readTextBytes(text.bytes, text.length);
}

namespace {

// Adds a text with its charset, when it has one.
bool addEncodedText(
    CVXLMmsPdu& pdu, std::int32_t code, const CVXLWspPduDecoder::TextBytes& text, std::int64_t charset)
{
    FieldCharset parameter;
    return parameter.name(charset) && pdu.setHeaderText(code, text.bytes, text.length)
        && parameter.addTo(pdu, code);
}

bool addText(CVXLWspReader& in, CVXLMmsPdu& pdu, std::int32_t code)
{
    CVXLWspPduDecoder::TextBytes text;
    return in.readTextBytes(text.bytes, text.length) && pdu.setHeaderText(code, text.bytes, text.length);
}

// A header value that begins with a text byte is one text, which splitValue
// ended at its NUL: it is read as readTextBytes reads it, without looking for
// the NUL again.
bool addWholeText(const CVXLWspReader& value, CVXLMmsPdu& pdu, std::int32_t code)
{
    const auto* bytes = reinterpret_cast<const char*>(value.current());
    std::uint32_t length = value.remaining() - 1;
    const auto first = static_cast<std::uint8_t>(bytes[0]);
    if (first == CVXLWspReader::kTextQuote
        || (first == CVXLWspReader::kStringQuote && static_cast<std::uint8_t>(bytes[1]) >= 0x80)) {
        ++bytes;
        --length;
    }
    return pdu.setHeaderText(code, bytes, length);
}

// X-Mms-MMS-Version as "major.minor", or "major" for minor 15; one text per
// wire byte, kept for the life of the process.
const CVXLString& versionText(std::uint8_t wire)
{
    static CVXLString texts[128];
    CVXLString& text = texts[wire & 0x7F];
    if (!text.length()) {
        const std::int32_t major = (wire >> 4) & 0x07;
        const std::int32_t minor = wire & 0x0F;
        text = CVXLString(major);
        if (minor != 15) {
            text.appendChar('.');
            text.append(CVXLString(minor));
        }
    }
    return text;
}

} // namespace

bool CVXLWspPduDecoder::decodeField(
    std::int32_t code, std::int32_t kind, const std::int32_t* values, CVXLWspReader& in, CVXLMmsPdu& pdu)
{
    std::uint8_t first = 0;
    in.peek(first);

    if (code == kMmsFieldStored) {
        std::uint8_t byte = 0;
        if (!in.readByte(byte) || byte < 0x80)
            return false;
        return pdu.setHeaderNumber(code, byte == 0x80 ? 0 : 1);
    }
    if (code == kMmsFieldElementDescriptor) {
        std::uint32_t length;
        return in.readValueLength(length) && addText(in, pdu, code);
    }

    switch (kind) {
    case kMmsKindInteger: {
        std::uint64_t value;
        if (!in.readInteger(value))
            return false;
        return pdu.setHeaderNumber(code, value);
    }
    case kMmsKindText: {
        if (CVXLWspReader::isTextByte(first))
            return addWholeText(in, pdu, code);
        if (first <= CVXLWspReader::kLengthQuote && messageType_ == kMmsMboxDeleteConf) {
            std::uint32_t length;
            std::uint64_t index;
            if (!in.readValueLength(length) || !in.readInteger(index))
                return false;
        }
        return addText(in, pdu, code);
    }
    case kMmsKindEncodedString: {
        // A text without a charset.
        if (CVXLWspReader::isTextByte(first))
            return addWholeText(in, pdu, code);
        TextBytes text;
        std::int64_t charset;
        return decodeEncodedString(in, text, charset) && addEncodedText(pdu, code, text, charset);
    }
    case kMmsKindEnumerated: {
        std::uint8_t byte = 0;
        if (CVXLWspReader::isTextByte(first))
            return addWholeText(in, pdu, code);
        if (first <= CVXLWspReader::kLengthQuote) {
            // Only an m-mbox-delete-conf gives an enumerated value a length
            // (an index and the value); elsewhere the value is left out.
            std::uint32_t length;
            std::uint64_t index;
            if (messageType_ != kMmsMboxDeleteConf || !in.readValueLength(length) || !in.readInteger(index))
                return false;
        }
        if (!in.readByte(byte) || byte < 0x80)
            return false;
        const std::int32_t value = valueOfWire(values, byte);
        if (code == kMmsFieldMessageType && messageType_ == 0)
            messageType_ = value;
        return addSigned(pdu, code, value);
    }
    case kMmsKindVersion: {
        if (CVXLWspReader::isTextByte(first))
            return addWholeText(in, pdu, code);
        std::uint8_t byte = 0;
        if (!in.readByte(byte) || byte < 0x80)
            return false;
        return pdu.setHeaderShared(code, versionText(byte));
    }
    case kMmsKindIndexAndEncodedString:
    case kMmsKindIndexAndDate: {
        std::uint32_t length;
        std::uint64_t index, date;
        if (!in.readValueLength(length) || !in.readInteger(index))
            return false;
        if (kind == kMmsKindIndexAndDate) {
            if (!in.readInteger(date))
                return false;
            pdu.setHeaderNumber(code, index);
            return pdu.setHeaderNumber(code, date);
        }
        TextBytes text;
        std::int64_t charset;
        if (!decodeEncodedString(in, text, charset))
            return false;
        pdu.setHeaderNumber(code, index);
        return addEncodedText(pdu, code, text, charset);
    }
    case kMmsKindTokenAndEncodedString:
    case kMmsKindTokenAndInteger: {
        std::uint32_t length;
        std::uint8_t byte = 0;
        if (!in.readValueLength(length) || length == 0 || !in.readByte(byte))
            return false;
        const std::int32_t token = valueOfWire(values, byte);
        FieldCharset charset;
        CVXLWspReader rest(in);
        in.split(length - 1, rest);
        bool added = false;
        if (rest.atEnd()) {
            // A token without its value keeps an empty one.
            added = pdu.setHeaderText(code, "", 0);
        } else if (kind == kMmsKindTokenAndInteger) {
            std::uint64_t number;
            if (!rest.readInteger(number))
                return false;
            added = pdu.setHeaderNumber(code, number);
        } else {
            TextBytes text;
            std::int64_t number;
            if (!decodeEncodedString(rest, text, number) || !charset.name(number))
                return false;
            added = pdu.setHeaderText(code, text.bytes, text.length);
        }
        return added && addToken(pdu, code, token) && charset.addTo(pdu, code);
    }
    case kMmsKindFieldCode: {
        std::uint8_t byte = 0;
        if (!in.readByte(byte) || byte < 0x80)
            return false;
        // The field code, so that the encoder writes the same byte back.
        return pdu.setHeaderNumber(code, byte - 0x80u);
    }
    default:
        return false;
    }
}
