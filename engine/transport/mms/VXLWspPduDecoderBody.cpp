#include "engine/transport/mms/VXLWspPduDecoder.h"

#include "engine/transport/mime/VXLCompactEntity.h"
#include "engine/transport/mime/VXLMultipartBody.h"
#include "engine/transport/mms/VXLMmsPdu.h"
#include "engine/transport/mms/VXLWspReader.h"
#include "engine/transport/mms/VXLWspSharedNames.h"
#include "engine/transport/mms/VXLWspTables.h"

#include <cstring>
#include <utility>

// The body: content types and their parameters, part headers and parts.

namespace {

constexpr std::uint8_t kShiftDelimiter = 0x7F;
constexpr std::uint8_t kNoValue = 0x00;
// Smallest entry of a multipart body: HeadersLen, DataLen, a content type.
constexpr std::uint32_t kMinEntryBytes = 3;

CVXLString decimal(std::uint64_t value)
{
    return CVXLMmsFieldTable::decimal(value);
}

// Whether a media type that begins with this byte is sent as text.
bool startsTypeText(std::uint8_t byte)
{
    return CVXLWspReader::isTextByte(byte) || byte == CVXLWspReader::kTextQuote;
}

// Whether type begins with a lower-case prefix, ignoring the letter case of
// type. Senders write types in lower case, so the bytes are compared as they
// are before any letter is folded.
template <std::size_t N> bool startsFolded(const CVXLString& type, const char (&prefix)[N])
{
    constexpr std::uint32_t length = N - 1;
    if (type.length() < length)
        return false;
    const char* text = type.c_str();
    if (std::memcmp(text, prefix, length) == 0)
        return true;
    for (std::uint32_t i = 0; i < length; ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool isMultipartType(const CVXLString& type)
{
    return startsFolded(type, "application/vnd.wap.multipart.") || startsFolded(type, "multipart/");
}

// A content type given by number or wire byte, or as text: type points at
// its shared name, or at made holding the text.
bool readMediaType(CVXLWspReader& in, CVXLString& made, const CVXLString*& type)
{
    std::uint8_t first = 0;
    if (!in.peek(first))
        return false;
    // Callers pass a new string, which has nothing to clear.
    if (made.length())
        made.clear();
    type = &made;
    if (startsTypeText(first))
        return in.readText(made);
    std::uint64_t number;
    if (!in.readInteger(number))
        return false;
    // A number the table lacks leaves the type empty rather than failing.
    if (number < kVxlWspWellKnownContentTypes)
        type = &CVXLWspSharedNames::contentTypeName(number, made);
    return true;
}

// A name the decoder shares for the life of the process is kept so; one it
// read into own is copied.
CVXLHeaderMap::Name keptAs(const CVXLString* name, const CVXLString& own)
{
    return name == &own ? CVXLHeaderMap::Name::kCopied : CVXLHeaderMap::Name::kLasting;
}

// Takes the headers of an entity as the walk below reads them: the content
// type, then each parameter and header with its value given as bytes of the
// input, as a text (lasting when it outlives the entity and every copy), or
// as a number.
class EntitySink {
public:
    explicit EntitySink(CVXLMimeEntity& entity)
        : entity_(entity)
    {
    }
    bool typeText(const char* bytes, std::uint32_t length)
    {
        entity_.setContentTypeText(bytes, length);
        return true;
    }
    bool type(const CVXLString& type, bool)
    {
        entity_.setContentType(type);
        return true;
    }
    bool text(const CVXLString& name, CVXLHeaderMap::Name kept, const char* bytes, std::uint32_t length)
    {
        return entity_.addHeaderText(name, bytes, length, kept);
    }
    bool value(const CVXLString& name, CVXLHeaderMap::Name kept, const CVXLString& value, bool)
    {
        return entity_.addHeader(name, value, kept);
    }
    bool number(const CVXLString& name, CVXLHeaderMap::Name kept, std::uint64_t number)
    {
        if (const CVXLString* shared = CVXLMmsFieldTable::sharedDecimal(number))
            return entity_.addHeader(name, *shared, kept);
        return entity_.addHeader(name, decimal(number), kept);
    }

private:
    CVXLMimeEntity& entity_;
};

// Keeps of a part's headers only the first value of its type, its charset and
// its Content-ID, where they lie, in the part's record.
class RecordSink {
public:
    RecordSink(CVXLMultipartBody& body, CVXLMultipartBody::PartRecord& record)
        : body_(body)
        , record_(record)
    {
        record_.type = record_.charset = record_.contentId = "";
        record_.typeLength = record_.charsetLength = record_.contentIdLength = 0;
    }
    bool typeText(const char* bytes, std::uint32_t length) { return keep(kType, bytes, length); }
    bool type(const CVXLString& type, bool lasting) { return keepValue(kType, type, lasting); }
    bool text(const CVXLString& name, CVXLHeaderMap::Name, const char* bytes, std::uint32_t length)
    {
        const Slot slot = slotOf(name);
        return slot == kNone || keep(slot, bytes, length);
    }
    bool value(const CVXLString& name, CVXLHeaderMap::Name, const CVXLString& value, bool lasting)
    {
        const Slot slot = slotOf(name);
        return slot == kNone || keepValue(slot, value, lasting);
    }
    bool number(const CVXLString& name, CVXLHeaderMap::Name, std::uint64_t number)
    {
        const Slot slot = slotOf(name);
        if (slot == kNone || found_[slot])
            return true;
        if (const CVXLString* shared = CVXLMmsFieldTable::sharedDecimal(number))
            return keepValue(slot, *shared, true);
        return keepValue(slot, decimal(number), false);
    }

private:
    enum Slot { kType, kCharset, kContentId, kNone };

    // Names compared exactly, as an entity's headers compare them.
    static Slot slotOf(const CVXLString& name)
    {
        const std::string_view text(name.c_str(), name.length());
        if (text == "charset")
            return kCharset;
        if (text == "Content-ID")
            return kContentId;
        if (text == "Content-Type")
            return kType;
        return kNone;
    }
    bool keepValue(Slot slot, const CVXLString& value, bool lasting)
    {
        if (found_[slot])
            return true;
        const char* bytes = lasting ? value.c_str() : body_.keepText(value);
        return bytes && keep(slot, bytes, value.length());
    }
    bool keep(Slot slot, const char* bytes, std::uint32_t length)
    {
        if (found_[slot])
            return true;
        found_[slot] = true;
        const char** at[] = {&record_.type, &record_.charset, &record_.contentId};
        std::uint32_t* lengths[] = {&record_.typeLength, &record_.charsetLength, &record_.contentIdLength};
        *at[slot] = bytes;
        *lengths[slot] = length;
        return true;
    }

    CVXLMultipartBody& body_;
    CVXLMultipartBody::PartRecord& record_;
    bool found_[3] = {};
};

// The media type of an entity, set as its Content-Type: a text is kept with
// the entity's headers, a type given by number is its shared name.
template <typename Sink> bool readEntityType(CVXLWspReader& in, Sink& sink)
{
    std::uint8_t first = 0;
    if (!in.peek(first))
        return false;
    if (startsTypeText(first)) {
        CVXLWspPduDecoder::TextBytes text;
        if (!in.readTextBytes(text.bytes, text.length))
            return false;
        return !text.length || sink.typeText(text.bytes, text.length);
    }
    CVXLString made;
    const CVXLString* type = nullptr;
    if (!readMediaType(in, made, type))
        return false;
    return !type->length() || sink.type(*type, type != &made);
}

template <typename Sink> bool readParameter(CVXLWspReader& in, Sink& sink)
{
    using TextBytes = CVXLWspPduDecoder::TextBytes;
    std::uint8_t first = 0;
    in.peek(first);
    CVXLString ownName, value;
    const CVXLString* name = &ownName;
    if (CVXLWspReader::isTextByte(first)) {
        if (!in.readText(ownName))
            return false;
        std::uint8_t next = 0;
        if (!in.peek(next))
            return false;
        if (CVXLWspReader::isTextByte(next) || next == CVXLWspReader::kStringQuote
            || next == CVXLWspReader::kTextQuote || next == 0) {
            // A Token-text never begins with 0x22: one that does is a
            // Quoted-string, whose quote is no part of the value.
            TextBytes text;
            return in.readTextBytes(text.bytes, text.length, true)
                && sink.text(*name, keptAs(name, ownName), text.bytes, text.length);
        }
        std::uint64_t number;
        if (!in.readInteger(number))
            return false;
        value = decimal(number);
        return sink.value(*name, keptAs(name, ownName), value, false);
    }
    std::uint64_t wire;
    if (!in.readInteger(wire) || wire > 0x7F)
        return false;
    const VXLWspParameterRow* row = wspParameterRowOfWire(static_cast<std::int32_t>(wire | 0x80));
    if (!row)
        return false;
    name = &CVXLWspSharedNames::parameterName(*row, ownName);
    switch (row->kind) {
    case kWspParamCharset: {
        // A shared name is kept as it is, not first copied aside.
        std::uint64_t number;
        if (!in.readCharsetNumber(number))
            return false;
        if (const CVXLString* shared = CVXLWspSharedNames::sharedCharsetName(number))
            return sink.value(*name, keptAs(name, ownName), *shared, true);
        if (!CVXLWspSharedNames::charsetName(number, value))
            return false;
        break;
    }
    case kWspParamInteger:
    case kWspParamShortInteger:
    case kWspParamDate: {
        std::uint64_t number;
        if (!in.readInteger(number))
            return false;
        return sink.number(*name, keptAs(name, ownName), number);
    }
    case kWspParamText: {
        TextBytes text;
        return in.readTextBytes(text.bytes, text.length, true)
            && sink.text(*name, keptAs(name, ownName), text.bytes, text.length);
    }
    case kWspParamContentType: {
        // A type sent as text is kept with the headers, as a text value is.
        std::uint8_t next = 0;
        if (in.peek(next) && startsTypeText(next)) {
            TextBytes text;
            return in.readTextBytes(text.bytes, text.length)
                && sink.text(*name, keptAs(name, ownName), text.bytes, text.length);
        }
        const CVXLString* type = nullptr;
        if (!readMediaType(in, value, type))
            return false;
        if (type != &value)
            return sink.value(*name, keptAs(name, ownName), *type, true);
        break;
    }
    case kWspParamQValue: {
        std::uint32_t q;
        if (!in.readUintvar(q))
            return false;
        value = decimal(q);
        break;
    }
    case kWspParamVersion:
    case kWspParamDifferences: {
        std::uint8_t next = 0;
        if (!in.peek(next))
            return false;
        if (CVXLWspReader::isTextByte(next)) {
            if (!in.readText(value))
                return false;
        } else {
            std::uint64_t number;
            if (!in.readInteger(number))
                return false;
            value = decimal(number);
        }
        break;
    }
    case kWspParamNoValue: {
        std::uint8_t none;
        if (!in.readByte(none) || none != kNoValue)
            return false;
        break;
    }
    default:
        return false;
    }
    return sink.value(*name, keptAs(name, ownName), value, false);
}

template <typename Sink> bool readContentType(CVXLWspReader& in, Sink& sink)
{
    std::uint8_t first = 0;
    if (!in.peek(first))
        return false;
    if (first > CVXLWspReader::kLengthQuote)
        return readEntityType(in, sink);
    std::uint32_t length;
    CVXLWspReader general(in);
    if (!in.readValueLength(length) || !in.split(length, general))
        return false;
    if (!readEntityType(general, sink))
        return false;
    // A parameter that does not read ends the parameters; the type stands.
    while (!general.atEnd() && readParameter(general, sink)) { }
    return true;
}

// The headers after a part's content type; a header that does not read
// ends them.
template <typename Sink> void readPartHeaders(CVXLWspReader& in, Sink& sink)
{
    // A name sent as text, or one the shared names lack, is written here;
    // each such name replaces the one before.
    CVXLString ownName;
    while (!in.atEnd()) {
        std::uint8_t byte = 0;
        in.peek(byte);
        if (byte == kShiftDelimiter) {
            // The delimiter and its page; a delimiter cut off ends the headers.
            if (!in.skip(2))
                return;
            continue;
        }
        if (byte < 0x20) {
            in.skip(1);
            continue;
        }
        const CVXLString* name = &ownName;
        if (byte >= 0x80) {
            in.readByte(byte);
            name = &CVXLWspSharedNames::headerName(byte, ownName);
        } else if (!in.readText(ownName)) {
            return;
        }
        std::uint8_t next = 0;
        if (!in.peek(next))
            return;
        if (CVXLWspReader::isTextByte(next) || next == CVXLWspReader::kTextQuote || next == 0) {
            // Texts arrive as Quoted-strings too (Content-ID): the quote goes,
            // angle brackets stay as the sender wrote them.
            CVXLWspPduDecoder::TextBytes value;
            if (!in.readTextBytes(value.bytes, value.length, true))
                return;
            if (name->length())
                sink.text(*name, keptAs(name, ownName), value.bytes, value.length);
        } else if (!in.skipValue()) {
            return;
        }
    }
}

// A part's headers made into its entity's, as decodePart reads them.
bool makePart(const std::uint8_t* headers, std::uint32_t length, CVXLMimeEntity& part)
{
    CVXLWspReader in(headers, length);
    EntitySink sink(part);
    if (!readContentType(in, sink))
        return false;
    readPartHeaders(in, sink);
    return true;
}

} // namespace

bool CVXLWspPduDecoder::decodeContentType(CVXLWspReader& in, CVXLMimeEntity& entity)
{
    EntitySink sink(entity);
    return readContentType(in, sink);
}

void CVXLWspPduDecoder::decodePartHeaders(CVXLWspReader& in, CVXLMimeEntity& part)
{
    EntitySink sink(part);
    readPartHeaders(in, sink);
}

bool CVXLWspPduDecoder::recordPart(CVXLWspReader& in, CVXLMultipartBody& body)
{
    std::uint32_t headersLength, dataLength;
    CVXLWspReader headers(in);
    if (!in.readUintvar(headersLength) || !in.readUintvar(dataLength))
        return fail("part lengths run past the end", in);
    const auto headersAt = static_cast<std::uint32_t>(in.current() - base_);
    if (!in.split(headersLength, headers))
        return fail("part headers run past the end", in);
    CVXLMultipartBody::PartRecord record;
    RecordSink sink(body, record);
    if (!readContentType(headers, sink))
        return fail("part content type runs past its headers", headers);
    readPartHeaders(headers, sink);
    const auto position = static_cast<std::uint32_t>(in.current() - base_);
    if (!in.skip(dataLength))
        return fail("part data run past the end", in);
    record.headersAt = sourceStart_ + headersAt;
    record.headersLength = headersLength;
    record.dataAt = sourceStart_ + position;
    record.dataStart = offset_ + position;
    record.dataLength = dataLength;
    return body.addRecord(record) || fail("no memory for a part", in);
}

bool CVXLWspPduDecoder::decodePart(CVXLWspReader& in, CVXLMimeEntity& part)
{
    std::uint32_t headersLength, dataLength;
    CVXLWspReader headers(in);
    if (!in.readUintvar(headersLength) || !in.readUintvar(dataLength))
        return fail("part lengths run past the end", in);
    if (!in.split(headersLength, headers))
        return fail("part headers run past the end", in);
    if (!decodeContentType(headers, part))
        return fail("part content type runs past its headers", headers);
    decodePartHeaders(headers, part);
    const std::uint8_t* data = in.current();
    if (windowed_ && dataLength > in.remaining()) {
        if (dataLength > inputLeft(in))
            return fail("part data run past the end", in);
        // The data go on past the window: the part keeps only its place.
        keepData(part, data, 0, in);
        part.setDataSize(dataLength);
        stopWindowAt(data);
        windowStart_ += dataLength;
        in.skip(in.remaining());
        return true;
    }
    if (!in.skip(dataLength))
        return fail("part data run past the end", in);
    return keepData(part, data, dataLength, in);
}

bool CVXLWspPduDecoder::keepData(
    CVXLMimeEntity& entity, const std::uint8_t* data, std::uint32_t size, const CVXLWspReader& at)
{
    const auto position = static_cast<std::uint32_t>(data - base_);
    entity.setFileName(fileName());
    entity.setDataStart(offset_ + position);
    entity.setDataSize(size);
    if (!size)
        return true;
    if (source_) {
        entity.setBodyRange(*source_, sourceStart_ + position);
        return true;
    }
    CVXLByteBuffer copy;
    if (!copy.append(data, size))
        return fail("no memory for part data", at);
    entity.setBodyBuffer(copy);
    return true;
}

bool CVXLWspPduDecoder::decodeBody(CVXLWspReader& in, CVXLMmsPdu& pdu)
{
    CVXLMultipartBody* multipart = new CVXLMultipartBody();
    CVXLEntityRef holder(multipart);
    if (!multipart)
        return fail("no memory for the body", in);
    if (!decodeContentType(in, *multipart))
        return fail("content type runs past the end", in);
    // The typed PDUs list Content-Type among their fields (mandatory in a
    // retrieve-conf), so the PDU keeps it as field 4 as well; the encoder
    // leaves field 4 to the body step, so re-encoding is unchanged.
    // A type kept as text is pooled by the PDU as well, not copied.
    const CVXLString& type = multipart->contentType();
    if (type.buffer().isView())
        pdu.setHeaderText(kMmsFieldContentType, type.c_str(), type.length());
    else if (type.length())
        pdu.setHeader(kMmsFieldContentType, type);
    // Content-Type ends the header fields; nothing after it means no body.
    if (inputLeft(in) == 0)
        return true;
    if (!isMultipartType(type)) {
        CVXLMimeEntity* single = new CVXLMimeEntity();
        CVXLEntityRef singleRef(single);
        if (!single)
            return fail("no memory for the body", in);
        single->setHeaders(multipart->mimeHeaders());
        const std::uint32_t size = inputLeft(in);
        // A body that goes on past the window keeps only its place.
        const std::uint32_t kept = size <= in.remaining() ? size : 0;
        if (!keepData(*single, in.current(), kept, in))
            return false;
        single->setDataSize(size);
        in.skip(in.remaining());
        return pdu.setBody(std::move(singleRef));
    }
    std::uint32_t entries;
    if (!in.readUintvar(entries))
        return fail("part count runs past the end", in);
    if (entries > inputLeft(in) / kMinEntryBytes)
        return fail("part count exceeds the bytes present", in);
    // Parts of a buffer whose block the body can share are kept as records.
    recording_ = !windowed_ && source_ && multipart->beginRecords(*source_, fileName(), makePart);
    body_ = std::move(holder);
    entries_ = entries;
    entriesDone_ = 0;
    return decodeParts(in) && (windowStopped_ || endBody(pdu));
}

bool CVXLWspPduDecoder::decodeParts(CVXLWspReader& in)
{
    auto* multipart = static_cast<CVXLMultipartBody*>(body_.get());
    while (entriesDone_ < entries_ && !windowStopped_) {
        if (windowed_ && inputLeft(in) > in.remaining()) {
            // An entry that the window cuts off begins the next window; one
            // longer than a window is decoded at a window's start, where
            // its data keep only their place in the file.
            CVXLWspReader probe(in);
            std::uint32_t headersLength, dataLength;
            const bool headed = probe.readUintvar(headersLength) && probe.readUintvar(dataLength)
                && headersLength <= probe.remaining();
            const bool whole = headed && dataLength <= probe.remaining() - headersLength;
            if (!whole && (in.current() != base_ || !headed)) {
                stopWindowAt(in.current());
                return true;
            }
        }
        if (recording_) {
            if (!recordPart(in, *multipart))
                return false;
            ++entriesDone_;
            continue;
        }
        // The body holds the part from the start; a part that fails to
        // decode fails the body with it.
        CVXLMimeEntity* part = new CVXLCompactEntity();
        if (!part || !multipart->adoptPart(part))
            return fail("no memory for a part", in);
        if (!decodePart(in, *part))
            return false;
        ++entriesDone_;
    }
    // The last part's data may have stopped the window with nothing left.
    if (entriesDone_ == entries_)
        windowStopped_ = false;
    return true;
}

bool CVXLWspPduDecoder::endBody(CVXLMmsPdu& pdu)
{
    return pdu.setBody(std::move(body_));
}
