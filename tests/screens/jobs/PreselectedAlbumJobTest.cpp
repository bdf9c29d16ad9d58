// The album list of job 45 over the real Local Media Manager of a started
// engine whose phone and memory card stores hold pictures: the counts read
// for every local album before the list shows, the card's entry with item 41,
// "OnLine Albums" left out for "local_show_only" 1, a preselected album
// picked unseen, and the picks, Back and Exit of the user.
#include "engine/access/MediaAccessManager.h"
#include "engine/client/VXLClientScreensFace.h"
#include "engine/core/jobs/VXLCancelNotice.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/media/VXLAlbum.h"
#include "engine/media/VXLLocalMediaRequest.h"
#include "engine/screens/jobs/VXLPreselectedAlbumJob.h"
#include "tests/screens/jobs/MediaBrowseFixture.h"
#include "tests/support/ScreenText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class PreselectedAlbumJobTest : public MediaBrowseFixture {
public:
    void SetUp() override
    {
        MediaBrowseFixture::SetUp();
        pictures(5);
        pictures(3, "Storage Card/DCIM");
        phone.setName("My Pictures", true);
        phone.setLocation(client->getMediaStoreManager().getStoreLocation(0));
        card.setName("Card", true);
        card.setLocation(client->getMediaStoreManager().getStoreLocation(1));
        ASSERT_EQ(CVXLMediaBrowseJob::storageClassOf(card.location()), CVXLMediaBrowseJob::kStorageCard);
    }

    // Starts a browse and selects its first item, as the user does.
    void selectTheFirstItem(RecordingBrowseJob& browse)
    {
        start(browse);
        CVXLElement* element = browse.layout().elementAt(browse.layout().first());
        ASSERT_NE(element, nullptr);
        browse.layout().setCurrentElement(element);
        ASSERT_TRUE(submitByLabel(browse.layout(), "Select"));
        runChecked(browse);
        ASSERT_EQ(client->getMediaAccessManager().countSelected(), 1u);
    }

    void setCard(bool present)
    {
        client->settings().setConfigString(kCfgMemCardPresent, present ? "1" : "0");
    }

    // The list's albums in order as "class:count", the focused one marked.
    static std::string albums(CVXLPreselectedAlbumJob& job)
    {
        std::string out;
        CVXLListModel& list = job.layout().list();
        for (std::int32_t i = list.first(); i < list.first() + list.length(); ++i) {
            CVXLElement* element = list.itemAt(i);
            const CVXLAlbum* album = element ? element->asType0() : nullptr;
            if (!album)
                continue;
            out += std::string(out.empty() ? "" : " ") + (element == job.layout().currentElement() ? "*" : "")
                + std::to_string(CVXLMediaBrowseJob::storageClassOf(album->location())) + ":"
                + std::to_string(album->counter(1) + album->counter(2));
        }
        return out;
    }
    static CVXLAlbum* focusClass(CVXLPreselectedAlbumJob& job, std::uint32_t storage)
    {
        CVXLListModel& list = job.layout().list();
        for (std::int32_t i = list.first(); i < list.first() + list.length(); ++i) {
            CVXLElement* element = list.itemAt(i);
            CVXLAlbum* album = element ? element->asType0() : nullptr;
            if (album && CVXLMediaBrowseJob::storageClassOf(album->location()) == storage) {
                job.layout().setCurrentElement(album);
                return album;
            }
        }
        return nullptr;
    }
    // The album "album_summary" names, as the browse jobs read it.
    static CVXLAlbum picked(CVXLPreselectedAlbumJob& job)
    {
        CVXLAlbum album;
        CVXLMediaBrowseJob::albumOf(job.property(CVXLPreselectedAlbumJob::kPropertyAlbum), &album);
        return album;
    }
    bool shown(CVXLPreselectedAlbumJob& job)
    {
        for (const Request& r : requests)
            if (r.layout == &job.layout() && r.kind == kUIRequestNewLayout)
                return true;
        return false;
    }
    // The program comes back to the list after a pick (12), the screens
    // shown before let go.
    void resume(CVXLPreselectedAlbumJob& job)
    {
        confirmReleases(job);
        requests.clear();
        parent.tell(&job, kResumeAfterSubflow);
        run();
    }

    CVXLAlbum phone;
    CVXLAlbum card;
};

