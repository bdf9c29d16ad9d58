/*
 * Routes each incoming request, by its code, to the one member job that serves it. A request is
 * refused when no job serves its code or when that job is busy. A screen-flow UI notice becomes a
 * cancel for every job. All transport processors share one task processor: they are wired to it at
 * construction and registered with it in init, and the message store is passed to the processors
 * and the parser that use it. Whole-message fetches go through a single owner slot with a
 * first-come queue of waiting jobs. Static helpers classify addresses, map ids to boxes,
 * percent-encode forward subjects and split recipient lists.
 */
#include "engine/messaging/inbound/VXLInboundMessageManager.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/jobs/VXLSimpleEvent.h"
#include "engine/core/jobs/VXLUIRequestCodes.h"
#include "engine/core/platform/VXLPlatformStore.h"
#include "engine/transport/mms/VXLMmsPdu.h"

#include <algorithm>
#include <cstdio>

namespace {

// Set by the newest manager constructed; the destructor clears it only while it still points at
// that manager.
CVXLInboundMessageManager* gInstance = nullptr;

constexpr std::uint32_t kForwardSubjectLimit = 499;

// Splits on commas, trims spaces (not other blanks) from both ends of each part, skips parts left
// empty and calls add once per remaining part. Example: " a@x , ,b " gives "a@x" from bytes 1..3,
// nothing from the part " ", and "b" from byte 8.
void addAddresses(CVXLMmsPdu* pdu, const CVXLString& list, void (CVXLMmsPdu::*add)(const CVXLString&))
{
    int start = 0;
    const int length = static_cast<int>(list.length());
    while (start < length) {
        // A negative result means no further comma, so the last part runs to the end of the list.
        int comma = list.findChar(',', start);
        if (comma < 0)
            comma = length;
        int first = start;
        int end = comma;
        const char* text = list.c_str();
        while (first < end && text[first] == ' ')
            ++first;
        while (end > first && text[end - 1] == ' ')
            --end;
        if (end > first)
            (pdu->*add)(list.substr(first, static_cast<std::uint32_t>(end - first)));
        // After a trailing comma, start equals length and the loop ends without adding an empty
        // entry.
        start = comma + 1;
    }
}

} // namespace

CVXLInboundMessageManager::CVXLInboundMessageManager()
{
    gInstance = this;
    // Only the link to the task processor is set here; registration with it waits for init.
    mms_.setTaskProcessor(&tasks_);
    mmsSms_.setTaskProcessor(&tasks_);
}

CVXLInboundMessageManager::~CVXLInboundMessageManager()
{
    if (gInstance == this)
        gInstance = nullptr;
}

CVXLInboundMessageManager* CVXLInboundMessageManager::instance()
{
    return gInstance;
}

void CVXLInboundMessageManager::setMessageStore(CVXLPlatformStore* store)
{
    platformStore_ = store;
    http_.setMessageStore(store);
    encoder_.setMessageStore(store);
    decoder_.setMessageStore(store);
    parser_.setMessageStore(store);
}

void CVXLInboundMessageManager::releaseMessageStore()
{
    // The parser's stream is released before the store pointers are cleared from every holder.
    parser_.releaseStream();
    setMessageStore(nullptr);
}

void CVXLInboundMessageManager::init()
{
    CVXLEventHandler::init();
    // The task processor is started before the processors are registered with it. The parser and
    // the nine jobs follow.
    startChild(&tasks_);
    tasks_.registerProcessor(&mms_);
    tasks_.registerProcessor(&mmsSms_);
    tasks_.registerProcessor(&http_);
    tasks_.registerProcessor(&encoder_);
    tasks_.registerProcessor(&decoder_);
    startChild(&parser_);
    for (CInboundJob* job : std::initializer_list<CInboundJob*> {
             &receive_, &open_, &read_, &count_, &list_, &forward_, &save_, &delete_, &send_})
        startChild(job);
}

int CVXLInboundMessageManager::submitTransaction(CVXLTransaction* transaction)
{
    return tasks_.addTransaction(transaction);
}

