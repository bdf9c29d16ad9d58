/*
 * A destination chooser screen. It shows the Scenario Manager's category menus and lets the user
 * walk down into subcategories and back up. It either picks one destination into kPropertySelected
 * or, in cool-sites mode, ticks entries and stores them. When no destination list is registered it
 * first registers with the VRAX job, polling the download total so that a spinner gives way to a
 * progress display. The states form a hierarchy under Root: replies and timers enter through
 * onEvent, layout actions become posted signals, and finish() or leaveAfterCancel() tell the owner
 * and park the job in Done.
 */
#include "engine/screens/VXLDestinationChooserJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLEventCodes.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/screens/VXLMenuItemElement.h"
#include "engine/screens/VXLScreenServices.h"

#include <vector>

namespace {

// "There was an error while trying to update the list of destinations. Try
// again?" and "There was an error trying to register your phone."
constexpr std::uint32_t kUpdateFailedText = 755;
constexpr std::uint32_t kRegistrationFailedText = 756;

// Appends the server's detail code in parentheses to a screen text: screen text T with detail 7
// becomes "T (7)".
CVXLString withDetail(const CVXLScreenServices* screen, std::uint32_t textId, std::int32_t detail)
{
    CVXLString text = CVXLScreenServices::text(screen, textId);
    text += " (";
    text += CVXLString(detail);
    text += ")";
    return text;
}

// False when there are no services as well as when the key is missing, so callers treat both cases
// as not registered or not started.
bool persistent(const CVXLScreenServices* screen, const char* key, CVXLString& value)
{
    return screen && screen->persistentString(key, value);
}

} // namespace

// The registration request answers with kReplyRegister, the signal the registration states wait
// for.
CVXLDestinationChooserJob::CVXLDestinationChooserJob()
    : CVXLUiJob(&CVXLDestinationChooserJob::Initial, kFirstExternalCode)
    , registerEvent_(kEventVraxRegister, kReplyRegister)
{
    registerEvent_.repeatPermitted = 1;
}

// Deletes every Category record still on the navigation stack; the job allocates them in Browse.
CVXLDestinationChooserJob::~CVXLDestinationChooserJob()
{
    layout_.clear();
    navigation_.deleteAll();
}

// Takes the VRAX job and the Scenario Manager afresh at each run. Either may be null:
// sendRegister() and requestCategory() then answer themselves with a failed reply.
void CVXLDestinationChooserJob::init()
{
    CVXLScreenServices* screen = services();
    vraxJob_ = screen ? screen->vraxJob() : nullptr;
    scenarioManager_ = screen ? screen->scenarioManager() : nullptr;
    CVXLUiJob::init();
    selectedId_ = CVXLString();
    layout_.clear();
    layout_.prepare();
    layout_.setOwner(this);
    // A nonzero kPropertyCoolSites selects the tick list (layout state 2); zero gives the plain
    // pick menu (state 1).
    addCoolSites_ = static_cast<std::uint32_t>(property(kPropertyCoolSites).toInt());
    layout_.setState(addCoolSites_ ? 2 : 1);
    showLayout();
}

// The replies and the poll come at or above the first external code: the
// base leaves them to the job. The poll is the job's own timer, done with
// before it is armed again.
void CVXLDestinationChooserJob::onEvent(CVXLEvent* event)
{
    if (filterEvent(event) != 0)
        return;
    const std::int32_t code = event->effectiveCode();
    // Timers other than the poll and the load look are finished and dropped without reaching the
    // states.
    if (event->kind() == kEventTimer) {
        finishEvent(event);
        if (code == kTimerPoll || code == kTimerLoad)
            dispatch(event);
        return;
    }
    // Only the category and registration replies reach the states; every other external event is
    // just finished.
    if (code == kReplyCategory || code == kReplyRegister)
        dispatch(event);
    finishEvent(event);
}

