#include "engine/media/OnlineMediaManager.h"

#include "engine/core/jobs/VXLCancelNotice.h"
#include "engine/media/LocalMediaManager.h"
#include "engine/media/VXLLocalMediaRequest.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/media/VXLMediaReadRequest.h"
#include "engine/media/VXLMediaRef.h"
#include "engine/media/VXLMediaStoreManager.h"
#include "engine/media/VXLOnlineMediaRequest.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/service/VraxJobRig.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/FolderMediaSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr std::int32_t kOnlineReply = 91;

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The manager over the service protocol job and the test server, with the
// configuration items a test sets.
struct OnlineRig : VraxJobRig, COnlineMediaManager::Owner {
    explicit OnlineRig(const std::string& windowSize = "10")
    {
        config[kCfgMediaBrowserWindowSize] = windowSize;
        config[kCfgImagePreviewMimeType] = "image/jpeg";
        manager.setOwner(this);
        driver.attach(&manager);
        driver.runUntilIdle();
        registered();
    }

    CVXLEventHandler* vraxJob() override { return &job; }
    bool configItem(std::int32_t item, CVXLString* text) override
    {
        const auto found = config.find(item);
        if (found == config.end())
            return false;
        *text = found->second.c_str();
        return true;
    }

    std::int32_t send(CVXLOnlineMediaRequest& request)
    {
        const std::size_t before = requester.results.size();
        requester.post(&manager, &request);
        const bool answered = pump([&] { return requester.results.size() > before; });
        return answered ? requester.results.back() : kNoAnswer;
    }

    std::map<std::int32_t, std::string> config;
    COnlineMediaManager manager;
};

// Configuration item 13 sizes the album pages, held to 5..10; the server sees
// the window asked for.
TEST(OnlineMediaManager, TheWindowSizeItemSizesAlbumPages)
{
    struct Case {
        const char* item;
        std::int32_t pageSize;
        const char* window;
    };
    for (const Case& c :
        {Case {"3", 5, "window=0,5"}, Case {"20", 10, "window=0,10"}, Case {"7", 7, "window=0,7"}}) {
        SCOPED_TRACE(c.item);
        OnlineRig rig(c.item);
        EXPECT_EQ(rig.manager.albumPageSize(), c.pageSize);
        ASSERT_TRUE(rig.serve("albums-last"));
        CVXLOnlineMediaRequest list(kEventMediaCount, kOnlineReply);
        EXPECT_EQ(rig.send(list), 0);
        EXPECT_EQ(list.total, 5);
        const auto lines = rig.log();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(has(lines[0], c.window)) << lines[0];
    }
}

// Albums on the page are answered from it; album 12 with 0-9 held fetches the
// page that starts at 12.
TEST(OnlineMediaManager, AnAlbumOffThePageFetchesThePageStartingAtIt)
{
    OnlineRig rig;
    ASSERT_TRUE(rig.serve("albums-last,albums-12"));
    CVXLOnlineMediaRequest list(kEventMediaCount, kOnlineReply);
    ASSERT_EQ(rig.send(list), 0);
    CVXLOnlineMediaRequest album(kEventMediaAlbumAt, kOnlineReply);
    album.index = 3;
    EXPECT_EQ(rig.send(album), 0);
    EXPECT_STREQ(album.album.identifier().c_str(), "C3");
    EXPECT_STREQ(album.album.name().c_str(), "Album 3");
    EXPECT_EQ(album.album.counter(1), 6);
    EXPECT_EQ(rig.log().size(), 1u);

    album.index = 12;
    EXPECT_EQ(rig.send(album), 0);
    EXPECT_STREQ(album.album.identifier().c_str(), "C12");
    const auto lines = rig.log();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(has(lines[1], "window=12,10")) << lines[1];
}

