#include "engine/screens/jobs/VXLUploadScenarioJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/screens/elements/VXLMenuItemElement.h"
#include "engine/screens/services/VXLScreenServices.h"

namespace {

// "Upload Destination", "Upload", "Add Cool Site".
constexpr std::uint32_t kTitleId = 692;
constexpr std::uint32_t kUploadTextId = 693;
constexpr std::uint32_t kAddCoolSiteTextId = 698;

} // namespace

CVXLUploadScenarioJob::CVXLUploadScenarioJob()
    : CVXLUiJob(&CVXLUploadScenarioJob::Initial, kFirstExternalCode)
{
}

CVXLUploadScenarioJob::~CVXLUploadScenarioJob()
{
    layout_.clear();
}

void CVXLUploadScenarioJob::init()
{
    CVXLScreenServices* screen = services();
    run_ = Run {};
    run_.scenarioManager = screen ? screen->scenarioManager() : nullptr;
    CVXLUiJob::init();
    run_.uploads = property(kPropertyUploads).toInt() == 1;
    layout_.prepare();
    layout_.setOwner(this);
    layout_.setState(0);
    layout_.setTitleId(kTitleId);
}

// The scenario's reply comes at the first external code: the base leaves it
// to the job.
void CVXLUploadScenarioJob::onEvent(CVXLEvent* event)
{
    if (filterEvent(event) != 0)
        return;
    if (event == &scenarioRequest_ && run_.staleScenarioReply) {
        // The answer to a run that has ended: done with, then this run asks.
        run_.staleScenarioReply = false;
        finishEvent(event);
        askForScenario();
        return;
    }
    if (event->effectiveCode() == kReplyScenario)
        dispatch(event);
    if (event->kind() != kEventTimer)
        finishEvent(event);
}

std::int32_t CVXLUploadScenarioJob::onFinished()
{
    const std::int32_t state = CVXLUiJob::onFinished();
    layout_.clear();
    run_.staleScenarioReply = false;
    return state;
}

// A request stopped with its run is still with the Scenario Manager, which
// fills this job's scenario when it answers.
bool CVXLUploadScenarioJob::hasRequestsOut() const
{
    return isWithReceiver(scenarioRequest_);
}

void CVXLUploadScenarioJob::askForScenario()
{
    scenario_.clear();
    scenarioRequest_.setText(run_.pickedId);
    scenarioRequest_.setLayout(&scenario_);
    post(run_.scenarioManager, &scenarioRequest_);
}

// The menu list's keys come as the base's menu-list signals.
static_assert(CVXLUploadScenarioJob::kSignalSelect == 119 && CVXLUploadScenarioJob::kSignalKeyBack == 118
    && CVXLUploadScenarioJob::kSignalKeyExit == 117);

void CVXLUploadScenarioJob::onLayoutAction(std::uint32_t eventId)
{
    postActionSignal(kLayoutMenuList, eventId, kMenuListSignals);
}

void CVXLUploadScenarioJob::build()
{
    layout_.clear();
    auto add = [this](CVXLMenuItemElement* entry) {
        if (entry && !layout_.addItem(entry))
            delete entry;
    };
    if (run_.uploads) {
        auto* entry = new CVXLMenuItemElement;
        if (entry) {
            entry->setText(screenText(kUploadTextId));
            entry->setValue(kValueUpload);
        }
        add(entry);
    }
    CVXLScreenServices* screen = services();
    CVXLCoolSite site;
    for (std::int32_t n = 0, count = screen ? screen->coolSiteCount() : 0; n < count; ++n) {
        if (!screen->coolSiteAt(n, &site))
            continue;
        auto* entry = new CVXLMenuItemElement;
        if (entry) {
            entry->setText(site.caption);
            entry->setId(site.id);
            entry->setMenuMediaLink(site.icon);
            entry->setMenuMimeType(site.iconType);
            entry->loadIcons(screen->onlineMediaManager());
        }
        add(entry);
    }
    auto* last = new CVXLMenuItemElement;
    if (last) {
        last->setText(screenText(kAddCoolSiteTextId));
        last->setValue(kValueAddCoolSite);
    }
    add(last);
}

CVXLHsmState CVXLUploadScenarioJob::finish(std::int32_t result)
{
    return endRun(result, &CVXLUploadScenarioJob::Listing);
}

CVXLHsmState CVXLUploadScenarioJob::Initial(const CVXLEvent*)
{
    setState(&CVXLUploadScenarioJob::Top);
    return handled();
}

CVXLHsmState CVXLUploadScenarioJob::Top(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalInit:
        setState(&CVXLUploadScenarioJob::Listing);
        return handled();
    case kReplyScenario:
        // An answer nobody waits for any more.
        return handled();
    }
    return super(&CVXLUploadScenarioJob::Working);
}

CVXLHsmState CVXLUploadScenarioJob::Listing(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        build();
        showLayout();
        return handled();
    case kSignalSelect: {
        const auto* entry = static_cast<const CVXLMenuItemElement*>(layout_.currentElement());
        if (!entry)
            return handled();
        if (entry->value() == kValueUpload)
            return finish(kEvUpload);
        if (entry->value() == kValueAddCoolSite)
            return finish(kEvAddCoolSite);
        if (!run_.scenarioManager)
            return handled();
        setProperty(kPropertyScenarioId, CVXLVariant(entry->id()));
        run_.pickedId = entry->id();
        // A request still out is that of a run which ended before its answer
        // came: that answer is awaited (onEvent).
        run_.staleScenarioReply = scenarioRequest_.isBusy();
        if (!run_.staleScenarioReply)
            askForScenario();
        return transition(&CVXLUploadScenarioJob::LoadingScenario);
    }
    }
    return super(&CVXLUploadScenarioJob::Top);
}

CVXLHsmState CVXLUploadScenarioJob::LoadingScenario(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        startChild43();
        return handled();
    case kSignalExit:
        // An answer still awaited for an ended run asks nothing after this.
        run_.staleScenarioReply = false;
        stopWaitChild();
        return handled();
    case kReplyScenario:
        if (e->succeeded()) {
            // The spinner runs over the list: it ends before the list is
            // released, or the user interface would wait on it.
            stopWaitChild();
            setProperty(kPropertyScenario, CVXLVariant(static_cast<const void*>(&scenario_)));
            return finish(kEvCoolSite);
        }
        VXL_LOG_INFO(
            "upload destinations: scenario %s answered %d", scenarioRequest_.text().c_str(), e->result());
        showEventError(*e);
        return transition(&CVXLUploadScenarioJob::Failed);
    case kSignalSelect:
        return handled();
    }
    // The list's keys come through once no spinner holds them back (the
    // program took it down): the request is called off as for the spinner's.
    return super(&CVXLUploadScenarioJob::CallingOff);
}

CVXLHsmState CVXLUploadScenarioJob::Failed(const CVXLEvent* e)
{
    if (signalOf(e) == kSignalSelect)
        return handled();
    return super(&CVXLUploadScenarioJob::Top);
}
