/*
 * Keeps one message queue per user-interface thread. A registry maps ids to weak pointers so other
 * threads can find a queue by id, and a thread-local pointer gives each thread its own. Other
 * threads push posted, timer and sent messages under the queue's mutex and signal arrived_. The
 * owning thread takes sent messages with takeSent and posted ones, then the quit request, with
 * takePosted, and blocks in wait. A Sent record is answered by completeSent under the sender's
 * mutex, which then wakes the sender; wakes_ counts wakes so a waiter can tell whether one came
 * after it read wakeCount.
 */
#include "platform/ui/MessageQueue.h"

#include "platform/kernel/Clock.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <vector>

namespace tessel::ui {

namespace {

// Never destroyed: the queue of a window that outlives main goes at exit.
std::mutex& queuesMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::map<std::uint32_t, std::weak_ptr<MessageQueue>>& queues()
{
    static auto* all = new std::map<std::uint32_t, std::weak_ptr<MessageQueue>>;
    return *all;
}
std::atomic<std::uint32_t> gNextQueueId {1};
// Holds a strong reference, so a bound queue lives at least as long as its thread's thread-local
// storage.
thread_local std::shared_ptr<MessageQueue> tQueue;

void onClockAdvanced()
{
    MessageQueue::wakeAll();
}

} // namespace

MessageQueue::MessageQueue()
    : id_(gNextQueueId.fetch_add(1))
{
}

MessageQueue::~MessageQueue()
{
    std::lock_guard<std::mutex> lock(queuesMutex());
    auto it = queues().find(id_);
    // While the destructor runs the last strong reference is gone, so this queue's own entry reads
    // as expired and is removed.
    if (it != queues().end() && it->second.expired())
        queues().erase(it);
}

std::shared_ptr<MessageQueue> MessageQueue::make()
{
    // new is used rather than make_shared because the constructor is private.
    std::shared_ptr<MessageQueue> queue(new MessageQueue());
    std::lock_guard<std::mutex> lock(queuesMutex());
    queues()[queue->id_] = queue;
    // Pumps waiting on a driven clock wake when it moves.
    kernel::setClockAdvanceListener(onClockAdvanced);
    return queue;
}

std::shared_ptr<MessageQueue> MessageQueue::current()
{
    // The first call on a thread makes a queue and keeps it in tQueue; later calls return the same
    // one.
    if (!tQueue)
        tQueue = make();
    return tQueue;
}

std::shared_ptr<MessageQueue> MessageQueue::currentIfAny()
{
    return tQueue;
}

std::shared_ptr<MessageQueue> MessageQueue::byId(std::uint32_t id)
{
    std::lock_guard<std::mutex> lock(queuesMutex());
    auto it = queues().find(id);
    return it == queues().end() ? nullptr : it->second.lock();
}

void MessageQueue::wakeAll()
{
    // Live queues are gathered under the registry lock and woken after it is released, so each
    // queue's lock is never taken while the registry lock is held.
    std::vector<std::shared_ptr<MessageQueue>> live;
    {
        std::lock_guard<std::mutex> lock(queuesMutex());
        for (auto& [id, weak] : queues()) {
            if (auto queue = weak.lock())
                live.push_back(queue);
        }
    }
    for (auto& queue : live)
        queue->wake();
}

void MessageQueue::bind()
{
    // Looks itself up to get a shared_ptr; if the registry entry is gone, tQueue becomes null.
    tQueue = byId(id_);
}

void MessageQueue::post(const Message& message)
{
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(message);
    arrived_.notify_all();
}

void MessageQueue::postTimer(WindowHandle window, std::uint64_t timerId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The set entry stays until takePosted removes the message or dropTimer runs, so a timer
    // firing faster than the thread pumps leaves one message, not a backlog.
    if (!pendingTimers_.emplace(window, timerId).second)
        return;
    posted_.push_back(Message {window, kWmTimer, timerId, 0, kernel::tickCount()});
    arrived_.notify_all();
}

void MessageQueue::dropTimer(WindowHandle window, std::uint64_t timerId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (pendingTimers_.erase({window, timerId}) == 0)
        return;
    // Only messages still in posted_ are removed; one already taken by takePosted is beyond reach.
    std::erase_if(posted_,
        [&](const Message& m) { return m.id == kWmTimer && m.window == window && m.wParam == timerId; });
}

void MessageQueue::postQuit(int exitCode)
{
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    exitCode_ = exitCode;
    arrived_.notify_all();
}

int MessageQueue::takeQuit()
{
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = false;
    return exitCode_;
}

void MessageQueue::deliverSent(const std::shared_ptr<Sent>& sent)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Checked under the same lock that close() takes, so a send either reaches sent_ before
        // close swaps it out and is answered 0 there, or sees closed_ and is answered here.
        if (!closed_) {
            sent_.push_back(sent);
            arrived_.notify_all();
            return;
        }
    }
    // Answered outside this queue's lock because completeSent takes the sender's mutex, which may
    // be this queue's own.
    completeSent(sent, 0);
}

