/*
 * Holds the parts of a multipart body in a singly linked list with a tail pointer and a cached
 * cursor (reached_, reachedAt_), so that appending and reading parts in order stay linear. Nodes
 * come first from nodeSlots_ inside the body and then from the heap, and deleteNode tells the two
 * apart by address. A body with no parts can instead hold them as PartRecords over a shared source
 * buffer. partFields answers from these in place, and any call that needs entities (partAt, or any
 * change to the parts) first runs settle. settle builds one entity per record through the
 * PartMaker, links them all, and frees the records. Records are only accepted while no node
 * exists, so a body never holds both at once.
 */
#include "engine/transport/mime/VXLMultipartBody.h"

#include "engine/transport/mime/VXLCompactEntity.h"

namespace {
// Header maps borrow the name for the life of the process.
const CVXLString kCharsetName("charset");

// The view points at the string's own bytes and stays valid only while that string lives and does
// not change.
std::string_view viewOf(const CVXLString& text)
{
    return {text.c_str(), text.length()};
}
} // namespace

// The body's headers start in its own few_, which lasts exactly as long as the body.
CVXLMultipartBody::CVXLMultipartBody()
    : CVXLMimeEntity(kMultipart, &few_)
{
}

CVXLMultipartBody::~CVXLMultipartBody()
{
    // The records go first; then each node is destroyed in place or deleted, according to where it
    // lies.
    dropRecords();
    while (head_) {
        Node* next = head_->next;
        deleteNode(head_);
        head_ = next;
    }
}

CVXLMultipartBody::Node* CVXLMultipartBody::newNode(CVXLMimeEntity* adopted)
{
    // A slot is taken by placement new; slotsUsed_ only grows until the body is emptied.
    if (slotsUsed_ < kInlineNodes)
        return new (nodeSlots_ + slotsUsed_++ * sizeof(Node)) Node(adopted);
    return new Node(adopted);
}

void CVXLMultipartBody::deleteNode(Node* node)
{
    const auto* at = reinterpret_cast<const unsigned char*>(node);
    // A node whose address lies inside nodeSlots_ was never allocated on the heap, so it is only
    // destroyed in place.
    if (at >= nodeSlots_ && at < nodeSlots_ + sizeof nodeSlots_)
        node->~Node();
    else
        delete node;
}

CVXLMultipartBody::Node* CVXLMultipartBody::nodeAt(std::uint32_t n) const
{
    Node* node = head_;
    std::uint32_t at = 0;
    // For example, with the cursor at 5, asking for 7 takes two steps, while asking for 3 walks
    // from the head.
    if (reached_ && reachedAt_ <= n) {
        node = reached_;
        at = reachedAt_;
    }
    for (; node && at < n; ++at)
        node = node->next;
    // Past the end the node is null and the cursor is left as it was.
    if (node) {
        reached_ = node;
        reachedAt_ = at;
    }
    return node;
}

void CVXLMultipartBody::moving(std::uint32_t n)
{
    // A change at or before the cursor would shift its position, so the cursor is dropped.
    if (reached_ && n <= reachedAt_)
        reached_ = nullptr;
}

// The first kInline records lie in inlineParts; beyond that, parts points to a heap array.
struct CVXLMultipartBody::Records : CVXLObject {
    static constexpr std::uint32_t kInline = 4;

    // Texts kept for records, each in a block of its own so that it stays
    // where it is.
    struct KeptText : CVXLObject {
        CVXLString text;
        KeptText* next = nullptr;
    };

    ~Records() override
    {
        if (parts != inlineParts)
            vxlFree(parts);
        while (kept) {
            KeptText* next = kept->next;
            delete kept;
            kept = next;
        }
    }

    // Every member but the record slots is set here, and a slot is written
    // before it is read: no zero fill.
    VXL_NEW_WITHOUT_ZERO_FILL(Records)

    CVXLByteBuffer source;
    CVXLString fileName;
    PartMaker maker = nullptr;
    KeptText* kept = nullptr;
    PartRecord* parts = inlineParts;
    std::uint32_t capacity = kInline;
    PartRecord inlineParts[kInline];
};

bool CVXLMultipartBody::beginRecords(
    const CVXLByteBuffer& source, const CVXLString& fileName, PartMaker maker)
{
    // Records start only on a body with no parts, and only once.
    if (partCount() || records_)
        return false;
    auto* records = new Records();
    if (!records)
        return false;
    records->source = source;
    // Records point into the block itself.
    if (!records->source.sharesWith(source)) {
        delete records;
        return false;
    }
    records->fileName = fileName;
    records->maker = maker;
    records_ = records;
    return true;
}

const char* CVXLMultipartBody::keepText(const CVXLString& text)
{
    // Each text gets a block of its own, so the pointer returned stays valid as more texts are
    // kept. Null when there are no records or the heap refuses.
    auto* kept = records_ ? new Records::KeptText() : nullptr;
    if (!kept)
        return nullptr;
    kept->text = text;
    kept->next = records_->kept;
    records_->kept = kept;
    return kept->text.c_str();
}

bool CVXLMultipartBody::addRecord(const PartRecord& record)
{
    // Once any node exists, records are refused.
    if (!records_ || count_)
        return false;
    Records& records = *records_;
    // The capacity doubles when full: 4, then 8, then 16.
    if (recordCount_ == records.capacity) {
        const std::uint32_t capacity = 2 * records.capacity;
        auto* grown = static_cast<PartRecord*>(
            vxlAllocUnfilled(capacity * static_cast<std::uint32_t>(sizeof(PartRecord))));
        if (!grown)
            return false;
        // The inline array is part of Records, so only a heap array is freed.
        vxlMemCopy(grown, records.parts, recordCount_ * sizeof(PartRecord));
        if (records.parts != records.inlineParts)
            vxlFree(records.parts);
        records.parts = grown;
        records.capacity = capacity;
    }
    records.parts[recordCount_++] = record;
    return true;
}

