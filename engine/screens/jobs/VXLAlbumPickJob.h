#pragma once

#include "engine/access/MediaAccessRequests.h"
#include "engine/core/base/VXLString.h"
#include "engine/screens/jobs/VXLUiJob.h"
#include "engine/screens/layouts/VXLLayoutList.h"

#include <cstdint>

class CMediaAccessManager;
class CVXLAlbum;

// The base of the screens that list the subscriber's online albums (a list
// layout, type 0) and let the user pick one, create, rename or delete one,
// or send one. The list comes from the Media Access Manager one album per
// request, a window at a time; the picked album goes back to the program
// in named values. Leaving the job gives the manager its previous list
// back; a stop is answered once that is done and nothing is outstanding.
//
// The albums are the manager's: a change that succeeds deletes every one it
// holds, so the list is let go before a change is sent and fetched again
// after it, whatever its result.
class CVXLAlbumPickJob : public CVXLUiJob {
public:
    static constexpr std::int32_t kFirstExternalCode = 130;

    // Replies of the job's requests.
    static constexpr std::int32_t kReplyRange = 130;
    static constexpr std::int32_t kReplyList = 131;
    static constexpr std::int32_t kReplyRestore = 132;
    static constexpr std::int32_t kReplyCreate = 133;
    static constexpr std::int32_t kReplyRename = 134;
    static constexpr std::int32_t kReplyDelete = 135;
    static constexpr std::int32_t kReplyResync = 136;

    // Signals.
    static constexpr std::int32_t kSignalDelete = 117;
    static constexpr std::int32_t kSignalCreate = 118;
    static constexpr std::int32_t kSignalRefetch = 119;
    static constexpr std::int32_t kSignalRename = 120;
    static constexpr std::int32_t kSignalContinue = 121;
    static constexpr std::int32_t kSignalRange = 122;
    static constexpr std::int32_t kSignalSend = 123;
    static constexpr std::int32_t kSignalCloseBack = 124;
    static constexpr std::int32_t kSignalCloseExit = 125;
    static constexpr std::int32_t kSignalNext = 126;
    static constexpr std::int32_t kSignalUpdate = 127;
    static constexpr std::int32_t kSignalArgument = 128;
    static constexpr std::int32_t kSignalNoArgument = 129;

    static constexpr const char* kPropertyAlbum = "album_summary";

    // The steps of a window fetch.
    enum FetchStep : std::uint32_t {
        kFetchWindow = 0,
        kFetchFirstFollow = 1,
        kFetchSecondFollow = 2,
        kFetchDone = 3
    };

    CVXLAlbumPickJob();
    ~CVXLAlbumPickJob() override;

    CVXLLayout* getLayout() override { return &layout_; }
    void onLayoutAction(std::uint32_t eventId) override;
    void init() override;
    void onEvent(CVXLEvent* event) override;
    std::int32_t onFinished() override;

    CVXLLayoutList& layout() { return layout_; }
    bool isBrowsing() { return isInState(browseState()); }
    bool isFinished() { return isIn(&CVXLAlbumPickJob::Answered); }
    bool listOpen() const { return run_.listOpen; }
    std::uint32_t fetchStep() const { return run_.fetchStep; }
    const CVXLString& preselectedId() const { return run_.preselectedId; }

protected:
    // The state the user browses the list in.
    virtual CVXLStateHandler browseState();
    // The layout state the job starts in.
    virtual std::uint32_t startState() const = 0;
    // Sends a range for the album at the index; the test of the fetch steps
    // sees each one.
    virtual void sendRange(CMediaElementRequest& request, std::int32_t index);

    // One step of the window fetch; whether a request was sent.
    bool fetchNext();
    // The list layout forgets its albums and their uses go back.
    void forgetList();
    void cancelMediaTraffic();
    // The focused album, null when none.
    CVXLAlbum* focusedAlbum();
    // Leaves the screen and hands the focused album over as "album_summary".
    CVXLHsmState handOver(std::int32_t result);
    CVXLHsmState closeWith(std::int32_t kind);
    CVXLHsmState leaveWith(std::int32_t result) override
    {
        return closeWith(result == kEvExit ? kSignalCloseExit : kSignalCloseBack);
    }
    // The error of a start that failed (Failed): every answer leaves with
    // Exit.
    CVXLHsmState acknowledged() override { return closeWith(kSignalCloseExit); }

