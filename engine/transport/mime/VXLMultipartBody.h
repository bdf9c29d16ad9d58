#pragma once

#include "engine/core/base/VXLObject.h"
#include "engine/transport/mime/VXLEntityRef.h"
#include "engine/transport/mime/VXLFewHeaders.h"
#include "engine/transport/mime/VXLMimeEntity.h"

#include <cstdint>
#include <string_view>

// An ordered list of part references. The body owns its nodes; each node
// shares its part with other references. The first nodes a body makes lie in
// the body itself (most bodies hold few parts), later ones on the heap; so do
// its first headers (its content type and parameters).
//
// A body read from a buffer may instead hold its parts as records: where
// each part's headers and data lie in the buffer it shares, and the texts a
// reader asks of every part (type, charset, Content-ID) found in them. Such a
// part is made into an entity only when one is asked for (partAt, or any
// change to the parts), and then all of them are.
class CVXLMultipartBody : public CVXLMimeEntity {
public:
    // What a reader of a received part reads, in place: good while the body
    // lives and its parts do not change. Absent texts are empty; data is null
    // with a length of 0 when only a file holds the part's data.
    struct PartFields {
        std::string_view type;
        std::string_view charset;
        std::string_view contentId;
        const std::uint8_t* data = nullptr;
        std::uint32_t length = 0;
    };

    // A part as it lies in the source: its headers (from headersAt) and its
    // data (from dataAt, dataStart in the file), and the three texts found
    // in its headers, each pointing into the source or at a lasting text.
    struct PartRecord {
        const char* type;
        const char* charset;
        const char* contentId;
        std::uint32_t typeLength;
        std::uint32_t charsetLength;
        std::uint32_t contentIdLength;
        std::uint32_t headersAt;
        std::uint32_t headersLength;
        std::uint32_t dataAt;
        std::uint32_t dataStart;
        std::uint32_t dataLength;
    };

    // Makes a part's headers into the entity's, as its decoder reads them;
    // false when the heap refuses.
    using PartMaker = bool (*)(const std::uint8_t* headers, std::uint32_t length, CVXLMimeEntity& part);

    CVXLMultipartBody();
    CVXLMultipartBody(const CVXLMultipartBody&) = delete;
    CVXLMultipartBody& operator=(const CVXLMultipartBody&) = delete;
    ~CVXLMultipartBody() override;

    // Every member it declares is set by its constructor: no zero fill.
    VXL_NEW_WITHOUT_ZERO_FILL(CVXLMultipartBody)

    std::uint32_t partCount() const { return count_ + recordCount_; }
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

    // False when n is not below partCount.
    bool partFields(std::uint32_t n, PartFields& fields) const;

    // Holds the parts as records of source, a body without parts so far;
    // fileName names the file the source lies in. False, with the body
    // left as it was, when the body cannot share the source's block.
    bool beginRecords(const CVXLByteBuffer& source, const CVXLString& fileName, PartMaker maker);
    // Texts a record points at that neither the source nor the process
    // keeps: the body keeps a copy and gives where it lies.
    const char* keepText(const CVXLString& text);
    // False when the heap refuses.
    bool addRecord(const PartRecord& record);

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

    // Makes every record into a part entity, in order, and drops the
    // records; a part the heap refuses is an empty reference.
    void settle() const;
    void dropRecords() const;

    // The records and what they need, in blocks of their own made by
    // beginRecords, so that a body of entities holds none of it.
    struct Records;
    mutable Records* records_ = nullptr;
    mutable std::uint32_t recordCount_ = 0;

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