std::int32_t CVXLDestinationChooserJob::onFinished()
{
    // Pending poll and load timers are cancelled so that no tick from this run reaches the next
    // one; the navigation stack, the ids and the menu are emptied as well.
    const std::int32_t state = CVXLUiJob::onFinished();
    cancelEvent(&pollEvent_);
    cancelEvent(&loadTimer_);
    clearNavigation();
    currentId_ = CVXLString();
    currentCaption_ = CVXLString();
    rememberedId_ = CVXLString();
    layout_.clear();
    return state;
}

void CVXLDestinationChooserJob::onLayoutAction(std::uint32_t eventId)
{
    // Each action is matched against the menu list's event id and posted as a signal, so it is
    // handled in turn with the other events; an action not in the table is ignored.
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

// The element with focus, or null when there is none; every item in this layout is treated as a
// menu item element.
CVXLMenuItemElement* CVXLDestinationChooserJob::focused() const
{
    return static_cast<CVXLMenuItemElement*>(layout_.currentElement());
}

// The id and caption are kept first, so that a reply or its failure is logged against them and
// Back can return here. Without a manager, or while the request is still out, a failure is posted
// as kReplyCategory, so the waiting state handles it like a real answer.
void CVXLDestinationChooserJob::requestCategory(const CVXLString& id, const CVXLString& caption)
{
    currentId_ = id;
    currentCaption_ = caption;
    if (!scenarioManager_ || scenarioRequest_.isBusy()) {
        VXL_LOG_FAILURE("destinations: category \"%s\" cannot be asked for", id.c_str());
        scenarioRequest_.setResult(kResultFailed);
        postSignal(kReplyCategory);
        return;
    }
    scenarioRequest_.setText(id);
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
        // A null source entry, or a copy the layout refuses, is skipped; the refused copy is
        // deleted because the layout did not take it.
        if (!entry || !layout_.addItem(entry)) {
            delete entry;
            continue;
        }
        // After a Back, the subcategory just left gets the focus again in its parent's menu.
        if (rememberedId_.length() != 0 && entry->id() == rememberedId_)
            layout_.setCurrentElement(entry);
        // A tick is taken from the stored cool sites, not from the manager's entry: any tick the
        // copy carries is cleared, then set again only if a cool site with its id is stored.
        if (entry->isChecked())
            entry->toggleChecked();
        if (screen && screen->coolSiteById(entry->id(), &stored))
            entry->toggleChecked();
    }
    layout_.setTitle(currentCaption_);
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
    // For example, with stored sites A, B and C, a shown menu of B and D, and only D ticked, the
    // result is A, C, D; B is dropped because its tick is off.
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
        sites.push_back({entry->id(), entry->text(), entry->getMenuMediaLink(), entry->menuMimeType(),
            entry->getButtonMediaLink(), entry->buttonMimeType()});
    }
    // The whole list is written back in a single call, so the shown category's old entries
    // disappear with it.
    screen->replaceCoolSites(sites.data(), static_cast<std::int32_t>(sites.size()));
}

// The previous server error is cleared before each send, so that a failure screen shows this
// reply's detail. Without a VRAX job, or while the request is still out, a failed reply is posted
// to the job itself instead.
void CVXLDestinationChooserJob::sendRegister()
{
    registerEvent_.serverErrorCode = 0;
    registerEvent_.serverErrorText = CVXLString();
    if (!vraxJob_ || registerEvent_.isBusy()) {
        VXL_LOG_FAILURE("destinations: no registration can be sent");
        registerEvent_.setResult(kResultFailed);
        postSignal(kReplyRegister);
        return;
    }
    post(vraxJob_, &registerEvent_);
}

// True once the persistent total is nonempty and nonzero; a missing key or "0" keeps the spinner.
bool CVXLDestinationChooserJob::downloadStarted() const
{
    CVXLString total;
    return persistent(services(), kPersDestlistProgressTotal, total) && total.length() != 0
        && total.toInt() != 0;
}

// Stops the current child only when it is a spinner or progress display that is not already
// stopping; any other child is left alone.
void CVXLDestinationChooserJob::stopChild()
{
    CVXLUiJob* child = currentChild();
    if (!child || child->stopRequested())
        return;
    const int type = child->typeId();
    if (type != kSpinnerJobType && type != kProgressJobType)
        return;
    child->releaseLayout();
    child->stop();
}

