/*
 * Writes and reads single records of the upload queue file in the byte layout described at
 * CUploadQueueRecord. encode and putText produce the bytes, and decode and frame both parse
 * through readRecord. They differ only when a text holds an inner NUL: decode refuses that record,
 * while frame still reports its size and takes its location so that a reader can step past it.
 */
#include "engine/access/UploadQueueRecord.h"

#include <cstring>

namespace {

// Low byte first: 0x12345678 is written as 78 56 34 12.
void putWord(std::string* out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint32_t wordAt(const std::uint8_t* data)
{
    return std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16
        | std::uint32_t(data[3]) << 24;
}

void putText(std::string* out, const CVXLString& text)
{
    // The length counts the closing NUL, so "ab" is written as 3, a, b, NUL.
    putWord(out, static_cast<std::uint32_t>(text.length() + 1));
    out->append(text.c_str(), text.length());
    out->push_back('\0');
}

// A text at *at: its length word counts the NUL that ends it. *clean turns
// false when a NUL comes before.
bool takeText(const std::uint8_t* data, std::size_t length, std::size_t* at, CVXLString* text, bool* clean)
{
    if (length - *at < 4)
        return false;
    const std::uint32_t counted = wordAt(data + *at);
    *at += 4;
    // A count of 0 leaves no room for the NUL, and the bound keeps start[counted - 1] inside data.
    if (counted == 0 || counted > length - *at)
        return false;
    const char* start = reinterpret_cast<const char*>(data + *at);
    if (start[counted - 1] != '\0')
        return false;
    // The text is cut at the inner NUL, but at still moves past all counted bytes, so the framing
    // holds.
    if (std::memchr(start, '\0', counted - 1))
        *clean = false;
    *text = CVXLString(start);
    *at += counted;
    return true;
}

bool holdsNul(const CVXLString& text)
{
    return text.length() != 0 && std::memchr(text.c_str(), '\0', text.length());
}

// The record at the start of data into *read: its size, or 0 when no
// record is framed there.
std::size_t readRecord(const std::uint8_t* data, std::size_t length, CUploadQueueRecord* read, bool* clean)
{
    // The kFixedBytes check keeps the location word within the bytes.
    if (!data || length < CUploadQueueRecord::kFixedBytes || data[0] != (CUploadQueueRecord::kMarker & 0xFF)
        || data[1] != (CUploadQueueRecord::kMarker >> 8))
        return 0;
    std::size_t at = 2;
    read->location = wordAt(data + at);
    at += 4;
    if (!takeText(data, length, &at, &read->name, clean) || !takeText(data, length, &at, &read->album, clean))
        return 0;
    // With name "ab" and album "", at is 2+4+(4+3)+(4+1) = 18, which equals encodedSize.
    return at;
}

} // namespace

bool CUploadQueueRecord::encode(std::string* out) const
{
    // Checked before anything is appended, so a refusal leaves out unchanged.
    if (holdsNul(name) || holdsNul(album))
        return false;
    out->push_back(static_cast<char>(kMarker & 0xFF));
    out->push_back(static_cast<char>(kMarker >> 8));
    putWord(out, location);
    putText(out, name);
    putText(out, album);
    return true;
}

std::size_t CUploadQueueRecord::decode(const std::uint8_t* data, std::size_t length)
{
    CUploadQueueRecord read;
    bool clean = true;
    const std::size_t size = readRecord(data, length, &read, &clean);
    // On refusal *this keeps its earlier values.
    if (size == 0 || !clean)
        return 0;
    *this = read;
    return size;
}

std::size_t CUploadQueueRecord::frame(const std::uint8_t* data, std::size_t length)
{
    CUploadQueueRecord read;
    bool clean = true;
    const std::size_t size = readRecord(data, length, &read, &clean);
    if (size != 0)
        location = read.location;
    return size;
}
