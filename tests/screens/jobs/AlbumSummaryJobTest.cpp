// The album summary jobs (13, 12 and 14) and the favourite position job (8)
// over the real Media Access Manager and Local Media Manager of a started
// engine: an empty album, a card album with no card, a delete with its
// progress and the favourites it clears, Assign and the favourite shown
// alone.
#include "engine/access/MediaAccessManager.h"
#include "engine/access/MediaSelection.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/screens/jobs/VXLFavoritePositionJob.h"
#include "engine/screens/jobs/VXLInformationJob.h"
#include "engine/screens/layouts/VXLLayoutError.h"
#include "engine/screens/layouts/VXLLayoutInformation.h"
#include "tests/screens/jobs/MediaBrowseFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The summary job with the Local Media Manager's summary answered with the
// counts a test gives, and the album's total as its open is asked for.
class SummaryCountsJob : public CountsGivingJob<CVXLAlbumSummaryJob> {
public:
    std::uint32_t totalAtOpen = 0;

protected:
    void openAlbum() override
    {
        totalAtOpen = layout_.filteredTotal();
        CVXLAlbumSummaryJob::openAlbum();
    }
};

class AlbumSummaryJobTest : public MediaBrowseFixture {
public:
    // The notice the job shows, "" when none.
    std::string notice(CVXLUiJob& job)
    {
        auto* info = dynamic_cast<CVXLInformationJob*>(job.currentChild());
        return info ? info->layout().message().c_str() : "";
    }
    // The user focuses the element at the index, as the window would.
    CVXLMediaItem* focus(CVXLMediaBrowseJob& job, std::int32_t index)
    {
        CVXLElement* element = job.layout().elementAt(index);
        job.layout().setCurrentElement(element);
        return element ? element->asMediaItem() : nullptr;
    }
    std::string setting(const std::string& key)
    {
        CVXLString value;
        client->settings().getPersistentString(key.c_str(), &value);
        return value.c_str();
    }
    bool picture(int n)
    {
        char name[64];
        std::snprintf(name, sizeof name, "My Documents/My Pictures/p%04d.jpg", n);
        return engine.root().exists(name);
    }
    std::uint32_t cardLocation() const { return (2u << 16) + 4; }
    // An album at a media store's location: 0 the phone's, 1 the card's.
    CVXLAlbum albumAtStore(std::int32_t store)
    {
        CVXLAlbum album;
        album.setLocation(client->getMediaStoreManager().getStoreLocation(store));
        return album;
    }
};

// An album whose summary counts nothing shows "The selected album is
// empty."; a card album while item 41 says no card shows the no-card
// notice. Leaving the empty album's notice is Back or Exit as pressed; any
// way out of the no-card notice is Exit.
TEST_F(AlbumSummaryJobTest, EmptyAlbumAndMissingCardEndWithTheirNotice)
{
    struct Case {
        bool card;
        const char* press;
        const char* text;
        std::int32_t result;
    };
    const Case cases[] = {
        {false, "Back", "The selected album is empty.", 8},
        {false, "Continue", "The selected album is empty.", 8},
        {false, "Exit", "The selected album is empty.", 9},
        {true, "Continue", "No media card is present. Insert a media card.", 9},
        {true, "Back", "No media card is present. Insert a media card.", 9},
    };
    client->settings().setConfigString(kCfgMemCardPresent, "0");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.press);
        parent.signals.clear();
        CVXLAlbumSummaryJob job;
        if (c.card) {
            album.setLocation(cardLocation());
            job.setProperty(
                CVXLMediaBrowseJob::kPropertyAlbum, CVXLVariant(static_cast<const void*>(&album)));
            job.startUnder(&parent);
            runChecked(job);
        } else {
            start(job);
        }
        EXPECT_EQ(job.layout().state(), c.card ? 1u : 2u);
        EXPECT_EQ(notice(job), c.text);
        ASSERT_NE(job.currentChild(), nullptr);
        ASSERT_TRUE(submitByLabel(*job.currentChild()->getLayout(), c.press));
        run();
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {c.result});
        EXPECT_EQ(job.runState(), kHandlerFinished);
    }
}

