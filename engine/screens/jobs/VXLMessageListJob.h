#pragma once

#include "engine/core/jobs/VXLSimpleEvent.h"
#include "engine/core/jobs/VXLUIRequestCodes.h"
#include "engine/core/settings/VXLConfigItem.h"
#include "engine/messaging/service/MessageServiceJob.h"
#include "engine/messaging/service/MessageServiceRequests.h"
#include "engine/records/OutboundQueueRequests.h"
#include "engine/records/VXLInboundRequests.h"
#include "engine/screens/jobs/VXLUiJob.h"
#include "engine/screens/layouts/VXLLayoutMessageList.h"

#include <cstdint>
#include <memory>
#include <vector>

class CVXLContactListElement;

// The base of the message box screens (UI jobs 21 to 26): a message list of
// one box or one thread, filled window by window through the job's own
// message service job (the pending list from the outbound queue, the
// premium list from the premium inbox). The user's choice on the selected
// message goes to the program as its signal number, with the message's
// summary in "message_summary"; the job then waits for the program's 12 or
// 13. Delete, Delete All, Save Message and Resend are carried out here and
// the window is loaded again; one that fails shows its error, and then the
// list as it was. In a thread, a queue notice that leaves the
// thread's messages as they are only updates the send states of the shown
// rows. A request once posted is awaited: after half a second a spinner
// shows, and Back or Exit first cancel what is out; a stop from outside
// cancels it too and ends the job once it is answered.
class CVXLMessageListJob : public CVXLUiJob {
public:
    static constexpr std::int32_t kFirstExternalCode = 129;

    // Replies of the job's requests, and its own timer.
    static constexpr std::int32_t kReplyList = 129;
    static constexpr std::int32_t kReplyDelete = 130;
    static constexpr std::int32_t kReplyBack = 131;
    static constexpr std::int32_t kReplySave = 132;
    static constexpr std::int32_t kReplyResend = 133;
    static constexpr std::int32_t kTimerWaiting = 134;
    static constexpr std::int32_t kReplyForward = 135;
    static constexpr std::int32_t kReplyRowStates = 136;
    static constexpr std::uint32_t kWaitBeforeSpinnerMs = 500;

    // Private signals. A choice the program is told (View, Reply, Forward
    // and the rest) is posted as the code it is told, kEv... of
    // VXLUiJobCodes.h.
    static constexpr std::int32_t kSignalKeyExit = 117;
    static constexpr std::int32_t kSignalKeyBack = 118;
    static constexpr std::int32_t kSignalDelete = 120;
    static constexpr std::int32_t kSignalDeleteAll = 121;
    static constexpr std::int32_t kSignalSaveMessage = 122;
    static constexpr std::int32_t kSignalResend = 123;
    static constexpr std::int32_t kSignalUpdate = 124;
    static constexpr std::int32_t kSignalReload = 125;

    // Notices and texts.
    static constexpr std::uint32_t kNoticeQueueFull = 20;
    static constexpr std::uint32_t kTextForwardPrefix = 752;
    // UI request codes that reload the list (9 for the pending list and a thread).
    static constexpr std::int32_t kUiOutboxChanged = kUIRequestOutboxChanged;
    static constexpr std::int32_t kUiMessagesChanged = kUIRequestMessagesChanged;
    static constexpr std::int32_t kUiMessagesChanged2 = kUIRequestPushPayload;

    static constexpr const char* kPropertySummary = "message_summary";
    static constexpr const char* kPropertyTitle = "message_title";
    static constexpr const char* kPropertyThread = "thread_id";
    static constexpr const char* kPropertyGoForward = "go_forward";

    CVXLMessageListJob(int typeId, std::uint32_t listMode, std::uint32_t startState);
    ~CVXLMessageListJob() override;

    int typeId() const override { return typeId_; }
    CVXLLayout* getLayout() override { return &layout_; }
    void init() override;
    void onEvent(CVXLEvent* event) override;
    void onLayoutAction(std::uint32_t eventId) override;
    void onUiRequest(std::int32_t code) override;
    std::int32_t onFinished() override;

    // The recipients of a reply to the summary (signal 44, 45 or 46) into
    // the contacts: the reply-to address, else the sender up to its first
    // ","; for Reply All also every To and Cc recipient; for Reply To Thread
    // the thread. The own address and the reply-to are never added twice.
    static void fillReplyRecipients(CVXLContactListElement& contacts, const CVXLMessageSummary& summary,
        std::int32_t signal, const CVXLString& ownAddress, const CVXLString& thread);

