/*
 * Implements the list: append links a node at the tail, unlink keeps head, tail and count right as
 * a node leaves, and the removes and moveToFront search from the head for the first node holding
 * the object. moveToFront shifts object pointers between nodes instead of relinking them.
 */
#include "engine/core/base/VXLList.h"

CVXLList::~CVXLList()
{
    clear();
}

int CVXLList::append(CVXLObject* object)
{
    auto* node = new Node;
    if (!node)
        return 0;
    node->object = object;
    node->previous = tail_;
    if (tail_)
        tail_->next = node;
    else
        head_ = node;
    tail_ = node;
    ++count_;
    return 1;
}

void CVXLList::unlink(Node* node)
{
    if (node->previous)
        node->previous->next = node->next;
    else
        head_ = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        tail_ = node->previous;
    --count_;
    delete node;
}

int CVXLList::remove(const CVXLObject* object)
{
    for (Node* node = head_; node; node = node->next) {
        if (node->object == object) {
            unlink(node);
            return 1;
        }
    }
    return 0;
}

int CVXLList::remove(CVXLListIterator& position)
{
    if (position.atEnd())
        return 0;
    const CVXLObject* object = position.current();
    for (Node* node = head_; node; node = node->next) {
        if (node->object == object) {
            // The iterator moves on before unlink deletes its node, so it never holds a freed one.
            if (node == position.node())
                position.next();
            unlink(node);
            return 1;
        }
    }
    return 0;
}

int CVXLList::moveToFront(const CVXLObject* object)
{
    Node* node = head_;
    while (node && node->object != object)
        node = node->next;
    if (!node)
        return 0;
    // Each node from the match back to the second takes its predecessor's object: [A,B,C] moving C
    // gives [A,B,B], then [A,A,B], and the head then takes C: [C,A,B].
    for (; node != head_; node = node->previous)
        node->object = node->previous->object;
    head_->object = const_cast<CVXLObject*>(object);
    return 1;
}

void CVXLList::clear()
{
    Node* node = head_;
    while (node) {
        // The next node is read before this one is deleted.
        Node* next = node->next;
        delete node;
        node = next;
    }
    head_ = nullptr;
    tail_ = nullptr;
    count_ = 0;
}

CVXLListIterator CVXLList::begin() const
{
    return CVXLListIterator(this, head_);
}

CVXLListIterator CVXLList::end() const
{
    return CVXLListIterator(this, nullptr);
}
