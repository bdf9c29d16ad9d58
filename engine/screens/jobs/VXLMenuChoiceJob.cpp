/*
 * Shows one menu from a fixed table in a menu list and ends the run with the picked entry's
 * result. build picks the menu by the menu_type_id property and fills the list in table order. For
 * menus flagged for it, build also takes the title and picture of the cool site the scenario
 * property names. Showing maps the current element back to its table entry. An unknown menu type
 * leaves no menu, and the run ends with Back as soon as it starts.
 */
#include "engine/screens/jobs/VXLMenuChoiceJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/screens/elements/VXLEditTextElement.h"
#include "engine/screens/services/VXLScreenServices.h"

#include <iterator>

// entries holds up to four; only the first entryCount are used.
struct CVXLMenuChoiceJob::Menu {
    struct Entry {
        std::uint32_t textId;
        std::int32_t result;
        std::int32_t icon;
    };
    std::uint32_t layoutState;
    std::uint32_t titleId;
    // The cool site named by "scenario" titles the menu.
    bool coolSiteTitle;
    Entry entries[4];
    std::uint32_t entryCount;
};

namespace {

// Every entry's choice integer is 0 and none has a choice text.
constexpr CVXLMenuChoiceJob::Menu kMenus[] = {
    {0, 678, false, {{679, 39, 7}, {680, 38, 8}}, 2},
    {0, 681, false, {{682, 41, 9}, {683, 42, 10}}, 2},
    {3, 684, true, {{685, 61, 11}, {686, 62, 12}, {687, 63, 13}, {688, 64, 14}}, 4},
    {3, 684, true, {{685, 61, 11}, {686, 62, 12}}, 2},
};

} // namespace

CVXLMenuChoiceJob::CVXLMenuChoiceJob()
    : CVXLUiJob(&CVXLMenuChoiceJob::Initial, kFirstExternalCode)
{
}

CVXLMenuChoiceJob::~CVXLMenuChoiceJob()
{
    clearEntries();
}

// The picture link is emptied before build, which sets it again only for a found cool site.
void CVXLMenuChoiceJob::init()
{
    CVXLUiJob::init();
    layout_.prepare();
    layout_.setOwner(this);
    layout_.setImageLink(CVXLString(), CVXLString());
    build();
}

// An event the filter takes is not finished here.
void CVXLMenuChoiceJob::onEvent(CVXLEvent* event)
{
    if (filterEvent(event) != 0)
        return;
    finishEvent(event);
}

// The entries are cleared after the base has finished.
std::int32_t CVXLMenuChoiceJob::onFinished()
{
    const std::int32_t state = CVXLUiJob::onFinished();
    clearEntries();
    return state;
}

// The menu list's keys come as the base's menu-list signals.
static_assert(CVXLMenuChoiceJob::kSignalSelect == 119 && CVXLMenuChoiceJob::kSignalKeyBack == 118
    && CVXLMenuChoiceJob::kSignalKeyExit == 117);

void CVXLMenuChoiceJob::onLayoutAction(std::uint32_t eventId)
{
    postActionSignal(kLayoutMenuList, eventId, kMenuListSignals);
}

// A null menu_ marks the job as having no menu, which Showing's init turns into Back.
void CVXLMenuChoiceJob::clearEntries()
{
    layout_.clear();
    layout_.setTitleText(CVXLString());
    menu_ = nullptr;
}

void CVXLMenuChoiceJob::build()
{
    clearEntries();
    const std::int32_t type = property(kPropertyMenu).toInt();
    // A type outside the table is logged and leaves menu_ null.
    if (type < 0 || static_cast<std::size_t>(type) >= std::size(kMenus)) {
        VXL_LOG_FAILURE("menu choice: no menu %d", type);
        return;
    }
    menu_ = &kMenus[type];
    layout_.setState(menu_->layoutState);
    layout_.setTitleId(menu_->titleId);
    // Entries go in in table order, so an item's position in the list is its entry's index in the
    // table; the icon goes in as the element's value.
    for (std::uint32_t i = 0; i < menu_->entryCount; ++i) {
        auto* entry = new CVXLEditTextElement;
        if (!entry)
            continue;
        entry->setText(screenText(menu_->entries[i].textId));
        entry->setValue(menu_->entries[i].icon);
        if (!layout_.addItem(entry))
            delete entry;
    }
    CVXLScreenServices* screen = services();
    CVXLCoolSite site;
    // The cool site's icon and caption are used only when the menu asks for them, services exist
    // and a site with the scenario's id is found; otherwise the title id alone titles the menu.
    if (menu_->coolSiteTitle && screen
        && screen->coolSiteById(property(kPropertyScenario).toString(), &site)) {
        layout_.setImageLink(site.icon, site.iconType);
        layout_.setTitleText(site.caption);
    }
}

CVXLHsmState CVXLMenuChoiceJob::Initial(const CVXLEvent*)
{
    setState(&CVXLMenuChoiceJob::Showing);
    return handled();
}

CVXLHsmState CVXLMenuChoiceJob::Showing(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalInit:
        if (!menu_) {
            endRunAtStart(kEvBack, &CVXLMenuChoiceJob::Showing);
            return handled();
        }
        showLayout();
        return handled();
    case kSignalSelect: {
        // Finds the current element's position in the list; with none found, at reaches the item
        // count and the pick is ignored.
        std::uint32_t at = 0;
        while (at < layout_.getItemCount() && layout_.itemAt(at) != layout_.currentElement())
            ++at;
        if (!menu_ || at >= menu_->entryCount)
            return handled();
        // choice_int is set to 0 for every pick before the run ends with the entry's result.
        setProperty(kPropertyChoiceInt, CVXLVariant(static_cast<std::int32_t>(0)));
        return endRun(menu_->entries[at].result, &CVXLMenuChoiceJob::Showing);
    }
    // Back and exit end the run through leaveWith, which resumes in Showing.
    case kSignalKeyBack:
        return leaveWith(kEvBack);
    case kSignalKeyExit:
        return leaveWith(kEvExit);
    case kResumeAfterSubflow:
        showLayout();
        return handled();
    }
    return super(&CVXLMenuChoiceJob::Working);
}
