/*
 * Serves a message-box list request in one of two ways, each a chain of store requests or relay
 * transactions whose replies come back through onReply or onStep and start the next link. For the
 * local boxes it counts the box and lists its ids, or takes the ids the request brought, then
 * reads each message in turn to fill the caller's summaries. For the relay folders it purges the
 * last listing's previews, asks the relay for a folder view, fetches and stores a preview of each
 * described message, then reads each stored preview back. idArray_ carries the ids between these
 * stages, and a failure at any link ends the request through answer or fail.
 */
#include "engine/messaging/inbound/InboundListJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/messaging/store/VXLMessageSummary.h"
#include "engine/records/VXLInboundRequests.h"
#include "engine/transport/http/VXLHttpTransaction.h"
#include "engine/transport/mime/VXLMultipartBody.h"
#include "engine/transport/mms/VXLMmsPdu.h"
#include "engine/transport/mms/VXLMmsTransaction.h"
#include "engine/transport/mms/VXLWspTables.h"

namespace {

// The file each relay preview GET writes into; the GETs run one after another, so every preview of
// a listing uses this one name.
constexpr const char* kMmboxPreviewFile = "temp_mmboxnot.raw";

// Kinds 1 and 2 are listed from the relay's folder through an m-mbox-view-req rather than from the
// store.
bool isRelayListKind(std::uint32_t kind)
{
    return kind == 1 || kind == 2;
}
// The request's own kinds: 0 inbox, 4 and 5 the premium box.
bool isLocalListKind(std::uint32_t kind)
{
    return kind == 0 || kind == 4 || kind == 5;
}

} // namespace

CInboundListJob::CInboundListJob(CVXLInboundMessageManager& manager)
    : CInboundJob(manager)
{
    // Every store request the listing reuses is registered as a member, so the job stays busy
    // until each has come back, even after a cancel.
    for (CVXLEvent* member : std::initializer_list<CVXLEvent*> {
             &countQuery_, &idListQuery_, &listedRead_, &purgeRequest_, &mmboxStore_, &mmboxRead_})
        addMember(member);
}

// Releases the view reply, the pointer to the preview being stored and the collected ids; called
// after a cancel and by fail() before it answers.
void CInboundListJob::dropSteps()
{
    mmboxViewPdu_.reset();
    mmboxStore_.message = nullptr;
    idArray_.clear();
}

// What the steps hold is let go before the answer; answer() turns a result of 2 into 74.
void CInboundListJob::fail(std::int32_t result, const CVXLString& text)
{
    dropSteps();
    answer(result, text);
}

void CInboundListJob::begin(CVXLEvent* request)
{
    auto* list = static_cast<CMessageBoxListRequest*>(request);
    // An unknown kind or a missing store is refused through answerAs, so the result is kept as
    // given instead of being mapped from 2 to 74.
    if (!storeTarget() || (!isRelayListKind(list->kind) && !isLocalListKind(list->kind))) {
        VXL_LOG_INFO("inbound list: a list request of kind %u not served", list->kind);
        return answerAs(kResultFailed);
    }
    // count starts at 0, so a local listing that fails part-way reports only the summaries already
    // filled.
    list->count = 0;
    listIndex_ = 0;
    listCount_ = 0;
    idArray_.clear();
    // The previews of the last listing go first.
    if (isRelayListKind(list->kind))
        return postToStore(&purgeRequest_);
    // Ids brought by the caller are read directly with no counting, at most size of them: size 3
    // with 5 ids reads the first 3, and size 0 or an empty array answers success with count 0.
    if (list->idArray) {
        const auto* ids = static_cast<const CVXLStringArray*>(list->idArray);
        const std::uint32_t n = list->size < ids->count() ? list->size : ids->count();
        for (std::uint32_t i = 0; i < n; ++i)
            idArray_.insertAt(ids->at(static_cast<int>(i)), static_cast<int>(i));
        listCount_ = idArray_.count();
        if (listCount_ == 0)
            return answer(kResultSucceeded);
        return readNextListed();
    }
    // Kind 0 counts the inbox; kinds 4 and 5 are both counted as store kind 2.
    countQuery_.kind = list->kind == 0 ? 0 : 2;
    postToStore(&countQuery_);
}

