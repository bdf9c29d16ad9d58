/*
 * Builds a menu list of the phone's and the card's media stores plus a text-only row from
 * kSupportRows. For each entry it records, in list order in origins_, the template row and store
 * it came from. The menu is rebuilt on entry to Listing and when the card changes while the job is
 * active. On Select the focused entry's place in the list finds its origin. The origin sets the
 * choice properties and ends the run with the row's result, except that a card store whose card is
 * gone shows a notice first.
 */
#include "engine/screens/jobs/VXLScenarioSupportJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/screens/elements/VXLEditTextElement.h"
#include "engine/screens/services/VXLScreenServices.h"

#include <iterator>

namespace {

// These values are compared with the store kinds given by the media store manager.
constexpr std::int32_t kSupportPhoneStore = 1;
constexpr std::int32_t kSupportCardStore = 2;

// A row whose selector names a property shows only while it is 1.
constexpr const char* kSelectorProperties[] = {"supports_image", "supports_video", "supports_txtonly"};
// Selector 4 maps to "supports_image", 5 to "supports_video" and 6 to "supports_txtonly";
// selectors below 4 give a negative index and never hide a row.
constexpr std::int32_t kFirstPropertySelector = 4;

// storage rows list every store of storeKind; the others add one entry with text textId. result is
// what a pick of the row ends with.
struct SupportRowTemplate {
    bool storage;
    std::int32_t storeKind;
    std::uint32_t textId;
    std::int32_t choiceInt;
    const char* choiceText;
    std::int32_t result;
    std::int32_t selector;
};

// The text row (selector 6) shows only while "supports_txtonly" is 1 and also sets the choice
// string. The other two rows list the phone's stores and, with a card present, the card's.
constexpr SupportRowTemplate kSupportRows[] = {
    {false, 0, 677, 0, "__vxl_text_sendto_recipients", kEvTextOnly, 6},
    {true, kSupportPhoneStore, 0, 0, nullptr, kEvAlbumPicked, 1},
    {true, kSupportCardStore, 0, 0, nullptr, kEvAlbumPicked, 2},
};

} // namespace

CVXLScenarioSupportJob::CVXLScenarioSupportJob()
    : CVXLUiJob(&CVXLScenarioSupportJob::Initial, kFirstExternalCode)
{
}

CVXLScenarioSupportJob::~CVXLScenarioSupportJob()
{
    layout_.clear();
}

void CVXLScenarioSupportJob::init()
{
    CVXLUiJob::init();
    layout_.prepare();
    layout_.setOwner(this);
    layout_.setState(0);
}

void CVXLScenarioSupportJob::onEvent(CVXLEvent* event)
{
    if (filterEvent(event) != 0)
        return;
    finishEvent(event);
}

// The menu list's keys come as the base's menu-list signals.
static_assert(CVXLScenarioSupportJob::kSignalSelect == 119 && CVXLScenarioSupportJob::kSignalKeyBack == 118
    && CVXLScenarioSupportJob::kSignalKeyExit == 117);

void CVXLScenarioSupportJob::onLayoutAction(std::uint32_t eventId)
{
    postActionSignal(kLayoutMenuList, eventId, kMenuListSignals);
}

void CVXLScenarioSupportJob::onUiRequest(std::int32_t code)
{
    if (code == kUiCardChanged && isActive())
        postSignal(kSignalRebuild);
}

bool CVXLScenarioSupportJob::addEntry(const CVXLString& text, std::uint32_t row, std::int32_t store)
{
    // origins_ stays parallel to the list items: an entry is recorded only after the layout
    // accepts it, and it is deleted when refused.
    if (entryCount_ >= kMaxEntries)
        return false;
    auto* entry = new CVXLEditTextElement;
    if (!entry)
        return false;
    entry->setText(text);
    // The element's value is its template row.
    entry->setValue(static_cast<std::int32_t>(row));
    if (!layout_.addItem(entry)) {
        delete entry;
        return false;
    }
    origins_[entryCount_++] = {row, store};
    return true;
}

