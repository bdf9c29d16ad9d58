/*
 * A UI-job pool for tests. For type ids in realTypes it builds the real job class wrapped in
 * RecordedUiJob, and for any other id it builds a ScriptedUiJob. A ScriptedUiJob logs itself into
 * shown when it starts. The entry holds the properties it was handed before init and, when the job
 * has a layout, its screen text, layout type and state. Later events the job receives are added to
 * that entry. answer() applies the next script step to the current job. For a real job it presses
 * the step's label. For a scripted job it sets the step's properties and then posts the step's
 * code to the job's parent. created counts every create call.
 */
#include "tests/support/ScriptedUiJobs.h"

#include "engine/client/VXLClient.h"
#include "engine/client/VXLUIRequest.h"
#include "engine/client/machine/VXLUiJobStack.h"
#include "engine/core/jobs/VXLSimpleEvent.h"
#include "engine/screens/jobs/MessageSummaryGetter.h"
#include "engine/screens/jobs/VXLAlbumPickJob36.h"
#include "engine/screens/jobs/VXLAlbumPickJob37.h"
#include "engine/screens/jobs/VXLAlbumSummaryJob.h"
#include "engine/screens/jobs/VXLComposeJob.h"
#include "engine/screens/jobs/VXLContactChooserJob.h"
#include "engine/screens/jobs/VXLDestListRefreshJob.h"
#include "engine/screens/jobs/VXLErrorJob.h"
#include "engine/screens/jobs/VXLFailureJob.h"
#include "engine/screens/jobs/VXLFavoritePositionJob.h"
#include "engine/screens/jobs/VXLInformationJob.h"
#include "engine/screens/jobs/VXLMediaBrowseJob38.h"
#include "engine/screens/jobs/VXLMediaModifyJob.h"
#include "engine/screens/jobs/VXLMenuChoiceJob.h"
#include "engine/screens/jobs/VXLMessageListJob21.h"
#include "engine/screens/jobs/VXLMessageListJob22.h"
#include "engine/screens/jobs/VXLMessageListJob23.h"
#include "engine/screens/jobs/VXLMessageListJob24.h"
#include "engine/screens/jobs/VXLMessageListJob25.h"
#include "engine/screens/jobs/VXLMessageListJob26.h"
#include "engine/screens/jobs/VXLMessageSummaryJob.h"
#include "engine/screens/jobs/VXLMessageViewJob31.h"
#include "engine/screens/jobs/VXLMessageViewJob32.h"
#include "engine/screens/jobs/VXLMessageViewJob33.h"
#include "engine/screens/jobs/VXLMessageViewJob34.h"
#include "engine/screens/jobs/VXLMessageViewJob35.h"
#include "engine/screens/jobs/VXLPreselectedAlbumJob.h"
#include "engine/screens/jobs/VXLProgressJob.h"
#include "engine/screens/jobs/VXLScenarioSupportJob.h"
#include "engine/screens/jobs/VXLSpinnerJob.h"
#include "engine/screens/jobs/VXLThreadListJob.h"
#include "engine/screens/jobs/VXLUploadScenarioJob.h"
#include "tests/support/ScreenText.h"

ScriptedUiJob::ScriptedUiJob(int type, ScriptedUiJobPool* pool)
    : type_(type)
    , pool_(pool)
{
}

void ScriptedUiJob::setProperty(const CVXLString& name, const CVXLVariant& value)
{
    CVXLUiJob::setProperty(name, value);
    // Properties are recorded only until init sets logIndex_, so the log keeps what the job was
    // handed when created; later sets are not recorded.
    if (logIndex_ < 0)
        handed_[name.c_str()] = ScriptedUiJobPool::render(value);
}

void ScriptedUiJob::init()
{
    // logIndex_ becomes this job's entry in shown. When there is a client, a new ScriptedLayout
    // owned by the pool is announced to it as a new layout.
    logIndex_ = pool_->logStart(*this, handed_);
    if (CVXLClient* client = pool_->client())
        client->queueUINotification(pool_->newLayout(), kUIRequestNewLayout);
}

