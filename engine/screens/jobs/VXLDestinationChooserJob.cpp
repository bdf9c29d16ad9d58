#include "engine/screens/jobs/VXLDestinationChooserJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/screens/elements/VXLMenuItemElement.h"
#include "engine/screens/services/VXLScreenServices.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// "There was an error while trying to update the list of destinations. Try
// again?"
constexpr std::uint32_t kUpdateFailedText = 755;

} // namespace

CVXLDestinationChooserJob::CVXLDestinationChooserJob()
    : CVXLUiJob(&CVXLDestinationChooserJob::Initial, kFirstExternalCode)
{
}

CVXLDestinationChooserJob::~CVXLDestinationChooserJob()
{
    layout_.clear();
    navigation_.deleteAll();
}

void CVXLDestinationChooserJob::init()
{
    CVXLScreenServices* screen = services();
    registration_.takeVraxJob();
    scenarioManager_ = screen ? screen->scenarioManager() : nullptr;
    earlierCategory_.startRun();
    CVXLUiJob::init();
    run_ = Run {};
    layout_.clear();
    layout_.prepare();
    layout_.setOwner(this);
    run_.addCoolSites = static_cast<std::uint32_t>(property(kPropertyCoolSites).toInt());
    layout_.setState(run_.addCoolSites ? 2 : 1);
    showLayout();
}

// The replies and the poll come at or above the first external code: the
// base leaves them to the job. The poll is the job's own timer, done with
// before it is armed again. The answer to a request of an earlier run is
// never this run's: it is done with, and a request of this run that waited
// for it goes now.
void CVXLDestinationChooserJob::onEvent(CVXLEvent* event)
{
    const bool earlierCategory = earlierCategory_.takeAnswer(event);
    const bool earlierRegistration = registration_.takeEarlierAnswer(event);
    if (filterEvent(event) != 0)
        return;
    if (earlierCategory || earlierRegistration) {
        finishEvent(event);
        if (earlierRegistration)
            registration_.sendWaited();
        else if (earlierCategory_.takeWaiting())
            askForCategory();
        return;
    }
    const std::int32_t code = event->effectiveCode();
    if (event->kind() == kEventTimer) {
        finishEvent(event);
        if (code == kTimerPoll || code == kTimerLoad)
            dispatch(event);
        return;
    }
    if (code == kReplyCategory || code == kReplyRegister)
        dispatch(event);
    finishEvent(event);
}

std::int32_t CVXLDestinationChooserJob::onFinished()
{
    const std::int32_t state = CVXLUiJob::onFinished();
    cancelEvent(&loadTimer_);
    clearNavigation();
    layout_.clear();
    return state;
}

// A request of a run stopped from outside is still with the Scenario Manager
// or the VRAX job, which answer into it.
bool CVXLDestinationChooserJob::hasRequestsOut() const
{
    return isWithReceiver(scenarioRequest_) || isWithReceiver(registration_.request());
}

void CVXLDestinationChooserJob::onLayoutAction(std::uint32_t eventId)
{
    static constexpr struct {
        std::uint32_t action;
        std::int32_t signal;
    } kEventSignals[] = {
        {kLayoutActionBack, kSignalKeyBack},
        {kLayoutActionExit, kSignalKeyExit},
        {kLayoutActionContinue, kSignalContinue},
        {kLayoutActionUpdate, kSignalUpdate},
        {kLayoutActionSelect, kSignalSelect},
    };
    for (const auto& entry : kEventSignals) {
        if (layoutEventId(kLayoutMenuList, entry.action) == eventId) {
            postSignal(entry.signal);
            return;
        }
    }
}

void CVXLDestinationChooserJob::clearNavigation()
{
    navigation_.deleteAll();
}

CVXLMenuItemElement* CVXLDestinationChooserJob::focused() const
{
    return static_cast<CVXLMenuItemElement*>(layout_.currentElement());
}