// A contents page is at least 5 long; the item is built from its entry, with
// the preview rendition the configuration names.
TEST(OnlineMediaManager, ItemsComeFromContentsPagesOfAtLeastFive)
{
    OnlineRig rig;
    rig.config[kCfgVideoPreviewMimeType] = "image/jpeg";
    ASSERT_TRUE(rig.serve("items"));
    struct Case {
        std::int32_t index;
        const char* uid;
        bool image;
        std::int32_t size;
        std::int32_t renditions;
    };
    for (const Case& c : {Case {0, "U1", true, 51234, 1}, Case {1, "U2", false, 0, 2}}) {
        SCOPED_TRACE(c.uid);
        CVXLOnlineMediaRequest at(kEventMediaItemAt, kOnlineReply);
        at.containerId = "C7";
        at.index = c.index;
        at.pageSize = 3;
        EXPECT_EQ(rig.send(at), 0);
        std::unique_ptr<CVXLMediaItem> item(at.item);
        ASSERT_NE(item, nullptr);
        EXPECT_STREQ(item->uid().c_str(), c.uid);
        EXPECT_EQ(item->isImage(), c.image);
        EXPECT_EQ(item->size(), c.size);
        EXPECT_TRUE(item->online());
        ASSERT_NE(item->mediaRef().get(), nullptr);
        const CVXLMediaRef& ref = *item->mediaRef().get();
        std::int32_t renditions = 0;
        for (std::uint32_t i = 0; i < CVXLMediaRef::kMaxRenditions; ++i)
            renditions += ref.rendition(i).inUse() ? 1 : 0;
        EXPECT_EQ(renditions, c.renditions);
    }
    const auto lines = rig.log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(has(lines[0], "window=0,5")) << lines[0];
}

// A rename the server refuses leaves the name as it was before the edit; one
// it accepts commits it.
TEST(OnlineMediaManager, ARefusedRenameRestoresTheName)
{
    OnlineRig rig;
    ASSERT_TRUE(rig.serve("error-info273,done"));
    CVXLAlbum album("Holiday");
    album.setIdentifier("C7");
    album.commit();
    album.setName("Beach", false);
    CVXLOnlineMediaRequest rename(kEventOnlineRenameAlbum, kOnlineReply);
    rename.renamed = &album;
    EXPECT_EQ(rig.send(rename), kResultNetworkNotice);
    EXPECT_STREQ(album.name().c_str(), "Holiday");
    EXPECT_FALSE(album.isModified());

    album.setName("Beach", false);
    EXPECT_EQ(rig.send(rename), 0);
    EXPECT_STREQ(album.name().c_str(), "Beach");
    EXPECT_FALSE(album.isModified());
    const auto lines = rig.log();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(has(lines[1], "request=container-update")) << lines[1];
}

// An item operation that the server reports with detail 273 is answered 0;
// three codes get a plain 0 and codes the manager does not serve 1000, none
// of them reaching the server.
TEST(OnlineMediaManager, ItemOperationsAndUnservedCodes)
{
    OnlineRig rig;
    ASSERT_TRUE(rig.serve("error-info273,done"));
    CVXLOnlineMediaRequest move(kEventOnlineItemOperation, kOnlineReply);
    move.kind = 2;
    move.containerId = "C7";
    move.destinationId = "C8";
    move.uids.insertAt("U1", 0);
    EXPECT_EQ(rig.send(move), 0);
    move.kind = 3;
    EXPECT_EQ(rig.send(move), 0);
    const auto lines = rig.log();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(has(lines[0], "request=move-req")) << lines[0];
    EXPECT_TRUE(has(lines[1], "request=copy-req")) << lines[1];

    struct Case {
        std::int32_t code;
        std::int32_t result;
    };
    const Case cases[] = {
        {kEventStoreTransferFileOpen, kResultFailed},
        {kEventLocalFirstStore, kResultFailed},
        {kEventXferCloseDone, kResultSucceeded},
        {kEventLocalAlbumBySelector, kResultSucceeded},
        {kEventLocalDeleteItemDone, kResultSucceeded},
    };
    for (const Case& c : cases) {
        CVXLOnlineMediaRequest other(c.code, kOnlineReply);
        EXPECT_EQ(rig.send(other), c.result) << std::hex << c.code;
    }
    move.kind = 9;
    EXPECT_EQ(rig.send(move), 1000);
    EXPECT_EQ(rig.log().size(), 2u);
}

// The online manager with a local one over a phone folder, which lends the
// sources of uploads.
struct UploadRig : OnlineRig, CLocalMediaManager::Owner, CVXLMediaStoreManager::Owner {
    UploadRig()
    {
        root.makeFolder("My Pictures/");
        stores.setOwner(this);
        local.setOwner(this);
        driver.attach(&local);
        driver.attach(&stores);
        driver.runUntilIdle();
    }

    CVXLPlatformMediaSource* mediaSource() override { return &source; }
    CVXLMediaStoreManager* mediaStoreManager() override { return &stores; }
    CVXLEventHandler* fileStoreManager() override { return &files; }

