/*
 * Defines the media browser's command table and titles, and keeps its browse state: a window onto
 * the album's filtered items, a cache of loaded elements addressed by absolute item index, and
 * selection commands forwarded to the Media Access Manager. reset reads the window from the
 * configuration and fetches the manager; setLimit then bounds the cache. The cache calls
 * (setRange, growFront, addElement, removeAt, dropFront, dropBack) keep one contiguous range that
 * starts at cacheFirst_. Elements that are removed, replaced or cleared pass through letGo, so the
 * layout stops focusing and owning them; forgetElements instead drops the references without
 * touching the elements.
 */
#include "engine/screens/layouts/VXLLayoutMediaBrowser.h"

#include "engine/access/MediaAccessManager.h"
#include "engine/core/base/VXLElement.h"
#include "engine/core/settings/VXLConfigItem.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/screens/services/VXLScreenServices.h"

#include <iterator>

namespace {

using L = CVXLLayoutMediaBrowser;

// Builds the full event id of a browser action; canSubmitAction reads the layout back from the
// high 16 bits and the action from the low 16.
constexpr std::uint32_t event(std::uint32_t action)
{
    return layoutEventId(kLayoutMediaBrowser, action);
}

constexpr std::uint32_t kMenu = kActionKindMenuItem;
constexpr std::uint32_t kHard = kActionKindHardKey;
constexpr std::uint32_t kOff = kActionKindNotApplicable;
constexpr std::uint32_t kUnplaced = kActionKindUnplaced;

constexpr std::uint32_t kBack = kLayoutActionBack;
constexpr std::uint32_t kExit = kLayoutActionExit;
constexpr std::uint32_t kContinue = kLayoutActionContinue;
constexpr std::uint32_t kUpdate = kLayoutActionUpdate;
constexpr std::uint32_t kSelect = kLayoutActionSelect;

// One command row: the state it belongs to, the event, how the command is offered, and its label
// id.
#define VXL_ROW(state, action, kind, label)                                                                  \
    {                                                                                                        \
        state, event(action), kind, label                                                                    \
    }

// An album state (0 online, 1 card, 2 phone), labels from its block of 17
// (the View label is never offered): the kinds of Voice Send, Upload, Copy
// and Move differ by state.
#define VXL_ALBUM_ROWS(state, base, voice, upload, copyMove)                                                 \
    VXL_ROW(state, L::kSendToContacts, kMenu, base + 0), VXL_ROW(state, L::kPost, kMenu, base + 1),          \
        VXL_ROW(state, L::kVoiceSend, voice, base + 2), VXL_ROW(state, L::kUpload, upload, base + 3),        \
        VXL_ROW(state, L::kDelete, kMenu, base + 4), VXL_ROW(state, L::kCopy, copyMove, base + 5),           \
        VXL_ROW(state, L::kMove, copyMove, base + 6), VXL_ROW(state, kSelect, kHard, base + 7),              \
        VXL_ROW(state, L::kSelectAll, kMenu, base + 8), VXL_ROW(state, L::kDeselectAll, kMenu, base + 9),    \
        VXL_ROW(state, kUpdate, kHard, base + 10), VXL_ROW(state, kContinue, kOff, base + 12),               \
        VXL_ROW(state, L::kAlbumList, kHard, base + 14), VXL_ROW(state, kBack, kHard, base + 13),            \
        VXL_ROW(state, L::kPrint, kMenu, base + 15), VXL_ROW(state, kExit, kHard, base + 16)

// A picker state (3-5), labels from its block of 8.
#define VXL_PICKER_ROWS(state, base)                                                                         \
    VXL_ROW(state, kSelect, kHard, base + 0), VXL_ROW(state, L::kSelectAll, kOff, base + 1),                 \
        VXL_ROW(state, L::kDeselectAll, kOff, base + 2), VXL_ROW(state, kUpdate, kHard, base + 3),           \
        VXL_ROW(state, kContinue, kHard, base + 4), VXL_ROW(state, L::kAlbumList, kOff, base + 6),           \
        VXL_ROW(state, kBack, kHard, base + 5), VXL_ROW(state, kExit, kHard, base + 7)

// An assign state without a window (12, 13).
#define VXL_ASSIGN_ROWS(state, base)                                                                         \
    VXL_ROW(state, kUpdate, kHard, base + 0), VXL_ROW(state, L::kAssign, kHard, base + 1),                   \
        VXL_ROW(state, kBack, kHard, base + 2), VXL_ROW(state, kExit, kHard, base + 3)

// A delete state (6 phone, 7 card).
#define VXL_DELETE_ROWS(state, base)                                                                         \
    VXL_ROW(state, kSelect, kHard, base + 0), VXL_ROW(state, L::kSelectAll, kUnplaced, base + 1),            \
        VXL_ROW(state, L::kDeselectAll, kUnplaced, base + 2), VXL_ROW(state, kUpdate, kHard, base + 3),      \
        VXL_ROW(state, kContinue, kHard, base + 4), VXL_ROW(state, L::kDelete, kMenu, base + 6),             \
        VXL_ROW(state, kBack, kHard, base + 5), VXL_ROW(state, kExit, kHard, base + 7)

// A choosing state (8 save, 9 print, 10 assign, 11 slide show), labels from
// its block of 16; `menu` is the kind of the commands on the selection.
#define VXL_CHOOSE_ROWS(state, base, menu, del, albumList, back)                                             \
    VXL_ROW(state, L::kSendToContacts, menu, base + 0), VXL_ROW(state, L::kPost, menu, base + 1),            \
        VXL_ROW(state, L::kUpload, menu, base + 2), VXL_ROW(state, L::kDelete, del, base + 3),               \
        VXL_ROW(state, L::kCopy, menu, base + 4), VXL_ROW(state, L::kMove, menu, base + 5),                  \
        VXL_ROW(state, kSelect, kHard, base + 6), VXL_ROW(state, L::kSelectAll, menu, base + 7),             \
        VXL_ROW(state, L::kDeselectAll, menu, base + 8), VXL_ROW(state, kUpdate, kHard, base + 9),           \
        VXL_ROW(state, kContinue, kHard, base + 11), VXL_ROW(state, L::kAlbumList, kOff, albumList),         \
        VXL_ROW(state, kBack, kHard, back), VXL_ROW(state, L::kPrint, menu, base + 14),                      \
        VXL_ROW(state, kExit, kHard, base + 15)

// A single item (15 card, 14 phone): the album state's rows it keeps, with
// their labels. The card's Voice Send comes before Post, the phone's after.
#define VXL_SINGLE_HEAD_CARD(state, base)                                                                    \
    VXL_ROW(state, L::kSendToContacts, kMenu, base + 0), VXL_ROW(state, L::kVoiceSend, kUnplaced, base + 2), \
        VXL_ROW(state, L::kPost, kMenu, base + 1)
// Same rows as the card head, but Voice Send follows Post, so the display order of the two
// single-item states differs.
#define VXL_SINGLE_HEAD_PHONE(state, base)                                                                   \
    VXL_ROW(state, L::kSendToContacts, kMenu, base + 0), VXL_ROW(state, L::kPost, kMenu, base + 1),          \
        VXL_ROW(state, L::kVoiceSend, kUnplaced, base + 2)
// The album rows kept in single-item view; Copy, Move, Select All, Deselect All and Continue are
// left out, and the labels use the same block offsets as the album state.
#define VXL_SINGLE_TAIL(state, base)                                                                         \
    VXL_ROW(state, L::kUpload, kMenu, base + 3), VXL_ROW(state, L::kDelete, kMenu, base + 4),                \
        VXL_ROW(state, kSelect, kHard, base + 7), VXL_ROW(state, kUpdate, kHard, base + 10),                 \
        VXL_ROW(state, L::kAlbumList, kHard, base + 14), VXL_ROW(state, kBack, kHard, base + 13),            \
        VXL_ROW(state, L::kPrint, kMenu, base + 15), VXL_ROW(state, kExit, kHard, base + 16)

// The rows are grouped by state, but the table is not ordered by state number: states 12 and 13
// come before 6 and 7, and 15 comes before 14. Single-item states reuse the label blocks of the
// card (141) and phone (158) album states.
constexpr CVXLLayoutCommandRow kRows[] = {
    VXL_ALBUM_ROWS(0, 124, kMenu, kOff, kMenu),
    VXL_ALBUM_ROWS(1, 141, kUnplaced, kMenu, kOff),
    VXL_ALBUM_ROWS(2, 158, kUnplaced, kMenu, kOff),
    VXL_PICKER_ROWS(3, 191),
    VXL_PICKER_ROWS(4, 183),
    VXL_PICKER_ROWS(5, 175),
    VXL_ASSIGN_ROWS(12, 203),
    VXL_ASSIGN_ROWS(13, 207),
    VXL_DELETE_ROWS(6, 211),
    VXL_DELETE_ROWS(7, 219),
    VXL_CHOOSE_ROWS(8, 227, kOff, kOff, 240, 239),
    VXL_CHOOSE_ROWS(9, 243, kOff, kOff, 256, 255),
    VXL_CHOOSE_ROWS(10, 259, kOff, kOff, 272, 271),
    VXL_CHOOSE_ROWS(11, 275, kMenu, kOff, 287, 288),
    VXL_SINGLE_HEAD_CARD(15, 141),
    VXL_SINGLE_TAIL(15, 141),
    VXL_SINGLE_HEAD_PHONE(14, 158),
    VXL_SINGLE_TAIL(14, 158),
};
#undef VXL_SINGLE_TAIL
#undef VXL_SINGLE_HEAD_PHONE
#undef VXL_SINGLE_HEAD_CARD
#undef VXL_CHOOSE_ROWS
#undef VXL_DELETE_ROWS
#undef VXL_ASSIGN_ROWS
#undef VXL_PICKER_ROWS
#undef VXL_ALBUM_ROWS
#undef VXL_ROW

// 3 album states × 16 + 3 pickers × 8 + 2 assign × 4 + 2 delete × 8 + 4 choosing × 15 + 2
// single-item states × 11 = 178; changing a macro's row count must update this.
static_assert(std::size(kRows) == 178);

// Titles of states 0-11; the others have none.
constexpr std::uint32_t kTitles[] = {291, 292, 293, 298, 299, 300, 301, 302, 294, 295, 296, 297};

// Refused with no focused item.
bool needsFocus(std::uint32_t action)
{
    // Voice Send, Album List, Update, Continue, Back and Exit need no focus; every command acting
    // on an item or the selection does.
    switch (action) {
    case L::kAssign:
    case L::kCopy:
    case L::kDelete:
    case L::kMove:
    case L::kPost:
    case L::kPrint:
    case kSelect:
    case L::kSelectAll:
    case L::kSendToContacts:
    case L::kUpload:
    case L::kDeselectAll:
        return true;
    default:
        return false;
    }
}

} // namespace

