#include "engine/access/AlbumSummaryJob.h"
#include "engine/access/LocalMediaElementJob.h"
#include "engine/access/MediaAccessManager.h"
#include "engine/access/MediaAccessRequests.h"
#include "engine/access/MediaElementJob.h"
#include "engine/access/MediaSelection.h"
#include "engine/files/VXLFileStoreManager.h"
#include "engine/media/LocalMediaManager.h"
#include "engine/media/VXLLocalMediaRequest.h"
#include "engine/media/VXLMediaStoreManager.h"
#include "engine/media/VXLOnlineMediaRequest.h"
#include "tests/support/FileStoreFixture.h"
#include "tests/support/FolderMediaSource.h"
#include "tests/support/JobTreeDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::int32_t kMemberReply = 5;

// The online (album C1) or local (phone location) member job over a stand-in
// media manager, which a test may give a handler.
struct MemberJobRig {
    JobTreeDriver driver;
    TraceJob requester {"requester"};
    TraceJob media {"media manager"};
    CMediaElementJob onlineJob;
    CLocalMediaElementJob localJob;
    CMediaMemberJob* job;
    CMediaOpenAlbumRequest album {kMemberReply};
    CMediaLocationRequest location {kMemberReply};

    explicit MemberJobRig(bool online)
        : job(online ? static_cast<CMediaMemberJob*>(&onlineJob) : &localJob)
    {
        job->setMediaManager(&media);
        driver.attach(&media);
        driver.attach(&requester);
        driver.attach(job);
        driver.runUntilIdle();
        album.setFileName("C1");
        location.setStoreIndex(1);
    }

    // Answers an item request the media manager held, of either kind: a
    // fetch gets the item "I<index>", a listing no entries.
    void answerItemRequest(CVXLEvent* event)
    {
        if (!dynamic_cast<CLocalMediaManager::Listing*>(event)) {
            auto* item = new CVXLMediaItem();
            auto* local = dynamic_cast<CVXLLocalMediaRequest*>(event);
            auto* online = local ? nullptr : static_cast<CVXLOnlineMediaRequest*>(event);
            item->setId(("I" + std::to_string(local ? local->index : online->index)).c_str());
            (local ? local->item : online->item) = item;
        }
        event->setResult(kResultSucceeded);
        media.finishEvent(event);
        driver.runUntilIdle();
    }

    void post(CVXLEvent& request)
    {
        requester.post(job, &request);
        driver.runUntilIdle();
    }
    // Opens the job's album or location.
    void postOpen(CMediaAccessBasicRequest& open)
    {
        open.setOrigin(job == &onlineJob ? static_cast<CMediaAccessRequest*>(&album) : &location);
        post(open);
    }
};

