/*
 * Drives one outbound send as a chain of posted requests, each answer arriving through onEvent and
 * starting the next step. The item file is read and loaded, and its media parts are uploaded. The
 * item is written back when some part was newly uploaded, and an optional voice memo is copied
 * through a source job into memoSink_. The message then goes to the VRAX job or to the inbound
 * manager, by kind. pending_, requester_, item_ and the request members are shared across these
 * steps and reused from send to send, and each path that ends a send goes through report.
 */
#include "engine/messaging/outbound/OutboundSender.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLCounterTable.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/platform/VXLPlatform.h"
#include "engine/media/VXLMediaLocation.h"
#include "engine/media/VXLMediaRef.h"
#include "engine/transfer/VXLXferJobBase.h"

#include <new>

namespace {

// The service's sub-codes that refuse a message for good.
constexpr std::int32_t kSubCodeRefused = 273;
constexpr std::int32_t kSubCodeRevoked = 274;

// type "/" subtype, each a run of token characters.
bool isMimeType(const CVXLString& text)
{
    // Accepts exactly one slash with a non-empty run of token characters on each side: "audio/amr"
    // passes, while "amr", "/amr", "audio/" and "a/b/c" fail, as does a space or any character
    // outside the set.
    const char* c = text.c_str();
    int slashes = 0;
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.length(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(c[i]);
        if (ch == '/') {
            // A slash at the start, right after another slash, or a second slash anywhere rejects
            // at once.
            if (run == 0 || ++slashes > 1)
                return false;
            run = 0;
            continue;
        }
        const bool token = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')
            || ch == '-' || ch == '+' || ch == '.' || ch == '_';
        if (!token)
            return false;
        ++run;
    }
    // The last run must be non-empty, which catches a trailing slash.
    return slashes == 1 && run != 0;
}

} // namespace

COutboundSender::COutboundSender()
{
    result_.setReplyWanted(false);
}

COutboundSender::~COutboundSender() = default;

CVXLString COutboundSender::voiceMemoMimeType(const CVXLString& audioName)
{
    // A name that already has the type/subtype shape is used as it is; otherwise the platform maps
    // it, and a failed lookup yields an empty type rather than whatever the call left in type.
    if (isMimeType(audioName))
        return audioName;
    CVXLString type;
    if (!platformMimeTypeOf(audioName.c_str(), &type))
        type.clear();
    return type;
}

bool COutboundSender::isPermanentRefusal(std::int32_t result, std::int32_t subCode)
{
    // Only a network-notice result carrying one of the two refusal sub-codes counts; every other
    // failure is reported as not permanent.
    return result == kResultNetworkNotice && (subCode == kSubCodeRefused || subCode == kSubCodeRevoked);
}

void COutboundSender::onEvent(CVXLEvent* event)
{
    // Dispatch by the event's effective code; a code not listed is finished with no other effect.
    switch (event->effectiveCode()) {
    case kEventOutboundSend:
        return onSendRequest(event);
    case kReplyItemRead:
        return onItemRead(event);
    case kReplyMediaUploaded:
        return onMediaUploaded(event);
    case kReplyItemKept:
        return onItemKept(event);
    case kReplyMemoOpened:
        return onMemoOpened(event);
    case kReplyMemoCopied:
        return onMemoCopied(event);
    case kReplyMemoClosed:
        return onMemoClosed(event);
    case kReplyServiceSent:
        return onServiceSent(event);
    case kReplyMmsSent:
        return onMmsSent(event);
    case kEventStop:
        return onStop(event);
    default:
        finishEvent(event);
    }
}

void COutboundSender::onSendRequest(CVXLEvent* event)
{
    auto* request = static_cast<COutboundSendRequest*>(event);
    // Only one send runs at a time: a second request is failed and finished at once while the
    // first one goes on.
    if (pending_) {
        VXL_LOG_FAILURE("outbound sender: a send request while one runs; refused");
        request->setResult(kResultFailed);
        return finishEvent(request);
    }
    pending_ = request;
    requester_ = request->source();
    itemFile_ = request->itemFile;
    audioFile_ = request->audioFile;
    // The item is cleared before reading, so a failure before it loads reports an empty item.
    item_.clear();
    step_ = kReadingItem;
    if (!files_) {
        VXL_LOG_FAILURE("outbound sender: no file store to read \"%s\" from", itemFile_.c_str());
        // Without a file store the request ends here through report, so the requester still gets
        // its result.
        return report(kResultFailed, CVXLString());
    }
    itemRead_.fileName = itemFile_;
    itemRead_.readLength = 0;
    itemRead_.readStart = 0;
    itemRead_.buffer.clear();
    post(files_, &itemRead_);
}