std::int32_t CVXLInboundMessageManager::classifyAddress(const CVXLString& address)
{
    // The test is > 0, so an '@' at index 0 does not mark an e-mail address: "@x" falls through
    // and yields 2.
    if (address.findChar('@') > 0)
        return 0;
    const char* text = address.c_str();
    if (text[0] == '+')
        return 1;
    // An empty address starts false and yields 2. "555-1234" yields 1, and so does "+abc", through
    // the early return above.
    bool digits = text[0] != 0;
    for (const char* c = text; *c; ++c)
        digits = digits && ((*c >= '0' && *c <= '9') || *c == '-');
    return digits ? 1 : 2;
}

std::uint32_t CVXLInboundMessageManager::boxOfId(const CVXLString& id)
{
    // Only the first character is read. For example, "mail7" gives 1 and "x1" gives 0.
    switch (id.c_str()[0]) {
    case 'm':
        return 1;
    case 'p':
        return 2;
    case 's':
        return 3;
    case 't':
        return 4;
    default:
        return 0;
    }
}

CInboundJob* CVXLInboundMessageManager::jobFor(std::int32_t code)
{
    switch (code) {
    case kRequestPush:
        return &receive_;
    case kRequestCount:
        return &count_;
    case kInboundRequestOpen:
        return &open_;
    case kInboundRequestRead:
        return &read_;
    case kInboundRequestNetworkMessage:
        return &forward_;
    case kInboundRequestMmsSend:
        return &send_;
    case kInboundRequestMmboxStore:
        return &save_;
    case kEventMessageBoxList:
        return &list_;
    case kEventMessageItem:
        return &delete_;
    default:
        return nullptr;
    }
}

void CVXLInboundMessageManager::onEvent(CVXLEvent* event)
{
    // Replies reaching the manager are only logged and finished.
    if (!event->isRequest()) {
        VXL_LOG_INFO("inbound manager: reply %d dropped", event->replyCode());
        return finishEvent(event);
    }
    const std::int32_t code = event->requestCode();
    // Start and stop are finished with no result set.
    if (code == kEventStart || code == kEventStop)
        return finishEvent(event);
    if (code == kEventCancelNotice)
        return onCancel(event);
    CInboundJob* job = jobFor(code);
    if (!job) {
        VXL_LOG_INFO("inbound manager: request %d refused", code);
        event->setResult(kResultFailed);
        return finishEvent(event);
    }
    if (job->busy()) {
        VXL_LOG_INFO("inbound manager: request %d while %s is busy, refused", code, job->name());
        // A refused push gets its own busy result, so its requester can tell it apart from other
        // failures.
        event->setResult(code == kRequestPush ? kResultNotificationBusy : kResultFailed);
        return finishEvent(event);
    }
    job->take(event);
    forward(job, event);
}

void CVXLInboundMessageManager::onUiRequest(std::int32_t code)
{
    if (code != kUIRequestScreenFlowNotice)
        return;
    // Posted to this handler itself, so the cancel arrives through onEvent as kEventCancelNotice
    // and reaches onCancel.
    auto* cancel = new CVXLSimpleEvent(kEventCancelNotice);
    post(this, cancel);
}

// A requester may reach a job by two ways at once (through its own service
// job and through the premium inbox's): the job core counts a request it
// called off already no more.
std::int32_t CVXLInboundMessageManager::cancelCount(CVXLEventHandler* other)
{
    std::int32_t count = 0;
    for (CInboundJob* job : std::initializer_list<CInboundJob*> {
             &receive_, &open_, &read_, &count_, &list_, &forward_, &save_, &delete_, &send_}) {
        // Skips a null requester and any job that is itself the requester.
        if (other && other != job)
            count += other->cancelEventsWith(job);
    }
    return count;
}

// Nothing that was cancelled answers the requests held: they end here.
void CVXLInboundMessageManager::onCancel(CVXLEvent* event)
{
    for (CInboundJob* job : std::initializer_list<CInboundJob*> {
             &receive_, &open_, &read_, &count_, &list_, &forward_, &save_, &delete_, &send_})
        job->cancel();
    finishEvent(event);
}