// A fetch before an open, or after a close, fails at once: 81 online, 80
// local. Nothing reaches a media manager.
TEST(MediaMemberJobs, AFetchBeforeOpenFails)
{
    struct Case {
        const char* name;
        bool online;
        bool openThenClose;
        std::int32_t result;
    };
    const Case cases[] = {
        {"online, never opened", true, false, kResultOnlineListNotOpened},
        {"online, closed", true, true, kResultOnlineListNotOpened},
        {"local, never opened", false, false, kResultLocalListNotOpened},
        {"local, closed", false, true, kResultLocalListNotOpened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemberJobRig rig(c.online);
        if (c.openThenClose) {
            const std::size_t before = rig.requester.results.size();
            CMediaAccessBasicRequest open(1, kMemberReply);
            rig.postOpen(open);
            CMediaAccessBasicRequest close(0, kMemberReply);
            rig.post(close);
            ASSERT_EQ(rig.requester.results.size(), before + 2);
            EXPECT_EQ(rig.requester.results[before], 0);
            EXPECT_EQ(rig.requester.results[before + 1], 0);
        }
        CMediaFetchRequest fetch(kMemberReply);
        fetch.count = 3;
        rig.post(fetch);
        ASSERT_FALSE(rig.requester.results.empty());
        EXPECT_EQ(rig.requester.results.back(), c.result);
        for (std::int32_t code : rig.media.codes)
            EXPECT_EQ(code, kEventStart) << "a request reached the media manager";
        rig.job->stop();
        rig.driver.runUntilIdle();
    }
}

// Codes a member job does not know are answered at once.
TEST(MediaMemberJobs, UnknownOperationsAreAnswered)
{
    JobTreeDriver driver;
    TraceJob requester("requester");
    CMediaElementJob online;
    CLocalMediaElementJob local;
    CAlbumSummaryJob albums;
    for (CMediaMemberJob* job : {static_cast<CMediaMemberJob*>(&online),
             static_cast<CMediaMemberJob*>(&local), static_cast<CMediaMemberJob*>(&albums)})
        driver.attach(job);
    driver.attach(&requester);
    driver.runUntilIdle();
    for (CMediaMemberJob* job : {static_cast<CMediaMemberJob*>(&online),
             static_cast<CMediaMemberJob*>(&local), static_cast<CMediaMemberJob*>(&albums)}) {
        SCOPED_TRACE(job->name());
        CMediaAccessBasicRequest odd(9, kMemberReply);
        requester.post(job, &odd);
        driver.runUntilIdle();
        ASSERT_FALSE(requester.results.empty());
        EXPECT_EQ(requester.results.back(), kResultFailed);
    }
}

// A fetch cancelled while the media manager builds its item, then the next
// fetch: the next one reaches the media manager as a request of its own and
// is answered with its own item, not with the late answer to the cancelled
// one.
TEST(MediaMemberJobs, AFetchAfterACancelledOneGetsItsOwnItem)
{
    for (const bool online : {true, false}) {
        SCOPED_TRACE(online ? "online" : "local");
        // The media manager keeps each item request until the test answers
        // it, and notes the index it was asked for.
        std::vector<CVXLEvent*> held;
        std::vector<std::int32_t> asked;
        MemberJobRig rig(online);
        rig.media.handler = [&](TraceJob& self, CVXLEvent* event) {
            if (auto* local = dynamic_cast<CVXLLocalMediaRequest*>(event)) {
                held.push_back(event);
                asked.push_back(local->index);
            } else if (auto* remote = dynamic_cast<CVXLOnlineMediaRequest*>(event)) {
                held.push_back(event);
                asked.push_back(remote->index);
            } else {
                self.finishEvent(event);
            }
        };
        const auto answerHeld = [&] {
            while (!held.empty()) {
                CVXLEvent* event = held.front();
                held.erase(held.begin());
                rig.answerItemRequest(event);
            }
        };

        CMediaAccessBasicRequest open(1, kMemberReply);
        rig.postOpen(open);
        ASSERT_EQ(rig.requester.results.back(), kResultSucceeded);

        CMediaFetchRequest first(kMemberReply);
        first.start = 0;
        first.count = 1;
        rig.post(first);
        ASSERT_EQ(held.size(), 1u);
        rig.requester.cancelEventsWith(rig.job);
        rig.driver.runUntilIdle();
        EXPECT_EQ(rig.requester.results.back(), kResultCancelled);

        CMediaFetchRequest second(kMemberReply);
        second.start = 1;
        second.count = 1;
        const std::size_t before = rig.requester.results.size();
        rig.post(second);
        answerHeld();
        answerHeld();
        EXPECT_EQ(asked, (std::vector<std::int32_t> {0, 1}));
        ASSERT_EQ(rig.requester.results.size(), before + 1);
        EXPECT_EQ(rig.requester.results.back(), kResultSucceeded);
        ASSERT_NE(second.item, nullptr);
        EXPECT_STREQ(second.item->id().c_str(), "I1");
        delete second.item;
        rig.job->stop();
        rig.driver.runUntilIdle();
    }
}

// A requester that goes away with its request, without cancelling it: a
// fetch of item 0, or a delete of the open location.
struct MemberRequesterWithRequest : TraceJob {
    MemberRequesterWithRequest()
        : TraceJob("gone")
    {
        fetch.start = 0;
        fetch.count = 1;
        location.setRefresh(true);
        location.setMediaMask(1);
        remove.setOrigin(&location);
    }
    CMediaFetchRequest fetch {kMemberReply};
    CMediaElementRequest location {kMediaDeleteLocalItems, kMemberReply};
    CMediaAccessBasicRequest remove {CLocalMediaElementJob::kDelete, kMemberReply};
};

// The dead request is not answered; the next one waits until what was out
// for it is back, then is served with its own item.
TEST(MediaMemberJobs, ARequesterDestroyedMidRequestLeavesTheJobFree)
{
    struct Case {
        const char* fact;
        bool online;
        bool walk;
    };
    const Case cases[] = {
        {"online fetch", true, false},
        {"local fetch", false, false},
        {"local delete walk, listing out", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fact);
        std::vector<CVXLEvent*> held;
        MemberJobRig rig(c.online);
        rig.media.handler = [&](TraceJob& self, CVXLEvent* event) {
            if (dynamic_cast<CVXLLocalMediaRequest*>(event) || dynamic_cast<CVXLOnlineMediaRequest*>(event))
                held.push_back(event);
            else
                self.finishEvent(event);
        };
        // Fetches get item I<index>; a listing gets no entries.
        const auto answerFirst = [&] {
            CVXLEvent* event = held.front();
            held.erase(held.begin());
            rig.answerItemRequest(event);
        };
        CMediaAccessBasicRequest open(1, kMemberReply);
        rig.postOpen(open);
        ASSERT_EQ(rig.requester.results.back(), kResultSucceeded);

        auto gone = std::make_unique<MemberRequesterWithRequest>();
        rig.driver.attach(gone.get());
        rig.driver.runUntilIdle();
        CMediaAccessRequest* request
            = c.walk ? static_cast<CMediaAccessRequest*>(&gone->remove) : &gone->fetch;
        gone->post(rig.job, request);
        rig.driver.runUntilIdle();
        ASSERT_EQ(held.size(), 1u);
        ASSERT_TRUE(rig.job->isInProgress(request));
        gone.reset();
        rig.driver.runUntilIdle();

        CMediaFetchRequest next(kMemberReply);
        next.start = 1;
        next.count = 1;
        const std::size_t before = rig.requester.results.size();
        rig.post(next);
        EXPECT_EQ(held.size(), 1u) << "the next fetch waits for the late answer";
        answerFirst();
        ASSERT_EQ(held.size(), 1u);
        answerFirst();
        ASSERT_EQ(rig.requester.results.size(), before + 1);
        EXPECT_EQ(rig.requester.results.back(), kResultSucceeded);
        ASSERT_NE(next.item, nullptr);
        EXPECT_STREQ(next.item->id().c_str(), "I1");
        delete next.item;
        rig.job->stop();
        rig.driver.runUntilIdle();
    }
}

// A delete walk that fails at once for want of a media manager is over: the
// job is not left walking, and a fetch cancelled once a manager is there is
// answered 24 at once, not put off as a walk's would be.
TEST(MediaMemberJobs, AWalkThatCouldNotStartIsOver)
{
    for (const bool refresh : {true, false}) {
        SCOPED_TRACE(refresh ? "the whole location" : "a selection of one");
        MemberJobRig rig(false);
        std::vector<CVXLEvent*> held;
        rig.media.handler = [&](TraceJob& self, CVXLEvent* event) {
            if (dynamic_cast<CVXLLocalMediaRequest*>(event))
                held.push_back(event);
            else
                self.finishEvent(event);
        };
        CMediaAccessBasicRequest open(1, kMemberReply);
        rig.postOpen(open);
        ASSERT_EQ(rig.requester.results.back(), kResultSucceeded);

        rig.localJob.setMediaManager(nullptr);
        CMediaSelection selection(nullptr, nullptr, false);
        CVXLMediaItem item;
        item.setName("a.jpg");
        selection.items().push_back(&item);
        CMediaElementRequest screen(kMediaDeleteLocalItems, kMemberReply);
        screen.setRefresh(refresh);
        CMediaAccessBasicRequest remove(CLocalMediaElementJob::kDelete, kMemberReply);
        remove.setOrigin(&screen);
        remove.setSelection(&selection);
        rig.post(remove);
        EXPECT_EQ(rig.requester.results.back(), kResultFailed);
        EXPECT_FALSE(rig.localJob.walking());

        rig.localJob.setMediaManager(&rig.media);
        CMediaFetchRequest fetch(kMemberReply);
        fetch.count = 1;
        rig.post(fetch);
        ASSERT_EQ(held.size(), 1u);
        const std::size_t before = rig.requester.results.size();
        rig.requester.cancelEventsWith(rig.job);
        rig.driver.runUntilIdle();
        ASSERT_EQ(rig.requester.results.size(), before + 1) << "the cancelled fetch was not answered";
        EXPECT_EQ(rig.requester.results.back(), kResultCancelled);
        rig.answerItemRequest(held.front());
        delete fetch.item;
        rig.job->stop();
        rig.driver.runUntilIdle();
    }
}

// The Media Access Manager over a stand-in for the Online Media Manager that
// notes each request its member jobs send it: an album of three items U1 to
// U3, an album list of 12, albums named by their position, new albums C9.
struct ThroughTheManager : CMediaAccessManager::Owner {
    JobTreeDriver driver;
    TraceJob requester {"requester"};
    TraceJob online {"online media manager"};
    CMediaAccessManager manager;
    std::vector<std::string> asked;

    ThroughTheManager()
    {
        online.handler = [this](TraceJob& self, CVXLEvent* event) {
            if (auto* request = dynamic_cast<CVXLOnlineMediaRequest*>(event))
                asked.push_back(answer(*request));
            self.finishEvent(event);
        };
        manager.setOwner(this);
        driver.attach(&online);
        driver.attach(&requester);
        driver.attach(&manager);
        driver.runUntilIdle();
    }
    ~ThroughTheManager()
    {
        manager.stop();
        driver.runUntilIdle();
    }

    CVXLEventHandler* onlineMediaManager() override { return &online; }
    CVXLEventHandler* localMediaManager() override { return nullptr; }
    CVXLEventHandler* inboundMessageManager() override { return nullptr; }
    CVXLMediaStoreManager* mediaStoreManager() override { return nullptr; }
    CVXLPersStore* settings() override { return nullptr; }
    void pushUIRequestCode(std::int32_t) override { }

    static std::string answer(CVXLOnlineMediaRequest& request)
    {
        request.setResult(kResultSucceeded);
        switch (request.requestCode()) {
        case kEventMediaItemAt: {
            const std::string uid = "U" + std::to_string(request.index + 1);
            request.item = new CVXLMediaItem();
            request.item->setId(uid.c_str());
            request.item->setUid(uid.c_str());
            request.item->setOnline(true);
            return "item-at " + std::to_string(request.index);
        }
        case kEventOnlineItemOperation: {
            std::string uids;
            for (std::uint32_t i = 0; i < request.uids.count(); ++i)
                uids += (i ? "," : "") + std::string(request.uids.at(i).c_str());
            return "item-op kind=" + std::to_string(request.kind) + " whole="
                + (request.wholeAlbum ? "1" : "0") + " uids=" + uids + " from=" + request.containerId.c_str()
                + " to=" + request.destinationId.c_str() + " mask=" + std::to_string(request.mediaBits);
        }
        case kEventMediaCount:
            request.total = 12;
            return "album-list";
        case kEventMediaAlbumAt:
            request.album.setName(("Album " + std::to_string(request.index)).c_str(), true);
            return "album-at " + std::to_string(request.index);
        case kEventOnlineDeleteAlbum:
            return std::string("delete-album ") + request.text.c_str();
        case kEventOnlineCreateAlbum: {
            const std::string title = request.text.c_str();
            request.text = "C9";
            return "create-album " + title;
        }
        case kEventOnlineRenameAlbum:
            return std::string("rename-album ")
                + (request.renamed ? request.renamed->identifier().c_str() : "-") + " "
                + (request.renamed ? request.renamed->name().c_str() : "-");
        default:
            return "code " + std::to_string(request.requestCode());
        }
    }

    std::int32_t send(CVXLEvent& request)
    {
        const std::size_t before = requester.results.size();
        requester.post(&manager, &request);
        driver.runUntilIdle();
        return requester.results.size() > before ? requester.results.back() : -1;
    }

    // Album C7 open with its three items fetched, U1 and U3 selected.
    void openAndSelect()
    {
        CMediaOpenAlbumRequest open(kMemberReply);
        open.setFileName("C7");
        ASSERT_EQ(send(open), 0);
        CMediaAccessQuery query(kMemberReply);
        query.bind(0, 3);
        ASSERT_EQ(send(query), 0);
        ASSERT_EQ(query.getResultList().size(), 3u);
        manager.toggleSelection(*query.getResultList()[0]);
        manager.toggleSelection(*query.getResultList()[2]);
        asked.clear();
    }
};

// The manager's copy (13), move (14) and online delete (16) reach the Online
// Media Manager as item operations of kind 3, 2 and 1, with the selection or,
// with the refresh flag, the whole album and no list; its album requests 10,
// 11, 12, 7 and 2 reach it through the album summary job's operations 2, 3,
// 1, 4 and 5, and their answers come back to the screen's request.
TEST(MediaMemberJobs, TheManagersRequestsReachTheOnlineMediaManager)
{
    using Send = std::function<std::int32_t(ThroughTheManager&, std::string * got)>;
    const auto itemOperation = [](std::int32_t code, bool whole) -> Send {
        return [code, whole](ThroughTheManager& rig, std::string*) {
            CMediaAlbumOperationRequest copyOrMove(kMemberReply);
            copyOrMove.destination = "C8";
            copyOrMove.setFlag(code == kMediaMoveItems ? 1 : 0);
            CMediaElementRequest remove(kMediaDeleteOnlineItems, kMemberReply);
            CMediaAccessRequest& request
                = code == kMediaDeleteOnlineItems ? static_cast<CMediaAccessRequest&>(remove) : copyOrMove;
            request.setRefresh(whole);
            return rig.send(request);
        };
    };
    const auto albumText = [](std::int32_t code, const char* text) -> Send {
        return [code, text](ThroughTheManager& rig, std::string* got) {
            CMediaAlbumTextRequest request(code, kMemberReply);
            request.text = text;
            const std::int32_t result = rig.send(request);
            *got = request.answer.c_str();
            return result;
        };
    };
    struct Case {
        const char* what;
        Send send;
        std::string asked;
        std::string got;
    };
    const Case cases[] = {
        {"copy the selection", itemOperation(kMediaCopyItems, false),
            "item-op kind=3 whole=0 uids=U1,U3 from=C7 to=C8 mask=3", ""},
        {"move the selection", itemOperation(kMediaMoveItems, false),
            "item-op kind=2 whole=0 uids=U1,U3 from=C7 to=C8 mask=3", ""},
        {"delete the selection", itemOperation(kMediaDeleteOnlineItems, false),
            "item-op kind=1 whole=0 uids=U1,U3 from=C7 to= mask=3", ""},
        {"copy the whole album", itemOperation(kMediaCopyItems, true),
            "item-op kind=3 whole=1 uids= from=C7 to=C8 mask=3", ""},
        {"move the whole album", itemOperation(kMediaMoveItems, true),
            "item-op kind=2 whole=1 uids= from=C7 to=C8 mask=3", ""},
        {"delete the whole album", itemOperation(kMediaDeleteOnlineItems, true),
            "item-op kind=1 whole=1 uids= from=C7 to= mask=3", ""},
        {"delete an album (operation 1)", albumText(kMediaDeleteAlbum, "C3"), "delete-album C3", ""},
        {"create an album (operation 2)", albumText(kMediaCreateAlbum, "Trip"), "create-album Trip", "C9"},
        {"rename an album (operation 3)",
            [](ThroughTheManager& rig, std::string* got) {
                CVXLAlbum album("Holiday");
                album.setIdentifier("C3");
                album.commit();
                album.setName("Work", false);
                CMediaElementRequest rename(kMediaRenameAlbum, kMemberReply);
                rename.setPayloadAlbum(&album);
                const std::int32_t result = rig.send(rename);
                *got = album.name().c_str();
                return result;
            },
            "rename-album C3 Work", "Work"},
        {"the album list (operation 4): its length in the parameter word",
            [](ThroughTheManager& rig, std::string* got) {
                CMediaElementRequest list(kMediaAlbumList, kMemberReply);
                const std::int32_t result = rig.send(list);
                *got = std::to_string(list.getOwner());
                CMediaElementRequest end(kMediaAlbumListEnd, kMemberReply);
                rig.send(end);
                return result;
            },
            "album-list", "12"},
        {"the album at a position (operation 5)",
            [](ThroughTheManager& rig, std::string* got) {
                CMediaElementRequest get(kMediaAlbumAt, kMemberReply);
                get.setData(4);
                const std::int32_t result = rig.send(get);
                *got = get.payloadAlbum() ? get.payloadAlbum()->name().c_str() : "none";
                return result;
            },
            "album-at 4", "Album 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThroughTheManager rig;
        rig.openAndSelect();
        std::string got;
        EXPECT_EQ(c.send(rig, &got), 0);
        EXPECT_EQ(rig.asked, std::vector<std::string> {c.asked});
        EXPECT_EQ(got, c.got);
        EXPECT_EQ(rig.manager.state(), CMediaAccessManager::kIdle);
    }
}

// The album summary job over a stand-in Online Media Manager that answers
// each request with a set result and album count, and fills in an album
// only when it succeeds.
struct AlbumSummaryRig {
    JobTreeDriver driver;
    TraceJob requester {"requester"};
    TraceJob online {"online media manager"};
    CAlbumSummaryJob job;
    std::int32_t result = kResultSucceeded;
    std::int32_t total = 0;

    AlbumSummaryRig()
    {
        online.handler = [this](TraceJob& self, CVXLEvent* event) {
            if (auto* request = dynamic_cast<CVXLOnlineMediaRequest*>(event)) {
                request->total = total;
                if (result == kResultSucceeded)
                    request->album.setName(("Album " + std::to_string(request->index)).c_str(), true);
                request->setResult(result);
            }
            self.finishEvent(event);
        };
        job.setMediaManager(&online);
        driver.attach(&online);
        driver.attach(&requester);
        driver.attach(&job);
        driver.runUntilIdle();
    }
    ~AlbumSummaryRig()
    {
        job.stop();
        driver.runUntilIdle();
    }
    std::int32_t send(CVXLEvent& request)
    {
        const std::size_t before = requester.results.size();
        requester.post(&job, &request);
        driver.runUntilIdle();
        return requester.results.size() > before ? requester.results.back() : -1;
    }
};

// The album list's length reaches the screen's parameter word only from a
// list that succeeded, and never below 0; a failed album-at leaves the
// caller's album as it was, not with the album of an earlier answer.
TEST(MediaMemberJobs, AnAlbumSummaryPassesOnOnlyWhatASucceededReplySays)
{
    struct Case {
        const char* fact;
        std::int32_t result;
        std::int32_t total;
        std::int64_t length;
    };
    const Case cases[] = {
        {"a list of 12", kResultSucceeded, 12, 12},
        {"an empty list", kResultSucceeded, 0, 0},
        {"a list the server counts below 0", kResultSucceeded, -5, 0},
        {"a failed list", kResultFailed, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fact);
        AlbumSummaryRig rig;
        rig.result = c.result;
        rig.total = c.total;
        CMediaElementRequest screen(kMediaAlbumList, kMemberReply);
        CMediaAccessBasicRequest list(CAlbumSummaryJob::kList, kMemberReply);
        list.setOrigin(&screen);
        EXPECT_EQ(rig.send(list), c.result);
        EXPECT_EQ(screen.getOwner(), c.length);
    }

    AlbumSummaryRig rig;
    CVXLAlbum first("Mine");
    CMediaAlbumFetchRequest got(kMemberReply);
    got.position = 4;
    got.album = &first;
    ASSERT_EQ(rig.send(got), kResultSucceeded);
    EXPECT_STREQ(first.name().c_str(), "Album 4");
    rig.result = kResultFailed;
    CVXLAlbum second("Mine");
    CMediaAlbumFetchRequest failed(kMemberReply);
    failed.position = 40;
    failed.album = &second;
    EXPECT_EQ(rig.send(failed), kResultFailed);
    EXPECT_STREQ(second.name().c_str(), "Mine");
}

// The Media Access Manager over the real Local Media Manager, a phone store
// (id 1) and a card store (id 2) over folders of the device root.
struct LocationRig : FileStoreFixture,
                     CMediaAccessManager::Owner,
                     CLocalMediaManager::Owner,
                     CVXLMediaStoreManager::Owner {
    FolderMediaSource source {
        {{1, "Phone", 1, true, "\\My Pictures"}, {2, "Card", 2, false, "\\Storage Card\\Pictures"}}};
    CVXLFileStoreManager files;
    CVXLMediaStoreManager stores;
    CLocalMediaManager local;
    TraceJob requester {"requester"};
    CMediaAccessManager manager;

    LocationRig()
    {
        root.makeFolder("My Pictures");
        root.makeFolder("Storage Card/Pictures");
        files.setFileStore(&store);
        stores.setOwner(this);
        local.setOwner(this);
        manager.setOwner(this);
        driver.attach(&files);
        driver.attach(&local);
        driver.attach(&stores);
        driver.attach(&requester);
        driver.attach(&manager);
        driver.runUntilIdle();
    }
    ~LocationRig()
    {
        manager.stop();
        driver.runUntilIdle();
    }

    CVXLEventHandler* onlineMediaManager() override { return nullptr; }
    CVXLEventHandler* localMediaManager() override { return &local; }
    CVXLEventHandler* inboundMessageManager() override { return nullptr; }
    CVXLMediaStoreManager* mediaStoreManager() override { return &stores; }
    CVXLPersStore* settings() override { return nullptr; }
    void pushUIRequestCode(std::int32_t) override { }
    CVXLPlatformMediaSource* mediaSource() override { return &source; }
    CVXLEventHandler* fileStoreManager() override { return &files; }

    std::int32_t send(CVXLEvent& request)
    {
        const std::size_t before = requester.results.size();
        requester.post(&manager, &request);
        driver.runUntilIdle(100000);
        return requester.results.size() > before ? requester.results.back() : -1;
    }
    // Opens the phone store showing the mask's kinds, selects all and
    // posts the delete; the caller steps the driver.
    void postDeleteAll(CMediaElementRequest& remove, std::uint8_t mask)
    {
        CMediaLocationRequest open(kMemberReply);
        open.setStoreIndex(1);
        open.setMediaMask(mask);
        ASSERT_EQ(send(open), 0);
        manager.setSelectionFlag(true);
        remove.setRefresh(true);
        remove.setMediaMask(mask);
        requester.post(&manager, &remove);
    }
    std::vector<std::string> left(const std::vector<std::string>& names) const
    {
        std::vector<std::string> there;
        for (const std::string& name : names)
            if (root.exists("My Pictures/" + name))
                there.push_back(name);
        return there;
    }
};

// "Select all" then Delete in a location filtered to some kinds (the refresh
// flag and the view's mask) takes the files of those kinds only: the walk
// steps past pictures, videos and sounds the view does not show, also when
// they lie between the ones it deletes or come first after a delete. A
// location of unshown kinds only is left whole; an item the source keeps
// after its delete ends the walk with 1000, skipped items before it or not.
TEST(MediaMemberJobs, ALocationDeleteTakesOnlyTheKindsShown)
{
    const std::vector<std::string> mixed = {"a.jpg", "b.3gp", "c.amr", "d.jpg", "e.3gp"};
    struct Case {
        std::vector<std::string> files;
        std::uint8_t mask;
        std::vector<std::string> kept;
        std::int32_t result;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {mixed, 1, {}, kResultSucceeded, {"b.3gp", "c.amr", "e.3gp"}},
        {mixed, 2, {}, kResultSucceeded, {"a.jpg", "c.amr", "d.jpg"}},
        {mixed, 3, {}, kResultSucceeded, {"c.amr"}},
        {mixed, 4, {}, kResultSucceeded, {"a.jpg", "b.3gp", "d.jpg", "e.3gp"}},
        {mixed, 7, {}, kResultSucceeded, {}},
        {{"b.3gp", "c.amr", "e.3gp"}, 1, {}, kResultSucceeded, {"b.3gp", "c.amr", "e.3gp"}},
        {{"a.3gp", "b.jpg", "c.jpg"}, 1, {"b.jpg"}, kResultFailed, {"a.3gp", "b.jpg", "c.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
            << "mask " << static_cast<int>(c.mask) << " over " << testing::PrintToString(c.files));
        LocationRig rig;
        for (const std::string& name : c.files)
            ASSERT_TRUE(rig.root.writeFile("My Pictures/" + name, "media bytes"));
        rig.source.keptDeletes.insert(c.kept.begin(), c.kept.end());
        CMediaLocationRequest open(kMemberReply);
        open.setStoreIndex(1);
        open.setMediaMask(c.mask);
        ASSERT_EQ(rig.send(open), 0);
        rig.manager.setSelectionFlag(true);
        CMediaElementRequest remove(kMediaDeleteLocalItems, kMemberReply);
        remove.setRefresh(true);
        remove.setMediaMask(c.mask);
        EXPECT_EQ(rig.send(remove), c.result);
        EXPECT_EQ(rig.left(c.files), c.left);
    }
}

// Deleting all of a large mixed location shown as pictures lists it once:
// the walk never starts the listing over after a delete, so its listing
// steps grow with the items, not with pictures times videos.
TEST(MediaMemberJobs, ALocationDeleteListsTheLocationOnce)
{
    for (int pairs : {4, 16, 64}) {
        SCOPED_TRACE(testing::Message() << pairs << " pictures between " << pairs << " videos");
        LocationRig rig;
        std::vector<std::string> files;
        std::vector<std::string> videos;
        for (int i = 0; i < pairs; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%03d.3gp", 2 * i);
            videos.push_back(name);
            files.push_back(name);
            std::snprintf(name, sizeof name, "%03d.jpg", 2 * i + 1);
            files.push_back(name);
        }
        for (const std::string& name : files)
            ASSERT_TRUE(rig.root.writeFile("My Pictures/" + name, "media bytes"));
        CMediaElementRequest remove(kMediaDeleteLocalItems, kMemberReply);
        rig.postDeleteAll(remove, 1);
        rig.driver.runUntilIdle(1000000);
        ASSERT_FALSE(rig.requester.results.empty());
        EXPECT_EQ(rig.requester.results.back(), kResultSucceeded);
        EXPECT_EQ(rig.left(files), videos);
        EXPECT_LE(rig.source.firstNameCalls + rig.source.nextNameCalls, static_cast<int>(files.size()) + 1);
    }
}

// The background uploader lists a store one name at a time through the same
// Local Media Manager. Its listing of the phone store, or of the card,
// between the steps of a delete of all pictures neither ends the walk early
// nor sends it past a picture: every picture goes, every video stays.
TEST(MediaMemberJobs, ALocationDeleteIsNotMovedByAnotherJobsListing)
{
    const std::vector<std::string> files
        = {"a.3gp", "b.jpg", "c.3gp", "d.3gp", "e.jpg", "f.jpg", "g.3gp", "h.jpg", "i.3gp"};
    const std::vector<std::string> videos = {"a.3gp", "c.3gp", "d.3gp", "g.3gp", "i.3gp"};
    for (std::int32_t store : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "the uploader lists store " << store);
        LocationRig rig;
        for (const std::string& name : files)
            ASSERT_TRUE(rig.root.writeFile("My Pictures/" + name, "media bytes"));
        ASSERT_TRUE(rig.root.writeFile("Storage Card/Pictures/z.jpg", "media bytes"));
        TraceJob uploader("uploader");
        rig.driver.attach(&uploader);
        rig.driver.runUntilIdle();
        CVXLLocalMediaRequest first(kEventLocalMediaRequest, kMemberReply);
        first.location().setByNumber(true);
        first.location().setNumber(store);
        CVXLLocalMediaRequest next(kEventLocalNextItemName, kMemberReply);
        bool listing = true;
        int names = 0;
        // Each answer asks for the next name, and after the last starts over.
        uploader.handler = [&](TraceJob& job, CVXLEvent* event) {
            const bool listed = event->result() == kResultSucceeded;
            job.finishEvent(event);
            if (!listing || (event != &first && event != &next))
                return;
            names += listed ? 1 : 0;
            job.post(&rig.local, listed ? &next : &first);
        };
        CMediaElementRequest remove(kMediaDeleteLocalItems, kMemberReply);
        rig.postDeleteAll(remove, 1);
        const std::size_t before = rig.requester.results.size();
        uploader.post(&rig.local, &first);
        for (int steps = 0; steps < 200000 && rig.requester.results.size() == before; ++steps)
            rig.driver.step();
        listing = false;
        rig.driver.runUntilIdle(100000);
        ASSERT_EQ(rig.requester.results.size(), before + 1) << "the delete was never answered";
        EXPECT_EQ(rig.requester.results.back(), kResultSucceeded);
        EXPECT_EQ(rig.left(files), videos);
        EXPECT_GE(names, 4) << "the uploader did not list between the walk's steps";
        EXPECT_TRUE(rig.root.exists("Storage Card/Pictures/z.jpg"));
    }
}

} // namespace