// Every local album's count is read before the list shows: the phone's 5
// and, with item 41 on, the card's 3 (the card's request goes out right
// after the phone's reply, so the reply must be done with before it is
// posted again). "OnLine Albums" counts 0 and is left out for
// "local_show_only" 1. A preselected album is picked as soon as the counts
// are in, without the list, and the property is cleared.
TEST_F(PreselectedAlbumJobTest, CountsEveryLocalAlbumThenShowsTheListOrPicksThePreselectedOne)
{
    struct Case {
        const char* name;
        bool cardPresent;
        int localOnly;
        CVXLAlbum* preselected;
        const char* albums;
        std::vector<std::int32_t> results;
    };
    const Case cases[] = {
        {"phone only", false, 0, nullptr, "*1:5 0:0", {}},
        {"phone and card", true, 0, nullptr, "*1:5 0:0 2:3", {}},
        {"local only", true, 1, nullptr, "*1:5 2:3", {}},
        {"local only, no card", false, 1, nullptr, "*1:5", {}},
        {"card preselected", true, 0, &card, "*1:5 0:0 2:3", {50}},
        {"phone preselected, local only", false, 1, &phone, "*1:5", {50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCard(c.cardPresent);
        run();
        parent.signals.clear();
        requests.clear();
        CVXLPreselectedAlbumJob job;
        job.setProperty(CVXLPreselectedAlbumJob::kPropertyLocalOnly, CVXLVariant(c.localOnly));
        if (c.preselected)
            job.setProperty(CVXLPreselectedAlbumJob::kPropertyPreselected,
                CVXLVariant(static_cast<const void*>(c.preselected)));
        job.startUnder(&parent);
        run();
        EXPECT_EQ(job.layout().state(), CVXLLayoutList::kStorageState);
        EXPECT_EQ(albums(job), c.albums);
        EXPECT_EQ(parent.signals, c.results);
        if (c.preselected) {
            EXPECT_TRUE(job.isPicked());
            EXPECT_FALSE(shown(job));
            EXPECT_EQ(job.property(CVXLPreselectedAlbumJob::kPropertyPreselected).reference(), nullptr);
            EXPECT_EQ(picked(job).location(), c.preselected->location());
        } else {
            EXPECT_TRUE(job.isListShown());
            EXPECT_TRUE(shown(job));
        }
        job.stop();
        run();
        EXPECT_EQ(job.runState(), kHandlerFinished);
    }
}

// Item 41 turned on and off while the list shows: the list is built and
// counted again with and without the card; a picture added meanwhile is
// counted.
TEST_F(PreselectedAlbumJobTest, TheCardComesAndGoesWithItem41)
{
    setCard(false);
    run();
    CVXLPreselectedAlbumJob job;
    job.startUnder(&parent);
    run();
    ASSERT_TRUE(job.isListShown());
    EXPECT_EQ(albums(job), "*1:5 0:0");
    ASSERT_TRUE(engine.root().writeFile("Storage Card/DCIM/p0100.jpg", jpeg));
    setCard(true);
    run();
    ASSERT_TRUE(job.isListShown());
    EXPECT_EQ(albums(job), "*1:5 0:0 2:4");
    setCard(false);
    run();
    EXPECT_EQ(albums(job), "*1:5 0:0");
    EXPECT_TRUE(parent.signals.empty());
    job.stop();
    run();
    EXPECT_EQ(job.runState(), kHandlerFinished);
}

// Continue on a local album reads its count again and gives 50 with the
// album in "album_summary"; "OnLine Albums" gives 51 at once. The program
// resumes the job (12): the list is counted and shown again. Back gives 8,
// Exit 9; a stop from the program then ends the job, and the pool's job
// starts afresh for the next row.
TEST_F(PreselectedAlbumJobTest, PicksBackAndExitOfTheUser)
{
    setCard(true);
    run();
    struct Case {
        const char* name;
        std::uint32_t storage;
        const char* press;
        std::int32_t result;
        int count;
    };
    const Case cases[] = {
        {"phone", CVXLMediaBrowseJob::kStoragePhone, "Continue", 50, 6},
        {"card", CVXLMediaBrowseJob::kStorageCard, "Continue", 50, 3},
        {"online", CVXLMediaBrowseJob::kStorageOnline, "Continue", 51, 0},
        {"back", CVXLMediaBrowseJob::kStoragePhone, "Back", 8, -1},
        {"exit", CVXLMediaBrowseJob::kStoragePhone, "Exit", 9, -1},
    };
    int added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parent.signals.clear();
        requests.clear();
        // The pool's job, started again for each row.
        auto* pooled
            = dynamic_cast<CVXLPreselectedAlbumJob*>(pool->acquire(CVXLPreselectedAlbumJob::kTypeId));
        ASSERT_NE(pooled, nullptr);
        ASSERT_TRUE(pooled->isPooled());
        CVXLPreselectedAlbumJob& job = *pooled;
        // A list still shown from the row before goes first.
        job.startUnder(&parent);
        run();
        confirmReleases(job);
        run();
        ASSERT_TRUE(job.isListShown());
        ASSERT_NE(focusClass(job, c.storage), nullptr);
        // A picture taken while the list shows is in the count of the pick.
        if (c.storage == CVXLMediaBrowseJob::kStoragePhone && added++ == 0) {
            ASSERT_TRUE(engine.root().writeFile("My Documents/My Pictures/p0100.jpg", jpeg));
        }
        ASSERT_TRUE(submitByLabel(job.layout(), c.press));
        run();
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {c.result});
        if (c.count >= 0) {
            ASSERT_TRUE(job.isPicked());
            const CVXLAlbum album = picked(job);
            EXPECT_EQ(CVXLMediaBrowseJob::storageClassOf(album.location()), c.storage);
            EXPECT_EQ(album.counter(1) + album.counter(2), c.count);
            resume(job);
            EXPECT_TRUE(job.isListShown());
            EXPECT_TRUE(shown(job));
            EXPECT_EQ(albums(job).substr(0, 1), c.storage == CVXLMediaBrowseJob::kStoragePhone ? "*" : "1");
        }
        // The program leaves the flow.
        job.stop();
        run();
        EXPECT_EQ(job.runState(), kHandlerFinished);
        confirmReleases(job);
        pool->release(&job);
    }
}

