#pragma once

#include "engine/core/jobs/VXLCallbackEvent.h"
#include "engine/core/jobs/VXLEventHandler.h"
#include "engine/core/platform/VXLAlbumListener.h"
#include "engine/core/platform/VXLItemDetailsSink.h"
#include "engine/core/platform/VXLNameListener.h"
#include "engine/files/VXLFileDeleteRequest.h"
#include "engine/files/VXLFileReadRequest.h"
#include "engine/files/VXLStateFileSaver.h"
#include "engine/media/VXLLocalMediaRequest.h"
#include "engine/media/VXLMediaLocation.h"
#include "engine/transfer/VXLFileStreamSourceJob.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class CVXLMediaItem;
class CVXLMediaStoreManager;
class CVXLPlatformMediaSource;

// The gateway to the media on the phone: stores and their albums, item names
// and descriptions, the engine's ".md" record of each item (in the engine's
// file store), item deletes and file stream source jobs that read items.
// Requests are CVXLLocalMediaRequest events (CVXLNamedRequest for a lend,
// CVXLAlbumSummaryRequest for code 119); every one is answered, codes it does
// not serve with 1000. One platform call is outstanding at a time; its answer
// comes back as the callback event whose code is the step. A lend that finds
// both pooled jobs out waits for one to come back and lets further requests
// through meanwhile. A lent job announces the file's size as the media
// source gives it at the lend, not the one recorded at the import: a picture
// edited since is read whole. A save of an item whose location text is its
// uid (as an upload leaves it) names the item's packed location in the
// request; without one it is refused. An item information request that
// names a packed location looks in that location's store. A damaged record
// is kept aside as "<record>.bad" before a save can replace it; while it
// cannot be, saves of that record fail.
class CLocalMediaManager : public CVXLEventHandler, private CVXLStateFileSaver::Owner {
public:
    // What the manager takes from the engine root when it starts.
    class Owner {
    public:
        virtual ~Owner() = default;
        virtual CVXLPlatformMediaSource* mediaSource() = 0;
        virtual CVXLMediaStoreManager* mediaStoreManager() = 0;
        virtual CVXLEventHandler* fileStoreManager() = 0;
        // Uploads still waiting in the background upload manager or the
        // outbound queue: an imported item then keeps its pending count.
        virtual bool uploadsPending() { return false; }
    };

    // Asks (code kEventLocalMediaRequest) for every item name of a location in
    // one answer, with each item's type when withTypes is set. The platform
    // keeps one listing for every job, so a walk that lists step by step is
    // moved by any other job listing between its steps; this one is not.
    class Listing : public CVXLLocalMediaRequest {
    public:
        struct Entry {
            CVXLString name;
            // The item information's result; the type is there on success.
            std::int32_t typeResult = 0;
            CVXLString mimeType;
        };
        explicit Listing(std::int32_t replyCode)
            : CVXLLocalMediaRequest(kEventLocalMediaRequest, replyCode)
        {
        }
        bool withTypes = false;
        std::vector<Entry> entries;
    };

    static constexpr std::int32_t kPoolSize = 2;
    // A listing stops here, as the platform's own listing of a store does.
    static constexpr std::size_t kMaxListedItems = 10000;
    // No item name reported yet.
    static constexpr std::int32_t kNoPosition = 0x7FFF;

    CLocalMediaManager();
    ~CLocalMediaManager() override;

    void setOwner(Owner* owner) { owner_ = owner; }
    void onEvent(CVXLEvent* event) override;
    void childFinished(CVXLEventHandler* child) override;
    const char* name() const override { return "LocalMediaManager"; }

    // A local item's location text: its packed location in upper-case
    // hexadecimal without leading zeros.
    static CVXLString locationText(std::uint32_t packedLocation);
    // The record file of an item: NAME-LOCATION.md, LOCATION its location text.
    static CVXLString recordName(
        const CVXLString& itemName, std::uint32_t packedLocation, const char* suffix);
    std::int32_t freeJobs() const { return freeJobs_; }

private:
    // Platform steps (callback codes).
    enum Step : std::int32_t {
        kStepNone = 0,
        kStepDeleteItem = 1,
        kStepAlbumByIndex = 4,
        kStepAlbumBySelector = 5,
        kStepItemInfo = 6,
        kStepFirstName = 7,
        kStepNextName = 8,
        kStepLendSize = 9,
    };
    // File store reply codes, and the pool-return self-event.
    static constexpr std::int32_t kReplyAudioRemoved = 2;
    static constexpr std::int32_t kReplyRecordRemoved = 3;
    static constexpr std::int32_t kReplyFormerRecordRemoved = 4;
    static constexpr std::int32_t kReplyRecordRead = 10;
    static constexpr std::int32_t kReplyRecordWritten = 11;
    static constexpr std::int32_t kPoolReturn = 0;

    class NameSink : public CVXLNameListener {
    public:
        explicit NameSink(CVXLCallbackEvent* callback)
            : callback_(callback)
        {
        }
        void setName(const char* name) override { name_ = name ? name : ""; }
        void done(std::uint32_t status) override { callback_->call(status); }
        CVXLString name_;

    private:
        CVXLCallbackEvent* callback_;
    };
    class AlbumSink : public CVXLAlbumListener {
    public:
        explicit AlbumSink(CVXLCallbackEvent* callback)
            : callback_(callback)
        {
        }
        void albumFound(
            const char* name, std::uint32_t first, std::uint32_t second, std::uint32_t third) override;
        void summary(std::uint32_t first, std::uint32_t second, std::uint32_t third, std::uint32_t fourth,
            std::uint32_t fifth) override;
        void done(std::uint32_t status) override { callback_->call(status); }
        void clear();
        CVXLString name_;
        // The summary's first two values: images and videos.
        std::uint32_t images_ = 0;
        std::uint32_t videos_ = 0;

