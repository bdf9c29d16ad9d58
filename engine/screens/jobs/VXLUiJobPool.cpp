/*
 * Keeps one UI job per type id in slots_, the jobs being either members of one Block built by the
 * constructor or heap jobs registered through add. acquire hands out a slot's job when it is free,
 * and otherwise a fresh instance that fresh_ tracks. release resets a pooled job's per-run state,
 * or deletes a fresh one unless inUse still reports it busy, in which case it moves to held_.
 * destroyAll marks the pool destroyed and moves every added or fresh job into held_, which
 * deleteUnused drains as jobs are let go. The block can only be deleted as a whole, once none of
 * its jobs is in use.
 */
#include "engine/screens/jobs/VXLUiJobPool.h"

#include "engine/screens/jobs/MessageSummaryGetter.h"
#include "engine/screens/jobs/VXLAlbumPickJob36.h"
#include "engine/screens/jobs/VXLAlbumPickJob37.h"
#include "engine/screens/jobs/VXLAlbumSummaryJob.h"
#include "engine/screens/jobs/VXLAlertChoiceJob.h"
#include "engine/screens/jobs/VXLAudioJob.h"
#include "engine/screens/jobs/VXLCaptureTypeJob.h"
#include "engine/screens/jobs/VXLComposeJob.h"
#include "engine/screens/jobs/VXLContactChooserJob.h"
#include "engine/screens/jobs/VXLDestAlbumJob.h"
#include "engine/screens/jobs/VXLDestListRefreshJob.h"
#include "engine/screens/jobs/VXLDestinationChooserJob.h"
#include "engine/screens/jobs/VXLErrorJob.h"
#include "engine/screens/jobs/VXLFailureJob.h"
#include "engine/screens/jobs/VXLFavoritePositionJob.h"
#include "engine/screens/jobs/VXLFolderListJob.h"
#include "engine/screens/jobs/VXLInformationJob.h"
#include "engine/screens/jobs/VXLMediaBrowseJob15.h"
#include "engine/screens/jobs/VXLMediaBrowseJob38.h"
#include "engine/screens/jobs/VXLMediaBrowseJob39.h"
#include "engine/screens/jobs/VXLMediaModifyJob.h"
#include "engine/screens/jobs/VXLMenuChoiceJob.h"
#include "engine/screens/jobs/VXLMessageListJob21.h"
#include "engine/screens/jobs/VXLMessageListJob22.h"
#include "engine/screens/jobs/VXLMessageListJob23.h"
#include "engine/screens/jobs/VXLMessageListJob24.h"
#include "engine/screens/jobs/VXLMessageListJob25.h"
#include "engine/screens/jobs/VXLMessageListJob26.h"
#include "engine/screens/jobs/VXLMessageSummaryJob.h"
#include "engine/screens/jobs/VXLMessageViewJob31.h"
#include "engine/screens/jobs/VXLMessageViewJob32.h"
#include "engine/screens/jobs/VXLMessageViewJob33.h"
#include "engine/screens/jobs/VXLMessageViewJob34.h"
#include "engine/screens/jobs/VXLMessageViewJob35.h"
#include "engine/screens/jobs/VXLPasswordJob.h"
#include "engine/screens/jobs/VXLPreselectedAlbumJob.h"
#include "engine/screens/jobs/VXLProgressBarJob.h"
#include "engine/screens/jobs/VXLProgressJob.h"
#include "engine/screens/jobs/VXLScenarioSupportJob.h"
#include "engine/screens/jobs/VXLScreenJob17.h"
#include "engine/screens/jobs/VXLSpinnerJob.h"
#include "engine/screens/jobs/VXLStorageLocationJob.h"
#include "engine/screens/jobs/VXLThreadListJob.h"
#include "engine/screens/jobs/VXLUiJob.h"
#include "engine/screens/jobs/VXLUploadScenarioJob.h"
#include "engine/screens/layouts/VXLLayout.h"

#include <algorithm>
#include <initializer_list>