    CVXLLayoutMessageList& layout() { return layout_; }
    std::uint32_t listMode() const { return listMode_; }
    const CVXLString& threadId() const { return run_.threadId; }
    bool isListing() { return isIn(&CVXLMessageListJob::Listing); }
    bool isWaitingForProgram() { return isIn(&CVXLMessageListJob::WaitingForProgram); }

private:
    CVXLHsmState Initial(const CVXLEvent* event);
    CVXLHsmState Top(const CVXLEvent* event);
    CVXLHsmState Listing(const CVXLEvent* event);
    CVXLHsmState WaitingForProgram(const CVXLEvent* event);
    CVXLHsmState QueueFull(const CVXLEvent* event);
    CVXLHsmState ForwardChosen(const CVXLEvent* event);
    // A request is out; the spinner shows when the timer fires first.
    CVXLHsmState Waiting(const CVXLEvent* event);
    CVXLHsmState Loading(const CVXLEvent* event);
    // A save or forward is out: its success loads the window again.
    CVXLHsmState CommandOut(const CVXLEvent* event);
    // A delete out: its failure puts the rows back as they were.
    CVXLHsmState Deleting(const CVXLEvent* event);
    // A delete, save or forward failed: its error is shown over the list.
    CVXLHsmState CommandFailed(const CVXLEvent* event);
    CVXLHsmState ClosingDown(const CVXLEvent* event);

    // Where the layout state's requests go.
    CVXLEventHandler* requestTarget();
    // Posts the window's request; false when there is nothing to load.
    bool postReload();
    void takeListReply();
    // Moves a window that starts past the last message back to end on it;
    // false when it needs no move.
    bool moveWindowInside();
    void showOrUpdate();
    // The user's choice told to the program with the selected summary.
    void tellProgram(std::int32_t signal);
    CVXLHsmState handOver(std::int32_t signal);
    void postDelete();
    void postDeleteAll();
    // A failed delete leaves the rows and the selection as they were.
    void unmarkDeleted();
    void postSave();
    void postResend();
    void postForward();
    // A thread's queue notice: when the window still shows the thread's
    // messages, the send states of its rows are asked of the queue (true);
    // false when the window must be loaded again.
    bool postRowStates();
    void takeRowStates();
    // A request of the job not yet done with, its answer perhaps queued here.
    bool requestsOut() const;
    // Cancels what is out at the service job, the request target and the
    // outbound queue.
    void cancelRequestsOut();
    // A stop from outside, held while requests are out, is answered once
    // none is.
    void answerStopWhenIdle();
    // Cancels what is out and ends with the result once that is answered.
    CVXLHsmState closeDown(std::int32_t result);
    // Back goes forward where the program asked for it.
    CVXLHsmState leaveWith(std::int32_t result) override;
    CVXLStateHandler ownTop() const override { return toHandler(&CVXLMessageListJob::Top); }
    LeaveKeys leaveKeys() const override { return {kSignalKeyBack, kSignalKeyExit}; }
    void stopSpinner();

    int typeId_;
    std::uint32_t listMode_;
    std::uint32_t startState_;
    CVXLLayoutMessageList layout_;
    CMessageServiceJob service_;
    CMessageListRequest listRequest_ {kReplyList};
    CMessageQuery threadRequest_ {kReplyList};
    COutboxListRequest outboxRequest_ {kReplyList};
    CMessageItemRequest itemRequest_ {kReplyDelete};
    CMessageTextRequest deleteRequest_ {kServiceRequestRemoveFromThread, kReplyDelete};
    CMessageTextRequest deleteAllRequest_ {kServiceRequestDeleteThread, kReplyDelete};
    CMmboxStoreRequest saveRequest_ {kReplySave};
    COutboundRetryRequest resendRequest_ {kReplyResend};
    CNetworkMessageRequest forwardRequest_ {kReplyForward};
    // The rows' send states are filled into copies of the job's own: a
    // window loaded meanwhile frees the shown records.
    COutboundRefreshRequest rowStatesRequest_ {kReplyRowStates};
    std::vector<std::unique_ptr<CVXLMessageSummary>> rowStates_;
    CVXLSimpleEvent timer_ {kTimerWaiting};

    // What a run keeps, started afresh with each run.
    struct Run {
        // The thread shown (job 26), as the run was started with it.
        CVXLString threadId;
        CVXLString pendingId;
        bool rowStatesAgain = false;
        // A window asked after them reads newer states.
        bool rowStatesStale = false;
        // The selection a delete moved, put back when the delete fails.
        std::int32_t selectionBeforeDelete = -1;
        // The failed request's answer, read before it was finished.
        std::int32_t failedResult = 0;
        CVXLString failedText;
        // A reload asked outside Listing, run once when Listing is entered.
        std::uint8_t refreshPending = 0;
        // The window's first index when it was asked for.
        std::uint32_t askedFirst = 0;
        bool spinnerShown = false;
        CVXLEvent* heldStop = nullptr;
    };
    Run run_ {};
};