    // The phone store's first item, imported by the local manager.
    std::unique_ptr<CVXLMediaItem> importFirst()
    {
        CVXLLocalMediaRequest request(kEventMediaItemAt, kOnlineReply);
        request.location().setByNumber(true);
        request.location().setNumber(1);
        request.index = 0;
        requester.post(&local, &request);
        driver.runUntilIdle(100000);
        return std::unique_ptr<CVXLMediaItem>(request.item);
    }

    FolderMediaSource source {{{1, "Phone", 1, true, "\\My Pictures"}}};
    CVXLMediaStoreManager stores;
    CLocalMediaManager local;
};

std::string patterned(std::size_t n)
{
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return out;
}

// A local item's bytes go from the source the local manager lends, through
// the sink adapter, to the server as the body of "media-xfer"; an item that
// the server already has is answered 0 though no byte was asked for.
TEST(OnlineMediaManager, AnUploadSendsWhatTheMediaSourceHolds)
{
    struct Case {
        const char* name;
        const char* script;
        const char* uid;
        std::size_t size;
        std::size_t sent;
        std::int32_t result;
    } cases[] = {
        {"small picture", "upload-ack", "", 13, 13, 0},
        {"picture over three reads", "upload-ack", "", 120000, 120000, 0},
        {"known item the server does not find: nothing to send", "lookup-none,upload-ack", "U1", 7000, 0, 0},
        {"server refuses", "error-info273", "", 7000, 7000, kResultNetworkNotice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UploadRig rig;
        ASSERT_TRUE(rig.serve(c.script));
        rig.environment.store.set("vrax.max_image_upload_size", "200000");
        const std::string bytes = patterned(c.size);
        rig.root.writeFile("My Pictures/IMG_0001.jpg", bytes);
        std::unique_ptr<CVXLMediaItem> item = rig.importFirst();
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->size(), static_cast<std::int32_t>(c.size));
        item->setUid(c.uid);
        rig.environment.mimeTypes[item.get()] = "image/jpeg";

        CVXLOnlineMediaRequest upload(kEventOnlineUploadItem, kOnlineReply);
        upload.item = item.get();
        upload.text = "C7";
        upload.status = 1;
        EXPECT_EQ(rig.send(upload), c.result);
        EXPECT_EQ(upload.status, 0);
        // The lent source went back to the local manager.
        rig.driver.runUntilIdle(100000);
        EXPECT_EQ(rig.local.freeJobs(), CLocalMediaManager::kPoolSize);
        EXPECT_EQ(rig.source.openStreams, 0);
        const auto lines = rig.log();
        ASSERT_FALSE(lines.empty());
        const std::string& last = lines.back();
        EXPECT_TRUE(has(last, "request=media-xfer")) << last;
        if (c.result != kResultSucceeded)
            continue;
        EXPECT_TRUE(has(last, " attachment=" + std::to_string(c.sent) + " ")) << last;
        if (c.sent > 0) {
            EXPECT_TRUE(has(last, " sha256=" + rig.sha256(bytes))) << last;
        }
    }
}

// A picture edited after its import is sent as it is when uploaded: whole
// when it grew, and without a short body when it shrank.
TEST(OnlineMediaManager, AnUploadSendsThePictureAsItIsNotAsImported)
{
    struct Case {
        const char* fact;
        std::size_t imported;
        std::size_t now;
    } cases[] = {
        {"grown", 7000, 9000},
        {"shrunk", 7000, 5000},
        {"grown over a read", 7000, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fact);
        UploadRig rig;
        ASSERT_TRUE(rig.serve("upload-ack"));
        rig.environment.store.set("vrax.max_image_upload_size", "200000");
        rig.root.writeFile("My Pictures/IMG_0001.jpg", patterned(c.imported));
        std::unique_ptr<CVXLMediaItem> item = rig.importFirst();
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->size(), static_cast<std::int32_t>(c.imported));
        rig.environment.mimeTypes[item.get()] = "image/jpeg";
        const std::string edited = patterned(c.now + 3).substr(3);
        rig.root.writeFile("My Pictures/IMG_0001.jpg", edited);

        CVXLOnlineMediaRequest upload(kEventOnlineUploadItem, kOnlineReply);
        upload.item = item.get();
        upload.text = "C7";
        EXPECT_EQ(rig.send(upload), kResultSucceeded);
        rig.driver.runUntilIdle(100000);
        EXPECT_EQ(rig.local.freeJobs(), CLocalMediaManager::kPoolSize);
        const auto lines = rig.log();
        EXPECT_FALSE(lines.empty()) << "nothing reached the server";
        const std::string last = lines.empty() ? "" : lines.back();
        EXPECT_TRUE(has(last, "request=media-xfer")) << last;
        EXPECT_TRUE(has(last, " attachment=" + std::to_string(c.now) + " ")) << last;
        EXPECT_TRUE(has(last, " sha256=" + rig.sha256(edited))) << last;
    }
}