// Releases the layout and tells the owner the result; Done then keeps the job idle until
// kSignalGoOn arrives.
CVXLHsmState CVXLDestinationChooserJob::finish(std::int32_t result)
{
    releaseLayout();
    notifyOwner(result);
    return transition(&CVXLDestinationChooserJob::Done);
}

// Left while a request was out: its traffic is cancelled first, and a job
// being stopped tells nothing.
CVXLHsmState CVXLDestinationChooserJob::leaveAfterCancel(std::int32_t result)
{
    releaseLayout();
    if (!stopRequested())
        notifyOwner(result);
    return transition(&CVXLDestinationChooserJob::Done);
}

CVXLHsmState CVXLDestinationChooserJob::Initial(const CVXLEvent*)
{
    setState(&CVXLDestinationChooserJob::Root);
    return handled();
}

CVXLHsmState CVXLDestinationChooserJob::Root(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    // The first entry goes down to Chooser and, through Chooser's own init, to Loading.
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
    return super(&CVXLHsm::top);
}

CVXLHsmState CVXLDestinationChooserJob::Chooser(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalInit:
        setState(&CVXLDestinationChooserJob::Loading);
        return handled();
    case kSignalEntry:
        // The spinner child stays up while a category or the registration is loading.
        startChild43();
        return handled();
    case kSignalExit:
        // Leaving the chooser drops a pending load look, forgets the remembered focus and stops
        // the spinner.
        cancelEvent(&loadTimer_);
        rememberedId_ = CVXLString();
        stopChild();
        return handled();
    // The user leaving the spinner cancels the outstanding category request and ends the job: Exit
    // for kChildExit, Back for every other answer.
    case kChildContinue:
    case kChildBack:
    case kChildCancel:
        cancelEventsWith(scenarioManager_);
        return leaveAfterCancel(kEndBack);
    case kChildExit:
        cancelEventsWith(scenarioManager_);
        return leaveAfterCancel(kEndExit);
    case kReplyCategory:
        // The answer is read from scenarioRequest_, the same object that was posted to the
        // manager.
        if (e->succeeded()) {
            showCategory(scenarioRequest_);
            return transition(&CVXLDestinationChooserJob::Browse);
        }
        VXL_LOG_INFO("destinations: category \"%s\" answered %d", currentId_.c_str(), e->result());
        // A failed category forgets its id and caption and shows the error screen; ErrorOut ends
        // the job once the user answers it.
        currentId_ = CVXLString();
        currentCaption_ = CVXLString();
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
        // The key is emptied, not removed, when the registration is undone.
        CVXLString version;
        // No version id means there is no destination list yet, so the job registers first and
        // waits in RegWait behind the spinner.
        if (!persistent(services(), kPersVraxVerId, version) || version.length() == 0) {
            sendRegister();
            return transition(&CVXLDestinationChooserJob::RegWait);
        }
        CVXLString category;
        // Without kPropertyCategory an empty id is asked for, captioned with the top caption text.
        if (hasProperty(kPropertyCategory))
            category = property(kPropertyCategory).toString();
        requestCategory(category, screenText(kTopCaptionId));
        return transition(&CVXLDestinationChooserJob::WaitCategory);
    }
    }
    return super(&CVXLDestinationChooserJob::Chooser);
}

// Only waits: the reply and the user leaving the spinner are handled by Chooser.
CVXLHsmState CVXLDestinationChooserJob::WaitCategory(const CVXLEvent*)
{
    return super(&CVXLDestinationChooserJob::Chooser);
}

