/*
 * Keeps a sliding cache of album items around the shown window and drives the states that fill it.
 * sendRange trims the cache to make room and posts a page query for a range of indexes. When the
 * answer arrives, mergeRange files the results into the layout by absolute index and trims the
 * side away from the new page. placeWindow picks the window's first index, and
 * computePrefetchLimits splits the spare cache between pages after and before it. The prefetch
 * states then fetch the pages after the window first, then the pages before it, one at a time.
 * Items leaving the cache are handed back to the media access manager only after the layout has
 * dropped them.
 */
#include "engine/screens/jobs/VXLMediaBrowseJob.h"

#include "engine/access/MediaAccessManager.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Positions are int indexes in the cache and the requests: two server counts
// can sum past them, so the window pages through the first this many.
constexpr std::uint32_t kMaxWindowTotal = std::numeric_limits<std::int32_t>::max();

} // namespace

// The index is unused here; with no media access manager set, nothing is released.
void CVXLMediaBrowseJob::giveBack(std::int32_t, const CVXLMediaItem* item)
{
    if (mam_)
        mam_->releaseItem(item);
}

// Hands back every result of a page with its absolute index (the payload is the page's start
// index), then empties the list so no item is handed back twice.
void CVXLMediaBrowseJob::giveBackAll(CMediaAccessQuery& page)
{
    std::vector<CVXLMediaItem*>& items = page.getResultList();
    for (std::size_t i = 0; i < items.size(); ++i)
        giveBack(page.getPayload() + static_cast<std::int32_t>(i), items[i]);
    items.clear();
}

// The count is clamped, so asking for more than the cache holds evicts it all. The items are
// collected before dropFront and handed back after it, so the layout no longer refers to them when
// they are released. Example: with the cache at 40..69 and n 10, indexes 40..49 go and the cache
// starts at 50.
void CVXLMediaBrowseJob::evictFront(std::uint32_t n)
{
    n = std::min(n, layout_.cacheCount());
    std::vector<std::pair<std::int32_t, const CVXLMediaItem*>> held;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::int32_t index = layout_.cacheFirst() + static_cast<std::int32_t>(i);
        // Slots with no element are skipped; only held items are handed back.
        if (layout_.hasElement(index))
            held.emplace_back(index, layout_.elementAt(index)->asMediaItem());
    }
    layout_.dropFront(n);
    for (const auto& [index, item] : held)
        giveBack(index, item);
}

// Works like evictFront, from the cache's end: with the cache at 40..69 and n 5, indexes 69 down
// to 65 are collected, dropped, then handed back.
void CVXLMediaBrowseJob::evictBack(std::uint32_t n)
{
    n = std::min(n, layout_.cacheCount());
    std::vector<std::pair<std::int32_t, const CVXLMediaItem*>> held;
    const std::int32_t end = layout_.cacheFirst() + static_cast<std::int32_t>(layout_.cacheCount());
    for (std::uint32_t i = 1; i <= n; ++i) {
        const std::int32_t index = end - static_cast<std::int32_t>(i);
        if (layout_.hasElement(index))
            held.emplace_back(index, layout_.elementAt(index)->asMediaItem());
    }
    layout_.dropBack(n);
    for (const auto& [index, item] : held)
        giveBack(index, item);
}

// Evicting from the front with the full count leaves the cache empty.
void CVXLMediaBrowseJob::evictAll()
{
    evictFront(layout_.cacheCount());
}

// Makes room in the cache for the range [start, start + count) and posts a query for it.
void CVXLMediaBrowseJob::sendRange(std::int32_t start, std::uint32_t count)
{
    const std::uint32_t cached = layout_.cacheCount();
    const std::int32_t cacheFirst = layout_.cacheFirst();
    const std::int32_t cacheEnd = cacheFirst + static_cast<std::int32_t>(cached);
    const std::int32_t end = start + static_cast<std::int32_t>(count);
    const std::uint32_t most = layout_.cacheMax();
    if (cached != 0) {
        // A range that neither overlaps nor adjoins the cache drops it whole; end equal to
        // cacheFirst, or start equal to cacheEnd, counts as adjoining.
        if (end < cacheFirst || start > cacheEnd) {
            evictAll();
        } else if (cached + count > most) {
            const std::uint32_t excess = cached + count - most;
            if (start < cacheFirst)
                evictBack(excess);
            else
                evictFront(excess);
        }
    }
    // The two query objects take turns. The payload set below is the start index that mergeRange
    // and giveBackAll add to each result's position. Without a media access manager nothing is
    // posted.
    std::swap(page_, spare_);
    page_->unbind();
    page_->bind(0, count);
    page_->setPayload(start);
    if (mam_)
        post(mam_, page_);
}

