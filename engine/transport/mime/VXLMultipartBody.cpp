#include "engine/transport/mime/VXLMultipartBody.h"

CVXLMultipartBody::CVXLMultipartBody()
    : CVXLMimeEntity(kMultipart, &few_)
{
}

CVXLMultipartBody::~CVXLMultipartBody()
{
    while (head_) {
        Node* next = head_->next;
        deleteNode(head_);
        head_ = next;
    }
}

CVXLMultipartBody::Node* CVXLMultipartBody::newNode(CVXLMimeEntity* adopted)
{
    if (slotsUsed_ < kInlineNodes)
        return new (nodeSlots_ + slotsUsed_++ * sizeof(Node)) Node(adopted);
    return new Node(adopted);
}

void CVXLMultipartBody::deleteNode(Node* node)
{
    const auto* at = reinterpret_cast<const unsigned char*>(node);
    if (at >= nodeSlots_ && at < nodeSlots_ + sizeof nodeSlots_)
        node->~Node();
    else
        delete node;
}

CVXLMultipartBody::Node* CVXLMultipartBody::nodeAt(std::uint32_t n) const
{
    Node* node = head_;
    std::uint32_t at = 0;
    if (reached_ && reachedAt_ <= n) {
        node = reached_;
        at = reachedAt_;
    }
    for (; node && at < n; ++at)
        node = node->next;
    if (node) {
        reached_ = node;
        reachedAt_ = at;
    }
    return node;
}

void CVXLMultipartBody::moving(std::uint32_t n)
{
    if (reached_ && n <= reachedAt_)
        reached_ = nullptr;
}

const CVXLEntityRef& CVXLMultipartBody::partAt(std::uint32_t n) const
{
    // The answer past the end, one for every body; it never holds a part.
    static const CVXLEntityRef none;
    Node* node = n < count_ ? nodeAt(n) : nullptr;
    return node ? node->part : none;
}

bool CVXLMultipartBody::appendPart(const CVXLEntityRef& part)
{
    return insertPart(count_, part);
}

bool CVXLMultipartBody::adoptPart(CVXLMimeEntity* part)
{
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
    if (n == 0) {
        node->next = head_;
        head_ = node;
    } else {
        // Appending goes straight to the tail, so building a body stays linear.
        Node* before = n == count_ ? tail_ : nodeAt(n - 1);
        node->next = before->next;
        before->next = node;
    }
    if (!node->next)
        tail_ = node;
    ++count_;
}

bool CVXLMultipartBody::replacePart(std::uint32_t n, const CVXLEntityRef& part)
{
    if (n >= count_)
        return false;
    nodeAt(n)->part = part;
    return true;
}

bool CVXLMultipartBody::removePart(std::uint32_t n)
{
    if (n >= count_)
        return false;
    moving(n);
    Node* before = n ? nodeAt(n - 1) : nullptr;
    Node* node = before ? before->next : head_;
    (before ? before->next : head_) = node->next;
    if (tail_ == node)
        tail_ = before;
    deleteNode(node);
    // Every slot is free again once no node is left.
    if (--count_ == 0)
        slotsUsed_ = 0;
    return true;
}