void CVXLInboundMessageManager::requestFetch(CInboundJob* job)
{
    // The first requester becomes owner and is granted the fetch at once.
    if (!fetchOwner_) {
        fetchOwner_ = job;
        return job->fetchGranted();
    }
    // A repeat request from the owner, or from a job already waiting, is ignored, so the queue
    // holds no duplicates.
    if (fetchOwner_ != job
        && std::find(fetchWaiting_.begin(), fetchWaiting_.end(), job) == fetchWaiting_.end())
        fetchWaiting_.push_back(job);
}

void CVXLInboundMessageManager::releaseFetch(CInboundJob* job)
{
    // The job leaves the waiting queue even when it is not the owner, which covers a job that
    // gives up before its turn.
    fetchWaiting_.erase(std::remove(fetchWaiting_.begin(), fetchWaiting_.end(), job), fetchWaiting_.end());
    if (fetchOwner_ != job)
        return;
    fetchOwner_ = nullptr;
    if (fetchWaiting_.empty())
        return;
    // Ownership passes in request order, and the new owner is granted the fetch before this
    // returns.
    CInboundJob* next = fetchWaiting_.front();
    fetchWaiting_.pop_front();
    fetchOwner_ = next;
    next->fetchGranted();
}

void CVXLInboundMessageManager::fetchStoredWhole(const CVXLString& id)
{
    // Only waiting jobs are told; the owner is not.
    for (CInboundJob* job : fetchWaiting_)
        job->storedWholeMeanwhile(id);
}

CVXLString CVXLInboundMessageManager::nextTransactionId(const char* prefix)
{
    CVXLString id(prefix);
    if (services_)
        id += services_->userId();
    id += "-";
    // Seeded once per run. Example: with nowSeconds 1700 the seed is 1700000, and prefix "MMS-"
    // with user id "u" first gives "MMS-u-1700001". Without services the numbers start at 1.
    if (transactionSequence_ == 0)
        transactionSequence_
            = static_cast<std::uint64_t>(services_ ? services_->nowSeconds() : 0) * kTransactionsPerSecond;
    char number[24];
    // 24 bytes hold the 20 digits of the largest 64-bit value.
    std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(++transactionSequence_));
    id += number;
    return id;
}

CVXLString CVXLInboundMessageManager::encodeForwardSubject(const CVXLString& subject)
{
    static const char kMarks[] = " \"#$%&+,/:;<=>?@[\\]^`{|}~";
    const auto* text = reinterpret_cast<const unsigned char*>(subject.c_str());
    std::uint32_t length = subject.length() < kForwardSubjectLimit ? subject.length() : kForwardSubjectLimit;
    // Back to the start of a character cut by the limit.
    if (length < subject.length()) {
        std::uint32_t start = length;
        // UTF-8 continuation bytes match 10xxxxxx. Example: for a two-byte character at bytes
        // 498–499, byte 499 is a continuation byte, so length drops to 498 and the whole character
        // is left out.
        while (start > 0 && (text[start] & 0xC0) == 0x80)
            --start;
        length = start;
    }
    static const char kHex[] = "0123456789ABCDEF";
    CVXLString out;
    for (std::uint32_t i = 0; i < length; ++i) {
        const unsigned char c = text[i];
        // Control bytes, space, DEL and every byte from 0x80 up are escaped before the mark list
        // is checked.
        bool escape = c < 0x21 || c > 0x7E;
        for (const char* m = kMarks; *m && !escape; ++m)
            escape = c == static_cast<unsigned char>(*m);
        if (escape) {
            // Example: "a b" becomes "a%20b", and the two bytes C3 A9 become "%C3%A9".
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void CVXLInboundMessageManager::addRecipients(
    CVXLMmsPdu* pdu, const CVXLString& to, const CVXLString& cc, const CVXLString& bcc)
{
    // Each list is split on its own and added through its own header adder.
    addAddresses(pdu, to, &CVXLMmsPdu::addTo);
    addAddresses(pdu, cc, &CVXLMmsPdu::addCc);
    addAddresses(pdu, bcc, &CVXLMmsPdu::addBcc);
}