// Starts with no window set, no limit, an empty cache and no manager; reset must run before
// browsing.
CVXLLayoutMediaBrowser::CVXLLayoutMediaBrowser()
    : CVXLLayout(kLayoutMediaBrowser)
{
}

// The elements may be gone before the layout: it only forgets them.
CVXLLayoutMediaBrowser::~CVXLLayoutMediaBrowser() = default;

// Cache slots hold CVXLObject pointers, which are cast back to elements here; an empty (null) slot
// is ignored. The element gives up ownership only if this layout still owns it, so an element
// already adopted elsewhere keeps its new owner.
void CVXLLayoutMediaBrowser::letGo(CVXLObject* slot)
{
    auto* element = static_cast<CVXLElement*>(slot);
    if (!element)
        return;
    if (element == currentElement())
        setCurrentElement(nullptr);
    if (element->elementOwner() == this)
        element->setElementOwner(nullptr);
}

// Only states 0-11 index kTitles; single-item, assign and other states get an empty string.
CVXLString CVXLLayoutMediaBrowser::getTitle() const
{
    return state() < std::size(kTitles) ? text(kTitles[state()]) : CVXLString();
}

// The base layout decides first. Events of other layouts pass unchanged. For this browser's own
// events, a command that needs focus is refused while no element is current.
bool CVXLLayoutMediaBrowser::canSubmitAction(std::uint32_t eventId) const
{
    if (!CVXLLayout::canSubmitAction(eventId))
        return false;
    if ((eventId >> 16) != kLayoutMediaBrowser)
        return true;
    // For example, Delete with nothing focused is refused, while Back is allowed.
    return currentElement() || !needsFocus(eventId & 0xFFFF);
}

