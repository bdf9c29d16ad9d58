/*
 * Runs the states a browse job reaches once its window is loaded. Browse takes the user's
 * selection, filter, window moves and edits to the focused item. Commands either go to the program
 * as a result code through HandOver, or become requests to the Media Access Manager in Copy, Move,
 * Delete and CommitItem, which share Command's handling of failure and cancel. Upload runs behind
 * a confirmation and a progress bar. Every path ends by reloading the album, by returning to
 * Browse, or by finishing the job through Closing or AfterError.
 */
#include "engine/screens/jobs/VXLMediaBrowseJob.h"

#include "engine/access/MediaAccessManager.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/settings/VXLPersKeys.h"

CVXLHsmState CVXLMediaBrowseJob::handOverWith(std::int32_t result)
{
    // Kept so the program's answer to this hand-over can be matched to the code that started it.
    run_.handedOver = result;
    notifyOwner(result);
    return transition(&CVXLMediaBrowseJob::HandOver);
}

CVXLHsmState CVXLMediaBrowseJob::commandInBrowse(std::int32_t s)
{
    // The manager's selection flag, taken as unset when there is no manager, so every later test
    // of it also covers a missing manager.
    const bool whole = mam_ && mam_->selectionFlag();
    switch (s) {
    case kEvDone:
        selectFocusedIfNeeded();
        // With nothing selected the focused item is selected first, so the program always receives
        // at least the focused item when there is one.
        return handOverWith(kEvDone);
    case kSignalAlbumList:
        return finishWith(kEvAlbumList);
    case kSignalPost:
    case kSignalPrint:
    case kSignalSendToContacts:
    case kSignalVoiceSend: {
        // While the manager's selection flag is set these four commands are ignored.
        if (whole)
            return handled();
        selectFocusedIfNeeded();
        // Post maps to kEvPostToService, print to kEvPrintMedia, send to kEvPickRecipients, and
        // the voice send left over to kEvVoiceSendToContacts.
        const std::int32_t result = s == kSignalPost ? kEvPostToService
            : s == kSignalPrint                      ? kEvPrintMedia
            : s == kSignalSendToContacts             ? kEvPickRecipients
                                                     : kEvVoiceSendToContacts;
        return handOverWith(result);
    }
    case kSignalCopy:
        return transition(&CVXLMediaBrowseJob::CopyTarget);
    case kSignalMove:
        return transition(&CVXLMediaBrowseJob::MoveTarget);
    case kSignalDelete:
        if (!whole)
            selectFocusedIfNeeded();
        // Without a manager `whole` is false and the count counts as zero, so a delete is refused.
        // It is also refused when the focused item could not be auto-selected and nothing else is
        // selected.
        if (!whole && (!mam_ || mam_->countSelected() == 0))
            return handled();
        return transition(deleteState());
    case kSignalUpload:
        if (!whole)
            selectFocusedIfNeeded();
        return transition(&CVXLMediaBrowseJob::ConfirmUpload);
    case kSignalAssign:
        // Assign needs a focused element that is a media item; a folder or an empty view is
        // refused and only logged.
        if (!layout_.currentElement() || !layout_.currentElement()->asMediaItem()) {
            VXL_LOG_INFO("media browse %d: Assign with no focused item refused", typeId());
            return handled();
        }
        assignFavorite();
        return finishWith(kEvDone);
    }
    // Any other signal routed here is swallowed.
    return handled();
}