// The list stays up until the job's release reaches the user interface, so
// a second key can come before the job has taken the first: only the first
// is answered, and the program's resume (12) shows the list again.
TEST_F(PreselectedAlbumJobTest, ASecondKeyBeforeThePickIsTakenIsNotAnsweredAgain)
{
    setCard(false);
    run();
    struct Case {
        const char* name;
        std::uint32_t storage;
        const char* first;
        const char* second;
        std::int32_t result;
    };
    const Case cases[] = {
        {"online, then Exit", CVXLMediaBrowseJob::kStorageOnline, "Continue", "Exit", 51},
        {"online, then Back", CVXLMediaBrowseJob::kStorageOnline, "Continue", "Back", 51},
        {"online, twice", CVXLMediaBrowseJob::kStorageOnline, "Continue", "Continue", 51},
        {"Back, then Exit", CVXLMediaBrowseJob::kStoragePhone, "Back", "Exit", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parent.signals.clear();
        requests.clear();
        CVXLPreselectedAlbumJob job;
        job.startUnder(&parent);
        run();
        ASSERT_TRUE(job.isListShown());
        ASSERT_NE(focusClass(job, c.storage), nullptr);
        ASSERT_TRUE(submitByLabel(job.layout(), c.first));
        submitByLabel(job.layout(), c.second);
        run();
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {c.result});
        if (c.result == 51) {
            EXPECT_TRUE(job.isPicked());
            resume(job);
            EXPECT_TRUE(job.isListShown());
            EXPECT_TRUE(shown(job));
        }
        job.stop();
        run();
        EXPECT_EQ(job.runState(), kHandlerFinished);
    }
}

// A Local Media Manager that refuses every request.
class RefusingLocal : public CVXLEventHandler {
public:
    void onEvent(CVXLEvent* event) override
    {
        const std::int32_t code = event->effectiveCode();
        if (code != kEventStart && code != kEventStop) {
            event->setResult(kResultFailed);
            ++refused;
        }
        finishEvent(event);
    }
    int refused = 0;
};

// The Client's services with the Local Media Manager set here in place of
// its own (its own while null), in the pool while it lives.
class LocalServices : public CVXLClientScreensFace {
public:
    explicit LocalServices(CVXLClient* client)
        : CVXLClientScreensFace(client)
        , pool_(client->getUiJobPool())
        , own_(pool_->services())
    {
        pool_->setServices(this);
    }
    ~LocalServices() override { pool_->setServices(own_); }
    CVXLEventHandler* localMediaManager() override
    {
        return local ? local : CVXLClientScreensFace::localMediaManager();
    }
    CVXLEventHandler* local = nullptr;

private:
    CVXLUiJobPool* pool_;
    CVXLScreenServices* own_;
};

