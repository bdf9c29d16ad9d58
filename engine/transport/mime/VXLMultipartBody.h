#pragma once

#include "engine/core/base/VXLObject.h"
#include "engine/transport/mime/VXLEntityRef.h"
#include "engine/transport/mime/VXLFewHeaders.h"
#include "engine/transport/mime/VXLMimeEntity.h"

#include <cstdint>

// An ordered list of part references. The body owns its nodes; each node
// shares its part with other references. The first nodes a body makes lie in
// the body itself (most bodies hold few parts), later ones on the heap; so do
// its first headers (its content type and parameters).
class CVXLMultipartBody : public CVXLMimeEntity {
public:
    CVXLMultipartBody();
    CVXLMultipartBody(const CVXLMultipartBody&) = delete;
    CVXLMultipartBody& operator=(const CVXLMultipartBody&) = delete;
    ~CVXLMultipartBody() override;

    // Every member it declares is set by its constructor: no zero fill.
    VXL_NEW_WITHOUT_ZERO_FILL(CVXLMultipartBody)

    std::uint32_t partCount() const { return count_; }
    // The body's own reference, valid until the part at n is replaced or
    // removed; an empty one when n is not below partCount.
    const CVXLEntityRef& partAt(std::uint32_t n) const;
    bool appendPart(const CVXLEntityRef& part);
    // Appends a part made with new, which the body then holds as its only
    // reference; false, with the part deleted, when the heap refuses.
    bool adoptPart(CVXLMimeEntity* part);
    // 0 to partCount; false above.
    bool insertPart(std::uint32_t n, const CVXLEntityRef& part);
    bool replacePart(std::uint32_t n, const CVXLEntityRef& part);
    bool removePart(std::uint32_t n);

private:
    struct Node : CVXLObject {
        VXL_NEW_WITHOUT_ZERO_FILL(Node)
        Node() = default;
        explicit Node(CVXLMimeEntity* adopted)
            : part(adopted)
        {
        }
        CVXLEntityRef part;
        Node* next = nullptr;
    };

    // A node in the body's next free slot, or on the heap once the slots are
    // used, holding the part made with new (or none); null when the heap
    // refuses.
    Node* newNode(CVXLMimeEntity* adopted = nullptr);
    void deleteNode(Node* node);

    // Walks from the last node reached when n lies at or past it, so reading
    // the parts in order stays linear.
    Node* nodeAt(std::uint32_t n) const;
    // Puts node at position n (0 to count_).
    void link(std::uint32_t n, Node* node);
    // Forgets the last node reached when position n, about to change, lies
    // at or before it.
    void moving(std::uint32_t n);

    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    std::uint32_t count_ = 0;
    mutable Node* reached_ = nullptr;
    mutable std::uint32_t reachedAt_ = 0;
    static constexpr std::uint32_t kInlineNodes = 4;
    // A slot is used once: it is free again only when the body is emptied.
    std::uint32_t slotsUsed_ = 0;
    alignas(Node) unsigned char nodeSlots_[kInlineNodes * sizeof(Node)];
    CVXLFewHeaders few_;
};