void COutboundSender::onItemRead(CVXLEvent* reply)
{
    // Result and text are copied before the reply is finished; the reply is not touched
    // afterwards.
    const std::int32_t result = reply->result();
    const CVXLString text = reply->resultText();
    finishEvent(reply);
    if (!pending_)
        return;
    step_ = kUploadingMedia;
    if (result != kResultSucceeded)
        return report(result, text);
    bool noMemory = false;
    // load reports running out of memory apart from a damaged item, so the requester can be told
    // of it through the noMemory flag.
    const bool whole = item_.load(itemRead_.buffer, &noMemory);
    itemRead_.buffer.clear();
    if (noMemory) {
        VXL_LOG_FAILURE("outbound sender: \"%s\" not loaded: no memory; not sent", itemFile_.c_str());
        return report(kResultFailed, CVXLString(), false, true);
    }
    // A damaged item or one of a kind nobody sends is never sent, not even
    // in part, and never reported as sent.
    if (!whole
        || (item_.kind != COutboundItem::kKindComposed && item_.kind != COutboundItem::kKindPreparedMms)) {
        VXL_LOG_FAILURE(
            "outbound sender: \"%s\" is not a whole item of a known kind; not sent", itemFile_.c_str());
        item_.clear();
        return report(kResultFailed, CVXLString());
    }
    if (!uploads_) {
        VXL_LOG_FAILURE("outbound sender: no upload manager for \"%s\"", itemFile_.c_str());
        return report(kResultFailed, CVXLString());
    }
    // One upload entry per media part, in part order, which onMediaUploaded relies on to match
    // each returned uid to its part.
    upload_.reset();
    // statusValue starts at zero, so a failure's sub-code can only come from the manager's answer.
    upload_.statusValue = 0;
    for (std::uint32_t i = 0; i < item_.partCount(); ++i) {
        const CVXLMediaIdentity& identity = item_.partAt(static_cast<int>(i))->identity;
        upload_.addItem({static_cast<std::uint32_t>(identity.number()), identity.first(), identity.second()});
    }
    upload_.name = "";
    upload_.flags[0] = 1;
    upload_.flags[2] = 1;
    post(uploads_, &upload_);
}

void COutboundSender::onMediaUploaded(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    const CVXLString text = reply->resultText();
    finishEvent(reply);
    if (!pending_)
        return;
    step_ = kMediaUploaded;
    // A failure uses the manager's statusValue as the sub-code for the permanent-refusal test.
    if (result != kResultSucceeded)
        return report(result, text, isPermanentRefusal(result, upload_.statusValue));
    // The manager wrote each uid into the entry of the same position. A part
    // uploaded now is on the server from here on: the service has no message
    // id, and a message sent again after a crash that uploaded it anew would
    // differ from the first only in its new uid.
    const std::uint32_t parts = item_.partCount();
    bool uploaded = false;
    // The loop stops at the shorter of the part list and the entry list.
    for (std::uint32_t i = 0; i < parts && i < upload_.items.size(); ++i) {
        COutboundMediaPart* part = item_.partAt(static_cast<int>(i));
        const CVXLMediaIdentity& old = part->identity;
        const CVXLString& uid = upload_.items[i].uid;
        // Each part in range takes the entry's uid as its first identity field; only a part whose
        // location was local and that came back with a non-empty uid counts as uploaded now and is
        // moved to the online location kind.
        const bool now = vxlLocationIsLocal(static_cast<std::uint32_t>(old.number())) && uid.length() != 0;
        uploaded = uploaded || now;
        part->identity = CVXLMediaIdentity(
            now ? static_cast<std::int32_t>(kLocationKindOnline) : old.number(), uid, old.second());
    }
    upload_.reset();
    itemKeep_.buffer.clear();
    // The item file is rewritten only when some part was uploaded now and the item could be saved;
    // otherwise the send goes straight on.
    if (!uploaded || !item_.save(itemKeep_.buffer))
        return afterMediaUploaded();
    itemKeep_.fileName = itemFile_;
    itemKeep_.openMode = kFileModeWrite;
    post(files_, &itemKeep_);
}

void COutboundSender::onItemKept(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    finishEvent(reply);
    itemKeep_.buffer.clear();
    if (!pending_)
        return;
    // The message still goes; only a crash before its answer would upload
    // the pictures again.
    if (result != kResultSucceeded)
        VXL_LOG_FAILURE("outbound sender: \"%s\" not written with its uploaded media (%d)", itemFile_.c_str(),
            static_cast<int>(result));
    // A failed write is only logged; the send goes on just as after a successful one.
    afterMediaUploaded();
}

