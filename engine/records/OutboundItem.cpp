/*
 * Reads and writes an outbound message's item file as one length-checked record, and builds a
 * composed item from media parts and a screen's outgoing fields. save writes into a private stream
 * and appends it to out only after every check and write has passed. load empties the item, reads
 * either the prepared-MMS layout or the composed layout, and keeps the result only when every byte
 * is used. In the composed layout, a failure is marked on the stream either as damage (bad) or as
 * a heap refusal (no memory), and load passes the latter on to its caller.
 */
#include "engine/records/OutboundItem.h"

#include "engine/core/scenario/ScenarioField.h"
#include "engine/core/scenario/ScenarioLayout.h"

namespace {

// The least bytes an entry of each list takes, to check a count against the
// bytes left before reading it: a string is at least its length word.
constexpr std::uint32_t kStringBytes = 4;
// Worked out: kPartBytes is 4 + 3 * 4 = 16. kGroupBytes is 7: the field id's length word, the list
// type byte and the 2-byte value count.
constexpr std::uint32_t kPartBytes = 4 + 3 * kStringBytes;
constexpr std::uint32_t kGroupBytes = kStringBytes + 1 + 2;

bool countFits(CVXLByteStream& in, std::uint32_t count, std::uint32_t entryBytes)
{
    // Dividing the bytes left, instead of multiplying the count, cannot overflow. For example,
    // with 40 bytes left and 3 parts, 40 / 16 is 2, which is under 3, so the stream is marked bad
    // before any allocation sized by the count.
    if (in.isBad() || count > in.remaining() / entryBytes) {
        in.markBad();
        return false;
    }
    return true;
}

bool startsWith(const CVXLString& text, const char* prefix)
{
    return text.find(prefix) == 0;
}

// A block of what the file holds that the heap refused: no damage.
bool refusedBy(CVXLByteStream& in)
{
    in.markNoMemory();
    return false;
}

} // namespace

bool COutboundMediaPart::load(CVXLByteStream& in)
{
    // Both fields are read into locals first, so a failed read leaves the part as it was.
    CVXLMediaIdentity read;
    if (!read.load(in))
        return false;
    CVXLString type = in.readString();
    if (in.isBad())
        return false;
    identity = read;
    mimeType = type;
    return true;
}

COutboundItem::~COutboundItem()
{
    parts_.deleteAll();
    groups_.deleteAll();
}

bool COutboundItem::addMediaPart(const CVXLMediaIdentity& identity, const CVXLString& mimeType)
{
    auto* part = new COutboundMediaPart(identity, mimeType);
    // The part is deleted here when the list will not take it, since the list frees only the parts
    // it holds.
    if (!part || !parts_.insertAt(part, -1)) {
        delete part;
        return false;
    }
    // Only the first image or video part sets the main medium; other types never do.
    if (mainMedium.mimeType.length() == 0
        && (startsWith(mimeType, "image/") || startsWith(mimeType, "video/"))) {
        mainMedium.identity = identity;
        mainMedium.mimeType = mimeType;
    }
    mediaLocation = static_cast<std::uint32_t>(identity.number());
    return true;
}

bool COutboundItem::fillFieldGroups(const CScenarioLayout& screen)
{
    scenarioId = screen.id();
    cookie = screen.cookie();
    for (std::uint32_t i = 0; i < screen.fieldCount(); ++i) {
        const CScenarioField* field = screen.fieldAt(i);
        if (!field || !field->outgoing())
            continue;
        const auto listType = static_cast<std::uint8_t>(field->fieldDescription().typeCode());
        if (!addFieldGroup(field->fieldId(), listType, field->values()))
            return false;
    }
    return true;
}

bool COutboundItem::addFieldGroup(
    const CVXLString& fieldId, std::uint8_t listType, const CVXLStringArray& values)
{
    auto* group = new COutboundFieldGroup();
    if (!group)
        return false;
    group->fieldId = fieldId;
    group->listType = listType;
    // Groups of any other list type are kept with an empty value list.
    const bool keepsTexts = listType == 3 || listType == 4 || listType == 6 || listType == 8 || listType == 9;
    if (keepsTexts)
        group->values = values;
    if (!groups_.insertAt(group, -1)) {
        delete group;
        return false;
    }
    return true;
}

void COutboundItem::clear()
{
    parts_.deleteAll();
    groups_.deleteAll();
    recipients.clear();
    kind = kKindComposed;
    createdTime = 0;
    mediaLocation = 0;
    scenarioId.clear();
    cookie.clear();
    mainMedium = COutboundMediaPart();
    audioName.clear();
    messageId.clear();
    priority = 0;
    for (CVXLString& text : texts)
        text.clear();
    value = 0;
}

