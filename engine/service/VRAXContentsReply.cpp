/*
 * Fills a CVRAXPageRequest from a contents reply as the reader's callbacks arrive. setAlbumList or
 * setAlbumContents chooses the mode and resets the per-reply state. In album-list mode each
 * "container" fills albums[index_] and its "icon_uid" children fill that album's icons; otherwise
 * each "item" fills media[index_]. An entry's own attributes go straight into its slot, while its
 * "attr" pairs are gathered in entry_ and read when the entry ends, which also advances index_.
 * The contents element's offset, count and total are checked against the page's window, and any
 * breach sets the framing result.
 */
#include "engine/service/VRAXContentsReply.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/text/VXLDateTime.h"
#include "engine/service/VRAXPageRequest.h"

void CVRAXContentsReply::setAlbumList(CVRAXPageRequest* page)
{
    setPage(page, true);
}

void CVRAXContentsReply::setAlbumContents(CVRAXPageRequest* page)
{
    setPage(page, false);
}

void CVRAXContentsReply::setPage(CVRAXPageRequest* page, bool albumList)
{
    // Clears everything from an earlier reply, so a reused parser fills the new page from its
    // first slot.
    page_ = page;
    albumList_ = albumList;
    replyOffset_ = 0;
    inEntry_ = false;
    index_ = 0;
    entry_.clear();
    iconId_.clear();
    iconPosition_.clear();
    iconType_.clear();
}

bool CVRAXContentsReply::hasEntry() const
{
    // An entry is written only when index_ lies within the page's capacity and within both its
    // albums and media vectors.
    return page_ && index_ >= 0 && index_ < page_->capacity
        && static_cast<std::size_t>(index_) < page_->albums.size()
        && static_cast<std::size_t>(index_) < page_->media.size();
}

std::int32_t CVRAXContentsReply::number(const char* name) const
{
    return entry_.get(name).toInt();
}

void CVRAXContentsReply::onElement(const CVXLString& name, bool start)
{
    // The base parser sees every element first; the rest runs only once a page is set.
    CVRAXReplyParser::onElement(name, start);
    if (!page_)
        return;
    // Entries always fill the page from its first slot, whatever offset the reply carries.
    if (name == "contents" && start)
        index_ = 0;
    const char* entryName = albumList_ ? "container" : "item";
    // An entry past capacity is refused with its absolute position, summed in 64 bits: offset 40
    // and capacity 20 make the 21st entry report 60.
    if (start && name == entryName && index_ >= page_->capacity)
        return refuse("entry", std::int64_t {page_->offset} + index_);
    // Both names open an entry in either mode, so "attr" text inside either is gathered; a new
    // entry starts with an empty entry_.
    if (name == "item" || name == "container") {
        if (start)
            entry_.clear();
        inEntry_ = start;
    }
    if (start)
        return;
    if (albumList_ && name == entryName)
        endAlbum();
    else if (albumList_ && name == "icon_uid")
        endIcon();
    else if (!albumList_ && name == entryName)
        endItem();
    else if (!albumList_ && name == "contents")
        endContents();
}

// The page's offset, count and total are positions and sizes as a request
// writes them (0 to 2^31 - 1): any other value is no answer to a request,
// and neither is an offset or count outside the window the request asked
// for.
void CVRAXContentsReply::onContentsAttribute(const CVXLString& name, const CVXLString& value)
{
    const bool count = name == "count";
    const bool total = name == "total";
    if (!count && !total && name != "offset")
        return;
    // A negative n is taken as a value outside the range; received is zeroed so the page counts no
    // entries.
    const std::int32_t n = countOf(value);
    if (n < 0) {
        VXL_LOG_FAILURE("reply: contents %s \"%s\" outside 0..2147483647", name.c_str(), value.c_str());
        page_->received = 0;
        return setResult(kVraxReplyFraming);
    }
    if (total) {
        page_->total = n;
        return;
    }
    (count ? page_->received : replyOffset_) = n;
    // With a page offset of 40 and capacity 20, a count of 25 or an offset of 60 is refused. The
    // value is stored before the check, and received is then zeroed.
    if (count ? n > page_->capacity : n != page_->offset) {
        page_->received = 0;
        refuse(count ? "count" : "offset", n);
    }
}

void CVRAXContentsReply::refuse(const char* what, std::int64_t value)
{
    VXL_LOG_FAILURE("reply: contents %s %lld outside the window asked for (offset %d, count %d)", what,
        static_cast<long long>(value), static_cast<int>(page_->offset), static_cast<int>(page_->capacity));
    setResult(kVraxReplyFraming);
}