void MessageQueue::close()
{
    std::deque<std::shared_ptr<Sent>> pending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        pending.swap(sent_);
    }
    for (auto& sent : pending)
        completeSent(sent, 0);
}

void MessageQueue::reopen()
{
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = false;
}

void MessageQueue::completeSent(const std::shared_ptr<Sent>& sent, std::int64_t result)
{
    {
        // done and result are read under this same mutex by the sender's answered().
        std::lock_guard<std::mutex> lock(sent->sender->mutex_);
        sent->result = result;
        sent->done = true;
    }
    // The wake bumps the sender's wakes_, so a sender waiting with an earlier wakeCount reading
    // returns.
    sent->sender->wake();
}

bool MessageQueue::answered(const std::shared_ptr<Sent>& sent) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sent->done;
}

bool MessageQueue::withdrawSent(const std::shared_ptr<Sent>& sent)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find(sent_.begin(), sent_.end(), sent);
    if (it == sent_.end())
        return false;
    sent_.erase(it);
    return true;
}

void MessageQueue::noteChange()
{
    changes_.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t MessageQueue::changes() const
{
    return changes_.load(std::memory_order_relaxed);
}

std::shared_ptr<MessageQueue::Sent> MessageQueue::takeSent()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (sent_.empty())
        return nullptr;
    auto sent = sent_.front();
    sent_.pop_front();
    return sent;
}

bool MessageQueue::takePosted(Message* message, bool remove)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!posted_.empty()) {
        *message = posted_.front();
        if (remove) {
            posted_.pop_front();
            if (message->id == kWmTimer)
                pendingTimers_.erase({message->window, message->wParam});
        }
        return true;
    }
    if (quit_) {
        *message = Message {0, kWmQuit, static_cast<std::uint64_t>(exitCode_), 0, kernel::tickCount()};
        if (remove)
            quit_ = false;
        return true;
    }
    return false;
}

bool MessageQueue::hasWorkLocked() const
{
    return !posted_.empty() || !sent_.empty() || quit_;
}

void MessageQueue::wait(std::uint32_t timeoutMs, std::uint64_t since)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // A wake counted after since ends the wait at once, so a wake arriving between wakeCount and
    // wait is not lost.
    auto ready = [&] { return hasWorkLocked() || wakes_ != since; };
    if (ready())
        return;
    const std::uint64_t changes = changes_.load(std::memory_order_relaxed);
    // One byte per new changes_ value, not per wait, so a thread that waits repeatedly with no
    // change does not fill the pipe.
    if (changeWake_ >= 0 && changes != changesTold_) {
        changesTold_ = changes;
        // A full pipe already holds a wake-up.
        [[maybe_unused]] ssize_t n = ::write(changeWake_, "x", 1);
    }
    // waiting_ and waitingSince_ let awaitIdle see that the thread has reached its wait with
    // nothing queued.
    waiting_ = true;
    waitingSince_ = since;
    idle_.notify_all();
    if (timeoutMs == kernel::kWaitForever)
        arrived_.wait(lock, ready);
    else
        arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    waiting_ = false;
}

void MessageQueue::setChangeWake(int fd)
{
    std::lock_guard<std::mutex> lock(mutex_);
    changeWake_ = fd;
}

bool MessageQueue::awaitIdle(std::uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // E.g. with waitingSince_ 4 and wakes_ 5 a wake is pending and the thread is about to return,
    // so it does not count as idle yet.
    return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
        [&] { return waiting_ && !hasWorkLocked() && wakes_ == waitingSince_; });
}

std::uint64_t MessageQueue::wakeCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return wakes_;
}

void MessageQueue::wake()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++wakes_;
    arrived_.notify_all();
}

bool MessageQueue::idle() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !hasWorkLocked();
}

} // namespace tessel::ui