// Files the answered page into the cache by absolute index, then keeps the cache within cacheMax.
void CVXLMediaBrowseJob::mergeRange()
{
    std::vector<CVXLMediaItem*>& items = page_->getResultList();
    const std::int32_t start = page_->getPayload();
    const auto n = static_cast<std::int32_t>(items.size());
    const std::int32_t cacheFirst = layout_.cacheFirst();
    const std::int32_t cacheEnd = cacheFirst + static_cast<std::int32_t>(layout_.cacheCount());
    // Read before any eviction: whether the page lies before the cache decides both the insert
    // order and which end is trimmed afterwards.
    const bool before = layout_.cacheCount() != 0 && start < cacheFirst;
    // Uses the number of items received, not the number asked for; a page that neither overlaps
    // nor adjoins the cache replaces it.
    if (layout_.cacheCount() != 0 && (start + n < cacheFirst || start > cacheEnd))
        evictAll();
    for (std::int32_t k = 0; k < n; ++k) {
        // A page before the cache is inserted from its last item down, so the cache grows outward
        // from its front edge one index at a time.
        const std::int32_t i = before ? n - 1 - k : k;
        const std::int32_t index = start + i;
        CVXLMediaItem* item = items[static_cast<std::size_t>(i)];
        // Each item is stamped with its absolute index before the layout takes it.
        if (item)
            item->setIndexWord(index);
        // One use per loaded slot: a slot already held gives the new one back.
        if (!item || layout_.hasElement(index) || !layout_.addElement(item, index))
            giveBack(index, item);
    }
    // Emptied so the page's results are not filed or handed back a second time.
    items.clear();
    const std::uint32_t most = layout_.cacheMax();
    // Trims the side away from the new page. Example: cacheMax 100, cache 0..89, page 90..109: 110
    // items are held, so evictFront(10) leaves 10..109.
    if (layout_.cacheCount() > most) {
        if (before)
            evictBack(layout_.cacheCount() - most);
        else
            evictFront(layout_.cacheCount() - most);
    }
}

// Sets the window's first index and, on an initial placement, the item to focus.
void CVXLMediaBrowseJob::placeWindow(bool initial)
{
    const std::uint32_t w = layout_.windowSize();
    // A row length of 0 is taken as 1, so the row arithmetic below never divides by zero.
    const std::uint32_t r = layout_.rowLength() == 0 ? 1 : layout_.rowLength();
    const std::uint32_t total = run_.total;
    std::uint32_t first = layout_.first();
    // A first index past the album's end falls back to the last full window, or to 0 when the
    // album fits in one window.
    if (first >= total)
        first = w < total ? total - w : 0;
    // A pending focus past the end is dropped, and the placement is treated as initial.
    if (run_.pendingFocus >= 0 && static_cast<std::uint32_t>(run_.pendingFocus) >= total) {
        run_.pendingFocus = -1;
        initial = true;
    }
    const bool moved = layout_.movedWindow();
    if (run_.pendingFocus >= 0) {
        const auto focus = static_cast<std::uint32_t>(run_.pendingFocus);
        // A focus outside the window puts the window's first index on it; a focus already inside
        // leaves the window where it is.
        if (focus < first || focus >= first + w)
            first = focus;
    } else if (initial && total > 0) {
        // The window ends at the album's end, aligned to rows: first = r * (ceil(total / r) - w /
        // r). Example: total 23, r 4, w 12 gives 4 * (6 - 3) = 12, showing 12..22. With total 5, r
        // 4, w 3 the formula gives 8, which is clamped to 4. When the album fits in the window,
        // first keeps its earlier value.
        if (w < total) {
            first = r * ((total + r - 1) / r - w / r);
            if (first > total - 1)
                first = total - 1;
        }
        // The last item gets the focus when WindowReady runs.
        run_.pendingFocus = static_cast<std::int32_t>(total - 1);
    }
    layout_.setFirst(first);
    // The moved mark read before setFirst is what remains: if it was clear before, it is cleared
    // again after.
    if (!moved)
        layout_.clearMovedWindow();
    layout_.window().commit();
    layout_.commitFilter();
}