// A picture gone from the phone before its upload fails the upload, also
// after an upload that the server did not need a byte of.
TEST(OnlineMediaManager, AnUploadWhosePictureIsGoneFails)
{
    for (const bool afterNothingToSend : {false, true}) {
        SCOPED_TRACE(afterNothingToSend ? "after an upload with nothing to send" : "first upload");
        UploadRig rig;
        ASSERT_TRUE(rig.serve("lookup-none,upload-ack"));
        rig.root.writeFile("My Pictures/IMG_0001.jpg", patterned(7000));
        std::unique_ptr<CVXLMediaItem> item = rig.importFirst();
        ASSERT_NE(item, nullptr);
        rig.environment.mimeTypes[item.get()] = "image/jpeg";
        CVXLOnlineMediaRequest upload(kEventOnlineUploadItem, kOnlineReply);
        upload.item = item.get();
        upload.text = "C7";
        if (afterNothingToSend) {
            item->setUid("U1");
            ASSERT_EQ(rig.send(upload), kResultSucceeded);
        }
        const std::size_t exchanges = rig.log().size();
        ASSERT_EQ(std::remove(rig.root.hostPath("My Pictures/IMG_0001.jpg").c_str()), 0);
        item->setUid("");
        EXPECT_NE(rig.send(upload), kResultSucceeded);
        rig.driver.runUntilIdle(100000);
        EXPECT_EQ(rig.local.freeJobs(), CLocalMediaManager::kPoolSize);
        EXPECT_EQ(rig.log().size(), exchanges) << "nothing more reached the server";
    }
}

// An online item is answered at once; an item without media, or whose source
// cannot be lent, is answered with the failure and nothing reaches the server.
TEST(OnlineMediaManager, UploadsThatCannotStartAreAnswered)
{
    // Answers the open request without a source job.
    TraceJob lender {"lender"};
    UploadRig rig;
    rig.driver.attach(&lender);
    rig.driver.runUntilIdle();
    ASSERT_TRUE(rig.serve("upload-ack"));
    CVXLOnlineMediaRequest upload(kEventOnlineUploadItem, kOnlineReply);
    CVXLMediaItem bare;
    upload.item = &bare;
    EXPECT_EQ(rig.send(upload), kResultFailed);

    CVXLMediaItem online;
    online.mediaRef().addEntry("U9", "image/jpeg", &rig.manager, -1, -1, 10, true);
    upload.item = &online;
    EXPECT_EQ(rig.send(upload), kResultSucceeded);

    CVXLMediaItem local;
    local.mediaRef().addEntry("IMG_0001.jpg", "image/jpeg", &lender, -1, -1, 10, true);
    upload.item = &local;
    EXPECT_EQ(rig.send(upload), kResultFailed);
    EXPECT_EQ(std::count(lender.codes.begin(), lender.codes.end(), kEventFileStoreOpenForReading), 1);
    EXPECT_TRUE(rig.log().empty());
}

// Media references of online items, served by the manager under the Job
// Runner, each read into a destination of its own.
struct FetchRig : OnlineRig {
    static constexpr int kItems = 10;

    FetchRig()
    {
        driver.attach(&runner);
        driver.runUntilIdle();
        driver.root().setJobRunner(&runner);
    }
    // An item still serving when its handle goes stops, and the runner
    // deletes it once it has.
    ~FetchRig()
    {
        for (CVXLMediaRefHandle& ref : refs)
            ref = CVXLMediaRefHandle();
        driver.runUntilIdle();
    }

    // Asks for a rendition of an item through reference `at`.
    void read(int at, const char* id, std::int32_t sizeClass, const char* path = "")
    {
        refs[at].setMimeType("image/jpeg");
        refs[at].addEntry(id, "image/jpeg", &manager, -1, -1, -1, true);
        refs[at].get()->setSizeClass(sizeClass);
        refs[at].get()->setListener(&readers[at]);
        refs[at].get()->setRequestPath(path);
        ASSERT_EQ(refs[at].get()->submitRequest(), 1);
    }

    // Runs until the first n readers have seen their transfer end.
    bool ended(int n)
    {
        return pump([&] {
            for (int i = 0; i < n; ++i) {
                if (readers[i].ends == 0)
                    return false;
            }
            return true;
        });
    }

