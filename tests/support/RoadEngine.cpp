/*
 * Plays the user interface to the engine. start() creates the client through EngineDriver, copies
 * settings from the registry and starts the client. It then attaches a menu job that later posts
 * activity events. follow() is the loop the other steps use. Each pass ticks the driver and takes
 * at most one screen request to keep shown_, the stack of layouts shown. It then checks the
 * caller's condition, waits on sockets and advances the driven clock by the real time that passed.
 * press, startActivity, viewMessage and mediumBytes are built on follow() and top().
 */
#include "tests/support/RoadEngine.h"

#include "engine/client/VXLConfigItems.h"
#include "engine/client/VXLUIRequest.h"
#include "engine/client/menu/MenuTextEvent.h"
#include "engine/core/platform/VXLPlatformConnection.h"
#include "engine/media/VXLMediaRef.h"
#include "engine/records/VXLMessageListItem.h"
#include "engine/screens/jobs/VXLMessageListJob.h"
#include "engine/screens/jobs/VXLMessageViewJob.h"
#include "engine/screens/jobs/VXLThreadListJob.h"
#include "engine/screens/layouts/VXLLayout.h"
#include "platform/kernel/DeviceFacts.h"
#include "platform/kernel/Registry.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/ScreenText.h"
#include "tests/support/TestProcess.h"

#include <algorithm>
#include <chrono>
#include <string_view>

RoadEngine::RoadEngine(TempDeviceRoot& root)
    : driver_(&root)
{
}

RoadEngine::~RoadEngine()
{
    // Teardown runs only when start() got as far as a client. The menu job is stopped and pending
    // work is run before shutDown.
    if (driver_.client()) {
        menu_.stop();
        driver_.runUntilIdle();
        driver_.shutDown(100000);
    }
}

bool RoadEngine::start()
{
    if (!driver_.create())
        return false;
    // The settings must be set after create() and before startUp(), so the client starts with
    // them.
    configure();
    if (!driver_.startUp())
        return false;
    client().startChild(&menu_);
    // The premium inbox reads its saved lists behind the other start-up
    // file work; the thread list counts on them.
    return follow([&] { return client().getPremiumInboxManager().isLoaded(); }, kStepMs);
}

void RoadEngine::configure()
{
    using namespace tessel::kernel;
    constexpr const char* kClientConfig = "Software\\Halvard\\Tessel\\ClientConfig";
    constexpr std::string_view kNai = "<NAI>";
    std::string name;
    // Walks the value names under ClientConfig by index until registryValueName fails. Names with
    // no config item are skipped, and every item that is not text is read as a DWORD.
    for (std::uint32_t i = 0; registryValueName(RegistryHive::CurrentUser, kClientConfig, i, &name); ++i) {
        const CVXLConfigItemInfo* info = vxlConfigItemByName(name.c_str());
        if (!info)
            continue;
        if (info->type == kConfigText) {
            std::string text;
            registryQueryText(RegistryHive::CurrentUser, kClientConfig, name, &text);
            // Every "<NAI>" in the proxy URI is replaced. The next search starts after the
            // inserted text, so "x<NAI>y<NAI>" with NAI "ab" becomes "xabyab".
            if (info->item == kCfgProxyUri) {
                const std::string nai = deviceFacts().nai;
                for (std::size_t at = text.find(kNai); at != std::string::npos;
                     at = text.find(kNai, at + nai.size()))
                    text.replace(at, kNai.size(), nai);
            }
            client().settings().setConfigString(info->item, text.c_str());
        } else {
            std::uint32_t number = 0;
            registryQueryDword(RegistryHive::CurrentUser, kClientConfig, name, &number);
            client().settings().setConfigNumber(info->item, number);
        }
    }
    // The phone's own number (its last ten digits) and NAI.
    std::string number = deviceFacts().phoneNumber;
    // A 12-character number loses its first two characters; a number of ten characters or fewer is
    // kept whole.
    if (number.size() > 10)
        number.erase(0, number.size() - 10);
    client().settings().setConfigString(kCfgUserIdentity, number.c_str());
    client().settings().setConfigString(kCfgMobileEmail, deviceFacts().nai.c_str());
}

CVXLUiJob* RoadEngine::currentJob()
{
    return client().getProducer().uiJobs().current();
}

void RoadEngine::startActivity(std::int32_t code)
{
    // The event is owned by activities_ and lives as long as this RoadEngine, so it is marked as
    // not heap-allocated.
    auto* event = new CMenuTextEvent(code);
    event->setHeapAllocated(false);
    activities_.emplace_back(event);
    menu_.post(&client().getProducer(), event);
}