// The entries stay when the job finishes: a job stopped while its menu is
// shown leaves the screen up until the user interface lets go of it.
void CVXLScenarioSupportJob::build()
{
    layout_.clear();
    entryCount_ = 0;
    const CVXLMediaStoreManager* stores = CVXLMediaStoreManager::instance();
    // Without a store manager no store entries are added.
    const std::int32_t storeCount = stores ? static_cast<std::int32_t>(stores->getStoreCount()) : 0;
    for (std::uint32_t row = 0; row < std::size(kSupportRows); ++row) {
        const SupportRowTemplate& t = kSupportRows[row];
        // Without a card the card row is skipped entirely.
        if (t.storeKind == kSupportCardStore && !CVXLScreenServices::memoryCardPresent(services()))
            continue;
        if (t.storage) {
            for (std::int32_t i = 0; i < storeCount; ++i)
                if (stores->getStoreKind(i) == t.storeKind && !addEntry(stores->getStoreName(i), row, i))
                    VXL_LOG_FAILURE("media menu: store %d left out", i);
            continue;
        }
        const std::int32_t property = t.selector - kFirstPropertySelector;
        // Only selectors that map to a property check it; a value other than 1 hides the row.
        if (property >= 0 && static_cast<std::size_t>(property) < std::size(kSelectorProperties)
            && this->property(kSelectorProperties[property]).toInt() != 1)
            continue;
        addEntry(screenText(t.textId), row, -1);
    }
}

CVXLHsmState CVXLScenarioSupportJob::Initial(const CVXLEvent*)
{
    setState(&CVXLScenarioSupportJob::Listing);
    return handled();
}

CVXLHsmState CVXLScenarioSupportJob::Top(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalKeyBack:
        // Back and Exit end the job the same way in every state below Top.
        return leaveWith(kEvBack);
    case kSignalKeyExit:
        return leaveWith(kEvExit);
    }
    return super(&CVXLScenarioSupportJob::Working);
}

CVXLHsmState CVXLScenarioSupportJob::Listing(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        build();
        refreshLayout();
        return handled();
    case kSignalRebuild:
        build();
        refreshLayout();
        return handled();
    case kSignalSelect: {
        std::uint32_t at = 0;
        // Finds the focused element's place in the list; a place at or past entryCount_ has no
        // origin and the Select is ignored.
        while (at < layout_.getItemCount() && layout_.itemAt(at) != layout_.currentElement())
            ++at;
        if (at >= entryCount_)
            return handled();
        const Origin origin = origins_[at];
        const SupportRowTemplate& t = kSupportRows[origin.row];
        const CVXLMediaStoreManager* stores = CVXLMediaStoreManager::instance();
        if (t.storage) {
            // The card may have gone since the menu was built. The notice leads to Noticing, and
            // its answer returns to Listing, whose entry rebuilds the menu without the card.
            if (stores && stores->getStoreKind(origin.store) == kSupportCardStore
                && !CVXLScreenServices::memoryCardPresent(services())) {
                showInfo(kNoticeNoCard, 0, 1);
                return transition(&CVXLScenarioSupportJob::Noticing);
            }
            // A store's choice is its id from the store manager, or 0 without one; the text row
            // gives its choiceInt.
            setProperty(kPropertyChoiceInt, CVXLVariant(stores ? stores->storeIdAt(origin.store) : 0));
        } else {
            setProperty(kPropertyChoiceInt, CVXLVariant(t.choiceInt));
        }
        if (t.choiceText)
            setProperty(kPropertyChoiceString, CVXLVariant(t.choiceText));
        // Stores end with kEvAlbumPicked and the text row with kEvTextOnly.
        return endRun(t.result, &CVXLScenarioSupportJob::Listing);
    }
    }
    return super(&CVXLScenarioSupportJob::Top);
}

CVXLHsmState CVXLScenarioSupportJob::Noticing(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kChildContinue:
    case kChildBack:
    case kChildCancel:
        return transition(&CVXLScenarioSupportJob::Listing);
    }
    return super(&CVXLScenarioSupportJob::Top);
}