void COutboundSender::afterMediaUploaded()
{
    // The memo step runs only when the request named an audio file, the item names its audio and a
    // file store exists; otherwise the message goes without a memo.
    if (audioFile_.length() == 0 || item_.audioName.length() == 0 || !files_)
        return sendByKind();
    // The job is cleared, so an answer that brings no source job counts as a failure in
    // onMemoOpened.
    memoOpen_.job = nullptr;
    memoOpen_.fileName = audioFile_;
    post(files_, &memoOpen_);
}

void COutboundSender::onMemoOpened(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    // The opened source job is taken out of the request before the reply is finished; from here
    // each path that does not hand it on stops it.
    CVXLXferJobBase* source = memoOpen_.job;
    memoOpen_.job = nullptr;
    finishEvent(reply);
    if (!pending_) {
        if (source)
            source->stop();
        return;
    }
    step_ = kOpeningVoiceMemo;
    // A sink still busy with an earlier transfer also counts as a failure here.
    if (result != kResultSucceeded || !source || !vrax_ || memoSink_.isActive()) {
        // A memo that cannot be read is left out; the message still goes.
        VXL_LOG_INFO("outbound sender: voice memo \"%s\" not opened (%d); sent without it",
            audioFile_.c_str(), static_cast<int>(result));
        if (source)
            source->stop();
        return sendByKind();
    }
    memoSource_ = source;
    CVXLMediaRefHandle ref;
    ref.setMimeType(voiceMemoMimeType(item_.audioName).c_str());
    // The memo starts with no uid; memoItem_.uid() is read back in onMemoCopied as the memo's uid.
    memoItem_.setUid(CVXLString());
    memoItem_.setMediaRef(ref);
    memoSink_.setProtocolJob(vrax_);
    memoSink_.setUpload(&memoItem_, 0, CVXLString());
    // The sink is set up and started as a child before the source is pointed at it and told to
    // run, so it is in place for the first bytes.
    memoSink_.restart();
    startChild(&memoSink_);
    source->setDestination(&memoSink_);
    post(source, &memoRun_);
}

void COutboundSender::onMemoCopied(CVXLEvent* reply)
{
    std::int32_t result = reply->result();
    CVXLString text = reply->resultText();
    finishEvent(reply);
    // The service answered before it asked for any bytes: it had nothing
    // to take, which is no failure.
    if (result != kResultSucceeded && memoSink_.completedWithoutData()) {
        result = kResultSucceeded;
        text.clear();
    }
    // The uid is taken before memoItem_ is reset for the next send.
    const CVXLString uid = memoItem_.uid();
    memoItem_.setMediaRef(CVXLMediaRefHandle());
    memoItem_.setUid(CVXLString());
    // The transfer is closed whether or not a send is still pending.
    endMemoTransfer();
    if (!pending_)
        return;
    step_ = kCopyingVoiceMemo;
    // Unlike a memo that cannot be opened, a failed copy fails the whole send.
    if (result != kResultSucceeded)
        return report(result, text);
    // The uid becomes the voice annotation that fillMessageRecord puts into the message.
    item_.voiceAnnotation = uid;
    sendByKind();
}

void COutboundSender::endMemoTransfer()
{
    // With a source, closing goes through it and onMemoClosed stops both jobs; without one, only
    // the sink is stopped.
    if (memoSource_)
        post(memoSource_, &memoClose_);
    else
        memoSink_.stop();
}

// The source goes back to the file store, which deletes it.
void COutboundSender::onMemoClosed(CVXLEvent* reply)
{
    finishEvent(reply);
    if (CVXLXferJobBase* source = memoSource_) {
        // memoSource_ is cleared before the stops, so when the sink finishes, childFinished finds
        // no source left to stop.
        memoSource_ = nullptr;
        source->stop();
    }
    memoSink_.stop();
}

void COutboundSender::childFinished(CVXLEventHandler* child)
{
    CVXLEventHandler::childFinished(child);
    // Only the memo sink matters, and only while a source is still held, that is, before
    // onMemoClosed released it.
    if (child != &memoSink_ || !memoSource_)
        return;
    // The sink ended before the transfer was closed (a stop).
    cancelEventsWith(memoSource_);
    memoSource_->stop();
    memoSource_ = nullptr;
}