// Delete of three selected pictures with its progress: the files are gone,
// "int.progress_total" was 3, every favourite slot naming a deleted picture
// is empty (the others kept), and the album is shown again with the focus
// on the lowest deleted position.
TEST_F(AlbumSummaryJobTest, DeleteWithProgressRemovesTheFilesAndTheirFavourites)
{
    pictures(20);
    RecordingBrowseJob job;
    start(job);
    ASSERT_TRUE(job.isBrowsing());
    ASSERT_EQ(job.layout().first(), 4u);
    CMediaAccessManager& mam = client->getMediaAccessManager();
    std::vector<std::string> names;
    for (std::int32_t index : {5, 7, 9}) {
        CVXLMediaItem* item = focus(job, index);
        ASSERT_NE(item, nullptr) << index;
        names.push_back(item->name().c_str());
        ASSERT_TRUE(submitByLabel(job.layout(), "Select"));
        runChecked(job);
    }
    EXPECT_EQ(mam.countSelected(), 3u);
    CVXLMediaItem* kept = focus(job, 12);
    ASSERT_NE(kept, nullptr);
    CVXLMediaItem* doomed = focus(job, 7);
    const auto where = [](const CVXLMediaItem* item) {
        return static_cast<std::int32_t>(CMediaSelection::packedLocationOf(*item));
    };
    client->settings().setFavorite(1, doomed->id(), "one", where(doomed));
    client->settings().setFavorite(4, doomed->id(), "the same again", where(doomed));
    client->settings().setFavorite(6, kept->id(), "kept", where(kept));
    const std::string keptId = kept->id().c_str();

    ASSERT_TRUE(submitByLabel(job.layout(), "Delete"));
    // The progress bar shows while the manager deletes.
    requests.clear();
    runChecked(job);
    bool progressShown = false;
    for (const Request& r : requests)
        progressShown = progressShown
            || (r.kind == kUIRequestNewLayout && r.layout && r.layout->layoutType() == kLayoutProgressBar);
    EXPECT_TRUE(progressShown);
    ASSERT_TRUE(job.isBrowsing());
    EXPECT_EQ(job.deleteTotal, "3");
    for (int n : {5, 7, 9})
        EXPECT_FALSE(picture(n)) << n;
    EXPECT_TRUE(picture(4));
    EXPECT_EQ(job.total(), 17u);
    EXPECT_EQ(setting("pers.favorites_id.1"), "");
    EXPECT_EQ(setting("pers.favorites_id.4"), "");
    EXPECT_EQ(setting("pers.favorites_id.6"), keptId);
    EXPECT_EQ(focusedIndex(job), 5);
    EXPECT_EQ(mam.countSelected(), 0u);
    EXPECT_LE(mostCached, 48u);
}

// A delete the manager ends with a failure (a selected picture that cannot
// be removed: here a folder took its name) shows the failure's error, and
// the album is read again once it is answered; Exit on the error ends the
// job with 9.
TEST_F(AlbumSummaryJobTest, ADeleteThatFailsShowsItsErrorThenTheAlbumAgain)
{
    struct Case {
        const char* key;
        std::vector<std::int32_t> signals;
    };
    const Case cases[] = {{"Ok", {}}, {"Back", {}}, {"Exit", {9}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        pictures(12);
        ASSERT_TRUE(engine.root().writeFile("My Documents/My Pictures/p0006.jpg", jpeg));
        parent.signals.clear();
        RecordingBrowseJob job;
        start(job);
        ASSERT_TRUE(job.isBrowsing());
        for (std::int32_t index : {5, 7}) {
            ASSERT_NE(focus(job, index), nullptr) << index;
            ASSERT_TRUE(submitByLabel(job.layout(), "Select"));
            runChecked(job);
        }
        const std::string blocked = engine.root().hostPath("My Documents/My Pictures/p0005.jpg");
        ASSERT_EQ(std::remove(blocked.c_str()), 0);
        ASSERT_TRUE(engine.root().writeFile("My Documents/My Pictures/p0005.jpg/inside", "x"));

        ASSERT_TRUE(submitByLabel(job.layout(), "Delete"));
        runChecked(job);
        CVXLUiJob* error = job.currentChild();
        ASSERT_NE(error, nullptr) << "the failure is told";
        EXPECT_EQ(error->typeId(), kErrorJobType);
        auto* shown = dynamic_cast<CVXLLayoutError*>(error->getLayout());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->errorCode(), static_cast<std::uint32_t>(kResultStorageFailed));
        EXPECT_TRUE(parent.signals.empty());
        ASSERT_TRUE(submitByLabel(*error->getLayout(), c.key));
        runChecked(job);
        EXPECT_EQ(parent.signals, c.signals);
        if (c.signals.empty()) {
            EXPECT_TRUE(job.isBrowsing());
            EXPECT_EQ(job.currentChild(), nullptr);
        }
        job.stop();
        runChecked(job);
        EXPECT_EQ(job.runState(), kHandlerFinished);
        std::remove(engine.root().hostPath("My Documents/My Pictures/p0005.jpg/inside").c_str());
        std::remove(blocked.c_str());
    }
}

