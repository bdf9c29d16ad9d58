#include "engine/core/settings/VXLPersStore.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/base/VXLPtrArray.h"
#include "engine/core/settings/VXLPersBranch.h"
#include "engine/core/settings/VXLPersLeaf.h"
#include "engine/core/settings/VXLPersPair.h"

namespace {

bool startsWithSavedPrefix(const CVXLString& key)
{
    const std::uint32_t n = vxlStrLen(CVXLPersStore::kSavedPrefix);
    return key.length() >= n && vxlStrNCmp(key.c_str(), CVXLPersStore::kSavedPrefix, n) == 0;
}

// The saved subtree itself or a key in it.
bool liesInSavedTree(const CVXLString& key)
{
    const std::uint32_t n = vxlStrLen(CVXLPersStore::kSavedPrefix) - 1;
    return startsWithSavedPrefix(key)
        || (key.length() == n && vxlStrNCmp(key.c_str(), CVXLPersStore::kSavedPrefix, n) == 0);
}

// The writer counts a text and one NUL; any other count is damage (a NUL
// inside would read as a shorter text).
bool readCountedText(CVXLByteStream& reader, CVXLString* text)
{
    const std::uint32_t before = reader.position();
    *text = reader.readString();
    return !reader.isBad() && reader.position() - before == 4 + text->length() + 1;
}

// splitFirstPathComponent; false when the heap refused the first component
// or the rest, which would then name another key.
bool splitWhole(CVXLString* key, CVXLString* first)
{
    const std::uint32_t before = key->length();
    const bool dotted = key->findChar('.') >= 0;
    *first = CVXLPersStore::splitFirstPathComponent(key);
    return dotted ? first->length() + 1 + key->length() == before : first->length() == before;
}

} // namespace

CVXLPersStore::~CVXLPersStore()
{
    delete root_;
}

CVXLString CVXLPersStore::splitFirstPathComponent(CVXLString* key)
{
    if (!key)
        return CVXLString();
    const int dot = key->findChar('.');
    if (dot < 0) {
        CVXLString first = *key;
        key->clear();
        return first;
    }
    CVXLString first = key->substr(0, static_cast<std::uint32_t>(dot));
    key->remove(0, static_cast<std::uint32_t>(dot) + 1);
    return first;
}

// Every component of a dotted key names a node: "a..b", ".a" and "a." name
// none ("a." would be saved as "a" and then be lost when read back). The
// empty key is a key of its own (the program reads its value). Saving and
// deleting recurse once a level, so a key from a damaged file nested
// thousands deep would run them off the stack.
bool CVXLPersStore::isWellFormedKey(const CVXLString& key)
{
    const std::uint32_t length = key.length();
    if (length == 0)
        return true;
    if (*key.charAt(0) == '.' || *key.charAt(static_cast<int>(length) - 1) == '.')
        return false;
    const char* text = key.c_str();
    std::uint32_t components = 1;
    for (std::uint32_t i = 0; i < length; ++i) {
        if (text[i] == '.' && ++components > kMaxKeyComponents)
            return false;
    }
    return key.find("..") < 0;
}

void CVXLPersStore::markChanged()
{
    dirty_ = true;
    ++changes_;
}

int CVXLPersStore::refused()
{
    heapRefused_ = true;
    return 0;
}

void CVXLPersStore::clearDirty(std::uint32_t savedChangeCount)
{
    if (savedChangeCount == changes_)
        dirty_ = false;
}

int CVXLPersStore::set(const CVXLString& key, const CVXLString& value, std::int32_t lock)
{
    if (!isWellFormedKey(key))
        return 0;
    if (!root_) {
        root_ = new CVXLPersBranch(kRootName);
        if (!root_)
            return refused();
    }
    // Decided before the leaf: a refused change of a locked value still
    // marks the store dirty when the values differ.
    bool changes = false;
    if (!loading_ && startsWithSavedPrefix(key)) {
        CVXLString present;
        changes = !get(key, &present) || present != value;
    }
    CVXLString rest = key;
    CVXLPersNode* node = root_;
    for (;;) {
        CVXLString component;
        if (!splitWhole(&rest, &component))
            return refused();
        const bool last = rest.length() == 0;
        CVXLPersNode* next = node->child(component);
        if (last) {
            if (!next) {
                next = new CVXLPersLeaf(component);
                if (!next)
                    return refused();
                if (!node->children().set(component, next)) {
                    delete next;
                    return refused();
                }
            } else if (!next->asLeaf()) {
                next = giveValueTo(node, component, next);
                if (!next)
                    return refused();
            }
            CVXLPersLeaf* leaf = next->asLeaf();
            if (changes)
                markChanged();
            return leaf->set(value, lock);
        }
        if (!next) {
            next = new CVXLPersBranch(component);
            if (!next)
                return refused();
            if (!node->children().set(component, next)) {
                delete next;
                return refused();
            }
        }
        node = next;
    }
}