// The jobs by value, built in type order and destroyed in reverse.
struct CVXLUiJobPool::Block : public CVXLObject {
    CVXLStorageLocationJob storageLocation;
    CVXLAudioJob audio;
    CVXLAlertChoiceJob alertChoice;
    CVXLContactChooserJob contactChooser;
    CVXLDestinationChooserJob destinations;
    CVXLDestListRefreshJob destinationList;
    CVXLErrorJob error;
    CVXLFavoritePositionJob favorite;
    CVXLFolderListJob folders;
    CVXLComposeJob compose;
    CVXLInformationJob information;
    CVXLMediaBrowseJob12 assignBrowse;
    CVXLAlbumSummaryJob albumSummary;
    CVXLMediaBrowseJob14 deleteBrowse;
    CVXLMediaBrowseJob15 pickLocal;
    CVXLCaptureTypeJob captureChoice;
    CVXLScreenJob17 captureHandOver;
    CVXLDestAlbumJob destAlbum;
    CVXLScenarioSupportJob scenarioSupport;
    CVXLMenuChoiceJob menuChoice;
    CVXLMessageListJob21 inbox;
    CVXLMessageListJob22 pending;
    CVXLMessageListJob23 premium;
    CVXLMessageListJob24 saved;
    CVXLMessageListJob25 sent;
    CVXLMessageListJob26 thread;
    CVXLMediaModifyJob mediaModify;
    CVXLMessageSummaryJob summary;
    CMessageSummaryGetter summaryGetter;
    CVXLThreadListJob threads;
    CVXLMessageViewJob31 inboxView;
    CVXLMessageViewJob32 premiumView;
    CVXLMessageViewJob33 savedView;
    CVXLMessageViewJob34 sentView;
    CVXLMessageViewJob35 threadView;
    CVXLAlbumPickJob36 albumList;
    CVXLAlbumPickJob37 albumPicker;
    CVXLMediaBrowseJob38 onlineBrowse;
    CVXLMediaBrowseJob39 pickOnline;
    CVXLPasswordJob password;
    CVXLFailureJob failure;
    CVXLProgressJob progress;
    CVXLSpinnerJob spinner;
    CVXLProgressBarJob progressBar;
    CVXLPreselectedAlbumJob preselectedAlbum;
    CVXLUploadScenarioJob uploadScenario;
};

// Delegates with preallocate set, so a default-built pool always tries to build the block.
CVXLUiJobPool::CVXLUiJobPool()
    : CVXLUiJobPool(true)
{
}