CVXLHsmState CVXLDestinationChooserJob::Registering(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalExit:
        cancelEvent(&pollEvent_);
        return handled();
    case kReplyRegister:
        // A successful registration ends the job with Back rather than going on to show a menu.
        if (e->succeeded())
            return finish(kEndBack);
        // A registration the user cancelled shows the cancel notice, and the job waits in
        // RegCancelled for the answer to it.
        if (e->result() == kResultCancelled) {
            showInfo(kNoticeRegistrationCancelled, 0, 1);
            return transition(&CVXLDestinationChooserJob::RegCancelled);
        }
        VXL_LOG_INFO(
            "destinations: registration answered %d (%d)", e->result(), registerEvent_.serverErrorCode);
        // Only a network notice appends the server's error code to the failure text.
        if (e->result() == kResultNetworkNotice)
            showErrorText(kErrorRegistration,
                withDetail(services(), kRegistrationFailedText, registerEvent_.serverErrorCode));
        else
            showError(kErrorRegistration);
        return transition(&CVXLDestinationChooserJob::ErrorOut);
    case kChildContinue:
    case kChildBack:
    case kChildCancel:
        // The VRAX traffic is cancelled before leaving, so that a late reply does not arrive at a
        // job that has already finished.
        cancelEventsWith(vraxJob_);
        return leaveAfterCancel(kEndBack);
    case kChildExit:
        cancelEventsWith(vraxJob_);
        return leaveAfterCancel(kEndExit);
    }
    return super(&CVXLHsm::top);
}

CVXLHsmState CVXLDestinationChooserJob::RegWait(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // The spinner comes first, with the first poll kPollMs later.
        startChild43();
        postDelayed(&pollEvent_, kPollMs);
        return handled();
    case kSignalExit:
        stopChild();
        return handled();
    case kTimerPoll:
        // Each poll either moves on to the progress display or arms itself again; RegWait's exit
        // stops the spinner in either case.
        if (downloadStarted())
            return transition(&CVXLDestinationChooserJob::RegProgress);
        postDelayed(&pollEvent_, kPollMs);
        return handled();
    }
    return super(&CVXLDestinationChooserJob::Registering);
}

CVXLHsmState CVXLDestinationChooserJob::RegProgress(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // The progress display follows the destination-list download's current and total keys.
        showProgress(kProgressState, kPersDestlistProgressCurrent, kPersDestlistProgressTotal, false);
        return handled();
    case kSignalExit:
        stopChild();
        return handled();
    }
    return super(&CVXLDestinationChooserJob::Registering);
}

CVXLHsmState CVXLDestinationChooserJob::RegCancelled(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kChildContinue:
    case kChildBack:
    case kChildCancel:
        return finish(kEndBack);
    case kChildExit:
        return finish(kEndExit);
    }
    return super(&CVXLHsm::top);
}

CVXLHsmState CVXLDestinationChooserJob::Browse(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalSelect:
        // A plain menu submits only Select when an entry is picked (it has
        // no Continue), so there Select is the pick; ticking belongs to the
        // cool-sites check list.
        if (addCoolSites_) {
            // In the check list, Select flips the focused entry's tick and redraws the menu; it
            // never ends the job.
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
        // A category pushes the current id and caption onto the navigation stack before its child
        // is asked for, so that Back can return to it.
        if (entry->isCategory()) {
            auto* above = new Category;
            if (!above || !navigation_.insertAt(above, -1)) {
                delete above;
                VXL_LOG_FAILURE("destinations: category \"%s\" not opened", entry->id().c_str());
                return handled();
            }
            above->id = currentId_;
            above->caption = currentCaption_;
            requestCategory(entry->id(), entry->text());
            return transition(&CVXLDestinationChooserJob::WaitCategory);
        }
        // In cool-sites mode, Continue on a destination saves the ticks and ends the job with
        // Chosen.
        if (addCoolSites_) {
            storeCoolSites();
            return finish(kEndChosen);
        }
        // Otherwise the focused entry's id becomes the job's result property.
        selectedId_ = entry->id();
        setProperty(kPropertySelected, CVXLVariant(selectedId_));
        return finish(kEndChosen);
    }
    case kSignalKeyBack: {
        // At the top level Back ends the job. Deeper, it pops the parent and asks for it again,
        // with the current id remembered for focus. For example, with the stack holding top and A
        // while B is shown, Back pops A, requests A and focuses B there.
        const std::uint32_t count = navigation_.count();
        if (count == 0)
            return finish(kEndBack);
        auto* above = static_cast<Category*>(navigation_.at(static_cast<int>(count - 1)));
        navigation_.removeAt(static_cast<int>(count - 1));
        rememberedId_ = currentId_;
        requestCategory(above->id, above->caption);
        delete above;
        return transition(&CVXLDestinationChooserJob::WaitCategory);
    }
    case kSignalKeyExit:
        return finish(kEndExit);
    case kSignalUpdate:
        // Update registers again to refresh the destination list; the menu stays held until the
        // reply arrives.
        sendRegister();
        return transition(&CVXLDestinationChooserJob::Refreshing);
    }
    return super(&CVXLDestinationChooserJob::Root);
}