// Stored files may hold a name that is both a value and a folder
// ("pers.a" and "pers.a.b"): the branch becomes a leaf that keeps its
// children, in its place among its siblings.
CVXLPersNode* CVXLPersStore::giveValueTo(CVXLPersNode* parent, const CVXLString& name, CVXLPersNode* branch)
{
    auto* leaf = new CVXLPersLeaf(name);
    if (!leaf)
        return nullptr;
    leaf->children().swap(branch->children());
    if (!parent->children().set(name, leaf)) {
        branch->children().swap(leaf->children());
        delete leaf;
        return nullptr;
    }
    delete branch;
    return leaf;
}

CVXLPersNode* CVXLPersStore::find(const CVXLString& key) const
{
    if (!root_)
        return nullptr;
    CVXLString rest = key;
    CVXLPersNode* node = root_;
    for (;;) {
        const CVXLString component = splitFirstPathComponent(&rest);
        node = node->child(component);
        if (!node || rest.length() == 0)
            return node;
    }
}

int CVXLPersStore::get(const CVXLString& key, CVXLString* out) const
{
    if (!out)
        return 0;
    const CVXLPersNode* node = find(key);
    return node ? node->get(out) : 0;
}

bool CVXLPersStore::has(const CVXLString& key) const
{
    CVXLString scratch;
    return get(key, &scratch) == 1;
}

const CVXLStringMap* CVXLPersStore::lookup(const CVXLString& key) const
{
    const CVXLPersNode* node = find(key);
    return node ? &node->children() : nullptr;
}

void CVXLPersStore::removeChildren(const CVXLString& key)
{
    CVXLPersNode* node = find(key);
    if (!node || node->children().count() == 0)
        return;
    node->removeChildren();
    if (liesInSavedTree(key))
        markChanged();
}

void CVXLPersStore::save(CVXLByteStream& writer) const
{
    writer.writeByte(kFormatByte);
    CVXLPtrArray pairs;
    // A pair left out would be lost from the file for good: no image at all.
    if (root_ && !root_->collect(kSavedPrefix, CVXLString(), &pairs)) {
        pairs.deleteAll();
        writer.markBad();
        return;
    }
    writer.writeUInt32(pairs.count());
    for (std::uint32_t i = 0; i < pairs.count(); ++i) {
        const auto* pair = static_cast<const CVXLPersPair*>(pairs.at(static_cast<int>(i)));
        writer.writeString(pair->key);
        writer.writeString(pair->value);
    }
    pairs.deleteAll();
}

bool CVXLPersStore::load(CVXLByteStream& reader)
{
    const std::uint32_t size = reader.remaining();
    if (size == 0 || reader.readByte() != kFormatByte) {
        VXL_LOG_FAILURE("settings: image of %u bytes has no format byte %u; nothing loaded", size,
            static_cast<unsigned>(kFormatByte));
        return false;
    }
    loading_ = true;
    heapRefused_ = false;
    const std::uint32_t count = reader.readUInt32();
    std::uint32_t read = 0;
    // The count comes from the file: the loop ends at the first damaged pair
    // whatever it claims.
    for (; read < count && !reader.isBad() && reader.remaining() > 0; ++read) {
        CVXLString key;
        CVXLString value;
        CVXLString rootName;
        if (!readCountedText(reader, &key) || !readCountedText(reader, &value))
            break;
        if (!splitWhole(&key, &rootName)) {
            reader.markNoMemory();
            break;
        }
        // Only saved keys: a foreign file must not set the run's own values
        // (the server and proxy addresses among them).
        if (startsWithSavedPrefix(key) && set(key, value, 0) == 0 && heapRefused_) {
            reader.markNoMemory();
            break;
        }
    }
    loading_ = false;
    if (read == count && !reader.isBad() && reader.remaining() == 0)
        return true;
    if (reader.noMemory())
        return false;
    VXL_LOG_FAILURE("settings: image of %u bytes damaged at byte %u; %u of %u pairs loaded", size,
        reader.position(), read, count);
    return false;
}
