/*
 * Buffers one engine media transfer in memory and hands its end to a window's list of transfers.
 * The engine's calls come in order: beginTransfer sizes the buffer, writeData copies each chunk
 * in, and endTransfer judges the result. While the transfer is not cancelled, its end is posted to
 * the owner's window, and take later hands it out of the list. Once cancelled by closeAll, it
 * deletes itself at its end. Each transfer's mutex guards busy_, cancelled_, posted_ and owner_,
 * which the host thread and the list's thread both touch.
 */
#include "ui/WinTSTransfer.h"

#include "platform/ui/WindowSystem.h"
#include "ui/WinTSLog.h"
#include "ui/WinTSMessages.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

// Registering here lets closeAll reach every transfer the window has not taken.
CWinTSTransfer::CWinTSTransfer(CWinTSTransferList* owner, int index)
    : index_(index)
    , endMessage_(kWmTransferEnded)
    , owner_(owner)
{
    if (owner_)
        owner_->add(this);
}

CWinTSTransfer::~CWinTSTransfer()
{
    if (owner_)
        owner_->remove(this);
}

// On bad_alloc the buffer is left empty, so capacity() reads 0.
bool CWinTSTransfer::allocate(std::uint32_t size)
{
    try {
        buffer_.assign(size, 0);
    } catch (const std::bad_alloc&) {
        buffer_.clear();
        return false;
    }
    return true;
}

void CWinTSTransfer::beginTransfer(std::int32_t total, CVXLCallback* callback)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        busy_ = true;
    }
    // An unknown size (-1), like a large one, gets the most this takes.
    const std::uint32_t size = total < 0 || total > kMaxSize ? static_cast<std::uint32_t>(kMaxSize)
                                                             : static_cast<std::uint32_t>(total);
    buffer_.clear();
    received_ = 0;
    // An unknown size announces 0, so endTransfer never counts it short.
    announced_ = total < 0 ? 0 : static_cast<std::uint32_t>(total);
    failed_ = false;
    if (!allocate(size)) {
        failed_ = true;
        winTSLog(kLogFailure, "a transfer buffer of " + std::to_string(size) + " bytes could not be had");
        vxlReport(callback, kStatusNoMemory);
        return;
    }
    vxlReport(callback, kStatusReady);
}

void CWinTSTransfer::writeData(CVXLSinkInterface* sink)
{
    const std::uint32_t length = sink->getLength();
    const std::uint8_t* data = sink->getData();
    // After a cancel or failure, later chunks are consumed without being copied.
    if (cancelled() || failed_) {
        sink->consume(0, 1);
        return;
    }
    // received_ never exceeds the buffer's size, so this cannot underflow. With 512000 bytes,
    // 511000 received and a 2000-byte chunk, 2000 > 1000 and the transfer fails.
    if (length > buffer_.size() - received_) {
        // More than the buffer holds: the data would not be whole.
        winTSLog(
            kLogWarning, "a transfer wrote past its " + std::to_string(buffer_.size()) + " bytes; failed");
        failed_ = true;
        sink->consume(0, 1);
        return;
    }
    if (length > 0 && data)
        std::memcpy(buffer_.data() + received_, data, length);
    received_ += length;
    sink->consume(length, 0);
}

// This only clears busy_; posting or deleting happens in endTransfer.
void CWinTSTransfer::closeTransfer(CVXLCallback* callback)
{
    vxlReport(callback, kStatusReady);
    std::lock_guard<std::mutex> lock(mutex_);
    busy_ = false;
}

// Announced 1000 with 600 received marks the transfer failed.
void CWinTSTransfer::endTransfer()
{
    // The engine ends an aborted transfer as it ends a whole one: what came
    // short of its announced size is a part.
    if (!failed_ && received_ < announced_) {
        winTSLog(kLogWarning,
            "a transfer ended after " + std::to_string(received_) + " of its " + std::to_string(announced_)
                + " bytes; failed");
        failed_ = true;
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        busy_ = false;
        if (!cancelled_) {
            // onEnded takes the same non-recursive mutex, so the lock must be released first.
            lock.unlock();
            onEnded();
            return;
        }
    }
    // The lock's scope has closed before the member mutex is destroyed with the object.
    delete this;
}

void CWinTSTransfer::onEnded()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (owner_) {
        // Posted under the lock: a closing window either sees it posted
        // (and deletes it) or has cancelled it before.
        posted_ = true;
        if (tessel::ui::postMessage(owner_->window(), endMessage_, static_cast<std::uint64_t>(index_),
                static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(this))))
            return;
        // The window is gone without closing its list: the list deletes it.
        winTSLog(kLogWarning, "a transfer ended after its window was gone");
        // posted_ stays true and the transfer stays in the list, so closeAll deletes it.
        return;
    }
    lock.unlock();
    // With no owner, nothing can take the transfer, so it goes now.
    delete this;
}

bool CWinTSTransfer::isBusy() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return busy_;
}

void CWinTSTransfer::cancel()
{
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
}

bool CWinTSTransfer::cancelled() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelled_;
}

tessel::ui::WindowHandle CWinTSTransferList::window() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return window_;
}

void CWinTSTransferList::add(CWinTSTransfer* transfer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    transfers_.push_back(transfer);
}

void CWinTSTransferList::remove(CWinTSTransfer* transfer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    transfers_.erase(std::remove(transfers_.begin(), transfers_.end(), transfer), transfers_.end());
}

CWinTSTransfer* CWinTSTransferList::take(std::int64_t lParam)
{
    // lParam is matched by address, so a transfer already deleted by closeAll is never
    // dereferenced.
    auto* wanted = reinterpret_cast<CWinTSTransfer*>(static_cast<std::uintptr_t>(lParam));
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find(transfers_.begin(), transfers_.end(), wanted);
    if (it == transfers_.end())
        return nullptr;
    transfers_.erase(it);
    std::lock_guard<std::mutex> transferLock(wanted->mutex_);
    // With owner_ null, the destructor does not touch the list. The caller now owns the transfer
    // and must delete it.
    wanted->owner_ = nullptr;
    wanted->posted_ = false;
    return wanted;
}

void CWinTSTransferList::closeAll()
{
    std::vector<CWinTSTransfer*> open;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open.swap(transfers_);
        // Each entry's owner_ is cleared below, so a later end deletes itself instead of posting.
        window_ = 0;
    }
    for (CWinTSTransfer* transfer : open) {
        bool posted = false;
        {
            std::lock_guard<std::mutex> lock(transfer->mutex_);
            transfer->owner_ = nullptr;
            posted = transfer->posted_;
            transfer->cancelled_ = true;
        }
        // One whose end is on its way would never be taken: it goes now.
        // One still running deletes itself at its end.
        if (posted)
            delete transfer;
    }
}

// Counts only the transfers not yet taken or closed.
std::size_t CWinTSTransferList::count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return transfers_.size();
}