const CVXLLayoutCommandRow* CVXLLayoutMediaBrowser::getCommandTable() const
{
    return kRows;
}

std::uint32_t CVXLLayoutMediaBrowser::getCommandCount() const
{
    return static_cast<std::uint32_t>(std::size(kRows));
}

// Computes the window from the configuration, in this order: the configured size, or 16 when it is
// zero or negative; 1 in single-item states 14 and 15; clamped by the list model; then capped by a
// limit that is already set. With a configured size of 0 in state 3, the window is 16.
void CVXLLayoutMediaBrowser::resetWindow()
{
    std::int32_t size = configNumber(kCfgMediaBrowserWindowSize, kDefaultWindowSize);
    // A window of no items could show nothing: the default instead.
    if (size <= 0)
        size = kDefaultWindowSize;
    if (state() == kSingleItemState || state() == kSingleItemState + 1)
        size = 1;
    size = CVXLListModel::boundedLength(size);
    windowSize_ = static_cast<std::uint32_t>(size);
    // A limit set before the first reset can be below the window; the window shrinks to it here,
    // while setLimit raises limits once the window is set.
    if (limited_ && limit_ < windowSize_)
        windowSize_ = limit_;
    // From now on setLimit never accepts a limit below this window size.
    windowSet_ = 1;
    const std::int32_t row = configNumber(kCfgItem52, kDefaultRowLength);
    // A missing or non-positive row length falls back to 4 items per row.
    rowLength_ = row > 0 ? static_cast<std::uint32_t>(row) : kDefaultRowLength;
    // The list model starts at item 0 with the cursor on its first row and no pending changes.
    window_.setWindow(0, static_cast<std::int32_t>(windowSize_));
    window_.setCursor(0);
    window_.clear();
    window_.commit();
}