bool COutboundItem::save(CVXLByteBuffer& out) const
{
    // Each list is counted in 16 bits: a longer one would wrap its count
    // and the file would read back as another message.
    if (kind != kKindPreparedMms) {
        bool fits = parts_.count() <= kMaxListCount && recipients.count() <= kMaxListCount
            && groups_.count() <= kMaxListCount;
        for (std::uint32_t i = 0; fits && i < groups_.count(); ++i)
            fits = fieldGroupAt(static_cast<int>(i))->values.count() <= kMaxListCount;
        if (!fits)
            return false;
    }
    // Writing into a local stream keeps a failed write from reaching out, so out grows by a whole
    // item or not at all.
    CVXLByteStream s;
    s.writeByte(kFormat);
    s.writeByte(kind);
    s.writeUInt32(createdTime);
    s.writeUInt32(mediaLocation);
    if (kind == kKindPreparedMms) {
        for (const CVXLString& text : texts)
            s.writeString(text);
        s.writeUInt32(value);
    } else {
        // The fields from here on are in the order loadComposed reads them back, so any change
        // must be made in both places.
        mainMedium.save(s);
        s.writeUInt16(static_cast<std::uint16_t>(parts_.count()));
        for (std::uint32_t i = 0; i < parts_.count(); ++i)
            partAt(static_cast<int>(i))->save(s);
        s.writeUInt16(static_cast<std::uint16_t>(recipients.count()));
        for (std::uint32_t i = 0; i < recipients.count(); ++i)
            s.writeString(recipients.at(static_cast<int>(i)));
        s.writeString(scenarioId);
        s.writeString(cookie);
        s.writeUInt16(static_cast<std::uint16_t>(groups_.count()));
        for (std::uint32_t i = 0; i < groups_.count(); ++i) {
            const COutboundFieldGroup* group = fieldGroupAt(static_cast<int>(i));
            s.writeString(group->fieldId);
            s.writeByte(group->listType);
            s.writeUInt16(static_cast<std::uint16_t>(group->values.count()));
            for (std::uint32_t v = 0; v < group->values.count(); ++v)
                s.writeString(group->values.at(static_cast<int>(v)));
        }
        s.writeString(audioName);
        s.writeString(messageId);
        s.writeByte(priority);
    }
    if (s.isBad())
        return false;
    return out.append(s.data(), s.length());
}

bool COutboundItem::load(const CVXLByteBuffer& bytes, bool* noMemory)
{
    // Clearing first keeps fields of an earlier item from mixing into this one.
    clear();
    CVXLByteStream in(bytes);
    if (noMemory)
        *noMemory = false;
    // An empty buffer is turned away before any read. A different format byte also means this is
    // not an item, and noMemory stays false.
    if (bytes.length() == 0 || in.readByte() != kFormat)
        return false;
    kind = in.readByte();
    createdTime = in.readUInt32();
    mediaLocation = in.readUInt32();
    bool whole;
    // Any kind other than prepared MMS is read in the composed layout.
    if (kind == kKindPreparedMms) {
        for (CVXLString& text : texts)
            text = in.readString();
        value = in.readUInt32();
        whole = !in.isBad();
    } else {
        whole = loadComposed(in);
    }
    // An item file holds one item: bytes past its last field mean damage,
    // such as a torn file written over, and are not another item's.
    whole = whole && in.remaining() == 0;
    if (!whole)
        clear();
    if (noMemory)
        *noMemory = in.noMemory();
    return whole;
}

bool COutboundItem::loadComposed(CVXLByteStream& in)
{
    if (!mainMedium.load(in))
        return false;
    const std::uint32_t parts = in.readUInt16();
    if (!countFits(in, parts, kPartBytes))
        return false;
    // Room for every part is asked for up front, so a heap refusal shows before any part is read.
    if (!parts_.reserveMore(parts))
        return refusedBy(in);
    for (std::uint32_t i = 0; i < parts; ++i) {
        auto* part = new COutboundMediaPart();
        if (!part)
            return refusedBy(in);
        if (!part->load(in) || !parts_.insertAt(part, -1)) {
            delete part;
            // A bad stream means the part's bytes were damaged. Otherwise the read worked and the
            // list could not grow, which counts as a heap refusal.
            return in.isBad() ? false : refusedBy(in);
        }
    }
    const std::uint32_t addresses = in.readUInt16();
    if (!countFits(in, addresses, kStringBytes))
        return false;
    if (!recipients.reserveMore(addresses))
        return refusedBy(in);
    for (std::uint32_t i = 0; i < addresses; ++i) {
        // Each string is checked before it is kept, so a failed read never adds an empty
        // recipient.
        const CVXLString address = in.readString();
        if (in.isBad())
            return false;
        if (!recipients.insertAt(address, -1))
            return refusedBy(in);
    }
    scenarioId = in.readString();
    cookie = in.readString();
    const std::uint32_t groups = in.readUInt16();
    if (!countFits(in, groups, kGroupBytes))
        return false;
    for (std::uint32_t i = 0; i < groups; ++i) {
        auto* group = new COutboundFieldGroup();
        // A group joins groups_ before its fields are read. If a later read fails, the group is
        // already owned, and load's clear frees it.
        if (!group || !groups_.insertAt(group, -1)) {
            delete group;
            return refusedBy(in);
        }
        group->fieldId = in.readString();
        group->listType = in.readByte();
        const std::uint32_t values = in.readUInt16();
        // countFits also fails when the stream is already bad from the field id or list type read
        // just before.
        if (!countFits(in, values, kStringBytes))
            return false;
        if (!group->values.reserveMore(values))
            return refusedBy(in);
        for (std::uint32_t v = 0; v < values; ++v) {
            const CVXLString text = in.readString();
            if (in.isBad())
                return false;
            if (!group->values.insertAt(text, -1))
                return refusedBy(in);
        }
    }
    audioName = in.readString();
    messageId = in.readString();
    priority = in.readByte();
    // The three trailing fields are checked together, through the stream's bad flag.
    return !in.isBad();
}