void COutboundSender::sendByKind()
{
    // onItemRead lets only the composed and prepared-MMS kinds through, so any other kind here is
    // a prepared MMS.
    if (item_.kind == COutboundItem::kKindComposed) {
        step_ = kSendingToService;
        if (!vrax_) {
            VXL_LOG_FAILURE("outbound sender: no VRAX job for \"%s\"", itemFile_.c_str());
            return report(kResultFailed, CVXLString());
        }
        if (!fillMessageRecord()) {
            VXL_LOG_FAILURE("outbound sender: \"%s\" not sent: no memory for its message", itemFile_.c_str());
            return report(kResultFailed, CVXLString(), false, true);
        }
        // The service's error fields are reset, so onServiceSent reads a sub-code from this answer
        // only.
        serviceSend_.serverErrorCode = 0;
        serviceSend_.serverErrorText.clear();
        serviceSend_.repeatPermitted = 0;
        serviceSend_.message = &message_;
        return post(vrax_, &serviceSend_);
    }
    step_ = kSendingMms;
    if (!inbound_) {
        VXL_LOG_FAILURE("outbound sender: no inbound manager for \"%s\"", itemFile_.c_str());
        return report(kResultFailed, CVXLString());
    }
    mmsSend_.word = 0;
    mmsSend_.fileName.clear();
    mmsSend_.kind = 0;
    mmsSend_.ccList.clear();
    mmsSend_.bccList.clear();
    mmsSend_.messageId = item_.texts[0];
    mmsSend_.toList = item_.texts[1];
    mmsSend_.subject = item_.texts[4];
    mmsSend_.partCount = item_.value;
    post(inbound_, &mmsSend_);
}

// False when the heap refused a part of the record: it would go short.
bool COutboundSender::fillMessageRecord()
{
    // The record is rebuilt from scratch for each send.
    message_ = CVRAXMessageRecord();
    message_.priority = item_.priority;
    message_.scenarioId = item_.scenarioId;
    message_.cookie = item_.cookie;
    try {
        message_.fields.reserve(item_.fieldGroupCount());
        message_.media.reserve(item_.partCount());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::uint32_t i = 0; i < item_.fieldGroupCount(); ++i) {
        const COutboundFieldGroup* group = item_.fieldGroupAt(static_cast<int>(i));
        // Filled where it lies: a copy of the values could come out short.
        CVRAXMessageRecord::Field& field = message_.fields.emplace_back();
        field.id = group->fieldId;
        field.type = group->listType;
        field.values = group->values;
        // A count that differs after the assignment means the copy came out short.
        if (field.values.count() != group->values.count())
            return false;
    }
    for (std::uint32_t i = 0; i < item_.partCount(); ++i) {
        const COutboundMediaPart* part = item_.partAt(static_cast<int>(i));
        message_.media.push_back({part->identity.first(), part->mimeType});
    }
    message_.addresses = item_.recipients;
    message_.voiceAnnotation = item_.voiceAnnotation;
    // The same check for the recipient list: a short list fails the record.
    return message_.addresses.count() == item_.recipients.count();
}

void COutboundSender::onServiceSent(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    const CVXLString text = reply->resultText();
    // The sub-code is read before the reply is finished, for the permanent-refusal test.
    const std::int32_t subCode = serviceSend_.serverErrorCode;
    finishEvent(reply);
    // message_ is reused by the next send, so the request no longer points at it.
    serviceSend_.message = nullptr;
    if (!pending_)
        return;
    step_ = kServiceAnswered;
    // The sent counter rises only on success and only when a counter table was given.
    if (result == kResultSucceeded && counters_)
        counters_->add(kCounterMessagesSent, 1);
    report(result, text, isPermanentRefusal(result, subCode));
}

void COutboundSender::onMmsSent(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    const CVXLString text = reply->resultText();
    finishEvent(reply);
    if (!pending_)
        return;
    // MMS failures are never flagged permanent.
    report(result, text);
}

// A stop ends the send in progress with 24; the queue hears of it as of any
// other failure.
void COutboundSender::onStop(CVXLEvent* event)
{
    // Answers still out come back to a sender with nothing pending and
    // are only finished.
    if (pending_)
        report(kResultCancelled, CVXLString());
    finishEvent(event);
}

void COutboundSender::report(std::int32_t result, const CVXLString& text, bool permanent, bool noMemory)
{
    // pending_ and requester_ are cleared first, so any answer still out finds nothing pending.
    step_ = kIdle;
    CVXLEvent* request = pending_;
    pending_ = nullptr;
    // result_ is a single reused event: while the last one is still busy, this result is only
    // logged and dropped, though the request is still finished below.
    if (result_.isBusy()) {
        VXL_LOG_FAILURE("outbound sender: the last result is still being handled; this one is lost");
    } else if (requester_) {
        result_.messageId = item_.messageId;
        // The result points at item_, which holds this message until the next send request clears
        // it.
        result_.item = &item_;
        result_.permanent = permanent ? 1 : 0;
        result_.noMemory = noMemory ? 1 : 0;
        result_.setResult(result, text);
        post(requester_, &result_);
    }
    requester_ = nullptr;
    // The request carries the same result and text as the posted result.
    if (request) {
        request->setResult(result, text);
        finishEvent(request);
    }
}
