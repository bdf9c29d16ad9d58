#include "engine/transport/mime/VXLMimeEntity.h"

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

CVXLMimeEntity::~CVXLMimeEntity() = default;

CVXLHeaderMap& CVXLMimeEntity::headers()
{
    return mimeHeaders_;
}

void CVXLMimeEntity::setHeaders(const CVXLHeaderMap& other)
{
    mimeHeaders_ = other;
}

void CVXLMimeEntity::setContentType(const CVXLString& type)
{
    mimeHeaders_.add(kMimeContentType, type, CVXLHeaderMap::Name::kLasting);
}

void CVXLMimeEntity::setContentTypeText(const char* bytes, std::uint32_t length)
{
    mimeHeaders_.addText(kMimeContentType, bytes, length, CVXLHeaderMap::Name::kLasting);
}

const CVXLString& CVXLMimeEntity::contentType() const
{
    return mimeHeaders_.value(kMimeContentType);
}

const CVXLString& CVXLMimeEntity::contentId() const
{
    return mimeHeaders_.value(kMimeContentId);
}

const CVXLString& CVXLMimeEntity::contentLocation() const
{
    return mimeHeaders_.value(kMimeContentLocation);
}

const CVXLString& CVXLMimeEntity::header(const CVXLString& name) const
{
    return mimeHeaders_.value(name);
}

bool CVXLMimeEntity::addHeader(const CVXLString& name, const CVXLString& value, CVXLHeaderMap::Name kept)
{
    return mimeHeaders_.add(name, value, kept);
}

bool CVXLMimeEntity::addHeaderText(
    const CVXLString& name, const char* bytes, std::uint32_t length, CVXLHeaderMap::Name kept)
{
    return mimeHeaders_.addText(name, bytes, length, kept);
}

const CVXLByteBuffer& CVXLMimeEntity::bodyBuffer() const
{
    if (!body_.length() && source_.length() && dataSize_)
        body_ = CVXLByteBuffer(source_, sourceStart_, dataSize_);
    return body_;
}

void CVXLMimeEntity::setBodyBuffer(const CVXLByteBuffer& buffer)
{
    body_ = buffer;
    source_ = CVXLByteBuffer();
    sourceStart_ = 0;
}

void CVXLMimeEntity::setBodyRange(const CVXLByteBuffer& source, std::uint32_t start)
{
    body_ = CVXLByteBuffer();
    source_ = source;
    sourceStart_ = start;
}

const std::uint8_t* CVXLMimeEntity::bodyData() const
{
    if (body_.length())
        return body_.data();
    return source_.length() && dataSize_ ? source_.at(sourceStart_) : nullptr;
}

std::uint32_t CVXLMimeEntity::bodyLength() const
{
    if (body_.length())
        return body_.length();
    return source_.length() && dataSize_ ? dataSize_ : 0;
}