// setFirst marks the window as moved, so movedWindow_ is cleared after it; the manager is fetched
// last and is null without screen services.
void CVXLLayoutMediaBrowser::reset()
{
    resetWindow();
    setCurrentElement(nullptr);
    setFirst(0);
    movedWindow_ = 0;
    CVXLScreenServices* screen = services();
    mam_ = screen ? screen->mediaAccess() : nullptr;
}

// Only after resetWindow has run, a limit below the window is raised to the window size: with a
// window of 16, setLimit(10) stores 16.
void CVXLLayoutMediaBrowser::setLimit(std::uint32_t limit)
{
    if (windowSet_ && limit < windowSize_)
        limit = windowSize_;
    limited_ = 1;
    limit_ = limit;
}

// Rounds the limit down to whole windows: window 16 and limit 40 give 16 × 2 = 32. Zero when no
// window is set, which avoids dividing by zero.
std::uint32_t CVXLLayoutMediaBrowser::cacheMax() const
{
    return windowSize_ == 0 ? 0 : windowSize_ * (limit_ / windowSize_);
}

// Sums the image and video counts whose filter bits are set; with neither bit set the total is 0.
std::uint32_t CVXLLayoutMediaBrowser::filteredTotal() const
{
    const std::uint32_t bits = filter();
    return ((bits & kMediaFilterImages) ? imageCount_ : 0) + ((bits & kMediaFilterVideos) ? videoCount_ : 0);
}

