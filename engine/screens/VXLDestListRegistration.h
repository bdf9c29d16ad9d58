#pragma once

#include "engine/core/jobs/VXLSimpleEvent.h"
#include "engine/screens/VXLEarlierRunRequest.h"
#include "engine/service/VRAXJobRequest.h"

#include <cstdint>

class CVXLEvent;
class CVXLEventHandler;
class CVXLScreenServices;
class CVXLUiJob;

// The registration and destination-list download a UI job waits for: the
// request to the VRAX job, the poll for the download's size (a spinner until
// it is named, the progress display after) and the screens of the reply. The
// destination chooser and the destination-list refresh job each own one and
// keep their own states; the request and the poll use the codes the job
// gives, and come back to it.
class CVXLDestListRegistration {
public:
    static constexpr std::uint32_t kPollMs = 100;
    static constexpr std::uint32_t kProgressState = 4;
    static constexpr std::int32_t kErrorRegistration = 66;
    // "You have chosen to cancel registration."
    static constexpr std::uint32_t kNoticeCancelled = 2;
    // "There was an error trying to register your phone."
    static constexpr std::uint32_t kFailedText = 756;

    // What a reply comes to; the screen of the last two is shown.
    enum class Outcome {
        Registered,
        Cancelled,
        Failed,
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

    // The spinner, and the poll armed.
    void startWaiting();
    // At the poll: true once the download has named its size, else the poll
    // is armed again.
    bool downloadStarted();
    void stopPolling();
    void showProgress();

    // Shows the notice of a reply the user cancelled, the registration's
    // error screen of a failed one.
    Outcome answer(const CVXLEvent& reply);
    // The error screen of a failed reply: for a service error `textId` with
    // the server's detail, " (7)", else the error alone.
    void showFailure(std::int32_t result, std::int32_t errorCode, std::uint32_t textId);

    const CVRAXJobRequest& request() const { return request_; }

private:
    CVXLUiJob& job_;
    const char* who_;
    CVRAXJobRequest request_;
    CVXLSimpleEvent poll_;
    CVXLEventHandler* vraxJob_ = nullptr;
    CVXLEarlierRunRequest earlier_ {request_};
};
