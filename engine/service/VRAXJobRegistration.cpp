/*
 * Drives the registration side of the VRAX job as state handlers: it asks the prompt handler for a
 * list choice or a password, checks the management reply, and stores an optional configuration
 * part through the file writer. The configuration path runs openConfigFile, then AwaitFileWriter
 * and feedConfigFile in turn, one write at a time. Once the part is used up, AwaitConfigPartEnd
 * waits for the reply's end, then come a close, an optional reload by the Scenario Manager, and
 * ConfigDone, which finishes a plain registration or reruns the held request. transferRemaining_
 * counts the part's bytes still owed and is the same counter the media and upload transfers use.
 */
#include "engine/service/VRAXJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/core/settings/VXLPersStore.h"
#include "engine/service/VRAXEnvironment.h"
#include "engine/service/VRAXJobRequest.h"
#include "engine/transport/http/VXLHttpBodyData.h"

// A choice the server took runs the request again only where the requester
// allows it.
CVXLHsmState CVRAXJob::AwaitChoiceAck(const CVXLEvent* e)
{
    CVXLHsmState answer;
    // replyStep returns false when it has already produced the state to return, which is passed
    // back as it is; only a fully read acknowledgement goes on.
    if (!replyStep(e, choiceAckReply_, &answer))
        return answer;
    // A missing held request counts as one that allows no repeat, so the job fails with
    // kResultUploadNotRepeated.
    const CVRAXJobRequest* request = heldRequest();
    if (request && request->repeatPermitted)
        return transition(&CVRAXJob::RerunRequest);
    return fail(kResultUploadNotRepeated);
}

CVXLHsmState CVRAXJob::ChoicePrompt(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // The prompt is reset to succeeded on each entry, so a result left by an earlier prompt
        // does not decide this one.
        choicePrompt_.text.clear();
        choicePrompt_.setResult(kResultSucceeded);
        if (!promptHandler_) {
            VXL_LOG_INFO("VRAX job: no prompt handler for a list choice");
            // With no handler, the reply signal is posted to the job itself and the prompt is
            // marked failed, so the kReplyVraxChoicePrompt case below declines the choice instead
            // of waiting for an answer that never comes.
            ring_.postSignal(kReplyVraxChoicePrompt);
            choicePrompt_.setResult(kResultFailed);
            return handled();
        }
        post(promptHandler_, &choicePrompt_);
        return handled();
    case kReplyVraxChoicePrompt:
        // Either the delivery failing or the handler's own answer failing declines the choice.
        if (e->result() != kResultSucceeded || choicePrompt_.result() != kResultSucceeded) {
            complete(kResultChoiceDeclined);
            return transition(&CVRAXJob::Idle);
        }
        // The choice response operation takes the completion state of the first operation, so its
        // reply ends the job the same way.
        operations_[1].completion = operations_[0].completion;
        choiceResponse_.setChoice(choicePrompt_.text);
        // The request id is read from the list reply before the parser is reset, since the reset
        // would lose it.
        choiceResponse_.setRequestId(listReplyParser_.header("id"));
        listReplyParser_.reset();
        return transition(&CVRAXJob::SendChoiceResponse);
    case kEventStop:
    case kEventCancelNotice:
        // The prompt is still out with the handler, so the job waits in PromptCancelled for its
        // answer before completing.
        return transition(&CVRAXJob::PromptCancelled);
    }
    return super(&CVXLHsm::top);
}

CVXLHsmState CVRAXJob::PasswordPrompt(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        environment_.storeVraxId(CVXLString());
        passwordPrompt_.text.clear();
        passwordPrompt_.setResult(kResultSucceeded);
        if (!promptHandler_) {
            VXL_LOG_INFO("VRAX job: no prompt handler for the password");
            // As with the choice prompt, the self-posted reply with a failed result ends the job
            // as cancelled instead of leaving it waiting.
            passwordPrompt_.setResult(kResultFailed);
            ring_.postSignal(kReplyVraxPasswordPrompt);
            return handled();
        }
        post(promptHandler_, &passwordPrompt_);
        return handled();
    case kReplyVraxPasswordPrompt:
        if (e->result() != kResultSucceeded || passwordPrompt_.result() != kResultSucceeded) {
            complete(kResultCancelled);
            return transition(&CVRAXJob::Idle);
        }
        // The new password is saved, then the held request's code is posted to the ring, so that
        // once the job is in Idle the request is taken up again with it.
        setSetting(kPersVraxPassword, passwordPrompt_.text);
        ring_.postSignal(held_->effectiveCode());
        return transition(&CVRAXJob::Idle);
    case kEventStop:
    case kEventCancelNotice:
        return transition(&CVRAXJob::PromptCancelled);
    }
    return super(&CVXLHsm::top);
}

CVXLHsmState CVRAXJob::PromptCancelled(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kReplyVraxChoicePrompt:
    case kReplyVraxPasswordPrompt:
        // Whichever prompt answers, the job was stopped while it was out, so it completes as
        // cancelled.
        complete(kResultCancelled);
        return transition(&CVRAXJob::Idle);
    }
    return super(&CVXLHsm::top);
}