CVXLUiJobPool::CVXLUiJobPool(bool preallocate)
{
    // Without the block every slot stays null, and only add or create can supply jobs.
    if (!preallocate)
        return;
    block_ = new Block;
    // With a null block the slots stay empty, and acquire falls back to create.
    if (!block_)
        return;
    // Each job's slot comes from its own typeId(), so the order of this list does not fix where a
    // job lands. All 46 block members are listed.
    for (CVXLUiJob* job : {static_cast<CVXLUiJob*>(&block_->storageLocation),
             static_cast<CVXLUiJob*>(&block_->audio), static_cast<CVXLUiJob*>(&block_->alertChoice),
             static_cast<CVXLUiJob*>(&block_->contactChooser), static_cast<CVXLUiJob*>(&block_->error),
             static_cast<CVXLUiJob*>(&block_->favorite), static_cast<CVXLUiJob*>(&block_->compose),
             static_cast<CVXLUiJob*>(&block_->information), static_cast<CVXLUiJob*>(&block_->assignBrowse),
             static_cast<CVXLUiJob*>(&block_->albumSummary), static_cast<CVXLUiJob*>(&block_->deleteBrowse),
             static_cast<CVXLUiJob*>(&block_->pickLocal), static_cast<CVXLUiJob*>(&block_->captureChoice),
             static_cast<CVXLUiJob*>(&block_->captureHandOver), static_cast<CVXLUiJob*>(&block_->destAlbum),
             static_cast<CVXLUiJob*>(&block_->inbox), static_cast<CVXLUiJob*>(&block_->pending),
             static_cast<CVXLUiJob*>(&block_->premium), static_cast<CVXLUiJob*>(&block_->saved),
             static_cast<CVXLUiJob*>(&block_->sent), static_cast<CVXLUiJob*>(&block_->thread),
             static_cast<CVXLUiJob*>(&block_->mediaModify), static_cast<CVXLUiJob*>(&block_->summary),
             static_cast<CVXLUiJob*>(&block_->summaryGetter), static_cast<CVXLUiJob*>(&block_->threads),
             static_cast<CVXLUiJob*>(&block_->inboxView), static_cast<CVXLUiJob*>(&block_->premiumView),
             static_cast<CVXLUiJob*>(&block_->savedView), static_cast<CVXLUiJob*>(&block_->sentView),
             static_cast<CVXLUiJob*>(&block_->threadView), static_cast<CVXLUiJob*>(&block_->albumList),
             static_cast<CVXLUiJob*>(&block_->albumPicker), static_cast<CVXLUiJob*>(&block_->onlineBrowse),
             static_cast<CVXLUiJob*>(&block_->pickOnline), static_cast<CVXLUiJob*>(&block_->password),
             static_cast<CVXLUiJob*>(&block_->failure), static_cast<CVXLUiJob*>(&block_->progress),
             static_cast<CVXLUiJob*>(&block_->spinner), static_cast<CVXLUiJob*>(&block_->progressBar),
             static_cast<CVXLUiJob*>(&block_->folders), static_cast<CVXLUiJob*>(&block_->scenarioSupport),
             static_cast<CVXLUiJob*>(&block_->menuChoice), static_cast<CVXLUiJob*>(&block_->preselectedAlbum),
             static_cast<CVXLUiJob*>(&block_->uploadScenario), static_cast<CVXLUiJob*>(&block_->destinations),
             static_cast<CVXLUiJob*>(&block_->destinationList)}) {
        // pooled_ true marks a block job as reusable, as opposed to a fresh one. pool_ gives the
        // job its way back to this pool.
        job->pooled_ = true;
        job->pool_ = this;
        slots_[job->typeId()] = job;
    }
}

// The end of the engine: whatever still waits goes now, used or not. The
// owner asks nothing here, as it may be half gone already.
CVXLUiJobPool::~CVXLUiJobPool()
{
    // Clearing the callback first means inUse during teardown checks only held views and
    // outstanding requests.
    layoutNamed_ = nullptr;
    destroyAll();
    for (CVXLUiJob* job : held_)
        delete job;
    held_.clear();
    // destroyAll may already have deleted the block through deleteUnused. Calling deleteBlock
    // again is then harmless, because deleting a null block_ does nothing.
    deleteBlock();
}

bool CVXLUiJobPool::add(CVXLUiJob* job)
{
    if (!job || destroyed_)
        return false;
    const int type = job->typeId();
    // An occupied slot is refused, including one taken by a block job. For example, with the block
    // built, adding a job whose typeId() is 7 returns false because the error job holds slot 7.
    if (type < CVXLUiJob::kMinTypeId || type > CVXLUiJob::kMaxTypeId || slots_[type])
        return false;
    job->pooled_ = true;
    job->inUse_ = false;
    job->pool_ = this;
    slots_[type] = job;
    // added_ makes destroyAll delete this job on its own, and stops deleteBlock from clearing its
    // slot.
    added_[type] = true;
    return true;
}

CVXLUiJob* CVXLUiJobPool::acquire(int typeId)
{
    if (destroyed_ || typeId < CVXLUiJob::kMinTypeId || typeId > CVXLUiJob::kMaxTypeId)
        return nullptr;
    CVXLUiJob* job = slots_[typeId];
    // The slot's job is busy or the slot is empty. newInstance on the busy job gives another of
    // its class. For example, a second composer while the first is out comes from compose's
    // newInstance. Without a slot job, the type goes to create.
    if (!job || job->inUse_) {
        CVXLUiJob* fresh = job ? job->newInstance() : nullptr;
        job = fresh ? fresh : create(typeId);
        if (!job)
            return nullptr;
        // pooled_ false and the fresh_ entry are what make release delete this job instead of
        // resetting it.
        job->pooled_ = false;
        job->pool_ = this;
        fresh_.push_back(job);
    }
    job->inUse_ = true;
    // A child is set up before it starts: its layout reads texts and
    // settings through it already.
    if (CVXLLayout* layout = job->getLayout())
        layout->setOwner(job);
    return job;
}