// A request that cannot go out fails as a failed answer does: its error
// screen, and the job ends with it.
CVXLHsmState CVXLDestinationChooserJob::requestCategory(const CVXLString& id, const CVXLString& caption)
{
    run_.currentId = id;
    run_.currentCaption = caption;
    if (!scenarioManager_ || (scenarioRequest_.isBusy() && !earlierCategory_.out())) {
        VXL_LOG_FAILURE("destinations: category \"%s\" cannot be asked for", id.c_str());
        run_.currentId = CVXLString();
        run_.currentCaption = CVXLString();
        showError(kResultFailed);
        return transition(&CVXLDestinationChooserJob::ErrorOut);
    }
    if (earlierCategory_.out())
        earlierCategory_.wait();
    else
        askForCategory();
    return transition(&CVXLDestinationChooserJob::WaitCategory);
}

void CVXLDestinationChooserJob::askForCategory()
{
    scenarioRequest_.setText(run_.currentId);
    post(scenarioManager_, &scenarioRequest_);
}

// The manager's entries last only until its next destinations request (the
// Client makes one whenever the menu is refreshed), so the menu shows copies.
void CVXLDestinationChooserJob::showCategory(const CScenarioRequestEvent& reply)
{
    layout_.clear();
    CVXLScreenServices* screen = services();
    CVXLCoolSite stored;
    for (std::uint32_t i = 0; i < reply.entryCount(); ++i) {
        const auto* from = static_cast<const CVXLMenuItemElement*>(reply.entries()->at(static_cast<int>(i)));
        auto* entry = from ? new CVXLMenuItemElement(*from) : nullptr;
        if (!entry || !layout_.addItem(entry)) {
            delete entry;
            continue;
        }
        if (run_.rememberedId.length() != 0 && entry->id() == run_.rememberedId)
            layout_.setCurrentElement(entry);
        if (entry->isChecked())
            entry->toggleChecked();
        if (screen && screen->coolSiteById(entry->id(), &stored))
            entry->toggleChecked();
    }
    layout_.setTitle(run_.currentCaption);
    refreshLayout();
}

// The ticks of the shown category replace that category's cool sites; the
// cool sites of other categories stay, in their order, before them.
void CVXLDestinationChooserJob::storeCoolSites()
{
    CVXLScreenServices* screen = services();
    if (!screen)
        return;
    std::vector<CVXLCoolSite> sites;
    CVXLCoolSite site;
    for (std::int32_t n = 0, count = screen->coolSiteCount(); n < count; ++n) {
        if (!screen->coolSiteAt(n, &site))
            continue;
        bool shown = false;
        for (std::uint32_t i = 0; i < layout_.getItemCount() && !shown; ++i)
            shown = static_cast<CVXLMenuItemElement*>(layout_.itemAt(i))->id() == site.id;
        if (!shown)
            sites.push_back(site);
    }
    for (std::uint32_t i = 0; i < layout_.getItemCount(); ++i) {
        const auto* entry = static_cast<CVXLMenuItemElement*>(layout_.itemAt(i));
        if (!entry->isChecked())
            continue;
        // A destination the service lists twice is one cool site.
        if (std::any_of(sites.begin(), sites.end(),
                [entry](const CVXLCoolSite& kept) { return kept.id == entry->id(); })) {
            VXL_LOG_INFO(
                "destinations: \"%s\" is listed more than once and stored once", entry->id().c_str());
            continue;
        }
        sites.push_back({entry->id(), entry->text(), entry->getMenuMediaLink(), entry->menuMimeType(),
            entry->getButtonMediaLink(), entry->buttonMimeType()});
    }
    screen->replaceCoolSites(sites.data(), static_cast<std::int32_t>(sites.size()));
}

// Update: the download again, or its error screen when the request cannot
// go out.
CVXLHsmState CVXLDestinationChooserJob::refresh()
{
    if (registration_.send())
        return transition(&CVXLDestinationChooserJob::Refreshing);
    showError(kErrorUpdate);
    return transition(&CVXLDestinationChooserJob::RefreshFailed);
}

// The program's resume starts the chooser over at its first level.
CVXLHsmState CVXLDestinationChooserJob::finish(std::int32_t result)
{
    return endRun(result, &CVXLDestinationChooserJob::Root);
}