    CJobRunner runner;
    TestDestination readers[kItems];
    CVXLMediaRefHandle refs[kItems];
};

// Fetches queued together go out as one "media-req" of at most nine items;
// a request for another rendition or destination starts a batch of its own.
TEST(OnlineMediaManager, FetchesQueuedTogetherShareOneRequest)
{
    struct Read {
        const char* id;
        std::int32_t sizeClass;
        const char* path;
    };
    struct Case {
        const char* name;
        std::vector<Read> reads;
        std::vector<std::string> requests;
    };
    const Read preview[] = {{"I1", 1, ""}, {"I2", 1, ""}, {"I3", 1, ""}, {"I4", 1, ""}, {"I5", 1, ""},
        {"I6", 1, ""}, {"I7", 1, ""}, {"I8", 1, ""}, {"I9", 1, ""}, {"I10", 1, ""}};
    const Case cases[] = {
        {"nine", {preview, preview + 9}, {"numelem=9 ids=I1,I2,I3,I4,I5,I6,I7,I8,I9 "}},
        {"a tenth starts a second batch", {preview, preview + 10},
            {"numelem=9 ids=I1,I2,I3,I4,I5,I6,I7,I8,I9 ", "numelem=1 ids=I10 "}},
        {"a preview and a view of one item", {{"I1", 1, ""}, {"I1", 2, ""}},
            {"numelem=1 ids=I1 rend=THUMBNAIL_XY", "numelem=1 ids=I1 rend=SIZE_KEEP_ASPECT_RATIO"}},
        {"another destination", {{"I1", 1, ""}, {"I2", 1, "/other"}, {"I3", 1, ""}},
            {"numelem=1 ids=I1 ", "numelem=1 ids=I2 ", "numelem=1 ids=I3 "}},
    };
    // Each request document the server kept must be well-formed to xmllint too.
    const ToolCheck& xmllint = testCheckTool(testToolXmllint());
    if (xmllint.verdict == ToolVerdict::Fail)
        ADD_FAILURE() << xmllint.message;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FetchRig rig;
        std::string script = "fetch-none";
        for (std::size_t i = 1; i < c.requests.size(); ++i)
            script += ",fetch-none";
        ASSERT_TRUE(rig.serve(script));
        for (std::size_t i = 0; i < c.reads.size(); ++i)
            rig.read(static_cast<int>(i), c.reads[i].id, c.reads[i].sizeClass, c.reads[i].path);
        EXPECT_TRUE(rig.ended(static_cast<int>(c.reads.size())));
        const auto lines = rig.log();
        ASSERT_EQ(lines.size(), c.requests.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(has(lines[i], "request=media-req")) << lines[i];
            EXPECT_TRUE(has(lines[i], c.requests[i])) << lines[i];
            std::ifstream kept(rig.logPath + "." + std::to_string(i + 1) + ".xml", std::ios::binary);
            const std::string document {
                std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()};
            EXPECT_TRUE(has(document, "<media-req")) << i;
            if (xmllint.verdict == ToolVerdict::Ready) {
                EXPECT_TRUE(xmllintAccepts(document)) << document;
            }
        }
        // No item came: every reader got nothing.
        for (std::size_t i = 0; i < c.reads.size(); ++i)
            EXPECT_TRUE(rig.readers[i].bytes.empty()) << i;
    }
}

// Each reader gets exactly the bytes the server sent for its item, whatever
// the order of the parts; an item the reply leaves out ends its reader empty.
TEST(OnlineMediaManager, FetchedBytesEqualTheServers)
{
    const auto served = VraxJobRig::servedHashes();
    ASSERT_EQ(served.size(), 3u);
    struct Case {
        const char* script;
        bool whole[3];
    } cases[] = {
        {"fetch3", {true, true, true}},
        {"fetch3-split", {true, true, true}},
        {"fetch2of3", {true, false, true}},
    };
    static const char* const kIds[] = {"I1", "I2", "I3"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        FetchRig rig;
        ASSERT_TRUE(rig.serve(c.script));
        for (int i = 0; i < 3; ++i)
            rig.read(i, kIds[i], CVXLMediaRef::kSizeOriginal);
        EXPECT_TRUE(rig.ended(3));
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(kIds[i]);
            if (c.whole[i])
                EXPECT_EQ(rig.sha256(rig.readers[i].bytes), served.at(kIds[i]));
            else
                EXPECT_TRUE(rig.readers[i].bytes.empty());
        }
        const auto lines = rig.log();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(has(lines[0], "numelem=3 ids=I1,I2,I3 ")) << lines[0];
    }
}