// Assign (job 12) stores the focused picture as favourite 3 and ends with
// 10; with no focus it is refused, and a slot outside 0-10 writes nothing.
// Job 8 then shows that picture alone; deleting it ends the job with Back.
TEST_F(AlbumSummaryJobTest, AnAssignedFavouriteIsShownAloneAndItsDeleteEndsTheJob)
{
    pictures(20);
    {
        CVXLMediaBrowseJob12 job;
        job.setProperty(CVXLMediaBrowseJob::kPropertyFavorite, CVXLVariant(11));
        start(job);
        ASSERT_TRUE(job.isBrowsing());
        EXPECT_EQ(job.layout().state(), 12u);
        ASSERT_NE(focus(job, 6), nullptr);
        parent.signals.clear();
        ASSERT_TRUE(submitByLabel(job.layout(), "Assign"));
        run();
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {10});
        for (int slot = 0; slot <= 10; ++slot)
            EXPECT_EQ(setting("pers.favorites_id." + std::to_string(slot)), "") << slot;
    }
    std::string chosen;
    {
        CVXLMediaBrowseJob12 job;
        job.setProperty(CVXLMediaBrowseJob::kPropertyFavorite, CVXLVariant(3));
        start(job);
        job.layout().setCurrentElement(nullptr);
        EXPECT_FALSE(submitByLabel(job.layout(), "Assign")) << "no item focused";
        CVXLMediaItem* item = focus(job, 6);
        ASSERT_NE(item, nullptr);
        chosen = item->name().c_str();
        const std::string id = item->id().c_str();
        const std::string location = std::to_string(CMediaSelection::packedLocationOf(*item));
        parent.signals.clear();
        ASSERT_TRUE(submitByLabel(job.layout(), "Assign"));
        run();
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {10});
        EXPECT_EQ(setting("pers.favorites_id.3"), id);
        EXPECT_NE(setting("pers.favorites_caption.3"), "");
        EXPECT_EQ(setting("pers.favorites_location.3"), location);
    }
    CVXLFavoritePositionJob job;
    job.setProperty(CVXLMediaBrowseJob::kPropertyFavorite, CVXLVariant(3));
    start(job);
    ASSERT_TRUE(job.isBrowsing());
    EXPECT_EQ(job.favoriteIndex(), 3);
    EXPECT_EQ(job.layout().state(), 14u);
    EXPECT_EQ(job.layout().windowSize(), 1u);
    EXPECT_EQ(job.layout().cacheCount(), 1u);
    ASSERT_NE(job.layout().currentElement(), nullptr);
    ASSERT_NE(job.layout().currentElement()->asMediaItem(), nullptr);
    EXPECT_EQ(std::string(job.layout().currentElement()->asMediaItem()->name().c_str()), chosen);

    parent.signals.clear();
    ASSERT_TRUE(submitByLabel(job.layout(), "Delete"));
    runChecked(job);
    EXPECT_EQ(parent.signals, std::vector<std::int32_t> {8});
    EXPECT_FALSE(picture(6));
    EXPECT_EQ(setting("pers.favorites_id.3"), "");
    EXPECT_EQ(job.runState(), kHandlerFinished);
}