CVXLHsmState CVXLMediaBrowseJob::Browse(const CVXLEvent* e)
{
    const std::int32_t s = signalOf(e);
    switch (s) {
    case kSignalEntry:
        // The stale mark set by Copy or Move is cleared on every entry.
        layout_.setStale(false);
        // The window-ready path has just shown the layout, so the flag skips a second show once
        // and is then reset.
        if (!run_.windowJustShown)
            showOrUpdate();
        run_.windowJustShown = 0;
        if (run_.refreshPending) {
            run_.refreshPending = 0;
            // A refresh that arrived outside Browse is replayed here as a posted signal, so Browse
            // handles it as its own.
            postSignal(kSignalRefresh);
        }
        return handled();
    case kResumeAfterSubflow:
        updateLayout();
        return handled();
    case kSignalSelect:
        layout_.toggleFocused();
        updateLayout();
        return handled();
    case kSignalSelectAll:
        layout_.toggleAll();
        updateLayout();
        return handled();
    case kSignalDeselectAll:
        clearSelection();
        updateLayout();
        return handled();
    case kSignalUpdate:
        // The checks run in order, filter change first, window move second and modified focused
        // item last, so one update triggers at most one of them.
        if (layout_.filterChanged()) {
            // With the album open, ApplyFilter first releases the elements and ends the manager's
            // hold. A closed album is simply reloaded.
            if (run_.albumOpen)
                return transition(&CVXLMediaBrowseJob::ApplyFilter);
            return transition(reloadState());
        }
        if (layout_.movedWindow()) {
            layout_.clearMovedWindow();
            return transition(&CVXLMediaBrowseJob::FetchWindow);
        }
        if (CVXLElement* focused = layout_.currentElement();
            focused && focused->isModified() && focused->asMediaItem())
            return transition(&CVXLMediaBrowseJob::CommitItem);
        updateLayout();
        return handled();
    case kSignalRefresh:
        // Layout states above 2 ignore a refresh.
        if (layout_.state() <= 2)
            return resetAlbum();
        return handled();
    case kEvDone:
    case kSignalAlbumList:
    case kSignalPost:
    case kSignalPrint:
    case kSignalSendToContacts:
    case kSignalVoiceSend:
    case kSignalCopy:
    case kSignalMove:
    case kSignalDelete:
    case kSignalUpload:
    case kSignalAssign:
        return commandInBrowse(s);
    }
    return super(&CVXLMediaBrowseJob::Root);
}

CVXLHsmState CVXLMediaBrowseJob::HandOver(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // The layout is let go while the program handles the command.
        releaseLayout();
        return handled();
    case kResumeAfterSubflow:
        // The program finished the command, so the selection is dropped before the album is loaded
        // again and shown anew.
        clearSelection();
        run_.showAnew = 1;
        return transition(reloadState());
    case kResumeAbandoned:
        // An abandoned hand-over keeps the selection but still reloads.
        run_.showAnew = 1;
        return transition(reloadState());
    }
    return super(&CVXLMediaBrowseJob::Root);
}

CVXLHsmState CVXLMediaBrowseJob::chooseTargetAlbum(const CVXLEvent* e, CVXLStateHandler next)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // This goes through the base setProperty, bypassing this class's override, and blanks the
        // album property before the owner is asked for a target.
        CVXLUiJob::setProperty(kPropertyAlbum, CVXLVariant(0));
        notifyOwner(kEvPickAlbum);
        releaseLayout();
        return handled();
    case kResumeAfterSubflow:
        run_.showAnew = 1;
        // `next` is Copy or Move. These read the chosen album's id from the properties.
        return transition(next);
    case kResumeAbandoned:
        showLayout();
        if (mam_)
            mam_->resetSelectionFlag();
        return transition(&CVXLMediaBrowseJob::Browse);
    }
    return super(&CVXLMediaBrowseJob::Root);
}

CVXLHsmState CVXLMediaBrowseJob::CopyTarget(const CVXLEvent* e)
{
    return chooseTargetAlbum(e, toState(&CVXLMediaBrowseJob::Copy));
}

CVXLHsmState CVXLMediaBrowseJob::MoveTarget(const CVXLEvent* e)
{
    return chooseTargetAlbum(e, toState(&CVXLMediaBrowseJob::Move));
}

CVXLHsmState CVXLMediaBrowseJob::Command(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalFailed:
        // `lastResult_` is the result of the reply that failed, set while that reply was
        // dispatched.
        showError(lastResult_);
        return transition(&CVXLMediaBrowseJob::ErrorShown);
    case kChildContinue:
    case kChildBack:
    case kChildCancel:
    case kSignalBack:
        cancelMediaTraffic();
        // Posted before the transition, so Next is taken in Resume, which only then returns to
        // Browse.
        postSignal(kSignalNext);
        return transition(&CVXLMediaBrowseJob::Resume);
    }
    return super(&CVXLMediaBrowseJob::Loading);
}