// A request cancelled while other readers' fetches are out at the service
// protocol job, one batch taken and one queued behind it, ends only its own
// exchange: every reader still gets its picture, or its end when none came.
TEST(OnlineMediaManager, ACancelledRequestLeavesTheFetchesOfOtherReadersServed)
{
    FetchRig rig;
    ASSERT_TRUE(rig.serve("fetch9x200k,fetch-none,albums1"));
    for (int i = 0; i < 9; ++i)
        rig.read(i, ("F" + std::to_string(i + 1)).c_str(), CVXLMediaRef::kSizeOriginal);
    rig.read(9, "I1", CVXLMediaRef::kSizeOriginal);
    rig.driver.runUntilIdle();
    CVXLOnlineMediaRequest count(kEventMediaCount, kOnlineReply);
    rig.requester.post(&rig.manager, &count);
    for (int i = 0; i < 20 && !rig.manager.isInProgress(&count); ++i)
        rig.driver.step();
    ASSERT_TRUE(rig.manager.isInProgress(&count));
    rig.requester.cancelEventsWith(&rig.manager);

    EXPECT_TRUE(rig.ended(10)) << "a reader of a batch was never told its fetch was over";
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(rig.readers[i].bytes.size(), 200u * 1024) << "F" << i + 1;
    EXPECT_TRUE(rig.readers[9].bytes.empty());
    EXPECT_EQ(rig.requester.resultsOf(kOnlineReply), std::vector<std::int32_t> {kResultCancelled});
    // The cancelled request's exchange still runs, after the batches.
    EXPECT_TRUE(rig.pump([&] { return rig.log().size() == 3; }));
}

// The manager over a service protocol job that keeps every exchange until it
// is cancelled, and two requesters.
struct OnlineCancelRig : COnlineMediaManager::Owner {
    OnlineCancelRig()
    {
        vrax.handler = [this](TraceJob& self, CVXLEvent* event) {
            const std::int32_t code = event->effectiveCode();
            if (code == kEventStart || code == kEventStop)
                return self.finishEvent(event);
            if (code != kEventCancelNotice)
                return held.push_back(event);
            const CVXLEvent* cancelled = static_cast<CVXLCancelNotice*>(event)->cancelled();
            self.finishEvent(event);
            if (!answerCancels)
                return;
            const auto at = std::find(held.begin(), held.end(), cancelled);
            if (at == held.end())
                return;
            (*at)->setResult(kResultCancelled);
            self.finishEvent(*at);
            held.erase(at);
        };
        manager.setOwner(this);
        for (CVXLEventHandler* job :
            {static_cast<CVXLEventHandler*>(&vrax), static_cast<CVXLEventHandler*>(&first),
                static_cast<CVXLEventHandler*>(&second), static_cast<CVXLEventHandler*>(&manager)})
            driver.attach(job);
        driver.runUntilIdle();
    }
    ~OnlineCancelRig()
    {
        for (CVXLEvent* event : held)
            vrax.finishEvent(event);
        held.clear();
        driver.runUntilIdle();
        manager.stop();
        driver.runUntilIdle();
    }

    CVXLEventHandler* vraxJob() override { return &vrax; }
    bool configItem(std::int32_t, CVXLString*) override { return false; }

    // Steps until the manager holds the request without having answered it.
    bool taken(const CVXLEvent* request)
    {
        for (int i = 0; i < 20 && !manager.isInProgress(request); ++i)
            driver.step();
        return manager.isInProgress(request);
    }

    JobTreeDriver driver;
    TraceJob vrax {"vrax"};
    TraceJob first {"first"};
    TraceJob second {"second"};
    COnlineMediaManager manager;
    std::vector<CVXLEvent*> held;
    // False: a cancelled exchange stays held until the test ends it.
    bool answerCancels = true;
};