// The favourite shown while another screen browses the same album: the
// favourite's picture is listed already, or not yet (waiting past the
// listed ones). Shown again after Update, the favourite gives back the use
// of the item it showed, wherever the list keeps it, so every entry ends
// with the uses it had plus the one the favourite holds now, and each keeps
// its item.
TEST_F(AlbumSummaryJobTest, TheFavouriteGivesBackTheItemItShowed)
{
    struct Case {
        const char* what;
        int pictures;
        int favourite;
    };
    const Case cases[] = {
        {"listed", 20, 6},
        {"not listed yet", 80, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pictures(c.pictures);
        RecordingBrowseJob browse;
        start(browse);
        ASSERT_TRUE(browse.isBrowsing());
        scrollTo(browse, 0);
        CMediaAccessManager& mam = client->getMediaAccessManager();
        const CMediaCollection* list = mam.currentCollection();
        ASSERT_NE(list, nullptr);
        ASSERT_NE(list->at(0), nullptr) << "the first picture is held by the browser";
        ASSERT_EQ(list->at(c.favourite) != nullptr, c.favourite == 6);
        char name[64];
        std::snprintf(name, sizeof name, "p%04d.jpg", c.favourite);
        client->settings().setFavorite(3, name, "favourite",
            static_cast<std::int32_t>(client->getMediaStoreManager().getStoreLocation(0)));

        struct Held {
            const CVXLMediaItem* item;
            std::uint16_t uses;
        };
        const auto held = [list] {
            std::vector<Held> out;
            for (std::int32_t p = 0; p < list->size(); ++p)
                out.push_back(list->at(p) ? Held {list->at(p)->item, list->at(p)->useCount} : Held {});
            return out;
        };
        const std::vector<Held> before = held();

        CVXLFavoritePositionJob job;
        job.setProperty(CVXLMediaBrowseJob::kPropertyFavorite, CVXLVariant(3));
        start(job);
        ASSERT_TRUE(job.isBrowsing());
        ASSERT_NE(job.layout().currentElement(), nullptr);
        const CVXLMediaItem* shown = job.layout().currentElement()->asMediaItem();
        ASSERT_NE(shown, nullptr);
        EXPECT_NE(std::string(shown->name().c_str()).find(name), std::string::npos);
        scrollTo(job, 0);
        ASSERT_TRUE(job.isBrowsing());
        ASSERT_EQ(mam.currentCollection(), list);
        const std::int32_t at = list->find(shown);
        ASSERT_GE(at, 0);

        const std::vector<Held> after = held();
        ASSERT_GE(after.size(), before.size());
        for (std::size_t p = 0; p < after.size(); ++p) {
            const Held was = p < before.size() ? before[p] : Held {};
            if (static_cast<std::int32_t>(p) == at) {
                EXPECT_EQ(after[p].uses, was.uses + 1) << "the favourite's own, at " << p;
            } else {
                EXPECT_EQ(after[p].item, was.item) << p;
                EXPECT_EQ(after[p].uses, was.uses) << p;
            }
        }
        job.stop();
        browse.stop();
        run();
        mam.clearElements();
        mam.deleteCollections();
    }
}

// Every browser state the album jobs enter, answered as the phone's user
// interface answers a type-7 layout (it renders none): Continue when the
// state offers it, which hands the focused item over (10), else the layout
// is released, which the job takes as Back (8). Each flow ends.
TEST_F(AlbumSummaryJobTest, EveryBrowserStateAnsweredWithContinueEnds)
{
    client->settings().setConfigString(kCfgMemCardPresent, "1");
    pictures(6);
    pictures(6, "Storage Card/DCIM");
    CVXLAlbum phone = albumAtStore(0);
    CVXLAlbum card = albumAtStore(1);
    ASSERT_EQ(CVXLMediaBrowseJob::storageClassOf(card.location()), CVXLMediaBrowseJob::kStorageCard);
    // Favourites 0 (phone) and 1 (card) for job 8.
    for (int slot : {0, 1}) {
        CVXLMediaBrowseJob12 assign;
        assign.setProperty(CVXLMediaBrowseJob::kPropertyFavorite, CVXLVariant(slot));
        assign.setProperty(CVXLMediaBrowseJob::kPropertyAlbum,
            CVXLVariant(static_cast<const void*>(slot == 0 ? &phone : &card)));
        assign.startUnder(&parent);
        runChecked(assign);
        ASSERT_NE(focus(assign, 2), nullptr) << slot;
        ASSERT_TRUE(submitByLabel(assign.layout(), "Assign"));
        run();
    }
    struct Case {
        int type;
        bool onCard;
        std::uint32_t state;
        std::int32_t result;
    };
    const Case cases[] = {
        {13, false, 2, 8},
        {13, true, 1, 8},
        {14, false, 6, 10},
        {14, true, 7, 10},
        {12, false, 12, 8},
        {12, true, 13, 8},
        {8, false, 14, 8},
        {8, true, 15, 8},
    };
    const std::uint32_t kContinue = layoutEventId(kLayoutMediaBrowser, kLayoutActionContinue);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.onCard ? " card" : " phone"));
        auto* job = dynamic_cast<CVXLMediaBrowseJob*>(pool->acquire(c.type));
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(job->typeId(), c.type);
        job->setProperty(CVXLMediaBrowseJob::kPropertyFavorite, CVXLVariant(c.onCard ? 1 : 0));
        job->setProperty(CVXLMediaBrowseJob::kPropertyAlbum,
            CVXLVariant(static_cast<const void*>(c.onCard ? &card : &phone)));
        parent.signals.clear();
        requests.clear();
        job->startUnder(&parent);
        runChecked(*job);
        ASSERT_TRUE(job->isBrowsing());
        EXPECT_EQ(job->layout().state(), c.state);
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front().kind, static_cast<std::uint32_t>(kUIRequestNewLayout));
        EXPECT_EQ(requests.front().layout, &job->layout());
        if (job->layout().canSubmitAction(kContinue))
            EXPECT_EQ(job->layout().submitAction(kContinue), 1);
        else
            job->onLayoutReleased(&job->layout());
        run();
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {c.result});
        if (job->runState() != kHandlerFinished) {
            // Handed over: the program leaves the flow.
            job->stop();
            run();
        }
        EXPECT_EQ(job->runState(), kHandlerFinished);
        // The user interface lets go of what it was asked to release.
        confirmReleases(*job);
        pool->release(job);
    }
}