    private:
        CVXLCallbackEvent* callback_;
    };
    class DetailsSink : public CVXLItemDetailsSink {
    public:
        explicit DetailsSink(CVXLCallbackEvent* callback)
            : callback_(callback)
        {
        }
        void setName(const char* name) override { name_ = name ? name : ""; }
        void setSize(std::uint32_t size) override { size_ = size; }
        void setMimeType(const char* type) override { mimeType_ = type ? type : ""; }
        void done(std::uint32_t status) override { callback_->call(status); }
        void clear();
        CVXLString name_;
        std::uint32_t size_ = 0;
        CVXLString mimeType_;

    private:
        CVXLCallbackEvent* callback_;
    };

    void onStart(CVXLEvent* event);
    void onRequest(CVXLEvent* event);
    void onStep(CVXLEvent* callback);
    void onFileReply(CVXLEvent* reply);
    void forgetDeparted();
    void complete(std::int32_t result, const CVXLString& text = CVXLString());

    void selectStore(std::uint16_t storeId);
    void setOptions(std::uint32_t flags);
    bool call(Step step);
    void listAlbums(Step step, const CVXLMediaLocation* selector);
    void storeRequest(CVXLLocalMediaRequest* request, bool first);
    void albumByIndex(CVXLLocalMediaRequest* request);
    void albumDone(std::int32_t status);
    void askName(Step step, const CVXLMediaLocation* selector, std::uint32_t options);
    void nameDone(std::int32_t status, const CVXLString& text);
    void startListing(Listing* listing);
    void nameListed(std::int32_t status, const CVXLString& text);
    void typeNextListed();
    void askInfo(const CVXLString& name);
    void infoDone(std::int32_t status, const CVXLString& text);
    void startImport(CVXLLocalMediaRequest* request);
    void importByName(CVXLLocalMediaRequest* request);
    void readRecord(const CVXLString& itemName);
    void recordRead(CVXLEvent* reply);
    bool keepDamagedRecord();
    // False when the heap refused the room to hold it.
    bool holdRecord(const CVXLString& name, bool held);
    void finishImport(std::int32_t result, const CVXLString& text = CVXLString());
    void deleteItem(CVXLLocalMediaRequest* request);
    void removeFile(CVXLFileDeleteRequest* request, const char* suffix);
    void removeFormerRecord();
    void saveRecord(CVXLLocalMediaRequest* request);
    // The record of the item being saved, written whole through the saver.
    // Shares the block: nothing to allocate.
    bool writeState(CVXLByteBuffer& out) override
    {
        out = recordBytes_;
        return true;
    }
    void stateSaved() override { recordWritten(kResultSucceeded); }
    void stateNotSaved(std::int32_t result) override { recordWritten(result); }
    void recordWritten(std::int32_t result);
    void tryLend();
    void lend(std::int32_t sizeStatus);
    void dropWaitingLends(const CVXLEvent* only);

    Owner* owner_ = nullptr;
    CVXLPlatformMediaSource* source_ = nullptr;
    CVXLMediaStoreManager* stores_ = nullptr;
    CVXLEventHandler* files_ = nullptr;
    Step step_ = kStepNone;
    std::uint32_t selectedLocation_ = 0;
    CVXLCallbackEvent callback_ {this, kStepNone};
    NameSink names_ {&callback_};
    AlbumSink albums_ {&callback_};
    DetailsSink details_ {&callback_};
    CVXLFileStreamSourceJob pool_[kPoolSize];
    bool poolBusy_[kPoolSize] = {};
    std::int32_t freeJobs_ = kPoolSize;
    CVXLEvent poolReturn_ {kPoolReturn, kPoolReturn};
    // The request from another job being served (one at a time).
    CVXLEvent* current_ = nullptr;
    // The request went with its requester; what it started is still out.
    bool orphaned_ = false;
    // The listing being served, and its next item to type.
    Listing* listing_ = nullptr;
    std::size_t typed_ = 0;
    // Lends waiting for a pooled job, in the order they came.
    std::deque<CVXLEvent*> waitingLends_;
    // Import.
    bool importing_ = false;
    std::int32_t position_ = kNoPosition;
    std::int32_t target_ = 0;
    // The store and listing options of the walk position_ counts in.
    std::uint16_t walkStore_ = 0;
    std::uint32_t walkOptions_ = 0;
    CVXLMediaItem* building_ = nullptr;
    CVXLFileDeleteRequest audioDelete_ {kReplyAudioRemoved};
    CVXLFileDeleteRequest recordDelete_ {kReplyRecordRemoved};
    CVXLFileDeleteRequest formerRecordDelete_ {kReplyFormerRecordRemoved};
    std::int32_t deleteResult_ = 0;
    CVXLString deleteText_;
    CVXLFileReadRequest recordRead_ {kReplyRecordRead};
    // The record was not found under the item's name; read under its former one.
    bool formerTried_ = false;
    CVXLByteBuffer recordBytes_;
    // Records read damaged that could not be kept aside: never saved over
    // until an import finds them sound, gone or copied. A refused save is
    // logged once per held record, however often the item is saved.
    struct HeldRecord {
        CVXLString name;
        bool refusalLogged = false;
    };
    std::vector<HeldRecord> heldRecords_;
    CVXLStateFileSaver recordSaver_ {*this, *this, "", kReplyRecordWritten};
};