// A registration ends with Back, so the program starts the chooser again on
// the downloaded list.
CVXLHsmState CVXLDestinationChooserJob::follow(CVXLDestListRegistration::Outcome outcome)
{
    const std::int32_t left = registration_.leftByExit() ? kEvExit : kEvBack;
    switch (outcome) {
    case CVXLDestListRegistration::Outcome::Going:
        return handled();
    case CVXLDestListRegistration::Outcome::Registered:
        return finish(kEvBack);
    case CVXLDestListRegistration::Outcome::Failed:
        return transition(&CVXLDestinationChooserJob::ErrorOut);
    case CVXLDestListRegistration::Outcome::Withdrawn:
    case CVXLDestListRegistration::Outcome::Left:
        return finish(left);
    }
    return handled();
}

CVXLHsmState CVXLDestinationChooserJob::Initial(const CVXLEvent*)
{
    setState(&CVXLDestinationChooserJob::Root);
    return handled();
}

CVXLHsmState CVXLDestinationChooserJob::Root(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // Entered again on the program's resume, with nothing above.
        clearNavigation();
        if (!isLayoutShown())
            showLayout();
        return handled();
    case kSignalInit:
        setState(&CVXLDestinationChooserJob::Chooser);
        return handled();
    case kReplyCategory:
    case kReplyRegister:
    case kTimerPoll:
    case kTimerLoad:
        // An answer nobody waits for any more.
        return handled();
    }
    return super(&CVXLDestinationChooserJob::CallingOff);
}

CVXLHsmState CVXLDestinationChooserJob::Chooser(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalInit:
        setState(&CVXLDestinationChooserJob::Loading);
        return handled();
    case kSignalEntry:
        startChild43();
        return handled();
    case kSignalExit:
        cancelEvent(&loadTimer_);
        earlierCategory_.cancelWait();
        run_.rememberedId = CVXLString();
        stopWaitChild();
        return handled();
    case kReplyCategory:
        if (e->succeeded()) {
            showCategory(scenarioRequest_);
            return transition(&CVXLDestinationChooserJob::Browse);
        }
        VXL_LOG_INFO("destinations: category \"%s\" answered %d", run_.currentId.c_str(), e->result());
        run_.currentId = CVXLString();
        run_.currentCaption = CVXLString();
        showEventError(*e);
        return transition(&CVXLDestinationChooserJob::ErrorOut);
    }
    return super(&CVXLDestinationChooserJob::Root);
}

// While the configuration is being read again the job looks again at its
// next turn, so the other jobs (the Scenario Manager among them) go on. The
// look is a timer of the job's own: a signal it posted itself would wait
// behind the spinner.
CVXLHsmState CVXLDestinationChooserJob::Loading(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        postDelayed(&loadTimer_, 0);
        return handled();
    case kTimerLoad: {
        CVXLScreenServices* screen = services();
        if (screen && screen->scenarioReloading()) {
            postDelayed(&loadTimer_, 0);
            return handled();
        }
        if (!CVXLDestListRegistration::isRegistered(screen)) {
            if (registration_.send())
                return transition(&CVXLDestinationChooserJob::Registering);
            showError(CVXLDestListRegistration::kErrorRegistration);
            return transition(&CVXLDestinationChooserJob::ErrorOut);
        }
        CVXLString category;
        if (hasProperty(kPropertyCategory))
            category = property(kPropertyCategory).toString();
        return requestCategory(category, screenText(kTopCaptionId));
    }
    }
    return super(&CVXLDestinationChooserJob::Chooser);
}

CVXLHsmState CVXLDestinationChooserJob::WaitCategory(const CVXLEvent*)
{
    return super(&CVXLDestinationChooserJob::Chooser);
}

// The registration runs as a machine of its own; the job follows what it
// comes to.
CVXLHsmState CVXLDestinationChooserJob::Registering(const CVXLEvent* e)
{
    if (const auto outcome = registration_.runIn(e))
        return follow(*outcome);
    return super(&CVXLDestinationChooserJob::Working);
}