CVXLHsmState CVXLMediaBrowseJob::Copy(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry: {
        const bool whole = mam_ && mam_->selectionFlag();
        copyRequest_.reset();
        // The destination is the album id that the chooser left in the properties.
        copyRequest_.destination = property(kPropertyAlbumId).toString();
        copyRequest_.setRefresh(whole);
        // The cast keeps only the filter's low eight bits as the media mask.
        copyRequest_.setMediaMask(static_cast<std::uint8_t>(layout_.filter()));
        if (mam_)
            post(mam_, &copyRequest_);
        return handled();
    }
    case kSignalExit:
        // The selection is cleared on every exit, whether the copy succeeded, failed or was called
        // off.
        clearSelection();
        return handled();
    case kSignalSucceeded:
        // The copied items appear elsewhere, so the layout's elements are cleared and the album is
        // loaded again.
        layout_.clearElements();
        layout_.setStale(true);
        return transition(reloadState());
    }
    return super(&CVXLMediaBrowseJob::Command);
}

CVXLHsmState CVXLMediaBrowseJob::Move(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry: {
        const bool whole = mam_ && mam_->selectionFlag();
        moveRequest_.reset();
        moveRequest_.setFlag(1);
        moveRequest_.destination = property(kPropertyAlbumId).toString();
        moveRequest_.setRefresh(whole);
        moveRequest_.setMediaMask(static_cast<std::uint8_t>(layout_.filter()));
        if (mam_)
            post(mam_, &moveRequest_);
        return handled();
    }
    case kSignalExit:
        clearSelection();
        return handled();
    case kSignalSucceeded:
        // The manager's lists are gone with the moved items.
        layout_.forgetElements();
        if (mam_) {
            // The manager's elements and collections are dropped as well, so the reload lists
            // afresh.
            mam_->clearElements();
            mam_->deleteCollections();
        }
        layout_.setStale(true);
        return transition(reloadState());
    }
    return super(&CVXLMediaBrowseJob::Command);
}

CVXLHsmState CVXLMediaBrowseJob::Delete(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // Overridable; the delete request itself is built by startDelete.
        startDelete();
        return handled();
    case kSignalExit:
        // The selection list built for the delete is released before the selection is cleared, on
        // every way out.
        releaseSelectionList();
        clearSelection();
        return handled();
    case kSignalSucceeded:
        // The manager emptied its list with the deleted items.
        layout_.forgetElements();
        return resetAlbum();
    case kSignalFailed:
        layout_.forgetElements();
        showError(lastResult_);
        return transition(&CVXLMediaBrowseJob::ErrorShown);
    case kChildContinue:
    case kChildBack:
    case kChildCancel:
    case kSignalBack:
        // Unlike Command, this stays in Delete. The posted Next then reloads the album instead of
        // returning to Browse, because the list may already have changed.
        cancelMediaTraffic();
        layout_.forgetElements();
        postSignal(kSignalNext);
        return handled();
    case kSignalNext:
        return transition(reloadState());
    }
    return super(&CVXLMediaBrowseJob::Command);
}

CVXLHsmState CVXLMediaBrowseJob::CommitItem(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry: {
        CVXLElement* focused = layout_.currentElement();
        commitRequest_.reset();
        // With nothing focused the request carries no item.
        commitRequest_.setPayloadItem(focused ? focused->asMediaItem() : nullptr);
        if (mam_)
            post(mam_, &commitRequest_);
        return handled();
    }
    case kSignalSucceeded:
        // A failed save falls through to Command, which shows the error.
        return transition(&CVXLMediaBrowseJob::Browse);
    }
    return super(&CVXLMediaBrowseJob::Command);
}