CVXLHsmState CVXLDestinationChooserJob::Refreshing(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // Here the progress display reads the general progress keys, not the destination-list keys
        // used during the first registration.
        showProgress(kProgressState, kPersProgressCurrent, kPersProgressTotal, false);
        return handled();
    case kSignalExit:
        stopChild();
        return handled();
    case kReplyRegister:
        // On success the navigation is reset and Chooser is entered afresh, so the menu loads
        // again from the starting category.
        if (e->succeeded()) {
            clearNavigation();
            currentId_ = CVXLString();
            currentCaption_ = CVXLString();
            return transition(&CVXLDestinationChooserJob::Chooser);
        }
        VXL_LOG_INFO("destinations: update answered %d (%d)", e->result(), registerEvent_.serverErrorCode);
        if (e->result() == kResultNetworkNotice)
            showErrorText(
                kErrorUpdate, withDetail(services(), kUpdateFailedText, registerEvent_.serverErrorCode));
        else
            showError(kErrorUpdate);
        return transition(&CVXLDestinationChooserJob::RefreshFailed);
    // Back or Cancel abandons the update but keeps the current menu: the traffic is cancelled, and
    // the return to Browse happens when the posted signal comes back.
    case kChildBack:
    case kChildCancel:
        cancelEventsWith(vraxJob_);
        postSignal(kSignalRefreshAborted);
        return transition(&CVXLDestinationChooserJob::RefreshAborted);
    case kChildExit:
        cancelEventsWith(vraxJob_);
        return leaveAfterCancel(kEndExit);
    // Continue on the progress display is ignored.
    case kChildContinue:
        return handled();
    }
    return super(&CVXLDestinationChooserJob::Root);
}

CVXLHsmState CVXLDestinationChooserJob::RefreshAborted(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalRefreshAborted:
        // Redraws the menu the job still holds and returns to browsing.
        updateLayout();
        return transition(&CVXLDestinationChooserJob::Browse);
    }
    return super(&CVXLDestinationChooserJob::Root);
}

CVXLHsmState CVXLDestinationChooserJob::RefreshFailed(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    // Continue on the error screen tries the update again; Back or Cancel return to the current
    // menu unchanged.
    case kChildContinue:
        sendRegister();
        return transition(&CVXLDestinationChooserJob::Refreshing);
    case kChildBack:
    case kChildCancel:
        updateLayout();
        return transition(&CVXLDestinationChooserJob::Browse);
    case kChildExit:
        return finish(kEndExit);
    }
    return super(&CVXLDestinationChooserJob::Root);
}

CVXLHsmState CVXLDestinationChooserJob::ErrorOut(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    // Any answer to the error screen ends the job: Exit for kChildExit, Back for every other
    // answer.
    case kChildContinue:
    case kChildBack:
    case kChildCancel:
        return finish(kEndBack);
    case kChildExit:
        return finish(kEndExit);
    }
    return super(&CVXLHsm::top);
}

CVXLHsmState CVXLDestinationChooserJob::Done(const CVXLEvent* e)
{
    const std::int32_t signal = signalOf(e);
    // kSignalGoOn brings a finished job back: the layout is shown again and Chooser reloads the
    // menu.
    if (signal == kSignalGoOn) {
        showLayout();
        return transition(&CVXLDestinationChooserJob::Chooser);
    }
    // Other user signals are swallowed while the job is finished.
    if (signal >= kSignalUser)
        return handled();
    return super(&CVXLHsm::top);
}