bool RoadEngine::follow(const std::function<bool()>& done, int realMs)
{
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    auto last = begin;
    for (;;) {
        driver_.tick();
        take();
        if (done())
            return true;
        // The bound is checked only after done(), so a condition that already holds returns true
        // even with realMs 0.
        if (Clock::now() - begin > std::chrono::milliseconds(realMs))
            return false;
        // The client's wait time, clamped to between 1 and 5, keeps each pass short enough for
        // real peers.
        CVXLPlatformConnection::waitForSockets(
            std::max<std::uint32_t>(1, std::min(5u, client().getWaitTime())));
        // The clock advances by whole elapsed milliseconds, and last moves by the same truncated
        // amount, so fractions carry into the next pass.
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last);
        driver_.advance(static_cast<std::uint32_t>(elapsed.count()));
        last += elapsed;
    }
}

std::string RoadEngine::topText() const
{
    return top() ? screenText(*top()) : "<none>";
}

bool RoadEngine::press(const std::string& label, const std::function<bool()>& done)
{
    CVXLLayout* layout = top();
    // False when no layout is shown, when no action has that label or the submit is refused, or
    // when done does not hold within kStepMs.
    return layout && submitByLabel(*layout, label) && follow(done, kStepMs);
}

std::string RoadEngine::mediumBytes(const CVXLMediaRefHandle& medium)
{
    TestDestination reader;
    CVXLMediaRef* ref = medium.get();
    if (!ref)
        return "<no medium>";
    // Asks for the original size with an empty request path. TestDestination gathers the bytes and
    // counts ends, and submitRequest must return 1 before anything is awaited.
    ref->setSizeClass(CVXLMediaRef::kSizeOriginal);
    ref->setListener(&reader);
    ref->setRequestPath("");
    if (ref->submitRequest() != 1)
        return "<refused>";
    if (!follow([&] { return reader.ends > 0; }, kStepMs))
        return "<no end>";
    return testHex(reader.bytes);
}

CVXLMessageViewJob* RoadEngine::viewMessage(const std::string& threadId)
{
    // Clears the record of any earlier walk, so threadsListed, jobsWalked and messageList describe
    // only this one.
    threadsListed_.clear();
    jobsWalked_.clear();
    messageList_ = nullptr;
    auto walked = [&](CVXLUiJob* job) {
        jobsWalked_ += (jobsWalked_.empty() ? "" : " ") + std::to_string(job->typeId());
    };
    auto* threads = startActivity<CVXLThreadListJob>(
        88, [](CVXLThreadListJob& job) { return job.layout().list().length() > 0; });
    if (!threads)
        return nullptr;
    walked(threads);
    CVXLListModel& rows = threads->layout().list();
    CVXLMessageListItem* chosen = nullptr;
    // Visits length() rows starting at rows.first(). Each message item's id is recorded, and the
    // first one equal to threadId is chosen.
    for (std::int32_t i = 0; i < rows.length(); ++i) {
        if (auto* item = dynamic_cast<CVXLMessageListItem*>(rows.itemAt(rows.first() + i))) {
            threadsListed_ += (threadsListed_.empty() ? "" : " ") + std::string(item->id().c_str());
            if (!chosen && threadId == item->id().c_str())
                chosen = item;
        }
    }
    if (!chosen)
        return nullptr;
    // Making the chosen row current is what Continue then acts on.
    threads->layout().setCurrentElement(chosen);

    auto* messages = pressInto<CVXLMessageListJob>(
        "Continue", [](CVXLMessageListJob& job) { return job.layout().list().length() > 0; });
    if (!messages)
        return nullptr;
    walked(messages);
    messageList_ = messages;

    auto* view = pressInto<CVXLMessageViewJob>("View",
        [](CVXLMessageViewJob& job) { return !job.layout().isBusy() && job.layout().slideCount() > 0; });
    if (!view)
        return nullptr;
    walked(view);
    return view;
}

// Takes at most one pending UI request per call, so follow() handles one per pass. A replacement
// removes the old layout wherever it sits in shown_ and pushes the new one on top. A release
// removes the layout, and other kinds are taken and ignored.
bool RoadEngine::take()
{
    CVXLUIRequest* request = driver_.popUIRequest();
    if (!request)
        return false;
    switch (request->kind()) {
    case kUIRequestReplaceLayout:
        std::erase(shown_, request->replacedLayout());
        shown_.push_back(request->layout());
        break;
    case kUIRequestNewLayout:
        shown_.push_back(request->layout());
        break;
    case kUIRequestReleaseLayout:
        std::erase(shown_, request->layout());
        break;
    default:
        break;
    }
    return true;
}