// A count the Local Media Manager refuses leaves the album's counts as they
// were: when the list is counted again on the program's return (12), and
// when Continue reads the focused album again, whose pick still goes on
// with its count and without clearing the media read meanwhile (a picture
// selected in the phone's album stays selected).
TEST_F(PreselectedAlbumJobTest, ARefusedCountKeepsTheAlbumsCounts)
{
    setCard(true);
    run();
    RefusingLocal refusing;
    client->startChild(&refusing);
    run();
    LocalServices services(client);
    struct Case {
        const char* name;
        std::uint32_t storage;
        // The re-read on Continue is refused; otherwise the count on the
        // return to the list.
        bool rereadRefused;
        std::int32_t count;
        const char* albums;
    };
    const Case cases[] = {
        {"counted again, phone picked", CVXLMediaBrowseJob::kStoragePhone, false, 5, "*1:5 0:0 2:3"},
        {"counted again, card picked", CVXLMediaBrowseJob::kStorageCard, false, 3, "1:5 0:0 *2:3"},
        {"re-read of the phone", CVXLMediaBrowseJob::kStoragePhone, true, 5, "*1:5 0:0 2:3"},
        {"re-read of the card", CVXLMediaBrowseJob::kStorageCard, true, 3, "1:5 0:0 *2:3"},
    };
    CMediaAccessManager& mam = client->getMediaAccessManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.local = nullptr;
        refusing.refused = 0;
        parent.signals.clear();
        requests.clear();
        CVXLPreselectedAlbumJob job;
        job.startUnder(&parent);
        run();
        ASSERT_TRUE(job.isListShown());
        ASSERT_EQ(albums(job), "*1:5 0:0 2:3");
        // A picture selected in the phone's album while the list shows.
        RecordingBrowseJob browse;
        ASSERT_NO_FATAL_FAILURE(selectTheFirstItem(browse));

        if (c.rereadRefused)
            services.local = &refusing;
        ASSERT_NE(focusClass(job, c.storage), nullptr);
        ASSERT_TRUE(submitByLabel(job.layout(), "Continue"));
        run();
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {50});
        ASSERT_TRUE(job.isPicked());
        const CVXLAlbum album = picked(job);
        EXPECT_EQ(CVXLMediaBrowseJob::storageClassOf(album.location()), c.storage);
        EXPECT_EQ(album.counter(1) + album.counter(2), c.count);
        if (c.rereadRefused) {
            EXPECT_EQ(refusing.refused, 1);
            EXPECT_EQ(mam.countSelected(), 1u);
        } else {
            // The picked album's screens end before the program comes back
            // to the list, whose counting empties the media access manager.
            browse.stop();
            run();
            EXPECT_EQ(browse.runState(), kHandlerFinished);
            services.local = &refusing;
            resume(job);
            EXPECT_EQ(refusing.refused, 2);
            EXPECT_TRUE(job.isListShown());
        }
        EXPECT_EQ(albums(job), c.albums);

        browse.stop();
        job.stop();
        run();
        EXPECT_EQ(job.runState(), kHandlerFinished);
        mam.clearElements();
        mam.deleteCollections();
    }
    refusing.stop();
    run();
}

// A Local Media Manager that keeps the album count asked for until the test
// answers it, and answers it as called off on a cancel.
class HoldingLocal : public CVXLEventHandler {
public:
    void onEvent(CVXLEvent* event) override
    {
        if (event->effectiveCode() == kEventCancelNotice) {
            if (held && static_cast<CVXLCancelNotice*>(event)->cancelled() == held) {
                ++cancels;
                held->setResult(kResultCancelled);
                answer();
            }
            finishEvent(event);
            return;
        }
        if (dynamic_cast<CVXLLocalMediaRequest*>(event)) {
            held = event;
            return;
        }
        finishEvent(event);
    }
    void answer()
    {
        CVXLEvent* event = held;
        held = nullptr;
        finishEvent(event);
    }
    CVXLEvent* held = nullptr;
    int cancels = 0;
};