// Splits the cache's spare room, counted in whole windows, between pages after the window and
// pages before it; the prefetch counters restart at 0.
void CVXLMediaBrowseJob::computePrefetchLimits()
{
    const std::uint32_t w = layout_.windowSize();
    const std::uint32_t most = layout_.cacheMax();
    const std::uint32_t first = layout_.first();
    run_.prefetchBefore = run_.prefetchAfter = 0;
    // No window means no pages; this also keeps the divisions below off zero.
    if (w == 0) {
        run_.limitBefore = run_.limitAfter = 0;
        return;
    }
    // beside is the number of whole windows the cache holds besides the shown one; after and
    // before count whole windows, rounded down, between the window and the album's end and start.
    const std::uint32_t beside = (most - std::min(most, w)) / w;
    const std::uint32_t after = (run_.total - std::min(run_.total, first + w)) / w;
    const std::uint32_t before = first / w;
    // Pages after the window get up to half the spare room, rounded up. If all the before pages
    // plus that share fit, every before page is kept and the rest goes after; otherwise before
    // gets what after leaves. Example: cacheMax 100, w 20, first 100, total 300 gives beside 4,
    // before 5, after 9, e 2, so 2 pages before and 2 after. With first 20, before is 1, so 1 page
    // before and min(9, 3) = 3 after.
    const std::uint32_t e = std::min(after, (beside + 1) / 2);
    if (before + e < beside) {
        // In both branches limitBefore is at most before, so prefetchNextBefore's page starts,
        // first - w * (k + 1), stay at or above 0.
        run_.limitBefore = before;
        run_.limitAfter = std::min(after, beside - before);
    } else {
        run_.limitBefore = beside - e;
        run_.limitAfter = e;
    }
}

// A page after the window is sent, or counted as done when the cache holds
// it; false when no page is left.
bool CVXLMediaBrowseJob::prefetchNextAfter()
{
    const std::uint32_t w = layout_.windowSize();
    const std::uint32_t first = layout_.first();
    // Page k runs from first + w * (k + 1) to first + w * (k + 2), cut at total. The counter is
    // advanced here only for pages that need no request; a sent page is counted by WaitAfter once
    // its answer is merged.
    while (run_.prefetchAfter < run_.limitAfter) {
        const std::uint32_t pageStart = first + w * (run_.prefetchAfter + 1);
        const std::uint32_t pageEnd = std::min(run_.total, first + w * (run_.prefetchAfter + 2));
        const auto cacheEnd = static_cast<std::uint32_t>(layout_.cacheFirst()) + layout_.cacheCount();
        if (pageStart >= pageEnd || cacheEnd >= pageEnd) {
            ++run_.prefetchAfter;
            continue;
        }
        // Only the part past the cache is asked for. Example: first 100, w 20, page 120..140 with
        // the cache at 80..130: the request starts at 130 with count 10.
        const std::uint32_t start = cacheEnd > pageStart ? cacheEnd : pageStart;
        sendRange(static_cast<std::int32_t>(start), pageEnd - start);
        return true;
    }
    return false;
}

// Page k before the window runs from first - w * (k + 1) to first - w * k. A page is skipped when
// the cache already starts at or before its start; otherwise it is cut at the cache's first index.
// Example: first 100, w 20, k 0, cache 90..150: the request starts at 80 with count 10. As with
// pages after the window, WaitBefore counts a sent page.
bool CVXLMediaBrowseJob::prefetchNextBefore()
{
    const std::uint32_t w = layout_.windowSize();
    const std::uint32_t first = layout_.first();
    while (run_.prefetchBefore < run_.limitBefore) {
        const std::uint32_t pageStart = first - w * (run_.prefetchBefore + 1);
        std::uint32_t pageEnd = first - w * run_.prefetchBefore;
        const auto cacheFirst = static_cast<std::uint32_t>(layout_.cacheFirst());
        if (layout_.cacheCount() != 0 && cacheFirst <= pageStart) {
            ++run_.prefetchBefore;
            continue;
        }
        if (layout_.cacheCount() != 0 && cacheFirst < pageEnd)
            pageEnd = cacheFirst;
        sendRange(static_cast<std::int32_t>(pageStart), pageEnd - pageStart);
        return true;
    }
    return false;
}

// Parent of the album-opening and window-fetching states. Back and exit keys cancel media traffic
// on the way out; anything else goes through childLeave, with childLeftLoading handling a child's
// leave, and then to Start.
CVXLHsmState CVXLMediaBrowseJob::Loading(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalInit:
        // The initial sub-state comes from reloadState.
        setState(reloadState());
        return handled();
    case kResumeBack:
    case kSignalKeyBack:
    case kSignalBack:
        return leaveLoading(kEvBack);
    case kSignalKeyExit:
        return leaveLoading(kEvExit);
    }
    return childLeave(e, &CVXLMediaBrowseJob::childLeftLoading, super(&CVXLMediaBrowseJob::Start));
}

