/*
 * Reads a list reply into items: each "li" start makes a fresh item that takes the id, status,
 * default flag and text read inside it, and its end tag hands the item to list_, which owns it
 * until deleteItems. The "list" offset and count, and a "list-choice-alert" message and time-out,
 * are kept beside the items. mode_ tells which of these an attribute or text belongs to. Each
 * handler runs the base class's handler first and adds the element's own meaning after.
 */
#include "engine/service/VRAXListReplyParser.h"

#include "engine/core/base/VXLLog.h"

namespace {

// Decimal values that are not numbers give 0.
std::int32_t decimal(const CVXLString& value)
{
    return value.isNumeric() ? value.toInt(10) : 0;
}

// The time-out is held to what 16 bits hold: a cast would wrap a long one
// to a short one or to none.
std::uint16_t alertTimeoutOf(const CVXLString& value)
{
    // For example "70000" gives 65535 and a negative value gives 0, while text that is not numeric
    // reads as 0 and passes.
    const std::int32_t seconds = decimal(value);
    if (seconds >= 0 && seconds <= 0xFFFF)
        return static_cast<std::uint16_t>(seconds);
    VXL_LOG_INFO("reply: alert time-out \"%s\" outside 0..65535: held to the range", value.c_str());
    return seconds < 0 ? 0 : 0xFFFF;
}

} // namespace

CVRAXListReplyParser::~CVRAXListReplyParser()
{
    deleteItems();
}

void CVRAXListReplyParser::deleteItems()
{
    delete item_;
    item_ = nullptr;
    while (list_.count() != 0) {
        // The object is removed from the list before it is deleted, so the list never holds a
        // freed object.
        CVXLObject* object = list_.head()->object;
        list_.remove(object);
        delete object;
    }
}

void CVRAXListReplyParser::reset()
{
    CVRAXReplyParser::reset();
    deleteItems();
    mode_ = kOutside;
    count_ = 0;
    offset_ = 0;
    message_.clear();
    timeout_ = 0;
    CVRAXReplyParser::reset();
}

void CVRAXListReplyParser::onElement(const CVXLString& name, bool start)
{
    CVRAXReplyParser::onElement(name, start);
    if (name == "li") {
        if (start) {
            // A second start tag before the first item's end drops that unfinished item instead of
            // leaking it.
            delete item_;
            item_ = new CVRAXListItem;
            mode_ = kInItem;
        } else {
            if (item_)
                list_.append(item_);
            item_ = nullptr;
            mode_ = kInList;
        }
    } else if (name == "list") {
        mode_ = start ? kInList : kOutside;
    } else if (name == "list-choice-alert" && !start) {
        setResult(kVraxReplyDone);
    }
}

void CVRAXListReplyParser::onAttribute(const CVXLString& name, const CVXLString& value)
{
    CVRAXReplyParser::onAttribute(name, value);
    if (element() == "list-choice-alert") {
        if (name == "msg")
            message_ = value;
        else if (name == "time")
            timeout_ = alertTimeoutOf(value);
    } else if (mode_ == kInList) {
        if (name == "offset")
            offset_ = decimal(value);
        else if (name == "count")
            count_ = decimal(value);
    } else if (mode_ == kInItem && item_) {
        if (name == "id")
            item_->id = value;
        else if (name == "status")
            item_->status = decimal(value);
        else if (name == "default")
            item_->isDefault = value == "isSelected" || value == "true" ? 1 : 0;
    }
}

void CVRAXListReplyParser::onText(const CVXLString& text)
{
    CVRAXReplyParser::onText(text);
    if (mode_ == kInItem && item_)
        item_->text = text;
}