// Clamps the first item to the last filtered item: with a total of 5, setFirst(9) gives 4; with a
// total of 0 it gives 0. Then it moves the list model and flags the move for the browse job.
void CVXLLayoutMediaBrowser::setFirst(std::uint32_t index)
{
    const std::uint32_t total = filteredTotal();
    first_ = index < total ? index : (total == 0 ? 0 : total - 1);
    window_.setFirst(static_cast<std::int32_t>(first_));
    movedWindow_ = 1;
}

// The services hand the one-shot filter over once; a negative value means none is armed and leaves
// the current filter unchanged.
void CVXLLayoutMediaBrowser::applyOneShotFilter()
{
    CVXLScreenServices* screen = services();
    const std::int32_t armed = screen ? screen->takeOneShotFilter() : -1;
    if (armed < 0)
        return;
    // The armed bit replaces the whole filter instead of adding to it, and is committed at once,
    // so filterChanged reports no pending change afterwards.
    clearFilter();
    addFilter(static_cast<std::uint32_t>(armed));
    commitFilter();
}

bool CVXLLayoutMediaBrowser::hasElement(std::int32_t index) const
{
    return elementAt(index) != nullptr;
}

// Indexes below the range give null; past the end, cache_.at decides the result. With cacheFirst_
// 10, item 12 is slot 2.
CVXLElement* CVXLLayoutMediaBrowser::elementAt(std::int32_t index) const
{
    if (index < cacheFirst_)
        return nullptr;
    return static_cast<CVXLElement*>(cache_.at(index - cacheFirst_));
}

// With cacheFirst_ 10 and 5 slots (items 10-14): index 12 replaces slot 2, 15 appends, 9 prepends
// and moves cacheFirst_ to 9, and 20 is refused. An empty cache accepts any index and starts the
// range there.
bool CVXLLayoutMediaBrowser::addElement(CVXLElement* element, std::int32_t index)
{
    if (!element || index < 0)
        return false;
    const auto count = static_cast<std::int32_t>(cache_.count());
    bool stored = false;
    if (count == 0) {
        stored = cache_.insertAt(element, -1) == 1;
        if (stored)
            cacheFirst_ = index;
    } else if (index >= cacheFirst_ && index < cacheFirst_ + count) {
        // The old occupant is let go only if it differs, so storing the same element twice keeps
        // its focus.
        if (CVXLElement* old = elementAt(index); old != element)
            letGo(old);
        stored = cache_.setAt(element, index - cacheFirst_);
    } else if (index == cacheFirst_ + count) {
        stored = cache_.insertAt(element, -1) == 1;
    } else if (index == cacheFirst_ - 1) {
        stored = cache_.insertAt(element, 0) == 1;
        if (stored)
            cacheFirst_ = index;
    }
    // Ownership is taken only on success, so a refused element keeps its owner.
    if (stored)
        element->setElementOwner(this);
    return stored;
}

// The ends go through dropFront and dropBack so the range shrinks; an interior slot is only
// emptied, keeping the range contiguous.
bool CVXLLayoutMediaBrowser::removeAt(std::int32_t index)
{
    const auto count = static_cast<std::int32_t>(cache_.count());
    if (index < cacheFirst_ || index >= cacheFirst_ + count)
        return false;
    if (index == cacheFirst_)
        return dropFront(1);
    if (index == cacheFirst_ + count - 1)
        return dropBack(1);
    letGo(elementAt(index));
    return cache_.setAt(nullptr, index - cacheFirst_);
}