void CInboundListJob::onReply(CVXLEvent* reply)
{
    // The store's reply ends its use of mmboxStored_, so the pointer is cleared before the held_
    // check, even for a cancelled listing.
    if (reply == &mmboxStore_)
        mmboxStore_.message = nullptr;
    if (!held_)
        return;
    if (reply == &countQuery_)
        return onCounted(reply);
    if (reply == &idListQuery_)
        return onIdsListed(reply);
    if (reply == &listedRead_)
        return onListedRead(reply);
    if (reply == &mmboxStore_)
        return onMmboxPreviewStored(reply);
    if (reply == &mmboxRead_)
        return onMmboxRead(reply);
    // A reply matched by none of the job's own requests goes to the base class; only the purge
    // reply falls through to start the relay view.
    if (reply != &purgeRequest_)
        return CInboundJob::onReply(reply);
    if (reply->result() != kResultSucceeded)
        return answer(reply->result(), reply->resultText());
    auto* list = static_cast<CMessageBoxListRequest*>(held_);
    // A view that cannot be submitted ends the listing as store-full.
    if (!submitMmboxView(list->kind, list->start, list->size))
        answer(kResultStoreFull);
}

// ---------------------------------------------------------------- local boxes

void CInboundListJob::onCounted(CVXLEvent* reply)
{
    if (reply->result() != kResultSucceeded)
        return answer(reply->result(), reply->resultText());
    auto* list = static_cast<CMessageBoxListRequest*>(held_);
    list->total = countQuery_.count;
    // total is set before this return, so an empty box or a request of size 0 still reports how
    // many messages the box holds.
    if (countQuery_.count == 0 || list->size == 0) {
        list->count = 0;
        return answer(kResultSucceeded);
    }
    idListQuery_.kind = countQuery_.kind;
    idListQuery_.start = list->start;
    idListQuery_.size = list->size;
    idListQuery_.ids.clear();
    idListQuery_.count = 0;
    postToStore(&idListQuery_);
}

void CInboundListJob::onIdsListed(CVXLEvent* reply)
{
    if (reply->result() != kResultSucceeded)
        return answer(reply->result(), reply->resultText());
    auto* list = static_cast<CMessageBoxListRequest*>(held_);
    idArray_ = idListQuery_.ids;
    // The store may return more or fewer ids than asked for; at most size are read.
    listCount_ = idArray_.count() < list->size ? idArray_.count() : list->size;
    listIndex_ = 0;
    if (listCount_ == 0)
        return answer(kResultSucceeded);
    readNextListed();
}

void CInboundListJob::readNextListed()
{
    postRead(listedRead_, 4, idArray_.at(static_cast<int>(listIndex_)));
}

void CInboundListJob::onListedRead(CVXLEvent* reply)
{
    // A message stored as its preview ends before its message headers: its
    // summary is there all the same.
    if (reply->result() != kResultSucceeded && reply->result() != kResultDataComplete)
        return fail(reply->result(), reply->resultText());
    auto* list = static_cast<CMessageBoxListRequest*>(held_);
    if (list->summaries) {
        auto* summaries = static_cast<CVXLMessageSummary*>(list->summaries);
        // The summary's slot is the id's position in the listing, so summaries needs room for as
        // many entries as are read.
        summaries[listIndex_].fill(listedRead_.read, nowSeconds());
    }
    ++listIndex_;
    list->count = listIndex_;
    if (listIndex_ < listCount_)
        return readNextListed();
    idArray_.clear();
    answer(kResultSucceeded);
}

// ---------------------------------------------------------------- relay folders

CVXLMmsPdu* CInboundListJob::descriptorAt(std::uint32_t index) const
{
    // Only mbox-descriptor parts are counted, other parts skipped: with parts text, descriptor,
    // descriptor, index 1 gives the third part. No view reply, or a body that is not multipart,
    // gives null.
    auto* body
        = mmboxViewPdu_.isEmpty() ? nullptr : dynamic_cast<CVXLMultipartBody*>(mmboxViewPdu_->body().get());
    std::uint32_t seen = 0;
    for (std::uint32_t i = 0; body && i < body->partCount(); ++i) {
        auto* part = dynamic_cast<CVXLMmsPdu*>(body->partAt(i).get());
        if (part && part->pduKind() == kMmsMboxDescr && seen++ == index)
            return part;
    }
    return nullptr;
}

void CInboundListJob::onStep(std::int32_t step, std::int32_t result)
{
    if (step == kStepMmboxView)
        return mmboxViewed(result);
    if (step == kStepMmboxPreview)
        return mmboxPreviewReceived(result);
    CInboundJob::onStep(step, result);
}