// A summary count past the int range reads as a bad count does once the
// album is open (0), not as a huge total while the open is out.
TEST_F(AlbumSummaryJobTest, SummaryCountsPastTheIntRangeReadAsNone)
{
    struct Case {
        std::uint32_t images;
        std::uint32_t videos;
        std::uint32_t total;
    };
    const Case cases[] = {
        {7, 5, 12},
        {0x80000000u, 5, 5},
        {3, 0xFFFFFFFFu, 3},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.images) + " images, " + std::to_string(c.videos) + " videos");
        SummaryCountsJob job;
        job.images = c.images;
        job.videos = c.videos;
        start(job);
        EXPECT_EQ(job.totalAtOpen, c.total);
        job.stop();
        run();
    }
}

// A pooled album job keeps nothing of its last run's album: started again
// with none given, it shows what it showed the first time with none, not
// the album of the run before.
TEST_F(AlbumSummaryJobTest, APooledRunGivenNoAlbumShowsNoneOfTheLastRunsAlbum)
{
    client->settings().setConfigString(kCfgMemCardPresent, "1");
    pictures(3);
    pictures(5, "Storage Card/DCIM");
    CVXLAlbum card = albumAtStore(1);
    for (int type :
        {kAlbumSummaryJobType, kMediaAssignJobType, kMediaDeleteJobType, kLocalMediaPickerJobType}) {
        SCOPED_TRACE(type);
        CVXLUiJob* pooled = nullptr;
        // What the run shows, then what it told the parent.
        auto runWith = [&](const CVXLAlbum* album) {
            auto* job = dynamic_cast<CVXLMediaBrowseJob*>(pool->acquire(type));
            EXPECT_NE(job, nullptr);
            if (!job)
                return std::string();
            EXPECT_TRUE(!pooled || job == pooled) << "not the pooled job";
            pooled = job;
            if (album)
                job->setProperty(
                    CVXLMediaBrowseJob::kPropertyAlbum, CVXLVariant(static_cast<const void*>(album)));
            parent.signals.clear();
            requests.clear();
            job->startUnder(&parent);
            runChecked(*job);
            CVXLUiJob* child = job->currentChild();
            std::string seen = job->isBrowsing()  ? std::to_string(job->total()) + " items"
                : child && child->isLayoutShown() ? screenText(*child->getLayout())
                                                  : "nothing";
            for (std::int32_t told : parent.signals)
                seen += ", told " + std::to_string(told);
            // Ended as the UI-job stack ends it: stopped, its screen let go of.
            job->stop();
            run();
            job->releaseLayout();
            run();
            confirmReleases(*job);
            pool->release(job);
            return seen;
        };
        const std::string none = runWith(nullptr);
        EXPECT_EQ(runWith(&card), "5 items");
        EXPECT_EQ(runWith(nullptr), none);
    }
}

} // namespace