CVXLHsmState CVXLDestinationChooserJob::Browse(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalSelect:
        // A plain menu submits only Select when an entry is picked (it has
        // no Continue), so there Select is the pick; ticking belongs to the
        // cool-sites check list.
        if (run_.addCoolSites) {
            if (CVXLMenuItemElement* entry = focused()) {
                entry->toggleChecked();
                updateLayout();
            }
            return handled();
        }
        [[fallthrough]];
    case kSignalContinue: {
        CVXLMenuItemElement* entry = focused();
        if (!entry)
            return handled();
        if (entry->isCategory()) {
            auto* above = new Category;
            if (!above || !navigation_.insertAt(above, -1)) {
                delete above;
                VXL_LOG_FAILURE("destinations: category \"%s\" not opened", entry->id().c_str());
                return handled();
            }
            above->id = run_.currentId;
            above->caption = run_.currentCaption;
            return requestCategory(entry->id(), entry->text());
        }
        if (run_.addCoolSites) {
            storeCoolSites();
            return finish(kEvDone);
        }
        run_.selectedId = entry->id();
        setProperty(kPropertySelected, CVXLVariant(run_.selectedId));
        return finish(kEvDone);
    }
    case kSignalKeyBack: {
        const std::uint32_t count = navigation_.count();
        if (count == 0)
            return finish(kEvBack);
        const std::unique_ptr<Category> above(
            static_cast<Category*>(navigation_.at(static_cast<int>(count - 1))));
        navigation_.removeAt(static_cast<int>(count - 1));
        run_.rememberedId = run_.currentId;
        return requestCategory(above->id, above->caption);
    }
    case kSignalKeyExit:
        return finish(kEvExit);
    case kSignalUpdate:
        return refresh();
    }
    return super(&CVXLDestinationChooserJob::Root);
}

CVXLHsmState CVXLDestinationChooserJob::Refreshing(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        showProgress(
            CVXLDestListRegistration::kProgressState, kPersProgressCurrent, kPersProgressTotal, false);
        return handled();
    case kSignalExit:
        stopWaitChild();
        return handled();
    case kReplyRegister:
        if (e->succeeded()) {
            clearNavigation();
            run_.currentId = CVXLString();
            run_.currentCaption = CVXLString();
            return transition(&CVXLDestinationChooserJob::Chooser);
        }
        VXL_LOG_INFO(
            "destinations: update answered %d (%d)", e->result(), registration_.request().serverErrorCode);
        registration_.showFailure(e->result(), kErrorUpdate, kUpdateFailedText);
        return transition(&CVXLDestinationChooserJob::RefreshFailed);
    case kChildContinue:
        return handled();
    }
    return childLeave(e, &CVXLDestinationChooserJob::leaveRefresh, super(&CVXLDestinationChooserJob::Root));
}

// The update is called off: Back goes back to the list once it is, Exit
// ends the job.
CVXLHsmState CVXLDestinationChooserJob::leaveRefresh(std::int32_t leave)
{
    registration_.cancel();
    if (leave == kEvExit)
        return finish(kEvExit);
    postSignal(kSignalRefreshAborted);
    return transition(&CVXLDestinationChooserJob::RefreshAborted);
}

CVXLHsmState CVXLDestinationChooserJob::RefreshAborted(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalRefreshAborted:
        updateLayout();
        return transition(&CVXLDestinationChooserJob::Browse);
    }
    return super(&CVXLDestinationChooserJob::Root);
}

CVXLHsmState CVXLDestinationChooserJob::RefreshFailed(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kChildContinue:
        return refresh();
    case kChildBack:
    case kChildCancel:
        updateLayout();
        return transition(&CVXLDestinationChooserJob::Browse);
    }
    return super(&CVXLDestinationChooserJob::Root);
}

CVXLHsmState CVXLDestinationChooserJob::ErrorOut(const CVXLEvent*)
{
    return super(&CVXLDestinationChooserJob::Working);
}
