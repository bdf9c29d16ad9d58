/*
 * Writes a media item's record and reads it back in one fixed order: seven counted texts, nine
 * 32-bit words, then one flags byte. save fills a byte stream and returns an empty buffer if any
 * write failed. The public load wraps the bytes in a stream, runs the private load and reports
 * whether the stream ran out of memory. The private load reads every field into locals first and
 * sets the item only after all checks pass, so a rejected record leaves the item as it was.
 */
#include "engine/media/VXLMediaItemRecord.h"

#include "engine/core/base/VXLByteStream.h"
#include "engine/media/VXLMediaItem.h"

#include <initializer_list>

namespace {

// One bit per saved flag; kKnownFlags is their union, and load rejects a flags byte with any other
// bit set.
constexpr std::uint8_t kOnline = 1 << 0;
constexpr std::uint8_t kThird = 1 << 1;
constexpr std::uint8_t kFourth = 1 << 2;
constexpr std::uint8_t kFirstAux = 1 << 3;
constexpr std::uint8_t kSecondAux = 1 << 4;
constexpr std::uint8_t kKnownFlags = kOnline | kThird | kFourth | kFirstAux | kSecondAux;

// Signed values go out as their two's complement: a width of -1 is written as 0xFFFFFFFF, and
// signedWord casts it back to -1.
std::uint32_t word(std::int32_t value)
{
    return static_cast<std::uint32_t>(value);
}

// A counted text that is exactly the text and one NUL; false otherwise.
bool readText(CVXLByteStream& in, CVXLString* text)
{
    const CVXLByteBuffer bytes = in.readBuffer();
    const std::uint32_t n = bytes.length();
    if (in.isBad() || n == 0 || bytes.data()[n - 1] != 0)
        return false;
    // A NUL before the last byte is refused, so the text taken and its stored length always agree.
    for (std::uint32_t i = 0; i + 1 < n; ++i)
        if (bytes.data()[i] == 0)
            return false;
    // A failed assign is a heap refusal, not damage: the stream is marked so the caller can tell
    // the two apart.
    if (!text->assign(bytes.data(), n - 1)) {
        in.markNoMemory();
        return false;
    }
    return true;
}

std::int32_t signedWord(CVXLByteStream& in)
{
    return static_cast<std::int32_t>(in.readUInt32());
}

} // namespace

CVXLByteBuffer CVXLMediaItemRecord::save(const CVXLMediaItem& item)
{
    CVXLByteStream out;
    out.writeByte(kFormat);
    out.writeString(item.id());
    out.writeString(item.uid());
    out.writeString(item.title());
    out.writeString(item.location());
    out.writeString(item.name());
    out.writeString(item.trackedText());
    out.writeString(item.infoText());
    // This order must match values[0..8] in load; the pending count goes last and is the only word
    // load range-checks.
    for (std::int32_t value : {item.orientation(), item.captureTime(), item.uploadTime(), item.latitude(),
             item.longitude(), item.width(), item.height(), item.size(), item.pendingCount()})
        out.writeUInt32(word(value));
    std::uint8_t flags = 0;
    flags |= item.online() ? kOnline : 0;
    flags |= item.thirdFlag() ? kThird : 0;
    flags |= item.fourthFlag() ? kFourth : 0;
    flags |= item.firstAuxFlag() ? kFirstAux : 0;
    flags |= item.secondAuxFlag() ? kSecondAux : 0;
    out.writeByte(flags);
    // Any failed write gives an empty buffer rather than a partial record.
    if (out.isBad())
        return CVXLByteBuffer();
    return out;
}

bool CVXLMediaItemRecord::load(const CVXLByteBuffer& bytes, CVXLMediaItem* item, bool* noMemory)
{
    CVXLByteStream in(bytes);
    const bool loaded = load(in, item);
    // Set whether or not the load succeeded, so a false return from a heap refusal can be told
    // from a damaged record.
    if (noMemory)
        *noMemory = in.noMemory();
    return loaded;
}

bool CVXLMediaItemRecord::load(CVXLByteStream& in, CVXLMediaItem* item)
{
    if (!item)
        return false;
    if (in.readByte() != kFormat || in.isBad())
        return false;
    CVXLString texts[7];
    for (CVXLString& text : texts)
        if (!readText(in, &text))
            return false;
    // The words are read unchecked; the stream's bad state, tested once after the flags byte,
    // catches a record cut short anywhere here.
    std::int32_t values[9];
    for (std::int32_t& value : values)
        value = signedWord(in);
    const std::uint8_t flags = in.readByte();
    // Leftover bytes reject the record, as does a negative pending count.
    if (in.isBad() || in.remaining() != 0 || (flags & ~kKnownFlags) != 0 || values[8] < 0)
        return false;
    item->setId(texts[0]);
    item->setUid(texts[1]);
    item->setTitle(texts[2]);
    item->setLocation(texts[3]);
    item->setName(texts[4]);
    item->setTrackedText(texts[5]);
    item->setInfoText(texts[6]);
    item->setOrientation(values[0]);
    item->setCaptureTime(values[1]);
    item->setUploadTime(values[2]);
    item->setLatitude(values[3]);
    item->setLongitude(values[4]);
    item->setWidth(values[5]);
    item->setHeight(values[6]);
    item->setSize(values[7]);
    item->setPendingCount(values[8]);
    item->setOnline(flags & kOnline);
    item->setThirdFlag(flags & kThird);
    item->setFourthFlag(flags & kFourth);
    item->setFirstAuxFlag(flags & kFirstAux);
    item->setSecondAuxFlag(flags & kSecondAux);
    return true;
}
