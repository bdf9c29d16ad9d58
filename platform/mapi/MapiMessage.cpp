/*
 * Holds one message in memory as a MessageRecord and changes only that copy until saveChanges
 * writes it through MessageFolderFiles. The entry id exists only once the message has a file id,
 * given at construction or by its first save. Properties, recipients and attachments are filtered
 * to storable types on the way in, so what is added here formats without loss.
 */
#include "platform/mapi/MapiMessage.h"

#include "platform/kernel/TextCodec.h"
#include "platform/mapi/BodyStream.h"
#include "platform/mapi/EntryId.h"

namespace tessel::mapi {

namespace {

bool allStorable(const PropRow& values)
{
    for (const PropValue& value : values)
        if (!storable(value))
            return false;
    return true;
}

} // namespace

MapiMessage::MapiMessage(
    MessageFolderFiles files, std::string store, std::string folder, std::string id, MessageRecord record)
    : files_(std::move(files))
    , store_(std::move(store))
    , folder_(std::move(folder))
    , id_(std::move(id))
    , record_(std::move(record))
{
    // An unsaved message (empty id) has no entry id; saveChanges sets it after the first
    // successful write.
    if (!id_.empty())
        entryId_ = messageEntryId(store_, folder_, id_);
}

PropRow MapiMessage::getProps(const std::vector<std::uint32_t>& columns) const
{
    PropRow row;
    for (std::uint32_t tag : columns)
        row.push_back(tag == kPropEntryId && !entryId_.empty() ? PropValue::ofBytes(kPropEntryId, entryId_)
                                                               : findProp(record_.props, tag));
    return row;
}

std::uint32_t MapiMessage::setProps(const PropRow& values)
{
    // The check runs before any change, so one bad value leaves the record untouched rather than
    // half set.
    if (!allStorable(values))
        return kMapiInvalidArgument;
    for (const PropValue& value : values)
        if (value.tag != kPropEntryId)
            putProp(&record_.props, value);
    return kMapiOk;
}

std::uint32_t MapiMessage::openBody(bool create, std::unique_ptr<BodyStream>* stream)
{
    const PropValue body = findProp(record_.props, kPropBody);
    if (body.isMissing() && !create)
        return kMapiNotFound;
    *stream
        = std::make_unique<BodyStream>(this, create ? std::string() : kernel::utf8ToUtf16Bytes(body.text));
    return kMapiOk;
}

void MapiMessage::putBody(const std::string& text)
{
    putProp(&record_.props, PropValue::ofText(kPropBody, text));
}

std::vector<PropRow> MapiMessage::attachmentTable(const std::vector<std::uint32_t>& columns) const
{
    std::vector<PropRow> rows;
    for (std::size_t i = 0; i < record_.attachments.size(); ++i) {
        // The attachment number is the attachment's index in the record. It comes first in every
        // row and is skipped among the asked columns, so it appears only once.
        PropRow row {PropValue::ofNumber(kPropAttachNumber, static_cast<std::int32_t>(i))};
        for (std::uint32_t tag : columns)
            if (tag != kPropAttachNumber)
                row.push_back(findProp(record_.attachments[i], tag));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::uint32_t MapiMessage::openAttachment(std::int32_t number, PropRow* values) const
{
    // Negative numbers are rejected before the cast, which would otherwise turn them into huge
    // indexes.
    if (number < 0 || static_cast<std::size_t>(number) >= record_.attachments.size())
        return kMapiNotFound;
    *values = record_.attachments[static_cast<std::size_t>(number)];
    return kMapiOk;
}

std::int32_t MapiMessage::createAttachment(const PropRow& values)
{
    PropRow row;
    for (const PropValue& value : values)
        if (storable(value) && value.tag != kPropAttachNumber)
            putProp(&row, value);
    record_.attachments.push_back(std::move(row));
    return static_cast<std::int32_t>(record_.attachments.size() - 1);
}

std::vector<PropRow> MapiMessage::recipientTable(const std::vector<std::uint32_t>& columns) const
{
    std::vector<PropRow> rows;
    for (const PropRow& recipient : record_.recipients)
        rows.push_back(pickColumns(recipient, columns));
    return rows;
}

void MapiMessage::addRecipient(const PropRow& values)
{
    PropRow row;
    for (const PropValue& value : values)
        if (storable(value))
            putProp(&row, value);
    record_.recipients.push_back(std::move(row));
}

std::uint32_t MapiMessage::saveChanges()
{
    // A saved message overwrites its own file. A new one gets a fresh id from writeNew and keeps
    // it, so later saves rewrite that same file. On failure the id stays empty, and the next save
    // draws a new id again.
    if (!id_.empty())
        return files_.write(id_, record_) ? kMapiOk : kMapiFailed;
    std::string id = files_.writeNew(record_);
    if (id.empty())
        return kMapiFailed;
    id_ = std::move(id);
    entryId_ = messageEntryId(store_, folder_, id_);
    return kMapiOk;
}

} // namespace tessel::mapi
