/*
 * Keeps an entity's MIME headers in one of three places and reads them from whichever holds them:
 * a small in-place set the entity may write to, a lasting set it only reads, or its own header
 * map. A write the writable set refuses, any write while a lasting set is in use, and any request
 * for the map call spill, which on success moves every header to the map and leaves few_ null, so
 * the map is from then on the only store. The body is a buffer of its own or a range of a shared
 * buffer. bodyData and bodyLength read either in place, and only bodyBuffer copies a range out.
 */
#include "engine/transport/mime/VXLMimeEntity.h"

#include "engine/transport/mime/VXLFewHeaders.h"

namespace {
// The names live as long as the process: header maps borrow them.
const CVXLString kMimeContentType("Content-Type");
const CVXLString kMimeContentId("Content-ID");
const CVXLString kMimeContentLocation("Content-Location");
} // namespace

CVXLMimeEntity::CVXLMimeEntity(std::int32_t kind)
    : kind_(kind)
{
}

CVXLMimeEntity::CVXLMimeEntity(std::int32_t kind, CVXLFewHeaders* few)
    : few_(few)
    , kind_(kind)
{
}

CVXLMimeEntity::CVXLMimeEntity(std::int32_t kind, const CVXLFewHeaders& lasting)
    : few_(const_cast<CVXLFewHeaders*>(&lasting))
    , kind_(kind)
    , fewLasting_(true)
{
}

CVXLMimeEntity::~CVXLMimeEntity() = default;

const CVXLString& CVXLMimeEntity::contentTypeName()
{
    return kMimeContentType;
}

void CVXLMimeEntity::copyHeadersOf(const CVXLMimeEntity& other)
{
    // A lasting set never changes, so it is shared by pointer rather than copied, and the map is
    // emptied so that header reads go to that set.
    if (other.few_ && other.fewLasting_) {
        few_ = other.few_;
        fewLasting_ = true;
        mimeHeaders_ = CVXLHeaderMap();
        return;
    }
    // The qualified call runs this class's setHeaders, not an override, so only the entity's own
    // MIME headers are replaced.
    CVXLMimeEntity::setHeaders(other.mimeHeaders());
}

bool CVXLMimeEntity::spill() const
{
    // When the move fails, few_ stays set and the headers can still be read in place.
    if (!few_->moveTo(mimeHeaders_))
        return false;
    few_ = nullptr;
    fewLasting_ = false;
    return true;
}

CVXLHeaderMap& CVXLMimeEntity::headers()
{
    // Headers are moved before the map is handed out, so writes made through it are seen by
    // header().
    if (few_)
        spill();
    return mimeHeaders_;
}

void CVXLMimeEntity::setHeaders(const CVXLHeaderMap& other)
{
    // Dropping few_ sends later reads to the new map; a lasting set is only let go, never written.
    few_ = nullptr;
    fewLasting_ = false;
    mimeHeaders_ = other;
}

void CVXLMimeEntity::setContentType(const CVXLString& type)
{
    // kLasting is allowed because kMimeContentType lives as long as the process.
    addHeader(kMimeContentType, type, CVXLHeaderMap::Name::kLasting);
}

void CVXLMimeEntity::setContentTypeText(const char* bytes, std::uint32_t length)
{
    addHeaderText(kMimeContentType, bytes, length, CVXLHeaderMap::Name::kLasting);
}

const CVXLString& CVXLMimeEntity::contentType() const
{
    return header(kMimeContentType);
}

const CVXLString& CVXLMimeEntity::contentId() const
{
    return header(kMimeContentId);
}

const CVXLString& CVXLMimeEntity::contentLocation() const
{
    return header(kMimeContentLocation);
}

const CVXLString& CVXLMimeEntity::header(const CVXLString& name) const
{
    if (few_) {
        const CVXLString* value = few_->value(name);
        return value ? *value : few_->empty();
    }
    return mimeHeaders_.value(name);
}

bool CVXLMimeEntity::addHeader(const CVXLString& name, const CVXLString& value, CVXLHeaderMap::Name kept)
{
    // A value reads the same kept in place as in the map.
    if (few_) {
        // A lasting set is never written. When a writable set refuses the header, spill moves all
        // the headers already there to the map, and the new one is added after them.
        if (!fewLasting_ && few_->add(name, kept, value.c_str(), value.length()))
            return true;
        if (!spill())
            return false;
    }
    return mimeHeaders_.add(name, value, kept);
}

bool CVXLMimeEntity::addHeaderText(
    const CVXLString& name, const char* bytes, std::uint32_t length, CVXLHeaderMap::Name kept)
{
    if (few_) {
        if (!fewLasting_ && few_->add(name, kept, bytes, length))
            return true;
        if (!spill())
            return false;
    }
    return mimeHeaders_.addText(name, bytes, length, kept);
}

const CVXLByteBuffer& CVXLMimeEntity::bodyBuffer() const
{
    // The range is copied into body_ on the first call only; later calls, and bodyData, then read
    // that copy. For example, with sourceStart_ 200 and dataSize_ 50, body_ gets bytes 200 to 249
    // of source_.
    if (!body_.length() && source_.length() && dataSize_)
        body_ = CVXLByteBuffer(source_, sourceStart_, dataSize_);
    return body_;
}

void CVXLMimeEntity::setBodyBuffer(const CVXLByteBuffer& buffer)
{
    // Clearing the source makes bodyData and bodyLength read only body_.
    body_ = buffer;
    source_ = CVXLByteBuffer();
    sourceStart_ = 0;
}

void CVXLMimeEntity::setBodyRange(const CVXLByteBuffer& source, std::uint32_t start)
{
    // body_ is emptied so that readers fall through to the range; its length is dataSize_, which
    // is set separately.
    body_ = CVXLByteBuffer();
    source_ = source;
    sourceStart_ = start;
}

const std::uint8_t* CVXLMimeEntity::bodyData() const
{
    if (body_.length())
        return body_.data();
    // Null when there is no source or dataSize_ is 0: the body is then held only by the file.
    return source_.length() && dataSize_ ? source_.at(sourceStart_) : nullptr;
}

std::uint32_t CVXLMimeEntity::bodyLength() const
{
    if (body_.length())
        return body_.length();
    return source_.length() && dataSize_ ? dataSize_ : 0;
}
