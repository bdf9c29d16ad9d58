/*
 * Copies out, stores and collects one settings value: set refuses any value while the lock is held
 * and otherwise adopts the caller's lock, and collect adds the leaf's own pair before the keys
 * below it.
 */
#include "engine/core/settings/VXLPersLeaf.h"

#include "engine/core/settings/VXLPersPair.h"

int CVXLPersLeaf::get(CVXLString* out) const
{
    if (!out)
        return 0;
    *out = value_;
    return 1;
}

bool CVXLPersLeaf::collect(const CVXLString& path, const CVXLString& prefix, CVXLPtrArray* pairs) const
{
    // The value goes before the keys below it.
    if (path.length() == 0 && pairs) {
        CVXLString key = prefix;
        key += ".";
        key += name();
        // A key shorter than prefix, dot and name together means the heap refused to grow it.
        if (key.length() != prefix.length() + 1 + name().length())
            return false;
        auto* pair = new CVXLPersPair(key, value_);
        if (!pair)
            return false;
        if (!pairs->insertAt(pair, -1)) {
            delete pair;
            return false;
        }
    }
    return CVXLPersNode::collect(path, prefix, pairs);
}

int CVXLPersLeaf::set(const CVXLString& value, std::int32_t lock)
{
    if (lock_)
        return 0;
    value_ = value;
    lock_ = lock ? 1 : 0;
    return 1;
}
