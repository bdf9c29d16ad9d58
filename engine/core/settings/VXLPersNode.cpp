#include "engine/core/settings/VXLPersNode.h"

#include "engine/core/settings/VXLPersStore.h"

namespace {

// The split copies the path: a copy the heap refused would name another
// node, and the subtree would be skipped as absent.
bool splitWhole(const CVXLString& path, const CVXLString& first, const CVXLString& rest)
{
    const int dot = path.findChar('.');
    const std::uint32_t head = dot < 0 ? path.length() : static_cast<std::uint32_t>(dot);
    return first.length() == head && rest.length() == path.length() - head - (dot < 0 ? 0 : 1);
}

} // namespace

CVXLPersNode::CVXLPersNode(const CVXLString& name)
    : name_(name)
{
}

CVXLPersNode::~CVXLPersNode()
{
    removeChildren();
}

CVXLPersNode* CVXLPersNode::child(const CVXLString& name) const
{
    return static_cast<CVXLPersNode*>(children_.find(name));
}

void CVXLPersNode::removeChildren()
{
    children_.removeAll(true);
}

bool CVXLPersNode::collect(const CVXLString& path, const CVXLString& prefix, CVXLPtrArray* pairs) const
{
    CVXLString own = prefix;
    if (own.length() > 0)
        own += ".";
    own += name_;
    // A string the heap refused to grow stays short, which would save the
    // values below under a wrong key.
    if (own.length() != prefix.length() + (prefix.length() > 0 ? 1 : 0) + name_.length())
        return false;
    if (path.length() > 0) {
        CVXLString rest = path;
        const CVXLString first = CVXLPersStore::splitFirstPathComponent(&rest);
        if (!splitWhole(path, first, rest))
            return false;
        const CVXLPersNode* next = child(first);
        return !next || next->collect(rest, own, pairs);
    }
    for (std::uint32_t i = 0; i < children_.count(); ++i) {
        if (!static_cast<const CVXLPersNode*>(children_.valueAt(static_cast<int>(i)))
                 ->collect(path, own, pairs))
            return false;
    }
    return true;
}