// A registration reply may be followed by the configuration file.
CVXLHsmState CVRAXJob::AfterMgmtReply(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kEventHttpBodyData:
    case kSigGo:
        // 0 means another part follows, which is the configuration file. 2 means the next
        // delimiter line has not arrived, so more is awaited unless the data has ended. Any other
        // answer goes straight to ConfigDone.
        switch (replyPart_.peekBoundary()) {
        case 0:
            return transition(&CVRAXJob::StoreConfigFile);
        case 2:
            if (!dataEnded_)
                return needMoreReply(false);
            break;
        default:
            break;
        }
        return transition(&CVRAXJob::ConfigDone);
    case kSigHttpDone:
        // Whatever was not peeked yet will not come.
        return transition(&CVRAXJob::ConfigDone);
    }
    return super(&CVRAXJob::Receiving);
}

CVXLHsmState CVRAXJob::StoreConfigFile(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // Posting Go lets openConfigFile run on bytes already in the receive buffer instead of
        // waiting for new body data.
        ring_.postSignal(kSigGo);
        return handled();
    case kSigGo:
    case kEventHttpBodyData:
        return openConfigFile();
    }
    return super(&CVRAXJob::Receiving);
}

// The file writer's answer to an open or to a write: either asks for the
// next piece of the configuration part.
CVXLHsmState CVRAXJob::AwaitFileWriter(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSigFailure:
        return configPartFailed(e);
    // An open and a write are answered the same way: the next piece is taken, or the end of the
    // part is awaited.
    case kReplyPushOpen:
    case kReplyPushWrite:
        return feedConfigFile();
    case kEventHttpBodyData:
    case kSigHttpDone:
        // Bytes wait in the receive buffer until the writer is ready.
        return handled();
    case kEventStop:
    case kEventCancelNotice:
        return transition(&CVRAXJob::StopAfterReply);
    }
    return super(&CVRAXJob::Exchange);
}

CVXLHsmState CVRAXJob::FeedConfigFile(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSigFailure:
        return configPartFailed(e);
    case kEventHttpBodyData:
        return feedConfigFile();
    }
    return super(&CVRAXJob::Receiving);
}

CVXLHsmState CVRAXJob::AwaitConfigPartEnd(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // If the exchange has already ended, no kSigHttpDone would come, so one is posted to close
        // the file.
        if (!httpInProgress())
            ring_.postSignal(kSigHttpDone);
        return handled();
    case kEventHttpBodyData:
        // Bytes after the configuration part are dropped; the file is closed only once the reply
        // has ended.
        receiveBuffer_.clear();
        return handled();
    case kSigHttpDone:
        fileClose_.setResult(kResultSucceeded);
        post(&fileWriter_, &fileClose_);
        return transition(&CVRAXJob::AwaitFileClosed);
    }
    return super(&CVRAXJob::Receiving);
}

CVXLHsmState CVRAXJob::AwaitFileClosed(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kReplyPushClose:
        if (!scenarioManager_) {
            VXL_LOG_INFO("VRAX job: no Scenario Manager to reload the configuration");
            return transition(&CVRAXJob::ConfigDone);
        }
        post(scenarioManager_, &configReload_);
        return transition(&CVRAXJob::AwaitConfigReload);
    case kEventStop:
    case kEventCancelNotice:
        return transition(&CVRAXJob::StopAfterReply);
    }
    return super(&CVRAXJob::Exchange);
}

CVXLHsmState CVRAXJob::AwaitConfigReload(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kReplyScenarioReload:
        // A failed reload fails the job with the Scenario Manager's own result.
        if (e->result() != kResultSucceeded)
            return fail(e->result());
        return transition(&CVRAXJob::ConfigDone);
    case kEventStop:
    case kEventCancelNotice:
        // The reload is out: the next registration would send it again.
        return transition(&CVRAXJob::StopAfterReply);
    }
    return super(&CVRAXJob::Exchange);
}

CVXLHsmState CVRAXJob::ConfigDone(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        ring_.postSignal(kSigGo);
        return handled();
    case kSigGo:
        return afterRegistration();
    case kSigHttpDone:
        return handled();
    case kEventHttpBodyData:
        // Anything still arriving after the configuration is discarded.
        receiveBuffer_.clear();
        return handled();
    }
    return super(&CVRAXJob::Exchange);
}

// A reply that registered nothing would make every rerun register again.
CVXLHsmState CVRAXJob::onMgmtReplyRead()
{
    // The id is read back from the settings; a reply that stored none fails with
    // kResultVraxNoResult.
    if (setting(kPersVraxId).length() == 0)
        return fail(kResultVraxNoResult);
    // When the next part is already visible, the configuration step starts at once; otherwise
    // AfterMgmtReply waits to see whether one follows.
    if (replyPart_.peekBoundary() == 0)
        return transition(&CVRAXJob::StoreConfigFile);
    return transition(&CVRAXJob::AfterMgmtReply);
}