    CVXLStateHandler toState(CVXLHsmState (CVXLAlbumPickJob::*state)(const CVXLEvent*))
    {
        return toHandler(state);
    }

    // States.
    CVXLHsmState Initial(const CVXLEvent* e);
    CVXLHsmState Root(const CVXLEvent* e);
    CVXLHsmState Start(const CVXLEvent* e);
    CVXLHsmState OpenList(const CVXLEvent* e);
    CVXLHsmState Busy(const CVXLEvent* e);
    CVXLHsmState ListOpening(const CVXLEvent* e);
    CVXLHsmState FetchFirst(const CVXLEvent* e);
    CVXLHsmState WaitFirst(const CVXLEvent* e);
    CVXLHsmState FirstWindow(const CVXLEvent* e);
    CVXLHsmState Refetch(const CVXLEvent* e);
    CVXLHsmState WaitMore(const CVXLEvent* e);
    CVXLHsmState FetchMore(const CVXLEvent* e);
    CVXLHsmState RefetchPending(const CVXLEvent* e);
    CVXLHsmState Browse(const CVXLEvent* e);
    CVXLHsmState HandedOver(const CVXLEvent* e);
    CVXLHsmState Work(const CVXLEvent* e);
    CVXLHsmState Create(const CVXLEvent* e);
    CVXLHsmState Rename(const CVXLEvent* e);
    CVXLHsmState Delete(const CVXLEvent* e);
    CVXLHsmState ErrorBack(const CVXLEvent* e);
    CVXLHsmState refetchAfterError(std::int32_t leave);
    CVXLHsmState ToBrowse(const CVXLEvent* e);
    CVXLHsmState AfterError(const CVXLEvent* e);
    CVXLHsmState Failed(const CVXLEvent* e);
    CVXLHsmState Closing(const CVXLEvent* e);
    CVXLHsmState Closed(const CVXLEvent* e);

    CMediaAccessBasicRequest listRequest_ {kMediaAlbumList, kReplyList};
    CMediaAccessBasicRequest restoreRequest_ {kMediaAlbumListEnd, kReplyRestore};
    CMediaElementRequest rangeRequest_ {kMediaAlbumAt, kReplyRange};
    CMediaElementRequest spareRangeRequest_ {kMediaAlbumAt, kReplyRange};
    CMediaAlbumTextRequest createRequest_ {kMediaCreateAlbum, kReplyCreate};
    CMediaElementRequest renameRequest_ {kMediaRenameAlbum, kReplyRename};
    CMediaAlbumTextRequest deleteRequest_ {kMediaDeleteAlbum, kReplyDelete};
    CMediaElementRequest resyncRequest_ {kMediaReleaseAlbums, kReplyResync};
    CMediaAccessManager* mam_ = nullptr;
    CVXLLayoutList layout_;
    // The result of the reply being dispatched.
    std::int32_t lastResult_ = 0;

    // What a run keeps, started afresh with each run.
    struct Run {
        CVXLString preselectedId;
        std::uint32_t fetchStep = kFetchWindow;
        // The range the reply being dispatched brought.
        CMediaElementRequest* arrived = nullptr;
        bool listOpen = false;
        // The list was asked for: the manager takes it in place of its own as
        // the request reaches it, whatever the answer.
        bool listAsked = false;
        CVXLEvent* stopEvent = nullptr;
        bool closed = false;
    };
    Run run_ {};

private:
    CVXLHsmState commandInBrowse(std::int32_t signal);
    // Takes an arrived album into the window.
    void mergeRange();
    // The refined signal of Update, 0 for none.
    std::int32_t refineUpdate();
    bool isFetching();
    void answerStopWhenIdle();
    // The manager holds the album list in place of its previous list.
    bool listTaken() const;
    void giveListBack();
};