CVXLHsmState CVXLMediaBrowseJob::leaveLoading(std::int32_t leave)
{
    // Media requests still out are cancelled before the job passes through Closing.
    cancelMediaTraffic();
    return leaveThrough(leave, &CVXLMediaBrowseJob::Closing);
}

// The errors shown under the loading take their other answers themselves.
CVXLHsmState CVXLMediaBrowseJob::childLeftLoading(std::int32_t leave)
{
    return leave == kEvExit ? leaveLoading(kEvExit) : leaveWith(leave);
}

// Entry starts the album refresh; success opens the album.
CVXLHsmState CVXLMediaBrowseJob::RefreshAlbum(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        refreshAlbum();
        return handled();
    case kSignalSucceeded:
        return transition(&CVXLMediaBrowseJob::OpenAlbum);
    }
    return super(&CVXLMediaBrowseJob::Loading);
}

CVXLHsmState CVXLMediaBrowseJob::OpenAlbum(const CVXLEvent* e)
{
    const std::int32_t s = signalOf(e);
    switch (s) {
    case kSignalEntry:
        openAlbum();
        return handled();
    case kSignalUpdate:
        // The album is reopened only when the filter changed; other updates are absorbed.
        if (layout_.filterChanged())
            openAlbum();
        return handled();
    case kSignalFailed:
        showError(lastResult_);
        return transition(&CVXLMediaBrowseJob::AfterError);
    case kSignalOpened:
    case kSignalOpenedLocal:
        if (lastResult_ != kResultSucceeded) {
            showError(lastResult_);
            return transition(&CVXLMediaBrowseJob::AfterError);
        }
        // The remote answer computes totals with the browse job's own method, bypassing any
        // override; the local answer uses the virtual one.
        if (s == kSignalOpened)
            CVXLMediaBrowseJob::computeTotals();
        else
            computeTotals();
        run_.total = std::min(run_.total, kMaxWindowTotal);
        run_.albumOpen = 1;
        // An empty album shows a notice and stops in EmptyAlbum instead of placing a window.
        if (run_.total == 0) {
            showInfo(kNoticeEmptyAlbum, 0, 1);
            return transition(&CVXLMediaBrowseJob::EmptyAlbum);
        }
        // Placement is initial only when no focus is pending, which puts the window at the album's
        // end.
        placeWindow(run_.pendingFocus < 0);
        return transition(&CVXLMediaBrowseJob::RequestWindow);
    }
    return super(&CVXLMediaBrowseJob::Loading);
}

// Handles nothing itself; every event goes to Root.
CVXLHsmState CVXLMediaBrowseJob::EmptyAlbum(const CVXLEvent*)
{
    return super(&CVXLMediaBrowseJob::Root);
}

CVXLHsmState CVXLMediaBrowseJob::FetchWindow(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    // The posted next lets placement run on a later dispatch, after entry has finished.
    case kSignalEntry:
        postSignal(kSignalNext);
        return handled();
    case kSignalNext:
        // Not initial: the layout's first index and any pending focus decide where the window
        // goes.
        placeWindow(false);
        return transition(&CVXLMediaBrowseJob::RequestWindow);
    }
    return super(&CVXLMediaBrowseJob::Loading);
}

CVXLHsmState CVXLMediaBrowseJob::RequestWindow(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        postSignal(kSignalNext);
        return handled();
    case kSignalNext:
        // When requestPage reports a request sent, the job waits for its answer; otherwise the
        // window is taken as ready at once.
        if (requestPage())
            return transition(&CVXLMediaBrowseJob::WaitWindow);
        return transition(&CVXLMediaBrowseJob::WindowReady);
    // An update before the answer waits for any answer still out, then places the window again.
    case kSignalUpdate:
        return transition(&CVXLMediaBrowseJob::WaitThenPlace);
    }
    return super(&CVXLMediaBrowseJob::Loading);
}

CVXLHsmState CVXLMediaBrowseJob::WaitWindow(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalRange:
        mergeRange();
        return transition(&CVXLMediaBrowseJob::WindowReady);
    case kSignalUpdate:
        // The answer still out is merged before the moved window is placed again.
        return transition(&CVXLMediaBrowseJob::WaitThenPlace);
    }
    return super(&CVXLMediaBrowseJob::Loading);
}

