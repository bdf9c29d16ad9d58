/*
 * Splits container parts of a received multipart body in place, acting as the part sink that the
 * multipart parser calls back. beginRelated or beginDrm choose a container and start the parser on
 * its boundary and size. The parser then reports each enclosed part through partBegun, partData
 * and partEnded, which make a new entity, put it into the body and settle where its data lives.
 * endContainer then drops the container from the body if any part replaced it. DRM containers get
 * a mark header, so repeated beginDrm passes move on to the next unsplit one.
 */
#include "engine/transport/mime/VXLMimeBodySplitter.h"

#include "engine/transport/mime/VXLMessage.h"
#include "engine/transport/mime/VXLMimeEntity.h"
#include "engine/transport/mime/VXLMultipartBody.h"

namespace {

const CVXLString kContentType("Content-Type");
const CVXLString kBoundary("boundary");
const CVXLString kTransferEncoding("Content-Transfer-Encoding");
const CVXLString kMixedType("application/vnd.wap.multipart.mixed");
const CVXLString kRelatedType("application/vnd.wap.multipart.related");
const CVXLString kDrmType("application/vnd.oma.drm.message");
const CVXLString kMemoData("X-QV-MEMO-DATA");
const CVXLString kDrmMark("X-QV-DRM");
const CVXLString kDrmContentId("X-QV-DRM-Content-ID");
const CVXLString kDrmContentType("X-QV-DRM-Content-Type");
const CVXLString kDrmContentLocation("X-QV-DRM-Content-Location");
const CVXLString kTrue("TRUE");
const CVXLString kBase64("base64");

// Lengths are compared first, so a text that matches only a prefix is never equal.
bool sameText(const CVXLString& a, const CVXLString& b)
{
    return a.length() == b.length() && a.compare(b, false) == 0;
}

bool hasType(const CVXLMimeEntity& entity, const CVXLString& type)
{
    return sameText(entity.contentType(), type);
}

// Trims spaces and tabs at both ends: " base64\t" gives "base64", and an all-blank text gives an
// empty substring.
CVXLString withoutBlanks(const CVXLString& text)
{
    std::uint32_t from = 0, to = text.length();
    const char* c = text.c_str();
    while (from < to && (c[from] == ' ' || c[from] == '\t'))
        ++from;
    while (to > from && (c[to - 1] == ' ' || c[to - 1] == '\t'))
        --to;
    return text.substr(static_cast<int>(from), to - from);
}

} // namespace

CVXLString CVXLMimeBodySplitter::boundaryOf(const CVXLMimeEntity& entity)
{
    CVXLString boundary = entity.mimeHeaders().value(kBoundary, 0, true);
    // For "\"abc\"" the two checks strip one quote each, giving abc; a lone quote is removed by
    // the first check, leaving an empty text.
    if (boundary.length() != 0 && boundary.c_str()[0] == '"')
        boundary.remove(0, 1);
    if (boundary.length() != 0 && boundary.c_str()[boundary.length() - 1] == '"')
        boundary.remove(static_cast<int>(boundary.length() - 1), 1);
    return boundary;
}

void CVXLMimeBodySplitter::clear()
{
    body_ = nullptr;
    bodyRef_.reset();
    container_.reset();
    current_.reset();
    relatedFound_ = false;
    drmFound_ = false;
    partsAdded_ = 0;
    decoding_ = false;
    collecting_ = false;
    decoded_.clear();
    // Removes from the end, so each index stays valid as the list shrinks.
    while (marked_.partCount() != 0)
        marked_.removePart(marked_.partCount() - 1);
}

bool CVXLMimeBodySplitter::beginRelated(CVXLMessage& message)
{
    clear();
    // Holding the body reference keeps the multipart alive for as long as body_ points into it.
    bodyRef_ = message.body();
    if (bodyRef_.isEmpty() || bodyRef_->kind() != CVXLMimeEntity::kMultipart)
        return false;
    body_ = static_cast<CVXLMultipartBody*>(bodyRef_.get());
    // A decoded PDU keeps the multipart type with its body; a message built
    // in memory may carry it among its own headers.
    const bool mixed = hasType(*body_, kMixedType)
        || sameText(message.messageHeaders().value(kContentType, 0, true), kMixedType);
    if (!mixed)
        return false;
    // Every related part is taken in turn, so the last one found stays the container;
    // takeContainer restarts the parser each time.
    for (std::uint32_t i = 0; i < body_->partCount(); ++i) {
        const CVXLEntityRef part = body_->partAt(i);
        if (!part.isEmpty() && hasType(*part.get(), kRelatedType)) {
            takeContainer(i);
            relatedFound_ = true;
        }
    }
    if (!relatedFound_)
        return false;
    // Every part, the container included, gets the memo mark.
    for (std::uint32_t i = 0; i < body_->partCount(); ++i) {
        const CVXLEntityRef part = body_->partAt(i);
        if (!part.isEmpty())
            part->addHeader(kMemoData, kTrue);
    }
    return true;
}

