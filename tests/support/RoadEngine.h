#pragma once

#include "engine/client/VXLClient.h"
#include "engine/core/jobs/VXLEvent.h"
#include "tests/support/EngineDriver.h"
#include "tests/support/JobTreeDriver.h"
#include "tests/support/TempDeviceRoot.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CVXLLayout;
class CVXLMediaRefHandle;
class CVXLMessageListJob;
class CVXLMessageViewJob;
class CVXLUiJob;

// The engine on a road's device root after tessel has ended, with its own
// job pool and program; the test plays the user interface: it takes every
// screen request, keeps the layouts shown and presses keys by their labels.
// The peers are real processes, so the driven clock follows real time.
class RoadEngine {
public:
    // The bound of each step, in real milliseconds.
    static constexpr int kStepMs = 30000;

    explicit RoadEngine(TempDeviceRoot& root);
    ~RoadEngine();
    RoadEngine(const RoadEngine&) = delete;
    RoadEngine& operator=(const RoadEngine&) = delete;

    // Starts the engine as tessel's user interface does: with the
    // configuration the root's registry gives (ClientConfig, the proxy's
    // NAI filled in) and the phone's number and NAI; true once the premium
    // inbox has loaded.
    bool start();
    CVXLClient& client() { return *driver_.client(); }
    CVXLUiJob* currentJob();

    // An activity of the program, as the menu starts it.
    void startActivity(std::int32_t code);
    // Ticks, taking screen requests, until `done` or realMs have passed.
    bool follow(const std::function<bool()>& done, int realMs);
    // The layout shown last and not taken down.
    CVXLLayout* top() const { return shown_.empty() ? nullptr : shown_.back(); }
    std::string topText() const;
    // The key with that label on the top screen, then until `done`.
    bool press(const std::string& label, const std::function<bool()>& done);

    // The current job as a Job once its layout is on top and `ready` holds
    // for it; null otherwise.
    template <class Job> Job* onTop(const std::function<bool(Job&)>& ready)
    {
        auto* job = dynamic_cast<Job*>(currentJob());
        return job && top() == job->getLayout() && ready(*job) ? job : nullptr;
    }
    // The activity started, then the job once onTop (null past the bound).
    template <class Job> Job* startActivity(std::int32_t code, const std::function<bool(Job&)>& ready)
    {
        startActivity(code);
        Job* job = nullptr;
        follow([&] { return (job = onTop(ready)) != nullptr; }, kStepMs);
        return job;
    }
    // The key pressed, then the job once onTop (null past the bound).
    template <class Job> Job* pressInto(const std::string& label, const std::function<bool(Job&)>& ready)
    {
        Job* job = nullptr;
        return press(label, [&] { return (job = onTop(ready)) != nullptr; }) ? job : nullptr;
    }

    // The bytes of a medium as the user interface reads them, as hex: its
    // original rendition into a destination (a text in angle brackets when
    // none came).
    std::string mediumBytes(const CVXLMediaRefHandle& medium);

    // The walk of the menu's "Tessel" entry (activity 88) to a message: the
    // thread list, Continue on the thread of that id, View on its selected
    // message. The view once it shows a slide; null when a screen did not
    // come within its bound (topText() shows where the walk stopped).
    CVXLMessageViewJob* viewMessage(const std::string& threadId);
    // What the walk met: the ids of the threads listed, joined by " ", and
    // each screen's job type in order ("30 26 35").
    const std::string& threadsListed() const { return threadsListed_; }
    const std::string& jobsWalked() const { return jobsWalked_; }
    // The thread's message list the walk went through (null before).
    CVXLMessageListJob* messageList() const { return messageList_; }

private:
    void configure();
    bool take();

    EngineDriver driver_;
    TraceJob menu_ {"menu"};
    std::vector<std::unique_ptr<CVXLEvent>> activities_;
    std::vector<CVXLLayout*> shown_;
    std::string threadsListed_;
    std::string jobsWalked_;
    CVXLMessageListJob* messageList_ = nullptr;
};