CVXLHsmState CVXLMediaBrowseJob::WaitThenPlace(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalRange:
        mergeRange();
        // The merged page may not cover the moved window, so placement and request run again.
        return transition(&CVXLMediaBrowseJob::FetchWindow);
    case kSignalNext:
        // The window's request was not sent: place it again now.
        if (!page_->isBusy())
            return transition(&CVXLMediaBrowseJob::FetchWindow);
        // The request is still busy, so its range answer decides what happens next.
        return handled();
    case kSignalUpdate:
        // Further updates add nothing, since the window is placed again anyway.
        return handled();
    }
    return super(&CVXLMediaBrowseJob::Loading);
}

CVXLHsmState CVXLMediaBrowseJob::WindowReady(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        postSignal(kSignalNext);
        return handled();
    // Prefetch limits are computed for the window just placed. Focus goes to the pending index, or
    // else to the window's first item, and the pending focus is then spent.
    case kSignalNext: {
        computePrefetchLimits();
        const std::int32_t focus
            = run_.pendingFocus >= 0 ? run_.pendingFocus : static_cast<std::int32_t>(layout_.first());
        run_.pendingFocus = -1;
        layout_.setCurrentElement(layout_.elementAt(focus));
        layout_.setStale(false);
        showOrUpdate();
        run_.windowJustShown = 1;
        // Prefetching starts with the pages after the window.
        return transition(&CVXLMediaBrowseJob::PrefetchAfter);
    }
    }
    return super(&CVXLMediaBrowseJob::Prefetch);
}

CVXLHsmState CVXLMediaBrowseJob::Prefetch(const CVXLEvent* e)
{
    const std::int32_t s = signalOf(e);
    switch (s) {
    // Selection toggles without stopping the prefetch.
    case kSignalSelect:
        layout_.toggleFocused();
        updateLayout();
        return handled();
    case kSignalSelectAll:
    case kSignalDeselectAll:
    case kEvDone:
    case kSignalAssign:
        // Taken in the browse state once the prefetch has stopped.
        cancelMediaTraffic();
        postSignal(s);
        return transition(&CVXLMediaBrowseJob::Browse);
    case kSignalRangeFailed:
        // A failed page ends the prefetch; browsing goes on.
        return transition(&CVXLMediaBrowseJob::Browse);
    }
    // Every other command stops the prefetch the same way and is replayed in Browse.
    if (isCommand(s)) {
        cancelMediaTraffic();
        postSignal(s);
        return transition(&CVXLMediaBrowseJob::Browse);
    }
    return super(&CVXLMediaBrowseJob::Root);
}

CVXLHsmState CVXLMediaBrowseJob::PrefetchAfter(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        postSignal(kSignalNext);
        return handled();
    // When no page after the window is left, the pages before it are fetched.
    case kSignalNext:
        if (prefetchNextAfter())
            return transition(&CVXLMediaBrowseJob::WaitAfter);
        return transition(&CVXLMediaBrowseJob::PrefetchBefore);
    }
    return super(&CVXLMediaBrowseJob::Prefetch);
}

CVXLHsmState CVXLMediaBrowseJob::WaitAfter(const CVXLEvent* e)
{
    if (signalOf(e) == kSignalRange) {
        mergeRange();
        // The page is counted only after its merge; PrefetchAfter's entry then looks for the next
        // one.
        ++run_.prefetchAfter;
        return transition(&CVXLMediaBrowseJob::PrefetchAfter);
    }
    return super(&CVXLMediaBrowseJob::Prefetch);
}

CVXLHsmState CVXLMediaBrowseJob::PrefetchBefore(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        postSignal(kSignalNext);
        return handled();
    case kSignalNext:
        if (prefetchNextBefore())
            return transition(&CVXLMediaBrowseJob::WaitBefore);
        // Once the pages before the window are done too, prefetching ends in Browse.
        return transition(&CVXLMediaBrowseJob::Browse);
    }
    return super(&CVXLMediaBrowseJob::Prefetch);
}

CVXLHsmState CVXLMediaBrowseJob::WaitBefore(const CVXLEvent* e)
{
    if (signalOf(e) == kSignalRange) {
        mergeRange();
        // As in WaitAfter, the sent page is counted once it is merged.
        ++run_.prefetchBefore;
        return transition(&CVXLMediaBrowseJob::PrefetchBefore);
    }
    return super(&CVXLMediaBrowseJob::Prefetch);
}