void CInboundListJob::mmboxViewed(std::int32_t result)
{
    CVXLString text;
    // relayReply runs before the held_ check, so the relay's reply file is deleted even for a
    // cancelled listing.
    const CVXLPduRef reply = relayReply(result, text);
    if (!held_)
        return;
    if (result != kResultSucceeded)
        return answer(result, text);
    auto* list = static_cast<CMessageBoxListRequest*>(held_);
    mmboxViewPdu_ = reply;
    std::uint32_t descriptors = 0;
    while (descriptorAt(descriptors))
        ++descriptors;
    // The listing is the smallest of the relay's message count, the descriptors present and the
    // size asked: a count of 8 with 6 descriptors and size 5 gives 5.
    const std::uint32_t announced = static_cast<std::uint32_t>(reply->messageCount().toInt());
    mmboxCount_ = announced < descriptors ? announced : descriptors;
    if (mmboxCount_ > list->size)
        mmboxCount_ = list->size;
    list->total = relayTotals(*reply.get());
    // A relay that leaves the totals out still listed what it sent.
    if (list->total < list->start + mmboxCount_)
        list->total = list->start + mmboxCount_;
    list->count = 0;
    mmboxIndex_ = 0;
    idArray_.clear();
    if (mmboxCount_ == 0) {
        mmboxViewPdu_.reset();
        return answer(kResultSucceeded);
    }
    fetchNextMmboxPreview();
}

void CInboundListJob::fetchNextMmboxPreview()
{
    // The descriptor is looked up again for each preview, so mmboxViewPdu_ must stay held until
    // the last preview is stored.
    const CVXLMmsPdu* descriptor = descriptorAt(mmboxIndex_);
    if (!submitGet(
            kStepMmboxPreview, descriptor ? descriptor->contentLocation() : CVXLString(), kMmboxPreviewFile))
        fail(kResultStoreFull);
}

void CInboundListJob::mmboxPreviewReceived(std::int32_t result)
{
    // A cancelled listing owes no answer; only what its steps hold is let go.
    if (!held_)
        return dropSteps();
    if (result != kResultSucceeded)
        return fail(result);
    auto* get = static_cast<CVXLHttpTransaction*>(transaction());
    const CVXLMessage& response = get->responseMessage();
    mmboxStored_ = CVXLMessage();
    // The response's headers go first and the descriptor's after them, then the response body;
    // messageId is emptied because the store's reply carries the id it gave the preview.
    copyHeaders(response, mmboxStored_);
    if (const CVXLMmsPdu* descriptor = descriptorAt(mmboxIndex_))
        copyHeaders(*descriptor, mmboxStored_);
    mmboxStored_.setBody(response.body());
    mmboxStore_.messageId = CVXLString();
    mmboxStore_.fullMessage = 0;
    mmboxStore_.message = &mmboxStored_;
    mmboxStore_.notValidBefore = 0;
    mmboxStore_.fromMmbox = 1;
    mmboxStore_.targetBox = 1;
    postToStore(&mmboxStore_);
}

void CInboundListJob::onMmboxPreviewStored(CVXLEvent* reply)
{
    if (reply->result() != kResultSucceeded)
        return fail(reply->result(), reply->resultText());
    // The id goes in at the preview's position, so idArray_ keeps the order of the view.
    idArray_.insertAt(mmboxStore_.messageId, static_cast<int>(mmboxIndex_));
    if (++mmboxIndex_ < mmboxCount_)
        return fetchNextMmboxPreview();
    // Once every preview is stored the view reply is released, and the second pass reads the
    // stored previews back from index 0.
    mmboxViewPdu_.reset();
    mmboxIndex_ = 0;
    readNextMmboxStored();
}

void CInboundListJob::readNextMmboxStored()
{
    postRead(mmboxRead_, 2, idArray_.at(static_cast<int>(mmboxIndex_)));
}

void CInboundListJob::onMmboxRead(CVXLEvent* reply)
{
    if (reply->result() != kResultSucceeded && reply->result() != kResultDataComplete)
        return fail(reply->result(), reply->resultText());
    auto* list = static_cast<CMessageBoxListRequest*>(held_);
    if (list->summaries)
        static_cast<CVXLMessageSummary*>(list->summaries)[mmboxIndex_].fill(mmboxRead_.read, nowSeconds());
    if (++mmboxIndex_ < mmboxCount_)
        return readNextMmboxStored();
    // count and the caller's id array are set only after every preview has been read, so a failure
    // part-way leaves count at 0.
    list->count = mmboxCount_;
    if (list->idArray) {
        auto* ids = static_cast<CVXLStringArray*>(list->idArray);
        ids->clear();
        for (std::uint32_t i = 0; i < mmboxCount_; ++i)
            ids->insertAt(idArray_.at(static_cast<int>(i)), static_cast<int>(i));
    }
    idArray_.clear();
    answer(kResultSucceeded);
}