void CVXLUiJobPool::release(CVXLUiJob* job)
{
    if (!job)
        return;
    // After destroyAll, fresh_ is empty, so a job given back then passes this search and stops at
    // the destroyed_ check, leaving it to held_.
    auto out = std::find(fresh_.begin(), fresh_.end(), job);
    if (out != fresh_.end()) {
        fresh_.erase(out);
        // A fresh job still named, held or waiting on requests cannot be deleted yet. deleteUnused
        // retries it later.
        if (inUse(job))
            held_.push_back(job);
        else
            delete job;
        return;
    }
    if (destroyed_)
        return;
    // A pooled job is kept for reuse, so its per-run links, flags and properties are cleared for
    // the next acquire.
    job->inUse_ = false;
    job->link_ = nullptr;
    job->pushedBy_ = nullptr;
    job->currentActive_ = false;
    job->ended_ = false;
    job->answered_ = false;
    job->properties_.clear();
}

bool CVXLUiJobPool::inUse(CVXLUiJob* job) const
{
    // Outstanding requests count as use even when no layout refers to the job.
    if (job->hasRequestsOut())
        return true;
    const CVXLLayout* layout = job->getLayout();
    // A job without a layout is in use only through its requests. layoutNamed_ is consulted only
    // when set.
    return layout && (layout->isViewHeld() || (layoutNamed_ && layoutNamed_(layout)));
}

// Only block jobs count here, since added jobs are deleted one by one. A single busy block job
// keeps the whole block alive.
bool CVXLUiJobPool::blockInUse() const
{
    for (int type = 0; type < kSlotCount; ++type) {
        if (slots_[type] && !added_[type] && inUse(slots_[type]))
            return true;
    }
    return false;
}

void CVXLUiJobPool::deleteBlock()
{
    // Block slots are nulled before the delete so none point into freed memory. Added slots keep
    // their jobs, which have their own owner path.
    for (int type = 0; type < kSlotCount; ++type) {
        if (!added_[type])
            slots_[type] = nullptr;
    }
    delete block_;
    block_ = nullptr;
}

void CVXLUiJobPool::deleteUnused()
{
    // The index advances only when a job is kept, because erase shifts the next job into position
    // i.
    for (std::size_t i = 0; i < held_.size();) {
        CVXLUiJob* job = held_[i];
        if (inUse(job)) {
            ++i;
            continue;
        }
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
        delete job;
    }
    // The block is deleted only after destroyAll. Until then its jobs stay in their slots for
    // reuse.
    if (destroyed_ && block_ && !blockInUse())
        deleteBlock();
}

void CVXLUiJobPool::destroyAll()
{
    destroyed_ = true;
    // Fresh jobs still out become the pool's to delete, so a later release of one finds nothing in
    // fresh_.
    for (CVXLUiJob* job : fresh_)
        held_.push_back(job);
    fresh_.clear();
    // Added jobs are moved to held_ and their slots cleared. Block jobs stay in their slots until
    // deleteBlock. A second destroyAll finds fresh_ empty and added_ all false, so it only reruns
    // deleteUnused.
    for (int type = 0; type < kSlotCount; ++type) {
        if (!added_[type])
            continue;
        held_.push_back(slots_[type]);
        slots_[type] = nullptr;
        added_[type] = false;
    }
    deleteUnused();
}

// The base pool makes no jobs, so a type with no slot job yields null from acquire unless a
// subclass overrides this.
CVXLUiJob* CVXLUiJobPool::create(int)
{
    return nullptr;
}