void CVXLMultipartBody::dropRecords() const
{
    delete records_;
    records_ = nullptr;
    recordCount_ = 0;
}

void CVXLMultipartBody::settle() const
{
    if (!records_)
        return;
    // Settling changes members that are not mutable (head_, count_, nodeSlots_), while the calls
    // that settle are const.
    auto* self = const_cast<CVXLMultipartBody*>(this);
    const Records& records = *records_;
    const std::uint32_t count = recordCount_;
    // The parts count as nodes from here on.
    recordCount_ = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const PartRecord& record = records.parts[i];
        auto* part = new CVXLCompactEntity();
        // When the maker fails, the part is dropped and its node holds an empty reference, so the
        // positions of later parts stay the same.
        if (part && !records.maker(records.source.at(record.headersAt), record.headersLength, *part)) {
            delete part;
            part = nullptr;
        }
        if (part) {
            part->setFileName(records.fileName);
            part->setDataStart(record.dataStart);
            // The range is set only when there is data; otherwise the data lies only in the file.
            part->setDataSize(record.dataLength);
            if (record.dataLength)
                part->setBodyRange(records.source, record.dataAt);
        }
        Node* node = self->newNode(part);
        // Without a node for the part, an empty node keeps the part's position.
        if (!node) {
            delete part;
            node = self->newNode();
        }
        // With no node either, the parts after it are lost with it.
        if (!node)
            break;
        self->link(count_, node);
    }
    dropRecords();
}

bool CVXLMultipartBody::partFields(std::uint32_t n, PartFields& fields) const
{
    // While records exist, every part is answered from its record, without making entities.
    if (n < recordCount_) {
        const PartRecord& record = records_->parts[n];
        fields.type = {record.type, record.typeLength};
        fields.charset = {record.charset, record.charsetLength};
        fields.contentId = {record.contentId, record.contentIdLength};
        // No data gives null, which matches the bodyData of a part held only in a file.
        fields.data = record.dataLength ? records_->source.at(record.dataAt) : nullptr;
        fields.length = record.dataLength;
        return true;
    }
    if (n >= partCount())
        return false;
    const CVXLMimeEntity* part = partAt(n).get();
    fields = PartFields();
    // A position holding an empty reference still answers, with empty fields.
    if (!part)
        return true;
    fields.type = viewOf(part->contentType());
    fields.charset = viewOf(part->header(kCharsetName));
    fields.contentId = viewOf(part->contentId());
    fields.data = part->bodyData();
    fields.length = part->bodyLength();
    return true;
}

const CVXLEntityRef& CVXLMultipartBody::partAt(std::uint32_t n) const
{
    // The answer past the end, one for every body; it never holds a part.
    static const CVXLEntityRef none;
    // An entity is asked for, so every record is made into one first.
    settle();
    Node* node = n < count_ ? nodeAt(n) : nullptr;
    return node ? node->part : none;
}

bool CVXLMultipartBody::appendPart(const CVXLEntityRef& part)
{
    return insertPart(count_, part);
}

bool CVXLMultipartBody::adoptPart(CVXLMimeEntity* part)
{
    settle();
    // adoptPart settles first, then links the new node after the parts just made.
    Node* node = newNode(part);
    if (!node) {
        delete part;
        return false;
    }
    link(count_, node);
    return true;
}

bool CVXLMultipartBody::insertPart(std::uint32_t n, const CVXLEntityRef& part)
{
    settle();
    // n may equal count_, which appends.
    if (n > count_)
        return false;
    Node* node = newNode();
    if (!node)
        return false;
    node->part = part;
    link(n, node);
    return true;
}

void CVXLMultipartBody::link(std::uint32_t n, Node* node)
{
    moving(n);
    // At the head, tail_ changes only when the list was empty.
    if (n == 0) {
        node->next = head_;
        head_ = node;
    } else {
        // Appending goes straight to the tail, so building a body stays linear.
        Node* before = n == count_ ? tail_ : nodeAt(n - 1);
        // The node after before, or null at the tail, now follows the new node.
        node->next = before->next;
        before->next = node;
    }
    // A node with no successor is the new last node.
    if (!node->next)
        tail_ = node;
    ++count_;
}

bool CVXLMultipartBody::replacePart(std::uint32_t n, const CVXLEntityRef& part)
{
    settle();
    if (n >= count_)
        return false;
    // Only the reference changes; the node, its position and the cursor stay as they were.
    nodeAt(n)->part = part;
    return true;
}

bool CVXLMultipartBody::removePart(std::uint32_t n)
{
    settle();
    if (n >= count_)
        return false;
    moving(n);
    // The node before is found while the cursor is still valid up to it, since moving dropped the
    // cursor only if it lay at or past n.
    Node* before = n ? nodeAt(n - 1) : nullptr;
    Node* node = before ? before->next : head_;
    (before ? before->next : head_) = node->next;
    // Removing the last node makes the node before it the tail, or null when the list is now
    // empty.
    if (tail_ == node)
        tail_ = before;
    deleteNode(node);
    // Every slot is free again once no node is left.
    if (--count_ == 0)
        slotsUsed_ = 0;
    return true;
}
