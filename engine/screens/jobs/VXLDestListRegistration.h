#pragma once

#include "engine/core/jobs/VXLHsm.h"
#include "engine/core/jobs/VXLSimpleEvent.h"
#include "engine/screens/jobs/VXLEarlierRunRequest.h"
#include "engine/service/VRAXJobRequest.h"

#include <cstdint>
#include <optional>

class CVXLEvent;
class CVXLEventHandler;
class CVXLScreenServices;
class CVXLUiJob;

// The registration and destination-list download a UI job waits for, as a
// machine of its own: the request to the VRAX job, a spinner with a poll
// until the download names its size, the progress display after, and the
// cancel notice of a request the user cancelled. The destination chooser
// and the destination-list refresh job each hold one and keep their own
// states: the job's registering state starts it on entry, stops it on exit
// and hands it the reply, the poll and the child screens' answers; what it
// comes to is the job's to follow, and the job leaves that state for every
// outcome but Going. The request and the poll use the codes the job gives.
// The job's state runs it through runIn.
class CVXLDestListRegistration : public CVXLHsm {
public:
    static constexpr std::uint32_t kPollMs = 100;
    static constexpr std::uint32_t kProgressState = 4;
    static constexpr std::int32_t kErrorRegistration = 66;
    // "You have chosen to cancel registration."
    static constexpr std::uint32_t kNoticeCancelled = 2;
    // "There was an error trying to register your phone."
    static constexpr std::uint32_t kFailedText = 756;

    // What an event handed over comes to.
    enum class Outcome {
        // Still waiting, or the cancel notice shown.
        Going,
        Registered,
        // The registration's error screen is shown.
        Failed,
        // A key on the spinner or the progress display; the traffic is
        // cancelled.
        Withdrawn,
        // A key on the cancel notice.
        Left,
    };

    // `who` opens the job's log lines.
    CVXLDestListRegistration(CVXLUiJob& job, std::int32_t replyCode, std::int32_t pollCode, const char* who);

    // "vrax.ver_id" names a destination list: the key is emptied, not
    // removed, when the registration is undone.
    static bool isRegistered(const CVXLScreenServices* services);

    // Takes the VRAX job from the job's services, at the start of a run. A
    // request still out then, or answered and not yet read, is an earlier
    // run's: its answer is never this run's.
    void takeVraxJob();
    // False (logged) when there is no VRAX job or the request is still out.
    // While an earlier run's request is out the send waits for its answer.
    bool send();
    // Cancels the job's traffic with the VRAX job, and a send still waiting.
    void cancel();
    // True once for the answer of an earlier run's request, which the job
    // finishes unread before it calls sendWaited().
    bool takeEarlierAnswer(const CVXLEvent* event);
    void sendWaited();

    // The rows of the job state the registration runs in: the state's entry
    // starts it, its exit stops it, and the reply, the poll and the child
    // screens' answers are handed to it. What the event comes to; none for
    // an event that is not the registration's.
    std::optional<Outcome> runIn(const CVXLEvent* event);
    // After a send: the spinner, and the poll armed.
    void start();
    Outcome take(const CVXLEvent* event);
    // Back to idle, the spinner or progress display taken down and the poll
    // cancelled; a request out stays out.
    void stop();
    // With Withdrawn and Left: the key was Exit.
    bool leftByExit() const { return byExit_; }

    // The error screen of a failed reply: for a service error `textId` with
    // the server's detail, " (7)", else the error alone.
    void showFailure(std::int32_t result, std::int32_t errorCode, std::uint32_t textId);

    const CVRAXJobRequest& request() const { return request_; }

private:
    // The job's reply and poll codes arrive as these.
    static constexpr std::int32_t kSignalReply = kSignalUser;
    static constexpr std::int32_t kSignalPoll = kSignalUser + 1;
    static constexpr std::int32_t kSignalStart = kSignalUser + 2;
    // A child screen's answer, as the leave it asks for.
    static constexpr std::int32_t kSignalLeft = kSignalUser + 3;
    static constexpr std::int32_t kSignalLeftByExit = kSignalUser + 4;

    CVXLHsmState Initial(const CVXLEvent* event);
    CVXLHsmState Idle(const CVXLEvent* event);
    CVXLHsmState Registering(const CVXLEvent* event);
    CVXLHsmState WaitStart(const CVXLEvent* event);
    CVXLHsmState Progress(const CVXLEvent* event);
    CVXLHsmState Cancelled(const CVXLEvent* event);

    std::int32_t signalIn(const CVXLEvent* event) const;
    CVXLHsmState answer(const CVXLEvent& reply);
    CVXLHsmState report(Outcome outcome, bool byExit = false);
    bool downloadStarted() const;
    void stopPolling();

    CVXLUiJob& job_;
    const char* who_;
    CVRAXJobRequest request_;
    CVXLSimpleEvent poll_;
    CVXLEventHandler* vraxJob_ = nullptr;
    CVXLEarlierRunRequest earlier_ {request_};
    Outcome outcome_ = Outcome::Going;
    bool byExit_ = false;
};