// A fetch cancelled, or gone with its requester, while it waits for its batch
// leaves the batch; the other requests collected with it are still served.
TEST(OnlineMediaManager, AFetchWithdrawnWhileCollectedLeavesTheOthersServed)
{
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "gone" : "cancelled");
        OnlineCancelRig rig;
        CVXLMediaReadRequest kept(kOnlineReply);
        kept.fileName = "I1";
        kept.first = "image/jpeg";
        // An answered heap request dies with its answer: only the one that
        // goes with its requester is on the heap.
        CVXLMediaReadRequest onStack(kOnlineReply);
        CVXLMediaReadRequest* withdrawn = gone ? new CVXLMediaReadRequest(kOnlineReply) : &onStack;
        withdrawn->fileName = "I2";
        withdrawn->first = "image/jpeg";
        rig.first.post(&rig.manager, &kept);
        rig.second.post(&rig.manager, withdrawn);
        ASSERT_TRUE(rig.taken(withdrawn));
        if (gone)
            delete withdrawn;
        else
            rig.second.cancelEventsWith(&rig.manager);
        rig.driver.runUntilIdle();
        EXPECT_EQ(rig.first.resultsOf(kOnlineReply), std::vector<std::int32_t> {kResultSucceeded});
        EXPECT_NE(kept.job, nullptr);
        EXPECT_EQ(rig.second.resultsOf(kOnlineReply),
            gone ? std::vector<std::int32_t> {} : std::vector<std::int32_t> {kResultCancelled});
        ASSERT_EQ(rig.held.size(), 1u);
        const auto* batch = dynamic_cast<CVRAXJobRequest*>(rig.held[0]);
        ASSERT_NE(batch, nullptr);
        ASSERT_NE(batch->batch, nullptr);
        EXPECT_EQ(batch->batch->count, 1);
        EXPECT_STREQ(batch->batch->slots[0].itemId.c_str(), "I1");
    }
}

// A request that goes with its requester while its exchange is out is not
// answered; the next request waits for that exchange to come back.
TEST(OnlineMediaManager, ARequestGoneWithItsRequesterIsNotAnswered)
{
    OnlineCancelRig rig;
    auto gone = std::make_unique<CVXLOnlineMediaRequest>(kEventMediaCount, kOnlineReply);
    rig.first.post(&rig.manager, gone.get());
    ASSERT_TRUE(rig.taken(gone.get()));
    rig.driver.runUntilIdle();
    ASSERT_EQ(rig.held.size(), 1u);
    gone.reset();
    CVXLOnlineMediaRequest next(kEventMediaCount, kOnlineReply);
    rig.second.post(&rig.manager, &next);
    rig.driver.runUntilIdle();
    EXPECT_TRUE(rig.first.resultsOf(kOnlineReply).empty());
    // The first exchange came back cancelled; the next one is out.
    ASSERT_EQ(rig.held.size(), 1u);
    EXPECT_TRUE(next.isBusy());
    rig.held[0]->setResult(kResultLastPage);
    rig.vrax.finishEvent(rig.held[0]);
    rig.held.clear();
    rig.driver.runUntilIdle();
    EXPECT_EQ(rig.second.resultsOf(kOnlineReply), std::vector<std::int32_t> {kResultSucceeded});
}

// A request cancelled while its exchange is out is answered at once; the
// exchange's late reply answers no request taken after it, which waits for
// that reply and is then served by its own exchange.
TEST(OnlineMediaManager, ACancelledRequestsLateReplyDoesNotReachTheNextRequest)
{
    for (const std::int32_t nextCode : {kEventMediaItemAt, kEventMediaCount}) {
        SCOPED_TRACE(nextCode == kEventMediaCount ? "an album count next" : "an item next");
        OnlineCancelRig rig;
        rig.answerCancels = false;
        CVXLOnlineMediaRequest cancelled(kEventMediaCount, kOnlineReply);
        rig.first.post(&rig.manager, &cancelled);
        rig.driver.runUntilIdle();
        ASSERT_EQ(rig.held.size(), 1u);
        rig.first.cancelEventsWith(&rig.manager);
        rig.driver.runUntilIdle();
        EXPECT_EQ(rig.first.resultsOf(kOnlineReply), std::vector<std::int32_t> {kResultCancelled});

        CVXLOnlineMediaRequest next(nextCode, kOnlineReply);
        next.containerId = "C7";
        rig.second.post(&rig.manager, &next);
        rig.driver.runUntilIdle();
        ASSERT_EQ(rig.held.size(), 1u) << "the next exchange went out under the cancelled one";
        CVXLEvent* late = rig.held[0];
        rig.held.clear();
        rig.vrax.finishEvent(late);
        rig.driver.runUntilIdle();
        EXPECT_TRUE(rig.second.resultsOf(kOnlineReply).empty())
            << "answered by the cancelled request's reply";

        ASSERT_EQ(rig.held.size(), 1u);
        CVRAXPageRequest* page = static_cast<CVRAXJobRequest*>(rig.held[0])->page;
        ASSERT_NE(page, nullptr);
        page->total = 3;
        page->received = 1;
        page->albums[0].containerId = "C1";
        page->media[0].uid = "U1";
        page->media[0].mimeType = "image/jpeg";
        rig.vrax.finishEvent(rig.held[0]);
        rig.held.clear();
        rig.driver.runUntilIdle();
        std::unique_ptr<CVXLMediaItem> item(next.item);
        EXPECT_EQ(rig.second.resultsOf(kOnlineReply), std::vector<std::int32_t> {kResultSucceeded});
        if (nextCode == kEventMediaCount)
            EXPECT_EQ(next.total, 3);
        else
            EXPECT_STREQ(item ? item->uid().c_str() : "", "U1");
    }
}