CVXLHsmState CVRAXJob::openConfigFile()
{
    const std::int32_t step = replyPart_.step();
    if (step == CVRAXReplyPart::kNeedMore)
        return needMoreReply(dataEnded_);
    // A step other than a whole part read, or a part that is itself a VRAX document, is not a
    // configuration file.
    if (step != CVRAXReplyPart::kPartRead || replyPart_.isVraxDocument())
        return fail(kResultVraxFraming);
    // No bytes are no configuration: an empty file would replace the one in
    // use, which the Scenario Manager could then not load.
    if (replyPart_.contentLength() == 0) {
        VXL_LOG_INFO("VRAX job: a configuration part of no bytes ignored; %s kept", kConfigFileName);
        return transition(&CVRAXJob::ConfigDone);
    }
    // The writer is started only when it is not running, since stopFileWriter may have stopped it
    // after an earlier file.
    if (!fileWriter_.isActive())
        startChild(&fileWriter_);
    fileWriter_.setProgressKeys(kPersDestlistProgressTotal, kPersDestlistProgressCurrent);
    fileWriter_.setSettingsStore(&environment_.settings());
    fileWriter_.setFileStoreManager(fileStoreManager_);
    // The part's declared length is both the count of bytes owed and the expected total given to
    // the writer for its progress keys.
    transferRemaining_ = replyPart_.contentLength();
    fileOpen_.fileName = kConfigFileName;
    fileOpen_.expectedTotal = static_cast<std::int32_t>(transferRemaining_);
    fileOpen_.setResult(kResultSucceeded);
    post(&fileWriter_, &fileOpen_);
    return transition(&CVRAXJob::AwaitFileWriter);
}

// Hands what has arrived of the configuration part to the file writer, one
// write at a time.
CVXLHsmState CVRAXJob::feedConfigFile()
{
    // A part of 100 bytes arriving as 60 then 50: the first call writes 60 and leaves 40 owed; the
    // second truncates 50 to 40 and leaves 0; the writer's next answer then finds no bytes and
    // nothing owed, and goes to AwaitConfigPartEnd.
    fileBuffer_.clear();
    const CVXLScanResult taken = replyPart_.takeContent(fileBuffer_);
    if (fileBuffer_.length() > transferRemaining_)
        fileBuffer_.truncate(transferRemaining_);
    transferRemaining_ -= fileBuffer_.length();
    if (fileBuffer_.length() != 0) {
        fileWrite_.expectedTotal = fileOpen_.expectedTotal;
        fileWrite_.setResult(kResultSucceeded);
        post(&fileWriter_, &fileWrite_);
        return transition(&CVRAXJob::AwaitFileWriter);
    }
    // Done is checked before Malformed, and a finished part ends here even with bytes still
    // counted, since the declared length may be more than the content yields.
    if (taken == CVXLScanResult::Done || transferRemaining_ == 0)
        return transition(&CVRAXJob::AwaitConfigPartEnd);
    if (taken == CVXLScanResult::Malformed)
        return fail(kResultVraxFraming);
    // No bytes, no end of the part, and no more data coming means the reply was cut inside the
    // part.
    if (dataEnded_ || !httpInProgress())
        return fail(kResultVraxReplyCut);
    return transition(&CVRAXJob::FeedConfigFile);
}

// The exchange broke off while the configuration part was owed bytes: the
// part is cut short, whatever the connection's own failure was.
CVXLHsmState CVRAXJob::configPartFailed(const CVXLEvent* e)
{
    // A failure before the exchange ended, or a cancellation, keeps its own result; only a failure
    // reported after the end is read as a cut configuration part.
    if (!httpEnded_ || e->result() == kResultCancelled)
        return fail(e->result());
    VXL_LOG_INFO(
        "VRAX job: the reply ended with %d inside the configuration part", static_cast<int>(e->result()));
    return fail(kResultVraxReplyCut);
}

CVXLHsmState CVRAXJob::afterRegistration()
{
    // Only a request that was itself a registration ends here; any other request, or none held, is
    // run again now that registration is done.
    if (held_ && held_->effectiveCode() == kEventVraxRegister)
        return transition(&CVRAXJob::Done);
    return transition(&CVRAXJob::RerunRequest);
}

// The file writer drops its copy when stopped; it is started again for the
// next configuration file.
void CVRAXJob::stopFileWriter()
{
    // The writer is stopped only if it is running and has an open, a write or a file outstanding;
    // an idle writer is left as it is.
    if (fileWriter_.isActive() && (fileOpen_.isBusy() || fileWrite_.isBusy() || fileWriter_.isOpen()))
        fileWriter_.stop();
}

void CVRAXJob::setSetting(const char* key, const CVXLString& value)
{
    environment_.settings().set(key, value);
}

CVXLString CVRAXJob::setting(const char* key) const
{
    CVXLString value;
    environment_.settings().get(key, &value);
    return value;
}

bool CVRAXJob::isRegistered() const
{
    // Being registered needs both a non-empty id and the completion flag set to "1"; an id alone
    // is not enough.
    return setting(kPersVraxId).length() != 0 && setting(kPersVraxRegComplete) == "1";
}
