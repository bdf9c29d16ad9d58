#pragma once

#include "engine/access/AlbumSummaryJob.h"
#include "engine/access/LocalMediaElementJob.h"
#include "engine/access/MediaAccessRequests.h"
#include "engine/access/MediaCollection.h"
#include "engine/access/MediaElementJob.h"
#include "engine/access/MediaSelection.h"
#include "engine/core/base/VXLHeaderMap.h"
#include "engine/core/jobs/VXLEventHandler.h"
#include "engine/core/jobs/VXLUIRequestCodes.h"
#include "engine/media/VXLAlbum.h"
#include "engine/media/VXLLocalMediaRequest.h"
#include "engine/records/MediaSelectionSource.h"
#include "engine/records/VXLInboundRequests.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CVXLMediaStoreManager;
class CVXLPersStore;

// The one place through which the screens browse media: online albums,
// phone and card locations and the media parts of a stored message, in
// windows of consecutive positions, plus the list of online albums. Fetched
// items are cached per list (a collection, see CMediaCollection) and keep
// their selection across lists. Lists and changes go to the online and
// local media managers through three member jobs; message media come from
// the inbound message manager. Every request is answered: codes without an
// operation, and a fetch with no source to ask, with 1000.
class CMediaAccessManager : public CVXLEventHandler,
                            public CMediaSelectionSource,
                            public CMediaSelection::Owner {
public:
    // What the manager takes from the engine root when it starts.
    class Owner {
    public:
        virtual ~Owner() = default;
        virtual CVXLEventHandler* onlineMediaManager() = 0;
        virtual CVXLEventHandler* localMediaManager() = 0;
        virtual CVXLEventHandler* inboundMessageManager() = 0;
        virtual CVXLMediaStoreManager* mediaStoreManager() = 0;
        virtual CVXLPersStore* settings() = 0;
        virtual void pushUIRequestCode(std::int32_t code) = 0;
    };

    // Current collection kinds.
    enum Kind : std::int32_t {
        kNone = 0,
        kOnlineAlbum = 1,
        kLocalLocation = 2,
        kAlbumList = 3,
        kMessageMedia = 4
    };
    enum State : std::int32_t {
        kIdle = 0,
        kFetching = 1,
        kFetchingAlbum = 2,
        kJobRunning = 3,
        kJobWithSelectionRunning = 4,
        kOpeningMessage = 5,
        kReadingPart = 6,
    };
    // Reply codes of the manager's member requests.
    enum Reply : std::int32_t {
        kReplyJob = 20,
        kReplyAlbum = 21,
        kReplyOnlineFetch = 22,
        kReplyLocalFetch = 23,
        kReplyMessageOpened = 24,
        kReplyPartRead = 25,
        kReplyLocalAdded = 26,
        kReplyLocalLookup = 27,
        kReplyListClosed = 28,
    };
    // The user-interface request queued when cached items changed.
    // Lock filter bits of a message open.
    static constexpr std::int32_t kLockSaveLocked = 1;
    static constexpr std::int32_t kLockDrm = 2;

    CMediaAccessManager();
    ~CMediaAccessManager() override;

    static CMediaAccessManager* instance();
    static void setInstance(CMediaAccessManager* manager);
    void setOwner(Owner* owner) { owner_ = owner; }

    void onEvent(CVXLEvent* event) override;
    // Deletes every collection with its entries, every album entry and the
    // parts of the open message.
    virtual void releaseCaches();
    const char* name() const override { return "Media Access Manager"; }
    const char* getName() const { return name(); }

    // Selection, for the screens and the outbound queue.
    std::uint32_t countSelected() const;
    // The current collection's selected items, one use more each; the list
    // is the caller's until it gives it back with release(). Emptied when
    // its collection is (after a move or a delete, clearElements).
    CMediaSelection* getSelectedItems();
    void clearAllSelections();
    void toggleSelection(const CVXLMediaItem& item);
    bool isSelected(const CVXLMediaItem& item) const;
    // Each item of the list loses the use it holds; then the list is deleted
    // (or, for the manager's own list, emptied).
    void releaseItemList(CMediaSelection* list) override;
    // The selected items of every collection, each once; the manager's own list.
    CMediaSelection* getSelectionList();
    std::vector<CVXLMediaItem*> selectedMedia() override;
    std::uint32_t listedLocation(const CVXLMediaItem& item) override;
    void resetSelectionFlag() { setSelectionFlag(false); }
    bool selectionFlag() const;
    void setSelectionFlag(bool whole);

    // Uses of the current list's entries (or of the album entries).
    void releaseElement(std::int32_t position);
    // One use less of the entry holding this very item, in whichever list
    // and at whichever position it is now.
    void releaseItem(const CVXLMediaItem* item);
    void releaseAll();
    void clearElements();
    // Every cached item with the identity of `item` from the same store takes
    // its values. An uploaded item's location text is its uid: its packed
    // location names its store; without one every item of the id is its.
    void updateItem(const CVXLMediaItem& item, std::uint32_t packedLocation = 0);
    // Pictures and videos among the open message's parts that pass the
    // lock filter.
    void countMessageMedia(std::int32_t* pictures, std::int32_t* videos) const;
    void deleteCollections();

    Kind kind() const { return kind_; }
    State state() const { return state_; }
    CMediaCollection* currentCollection() const { return current_; }
    std::size_t collectionCount() const { return collections_.size(); }
    std::size_t albumCount() const;
    // The album cached at a position and its uses; null when none is.
    const CVXLAlbum* cachedAlbum(std::size_t position, std::uint16_t* uses = nullptr) const;

    // The part filters of a message, on one part's own headers.
    static bool passesLockFilter(const CVXLHeaderMap& part, std::int32_t lockFilter);
    // 1 picture, 2 video, 0 neither (or not wanted by the media filter).
    static std::int32_t mediaKindOf(const CVXLHeaderMap& part, std::int32_t mediaFilter);

private:
    struct AlbumEntry {
        std::uint16_t useCount = 0;
        CVXLAlbum* album = nullptr;
    };

    void onStart(CVXLEvent* event);
    void onRequest(CMediaAccessRequest* request);
    void onReply(CVXLEvent* reply);
    void onCancel(const CVXLEvent* cancelled);
    void resumeWhenBack();
    void answer(std::int32_t result, const CVXLString& text = CVXLString());

    void fetch(CMediaAccessQuery* query);
    void continueFetch();
    void lookup(CMediaAccessQuery* query);
    void fetchReplied(CMediaFetchRequest& fetch, bool online, std::int32_t result, const CVXLString& text);
    void sendFetch(CMediaFetchRequest& fetch, bool& out, CMediaMemberJob* job);
    void readPart();
    void partRead(CVXLEvent* reply);
    // True when the item ended the window (answered) at the last position.
    bool takeItem(CVXLMediaItem* item, bool markSelected);
    bool lastPositionTaken();
    void albumAt(CMediaElementRequest* request);
    void albumReplied(CVXLEvent* reply);
    void releaseAlbums();
    void deleteAlbums();
    void openCollection(const CMediaCollectionKey& key);
    void open(CMediaAccessRequest* request);
    void openMessage(CMediaAccessBasicRequest* request);
    void messageOpened(CVXLEvent* reply);
    void close();
    void runJob(
        CMediaAccessRequest* request, CMediaMemberJob* job, std::int32_t operation, bool withSelection);
    void jobReplied(CVXLEvent* reply);
    void addLocalFile(CMediaItemEvent* request);
    void localItemReplied(CVXLEvent* reply);
    void selectEverywhere(const CVXLMediaItem& item);
    CMediaCollection* owningCollection(const CMediaSelection* list) const;
    void detachLists(CMediaCollection* collection);
    std::int32_t mediaPartIndex(std::int32_t position) const;
    void freeParts();
    CVXLEventHandler* trafficTarget();

    static constexpr std::int32_t kLastPosition = 0x7FFFFFFF;
    static CMediaAccessManager* instance_;

    Owner* owner_ = nullptr;
    CVXLEventHandler* inbound_ = nullptr;
    CVXLEventHandler* local_ = nullptr;
    CVXLMediaStoreManager* stores_ = nullptr;
    CMediaElementJob elementJob_;
    CLocalMediaElementJob localJob_;
    CAlbumSummaryJob summaryJob_;

    std::vector<std::unique_ptr<CMediaCollection>> collections_;
    // By position. Positions run up to the list's count, which the server
    // gives: an album far down holds no room for those before it.
    std::map<std::int32_t, AlbumEntry> albums_;
    CMediaCollection* current_ = nullptr;
    Kind kind_ = kNone;
    Kind savedKind_ = kNone;
    State state_ = kIdle;
    State savedState_ = kIdle;
    // The album list was asked for and not answered yet.
    bool albumListAsked_ = false;
    CVXLEventHandler* pendingTarget_ = nullptr;
    // The screen's request being served.
    CMediaAccessRequest* serving_ = nullptr;
    std::int32_t fetchPosition_ = 0;

    // The open message.
    CVXLString messageId_;
    std::uint32_t partCount_ = 0;
    std::vector<CVXLHeaderMap> parts_;
    std::int32_t mediaFilter_ = 2;
    std::int32_t lockFilter_ = 0;
    std::int32_t totalMedia_ = 0;
    CVXLMediaItem* readItem_ = nullptr;

    // Member requests, each built once.
    CMediaAccessBasicRequest jobRequest_ {0, kReplyJob};
    CMediaSelection* jobSelection_ = nullptr;
    // jobRequest_ is out until its reply is back. Sent again before that,
    // the earlier job is dropped unanswered; a local delete so dropped
    // leaves its emptying of the caches to the next job's reply.
    bool jobOut_ = false;
    bool localDeleteDropped_ = false;
    // A query or a change taken while a cancelled local delete is out waits
    // for its reply.
    bool queryWaiting_ = false;
    CMediaAlbumFetchRequest albumRequest_ {kReplyAlbum};
    CMediaFetchRequest onlineFetch_ {kReplyOnlineFetch};
    CMediaFetchRequest localFetch_ {kReplyLocalFetch};
    // A fetch request stays out with its job until its reply is back, also
    // when the window it served was answered first (cancelled); a window
    // that needs it meanwhile waits for that reply. fetchSent_ is the one
    // sent for the window being served.
    bool onlineFetchOut_ = false;
    bool localFetchOut_ = false;
    bool fetchWaiting_ = false;
    CMediaFetchRequest* fetchSent_ = nullptr;
    CMediaAccessBasicRequest closeList_ {0, kReplyListClosed};
    CMessageOpenRequest openMessage_ {kReplyMessageOpened};
    CMessageReadRequest readPart_ {kReplyPartRead};
    // An open or a read stays out until its reply is back, also when the
    // request it served was answered first: the inbound manager writes into
    // openParts_ and readItem_ until then. A request that needs one while it
    // is out waits for that reply.
    std::vector<CVXLHeaderMap> openParts_;
    bool openOut_ = false;
    bool openWaiting_ = false;
    bool readOut_ = false;
    bool readWaiting_ = false;
    CVXLLocalMediaRequest localItem_ {kEventLocalImportByName, kReplyLocalLookup};
    // An album or a local item is out until its reply is back; after a
    // cancel (lateReply_) no request is taken until it is, or it would
    // answer that request.
    bool albumOut_ = false;
    bool localItemOut_ = false;
    bool lateReply_ = false;
    CMediaSelection selectionList_ {this, nullptr, false};
    // Lists of getSelectedItems not given back yet.
    std::vector<CMediaSelection*> handedOut_;
};