void CVRAXContentsReply::onAttribute(const CVXLString& name, const CVXLString& value)
{
    CVRAXReplyParser::onAttribute(name, value);
    if (!page_)
        return;
    // element() is the element these attributes belong to; icon attributes are held until the
    // icon's end tag.
    const CVXLString& at = element();
    if (at == "contents") {
        onContentsAttribute(name, value);
    } else if (albumList_ && at == "container") {
        if (name == "id" && hasEntry())
            page_->albums[index_].containerId = value;
    } else if (albumList_ && at == "icon_uid") {
        if (name == "id")
            iconId_ = value;
        else if (name == "pos")
            iconPosition_ = value;
        else if (name == "type")
            iconType_ = value;
    } else if (!albumList_ && at == "item" && hasEntry()) {
        if (name == "id")
            page_->media[index_].uid = value;
        else if (name == "type")
            page_->media[index_].mimeType = value;
    }
}

void CVRAXContentsReply::onText(const CVXLString& text)
{
    // Text of an "attr" inside an entry becomes a pair named by pairName(); all other text goes to
    // the base parser.
    if (inEntry_ && element() == "attr")
        entry_.set(pairName(), text);
    else
        CVRAXReplyParser::onText(text);
}

namespace {

std::uint32_t timeOf(const CVXLString& date, const CVXLString& time)
{
    // A time needs both the date and the time part; either one missing gives 0.
    if (date.length() == 0 || time.length() == 0)
        return 0;
    return parseDateTimeText(date, time);
}

} // namespace

void CVRAXContentsReply::endAlbum()
{
    if (!hasEntry())
        return;
    CVRAXPageRequest::Album& album = page_->albums[index_];
    album.imageCount = number("NUMBER_ITEMS_IMAGE_MEDIA");
    album.videoCount = number("NUMBER_ITEMS_VIDEO_MEDIA");
    album.created = timeOf(entry_.get("DATEUTC"), entry_.get("TIMEUTC"));
    album.changed = timeOf(entry_.get("DATEUTC_LAST_MODIFY"), entry_.get("TIMEUTC_LAST_MODIFY"));
    album.title = entry_.get("TITLE");
    // Both come from the reply: summed wide, so no value of theirs overflows.
    if (std::int64_t {page_->received} + replyOffset_ == page_->total)
        page_->result = kResultLastPage;
    ++index_;
}

void CVRAXContentsReply::endIcon()
{
    if (!hasEntry())
        return;
    std::int32_t position = iconPosition_.toInt();
    // Positions outside the three icons, negative ones too, land in the first.
    if (position < 0 || position >= CVRAXPageRequest::kIconCount)
        position = 0;
    CVRAXPageRequest::Icon& icon = page_->albums[index_].icons[position];
    icon.id = iconId_;
    icon.type = iconType_;
    // Cleared so a later "icon_uid" missing an attribute does not inherit the previous icon's
    // value.
    iconId_.clear();
    iconPosition_.clear();
    iconType_.clear();
}

void CVRAXContentsReply::endItem()
{
    if (!hasEntry())
        return;
    CVRAXPageRequest::Media& media = page_->media[index_];
    media.title = entry_.get("TITLE");
    media.captureTime = number("SECONDSUTC");
    const CVXLString upload = entry_.get("SECONDSUTC_UPLOAD");
    // The upload time is flagged by whether the pair has text at all, separately from its numeric
    // value.
    media.hasUploadTime = upload.length() != 0;
    media.uploadTime = upload.toInt();
    media.size = number("SIZE_BYTESACTUAL");
    const CVXLString size = entry_.get("SIZE_ORIGINAL");
    const int comma = size.findChar(',');
    // "640,480" gives width 640 and height 480; without a comma both keep what the slot already
    // held.
    if (comma >= 0) {
        media.width = size.substr(0, static_cast<std::uint32_t>(comma)).toInt();
        media.height = size.substr(comma + 1, size.length()).toInt();
    }
    media.latitude = number("LAT_3GPP2");
    media.longitude = number("LON_3GPP2");
    ++index_;
}

void CVRAXContentsReply::endContents()
{
    // A reply that counted no entries while entries were asked for marks the album empty; a
    // refused count, having zeroed received, leads here too.
    if (page_->received == 0 && page_->capacity != 0)
        page_->result = kResultAlbumEmpty;
}