void ScriptedUiJob::onEvent(CVXLEvent* event)
{
    // The job's own start and stop events are left out of its received list; other events are
    // recorded by effectiveCode.
    if (event != &startEvent() && event != &stopEvent())
        pool_->logReceived(logIndex_, event->effectiveCode());
    CVXLUiJob::onEvent(event);
}

bool ScriptedUiJob::send(std::int32_t code)
{
    // With no parent there is nowhere to post, so nothing is sent and the result is false.
    if (!parent())
        return false;
    auto* event = new CVXLSimpleEvent(code);
    if (!event)
        return false;
    event->setHeapAllocated(true);
    post(parent(), event);
    return true;
}

ScriptedUiJobPool::ScriptedUiJobPool(CVXLClient* client)
    : CVXLUiJobPool(false)
    , client_(client)
{
}

ScriptedUiJobPool::~ScriptedUiJobPool() = default;

CVXLUiJob* ScriptedUiJobPool::create(int typeId)
{
    ++created;
    // Only ids in realTypes get a real job. An id in realTypes that has no case below still falls
    // through to a ScriptedUiJob.
    if (realTypes.count(typeId)) {
        switch (typeId) {
        case CVXLErrorJob::kTypeId:
            return new RecordedUiJob<CVXLErrorJob>(this);
        case CVXLComposeJob::kTypeId:
            return new RecordedUiJob<CVXLComposeJob>(this);
        case CVXLContactChooserJob::kTypeId:
            return new RecordedUiJob<CVXLContactChooserJob>(this);
        case CVXLScenarioSupportJob::kTypeId:
            return new RecordedUiJob<CVXLScenarioSupportJob>(this);
        case CVXLFailureJob::kTypeId:
            return new RecordedUiJob<CVXLFailureJob>(this);
        case CVXLInformationJob::kTypeId:
            return new RecordedUiJob<CVXLInformationJob>(this);
        case CVXLProgressJob::kTypeId:
            return new RecordedUiJob<CVXLProgressJob>(this);
        case CVXLSpinnerJob::kTypeId:
            return new RecordedUiJob<CVXLSpinnerJob>(this);
        case CVXLFavoritePositionJob::kTypeId:
            return new RecordedUiJob<CVXLFavoritePositionJob>(this);
        case 12:
            return new RecordedUiJob<CVXLMediaBrowseJob12>(this);
        case CVXLAlbumSummaryJob::kTypeId:
            return new RecordedUiJob<CVXLAlbumSummaryJob>(this);
        case 14:
            return new RecordedUiJob<CVXLMediaBrowseJob14>(this);
        case CVXLMenuChoiceJob::kTypeId:
            return new RecordedUiJob<CVXLMenuChoiceJob>(this);
        case CVXLMessageListJob21::kTypeId:
            return new RecordedUiJob<CVXLMessageListJob21>(this);
        case CVXLMessageListJob22::kTypeId:
            return new RecordedUiJob<CVXLMessageListJob22>(this);
        case CVXLMessageListJob23::kTypeId:
            return new RecordedUiJob<CVXLMessageListJob23>(this);
        case CVXLMessageListJob24::kTypeId:
            return new RecordedUiJob<CVXLMessageListJob24>(this);
        case CVXLMessageListJob25::kTypeId:
            return new RecordedUiJob<CVXLMessageListJob25>(this);
        case CVXLMessageListJob26::kTypeId:
            return new RecordedUiJob<CVXLMessageListJob26>(this);
        case CVXLMessageSummaryJob::kTypeId:
            return new RecordedUiJob<CVXLMessageSummaryJob>(this);
        case CMessageSummaryGetter::kTypeId:
            return new RecordedUiJob<CMessageSummaryGetter>(this);
        case CVXLMediaModifyJob::kTypeId:
            return new RecordedUiJob<CVXLMediaModifyJob>(this);
        case CVXLThreadListJob::kTypeId:
            return new RecordedUiJob<CVXLThreadListJob>(this);
        case CVXLMessageViewJob31::kTypeId:
            return new RecordedUiJob<CVXLMessageViewJob31>(this);
        case CVXLMessageViewJob32::kTypeId:
            return new RecordedUiJob<CVXLMessageViewJob32>(this);
        case CVXLMessageViewJob33::kTypeId:
            return new RecordedUiJob<CVXLMessageViewJob33>(this);
        case CVXLMessageViewJob34::kTypeId:
            return new RecordedUiJob<CVXLMessageViewJob34>(this);
        case CVXLMessageViewJob35::kTypeId:
            return new RecordedUiJob<CVXLMessageViewJob35>(this);
        case CVXLAlbumPickJob36::kTypeId:
            return new RecordedUiJob<CVXLAlbumPickJob36>(this);
        case CVXLAlbumPickJob37::kTypeId:
            return new RecordedUiJob<CVXLAlbumPickJob37>(this);
        case CVXLMediaBrowseJob38::kTypeId:
            return new RecordedUiJob<CVXLMediaBrowseJob38>(this);
        case CVXLDestListRefreshJob::kTypeId:
            return new RecordedUiJob<CVXLDestListRefreshJob>(this);
        case CVXLPreselectedAlbumJob::kTypeId:
            return new RecordedUiJob<CVXLPreselectedAlbumJob>(this);
        case CVXLUploadScenarioJob::kTypeId:
            return new RecordedUiJob<CVXLUploadScenarioJob>(this);
        default:
            break;
        }
    }
    return new ScriptedUiJob(typeId, this);
}