// Releases the first n elements and advances cacheFirst_ by n: with cacheFirst_ 10 and 5 slots,
// dropFront(2) leaves items 12-14.
bool CVXLLayoutMediaBrowser::dropFront(std::uint32_t n)
{
    if (n > cache_.count())
        return false;
    for (std::uint32_t i = 0; i < n; ++i)
        letGo(cache_.at(static_cast<int>(i)));
    if (!cache_.dropFirst(n))
        return false;
    // An emptied cache goes back to start 0, as clearElements does.
    cacheFirst_ = cache_.count() == 0 ? 0 : cacheFirst_ + static_cast<std::int32_t>(n);
    return true;
}

// Removes from the tail one slot at a time, releasing each element first; cacheFirst_ is unchanged
// unless the cache empties.
bool CVXLLayoutMediaBrowser::dropBack(std::uint32_t n)
{
    if (n > cache_.count())
        return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        const int last = static_cast<int>(cache_.count()) - 1;
        letGo(cache_.at(last));
        cache_.removeAt(last);
    }
    if (cache_.count() == 0)
        cacheFirst_ = 0;
    return true;
}

// Negative starts are refused. The old range is always released before the new one is reserved. If
// reserving or filling fails, the cache ends up empty at start 0, not at `first`.
bool CVXLLayoutMediaBrowser::setRange(std::int32_t first, std::uint32_t count)
{
    if (first < 0)
        return false;
    clearElements();
    if (count != 0 && !cache_.reserve(count))
        return false;
    for (std::uint32_t i = 0; i < count; ++i)
        if (!cache_.insertAt(nullptr, -1)) {
            clearElements();
            return false;
        }
    cacheFirst_ = first;
    return true;
}

// The range cannot grow below index 0: with cacheFirst_ 3, growFront(4) fails and growFront(3)
// moves the start to 0.
bool CVXLLayoutMediaBrowser::growFront(std::uint32_t n)
{
    if (n > static_cast<std::uint32_t>(cacheFirst_))
        return false;
    for (std::uint32_t i = 0; i < n; ++i)
        if (!cache_.insertAt(nullptr, 0)) {
            // What was added goes again: the range stays as it was.
            cache_.dropFirst(i);
            return false;
        }
    cacheFirst_ -= static_cast<std::int32_t>(n);
    return true;
}

// Releases every loaded element from focus and ownership before emptying the range.
void CVXLLayoutMediaBrowser::clearElements()
{
    for (std::uint32_t i = 0; i < cache_.count(); ++i)
        letGo(cache_.at(static_cast<int>(i)));
    cache_.clear();
    cacheFirst_ = 0;
}

// Unlike clearElements, it never calls letGo on the elements, since they may no longer exist; only
// the current element reference is dropped.
void CVXLLayoutMediaBrowser::forgetElements()
{
    setCurrentElement(nullptr);
    cache_.clear();
    cacheFirst_ = 0;
}

// Only a focused element that is a media item can be toggled; the manager holds the selection
// itself.
bool CVXLLayoutMediaBrowser::toggleFocused()
{
    CVXLElement* focused = currentElement();
    CVXLMediaItem* item = focused ? focused->asMediaItem() : nullptr;
    if (!mam_ || !item)
        return false;
    mam_->toggleSelection(*item);
    return true;
}

// Toggles the manager's whole-album flag. Turning it off also clears every individual selection,
// while turning it on leaves them as they are.
void CVXLLayoutMediaBrowser::toggleAll()
{
    if (!mam_)
        return;
    if (mam_->selectionFlag()) {
        mam_->clearAllSelections();
        mam_->setSelectionFlag(false);
    } else {
        mam_->setSelectionFlag(true);
    }
}

// False without a manager.
bool CVXLLayoutMediaBrowser::wholeAlbum() const
{
    return mam_ && mam_->selectionFlag();
}