bool CVXLMimeBodySplitter::beginDrm()
{
    relatedFound_ = false;
    drmFound_ = false;
    // Needs body_ from an earlier beginRelated; after clear it is null and no DRM pass starts.
    if (!body_)
        return false;
    for (std::uint32_t i = 0; i < body_->partCount(); ++i) {
        const CVXLEntityRef part = body_->partAt(i);
        // A DRM part already split (or found empty) stays as it is, or the
        // passes would never end.
        if (!part.isEmpty() && hasType(*part.get(), kDrmType) && !part->mimeHeaders().contains(kDrmMark)) {
            takeContainer(i);
            drmFound_ = true;
        }
    }
    // The chosen container is marked so the next pass skips it, and it is kept in marked_ so
    // unmarkDrm can take the mark off again.
    if (drmFound_) {
        container_->addHeader(kDrmMark, kTrue);
        marked_.appendPart(container_);
    }
    return drmFound_;
}

void CVXLMimeBodySplitter::unmarkDrm()
{
    // marked_ holds shared references, so the entities still in the message body lose the mark
    // too.
    for (std::uint32_t i = 0; i < marked_.partCount(); ++i)
        marked_.partAt(i)->headers().remove(kDrmMark);
}

void CVXLMimeBodySplitter::takeContainer(std::uint32_t index)
{
    index_ = index;
    container_ = body_->partAt(index);
    boundary_ = boundaryOf(*container_.get());
    current_.reset();
    partsAdded_ = 0;
    // The parser is given the container's data size and this splitter as its sink; all later
    // callbacks come back here.
    parser_.begin(boundary_, container_->dataSize(), this);
}

void CVXLMimeBodySplitter::endContainer()
{
    // With no parts added, the container stays in the body; checking that index_ still holds it
    // keeps a different part from being removed.
    if (body_ && !container_.isEmpty() && partsAdded_ != 0 && body_->partAt(index_).get() == container_.get())
        body_->removePart(index_);
    container_.reset();
    current_.reset();
    relatedFound_ = false;
    drmFound_ = false;
    partsAdded_ = 0;
}

bool CVXLMimeBodySplitter::partBegun(const CVXLHeaderMap& headers, std::uint32_t dataStart)
{
    if (!body_ || container_.isEmpty())
        return false;
    CVXLMimeEntity* part = new CVXLMimeEntity();
    if (!part)
        return false;
    // From here current_ owns the part, so an early false return drops it unless the body has
    // already taken a reference.
    current_ = CVXLEntityRef(part);
    part->setFileName(container_->fileName());
    // The parser's offset is relative to the container's data: a container starting at 200 with a
    // part at 40 gives 240.
    part->setDataStart(container_->dataStart() + dataStart);
    // A DRM part carries the container's id, type and location, so they outlast the container's
    // removal.
    if (drmFound_) {
        part->addHeader(kDrmContentId, container_->contentId());
        part->addHeader(kDrmContentType, container_->contentType());
        part->addHeader(kDrmContentLocation, container_->contentLocation());
    }
    for (std::uint32_t n = 0; n < headers.nameCount(); ++n) {
        const CVXLString name = headers.nameAt(static_cast<int>(n));
        for (std::uint32_t v = 0; v < headers.valueCount(name); ++v) {
            if (!part->addHeader(name, headers.value(name, static_cast<int>(v))))
                return false;
        }
    }
    // Decoding applies only to a base64 part of a DRM container; otherwise, bytes are collected
    // only when the container has no file.
    decoding_ = drmFound_ && sameText(withoutBlanks(headers.value(kTransferEncoding, 0, true)), kBase64);
    collecting_ = !decoding_ && container_->fileName().length() == 0;
    decoder_.reset();
    decoded_.clear();
    // The parts of a DRM message take its place in order; those of a related
    // container go after the message's other parts.
    const bool added
        = drmFound_ ? body_->insertPart(index_ + 1 + partsAdded_, current_) : body_->appendPart(current_);
    if (!added)
        return false;
    ++partsAdded_;
    return true;
}

bool CVXLMimeBodySplitter::partData(const std::uint8_t* bytes, std::uint32_t length)
{
    if (decoding_)
        return decoder_.feed(bytes, length, decoded_);
    // Bytes of a part whose data stay in the file are not copied; the call fails only when
    // appending to memory fails.
    return !collecting_ || decoded_.append(bytes, length);
}

bool CVXLMimeBodySplitter::partEnded(std::uint32_t dataSize)
{
    if (current_.isEmpty())
        return false;
    if (decoding_) {
        if (!decoder_.finish(decoded_))
            return false;
        // The decoded bytes are the part's data now; the encoded text in the
        // file must not be read as them.
        current_->setBodyBuffer(decoded_);
        current_->setDataSize(decoded_.length());
        current_->setFileName(CVXLString());
        // A fresh buffer replaces decoded_, so the next part starts empty.
        decoded_ = CVXLByteBuffer();
        decoding_ = false;
    } else if (collecting_) {
        // Without a file the offsets name no place the data could be read
        // from again.
        current_->setBodyBuffer(decoded_);
        current_->setDataSize(decoded_.length());
        decoded_ = CVXLByteBuffer();
        collecting_ = false;
    } else {
        // The parser's size is kept as is, so the part's data is read from the file starting at
        // its data start.
        current_->setDataSize(dataSize);
    }
    // Dropping current_ here means a partEnded with no partBegun before it returns false.
    current_.reset();
    return true;
}