int ScriptedUiJobPool::logStart(CVXLUiJob& job, const std::map<std::string, std::string>& handed)
{
    // The entry's position is returned for later logReceived calls: the third job to start gets 2.
    const int index = static_cast<int>(shown.size());
    shown.push_back({job.typeId(), handed, {}});
    // A job with no layout keeps an empty screen and the entry's default layout type and state.
    if (CVXLLayout* layout = job.getLayout()) {
        shown.back().screen = screenText(*layout);
        shown.back().layoutType = layout->layoutType();
        shown.back().layoutState = layout->state();
    }
    return index;
}

void ScriptedUiJobPool::logReceived(int index, std::int32_t code)
{
    // A negative or out-of-range index is ignored, so no entry is written.
    if (index >= 0 && static_cast<std::size_t>(index) < shown.size())
        shown[static_cast<std::size_t>(index)].received.push_back(code);
}

CVXLLayout* ScriptedUiJobPool::newLayout()
{
    // The pool owns every layout it makes until it is destroyed, so pointers handed to the client
    // stay valid while the pool lives.
    layouts_.push_back(std::make_unique<ScriptedLayout>());
    return layouts_.back().get();
}

bool ScriptedUiJobPool::answer(CVXLUiJobStack& stack)
{
    CVXLUiJob* current = stack.current();
    // Nothing happens and no step is used unless a script remains and the current job is active.
    if (script.empty() || !current || !current->isCurrentActive())
        return false;
    const Step step = script.front();
    auto* job = dynamic_cast<ScriptedUiJob*>(current);
    if (!job) {
        // A real job: the user takes the action with the step's label.
        CVXLLayout* layout = current->getLayout();
        // A step with no label, or a real job with no layout, leaves the step in the script.
        if (!step.label || !layout)
            return false;
        // The step is used up before the press, so a label that matches no action still consumes
        // it and answer returns false.
        script.pop_front();
        return submitByLabel(*layout, step.label);
    }
    script.pop_front();
    // Calls the base setProperty and not the override, so the script's values are not added to the
    // job's recorded handed_ map.
    for (const auto& [name, value] : step.properties)
        job->CVXLUiJob::setProperty(name.c_str(), value);
    return job->send(step.code);
}

std::vector<int> ScriptedUiJobPool::shownTypes() const
{
    // Type ids in start order, with a repeat for each job of the same type started again.
    std::vector<int> types;
    for (const Shown& s : shown)
        types.push_back(s.type);
    return types;
}

// An empty variant renders as "<empty>", and a reference shows only whether it is null. Every
// other kind renders through toString.
std::string ScriptedUiJobPool::render(const CVXLVariant& value)
{
    switch (value.kind()) {
    case CVXLVariant::kEmpty:
        return "<empty>";
    case CVXLVariant::kReference:
        return value.reference() ? "<ref>" : "<null>";
    default:
        return value.toString().c_str();
    }
}