// A page whose count names more entries than its reply carried: an entry the
// reply left out is no album and no item; one it carried is served.
TEST(OnlineMediaManager, AnEntryThePageCountsButTheReplyLeftOutIsNotServed)
{
    for (const bool albums : {true, false}) {
        SCOPED_TRACE(albums ? "albums" : "items");
        OnlineCancelRig rig;
        // Answers the page held at the service protocol job: two counted,
        // only the first there.
        auto answer = [&rig](std::int32_t received) {
            ASSERT_EQ(rig.held.size(), 1u);
            CVRAXPageRequest* page = static_cast<CVRAXJobRequest*>(rig.held[0])->page;
            ASSERT_NE(page, nullptr);
            page->received = received;
            if (received > 0) {
                page->albums[0].containerId = "C1";
                page->albums[0].title = "Album 1";
                page->media[0].uid = "U1";
                page->media[0].mimeType = "image/jpeg";
            }
            rig.vrax.finishEvent(rig.held[0]);
            rig.held.clear();
            rig.driver.runUntilIdle();
        };
        for (const std::int32_t index : {0, 1}) {
            SCOPED_TRACE(index);
            CVXLOnlineMediaRequest request(albums ? kEventMediaAlbumAt : kEventMediaItemAt, kOnlineReply);
            request.index = index;
            request.containerId = "C7";
            rig.first.post(&rig.manager, &request);
            rig.driver.runUntilIdle();
            if (index == 0)
                answer(2);
            // The entry left out is asked for again, as off the page.
            else if (!rig.held.empty())
                answer(0);
            std::unique_ptr<CVXLMediaItem> item(request.item);
            ASSERT_FALSE(request.isBusy());
            const std::int32_t result = rig.first.resultsOf(kOnlineReply).back();
            const CVXLString id = albums ? request.album.identifier() : item ? item->uid() : CVXLString();
            EXPECT_EQ(result, index == 0 ? kResultSucceeded : COnlineMediaManager::kNotOnPage);
            EXPECT_STREQ(id.c_str(), index == 0 ? (albums ? "C1" : "U1") : "");
            EXPECT_EQ(item != nullptr, !albums && index == 0);
        }
    }
}

// A page at the largest index ends past the largest 32-bit number: the entry
// at its start is still on it.
TEST(OnlineMediaManager, TheEntryAtTheLargestIndexIsServedFromItsPage)
{
    for (const bool albums : {true, false}) {
        SCOPED_TRACE(albums ? "albums" : "items");
        OnlineCancelRig rig;
        CVXLOnlineMediaRequest request(albums ? kEventMediaAlbumAt : kEventMediaItemAt, kOnlineReply);
        request.index = 0x7FFFFFFF;
        request.containerId = "C7";
        rig.first.post(&rig.manager, &request);
        rig.driver.runUntilIdle();
        ASSERT_EQ(rig.held.size(), 1u);
        CVRAXPageRequest* page = static_cast<CVRAXJobRequest*>(rig.held[0])->page;
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->offset, 0x7FFFFFFF);
        page->received = 1;
        page->albums[0].containerId = "C1";
        page->media[0].uid = "U1";
        rig.vrax.finishEvent(rig.held[0]);
        rig.held.clear();
        rig.driver.runUntilIdle();
        std::unique_ptr<CVXLMediaItem> item(request.item);
        EXPECT_EQ(rig.first.resultsOf(kOnlineReply), std::vector<std::int32_t> {kResultSucceeded});
        EXPECT_STREQ(albums ? request.album.identifier().c_str()
                : item      ? item->uid().c_str()
                            : "",
            albums ? "C1" : "U1");
    }
}

} // namespace