CVXLHsmState CVXLMediaBrowseJob::ErrorShown(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    // Any answer to the notice returns to Browse. Upload also ends here, after its result notice.
    case kChildContinue:
    case kChildBack:
    case kChildCancel:
        return transition(&CVXLMediaBrowseJob::Browse);
    }
    return super(&CVXLMediaBrowseJob::Root);
}

CVXLHsmState CVXLMediaBrowseJob::Resume(const CVXLEvent* e)
{
    // Every other event goes to Root until the Next posted by Command or Delete arrives.
    if (signalOf(e) == kSignalNext)
        return transition(&CVXLMediaBrowseJob::Browse);
    return super(&CVXLMediaBrowseJob::Root);
}

CVXLHsmState CVXLMediaBrowseJob::ConfirmUpload(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // Recorded like a hand-over, so the program's answer is matched to the confirmation.
        run_.handedOver = kEvConfirmUpload;
        notifyOwner(kEvConfirmUpload);
        return handled();
    case kSignalSucceeded:
        clearSelection();
        return transition(&CVXLMediaBrowseJob::Browse);
    case kResumeAfterSubflow:
        // Only a confirmed upload starts. An abandoned one resets the selection flag and returns
        // to Browse.
        return transition(&CVXLMediaBrowseJob::Upload);
    case kResumeAbandoned:
        if (mam_)
            mam_->resetSelectionFlag();
        return transition(&CVXLMediaBrowseJob::Browse);
    }
    return super(&CVXLMediaBrowseJob::Root);
}

CVXLHsmState CVXLMediaBrowseJob::Upload(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // The bar's current and total values come from the persisted progress keys.
        showProgress(kUploadProgressState, kPersProgressCurrent, kPersProgressTotal, false);
        startUpload();
        return handled();
    case kSignalSucceeded:
        // The progress bar goes first; the notice follows it.
        stopCurrentChild();
        takeUploadReply();
        return transition(&CVXLMediaBrowseJob::ErrorShown);
    // The progress bar's continue and any refresh are ignored while the upload runs.
    case kChildContinue:
    case kSignalRefresh:
        return handled();
    }
    // Other leaves of the progress bar go through leaveUpload; everything else goes to Root.
    return childLeave(e, &CVXLMediaBrowseJob::leaveUpload, super(&CVXLMediaBrowseJob::Root));
}

// Back waits for the upload's answer, whose notice tells what came of it.
CVXLHsmState CVXLMediaBrowseJob::leaveUpload(std::int32_t leave)
{
    cancelUpload();
    if (leave == kEvExit)
        return leaveThrough(kEvExit, &CVXLMediaBrowseJob::Closing);
    return handled();
}

CVXLHsmState CVXLMediaBrowseJob::ApplyFilter(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // The release must be answered before the hold is ended, and the hold must end before the
        // reload.
        evictAll();
        releaseRequest_.reset();
        if (mam_)
            post(mam_, &releaseRequest_);
        return handled();
    case kSignalReleased:
        // This end replies as kReplyEndAfterFilter, which is kept apart from the kReplyEnd of a
        // stop's own end.
        endRequest_.reset();
        if (mam_)
            post(mam_, &endRequest_);
        return handled();
    case kSignalHoldEnded:
        layout_.clearElements();
        // The reload reopens the album with the new filter.
        return transition(reloadState());
    }
    return super(&CVXLMediaBrowseJob::Loading);
}

CVXLHsmState CVXLMediaBrowseJob::AfterError(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kChildContinue:
    case kChildBack:
    case kChildCancel:
        // Any answer to the error notice ends the job with Exit.
        return finishWith(kEvExit);
    }
    return super(&CVXLMediaBrowseJob::Root);
}

CVXLHsmState CVXLMediaBrowseJob::Closing(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // Taken once the cancelled requests are answered.
        postSignal(leaveResult() == kEvExit ? kEvExit : kEvBack);
        return handled();
    case kEvBack:
        return finishWith(kEvBack);
    case kEvExit:
    // A success answered during closing also ends the job with Exit.
    case kSignalSucceeded:
        return finishWith(kEvExit);
    }
    return super(&CVXLMediaBrowseJob::Leaving);
}