// The list stays up while the albums are counted again (here as the card
// comes): Back and Exit pressed meanwhile end the job as on the counted
// list, and the count still out is called off.
TEST_F(PreselectedAlbumJobTest, BackOrExitWhileTheListIsCountedAgainEndsTheJob)
{
    HoldingLocal holding;
    client->startChild(&holding);
    run();
    LocalServices services(client);
    struct Case {
        const char* press;
        std::int32_t result;
    };
    for (const Case& c : {Case {"Back", 8}, Case {"Exit", 9}}) {
        SCOPED_TRACE(c.press);
        setCard(false);
        services.local = nullptr;
        holding.cancels = 0;
        run();
        parent.signals.clear();
        CVXLPreselectedAlbumJob job;
        job.startUnder(&parent);
        run();
        ASSERT_TRUE(job.isListShown());
        services.local = &holding;
        setCard(true);
        run();
        ASSERT_TRUE(job.isCounting());
        ASSERT_NE(holding.held, nullptr);
        ASSERT_TRUE(submitByLabel(job.layout(), c.press));
        run();
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {c.result});
        EXPECT_EQ(holding.held, nullptr);
        EXPECT_EQ(holding.cancels, 1);
        EXPECT_FALSE(job.isCounting());
        job.stop();
        run();
        EXPECT_EQ(job.runState(), kHandlerFinished);
        if (holding.held)
            holding.answer();
        run();
    }
    holding.stop();
    run();
}

// A Local Media Manager that answers every album count with the counts set
// here.
class CountsGivingLocal : public CVXLEventHandler {
public:
    void onEvent(CVXLEvent* event) override
    {
        if (auto* request = dynamic_cast<CVXLLocalMediaRequest*>(event)) {
            request->imageCount = images;
            request->videoCount = videos;
            request->setResult(kResultSucceeded);
        }
        finishEvent(event);
    }
    std::uint32_t images = 0;
    std::uint32_t videos = 0;
};

// The counts from the Local Media Manager are guarded as the browse jobs
// guard them: a count past the int range reads as none, and two counts sum
// without overflow (the sanitizer build aborts on one). Continue empties the
// media read meanwhile only when the re-read sum differs, so a picture
// selected in the phone's album stays selected when it does not.
TEST_F(PreselectedAlbumJobTest, ReReadCountsPastTheIntRangeAreComparedWithoutOverflow)
{
    setCard(false);
    run();
    CountsGivingLocal giving;
    client->startChild(&giving);
    run();
    LocalServices services(client);
    struct Case {
        const char* name;
        std::uint32_t images;
        std::uint32_t videos;
        std::uint32_t imagesAgain;
        std::uint32_t videosAgain;
        bool kept;
    };
    const Case cases[] = {
        {"one picture more", 5, 0, 6, 0, false},
        {"both at the int limit, unchanged", 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, true},
        {"past the int limit, then one more", 0x7FFFFFFFu, 1, 0x7FFFFFFFu, 2, false},
        {"past the int range both times", 0x80000000u, 5, 0xFFFFFFFFu, 5, true},
    };
    CMediaAccessManager& mam = client->getMediaAccessManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parent.signals.clear();
        requests.clear();
        giving.images = c.images;
        giving.videos = c.videos;
        services.local = &giving;
        CVXLPreselectedAlbumJob job;
        job.startUnder(&parent);
        run();
        ASSERT_TRUE(job.isListShown());
        // A picture selected in the phone's album while the list shows.
        services.local = nullptr;
        RecordingBrowseJob browse;
        ASSERT_NO_FATAL_FAILURE(selectTheFirstItem(browse));

        giving.images = c.imagesAgain;
        giving.videos = c.videosAgain;
        services.local = &giving;
        ASSERT_NE(focusClass(job, CVXLMediaBrowseJob::kStoragePhone), nullptr);
        ASSERT_TRUE(submitByLabel(job.layout(), "Continue"));
        run();
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {50});
        EXPECT_EQ(mam.countSelected(), c.kept ? 1u : 0u);

        // Emptied, the manager has deleted the elements the browse shows.
        if (mam.countSelected() == 0)
            browse.layout().forgetElements();
        browse.stop();
        job.stop();
        run();
        EXPECT_EQ(job.runState(), kHandlerFinished);
        mam.clearElements();
        mam.deleteCollections();
    }
    giving.stop();
    run();
}

} // namespace
