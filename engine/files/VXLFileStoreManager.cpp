/*
 * Serves delete, read and write requests against a platform file store, holding the request in
 * progress in current_. A read or write posts an open request to the manager itself. The open
 * handler creates a stream job as a child and returns it in the request's job field. The reply
 * handler then connects the source job to bufferSink_, or bufferSource_ to the sink job, and posts
 * transferStart_. After the transfer it posts transferStop_ and, on the closed reply, stops the
 * job and finishes the request. Finished stream children have their stream closed and are deleted.
 * A store is created at start when none was given and destroyed at finish.
 */
#include "engine/files/VXLFileStoreManager.h"

#include "engine/core/platform/VXLPlatformFactory.h"
#include "engine/core/platform/VXLPlatformFileStore.h"
#include "engine/core/platform/VXLPlatformStatus.h"
#include "engine/files/VXLFileDeleteRequest.h"
#include "engine/files/VXLFileReadRequest.h"
#include "engine/files/VXLFileWriteRequest.h"
#include "engine/transfer/VXLFileStreamSinkJob.h"
#include "engine/transfer/VXLFileStreamSourceJob.h"

CVXLFileStoreManager::CVXLFileStoreManager() = default;

CVXLFileStoreManager::~CVXLFileStoreManager()
{
    // Stream jobs still attached (an engine torn down without a stop).
    for (CVXLEventHandler* child = firstChild(); child;) {
        // The next sibling is taken before releaseJob deletes the child.
        CVXLEventHandler* next = child->nextSibling();
        if (child != &bufferSource_ && child != &bufferSink_)
            releaseJob(child);
        child = next;
    }
    // Only a store this manager created is destroyed; one supplied from outside is left alone.
    if (ownedStore_ && factory_)
        factory_->destroyFileStore(ownedStore_);
}

void CVXLFileStoreManager::onEvent(CVXLEvent* event)
{
    switch (event->effectiveCode()) {
    case kEventStart:
        return onStart(event);
    case kEventStop:
        return onStop(event);
    case kFileRequestDelete:
        return onDelete(event);
    case kDeleteDone:
        return onDeleteDone(event);
    case kFileRequestRead:
        return onRead(event);
    case kFileRequestWrite:
        return onWrite(event);
    case kReadOpened:
        return onReadOpened(event);
    case kWriteOpened:
        return onWriteOpened(event);
    case kReadTransferred:
        return onReadTransferred(event);
    case kWriteTransferred:
        return onWriteTransferred(event);
    case kReadClosed:
        return onReadClosed(event);
    case kWriteClosed:
        return onWriteClosed(event);
    case kSizeKnown:
        return onSizeKnown(event);
    case kEventFileOpenForReading:
    case kEventFileStoreOpenForReading:
        return onOpenForReading(event);
    case kEventFileOpenForWriting:
        return onOpenForWriting(event);
    default:
        // Any other code is finished unhandled.
        finishEvent(event);
    }
}

void CVXLFileStoreManager::onStart(CVXLEvent* event)
{
    // A store already set is kept. The result reports whether a store exists, but both buffer jobs
    // are started either way.
    if (!store_ && factory_) {
        ownedStore_ = factory_->createFileStore();
        store_ = ownedStore_;
    }
    event->setResult(store_ ? kResultSucceeded : kResultStorageFailed);
    startChild(&bufferSource_);
    startChild(&bufferSink_);
    finishEvent(event);
}

// The stream jobs stop with the other children, which closes their streams
// and drops a replace's temporary file; the replies of the cut transfer come
// back to a stopping manager and are never acted on.
void CVXLFileStoreManager::onStop(CVXLEvent* event)
{
    // An open-for-reading request still waiting on itemInfo is cancelled here. Clearing
    // pendingOpen_ makes onSizeKnown drop the late reply.
    if (pendingOpen_) {
        pendingOpen_->job = nullptr;
        pendingOpen_->setResult(kResultCancelled);
        finishEvent(pendingOpen_);
        pendingOpen_ = nullptr;
    }
    if (current_) {
        current_->setResult(kResultCancelled);
        finishCurrent();
    }
    finishEvent(event);
}

std::int32_t CVXLFileStoreManager::onFinished()
{
    if (ownedStore_ && factory_) {
        factory_->destroyFileStore(ownedStore_);
        // store_ is cleared together with ownedStore_, so a later start creates a new store.
        store_ = nullptr;
        ownedStore_ = nullptr;
    }
    return CVXLEventHandler::onFinished();
}

void CVXLFileStoreManager::releaseJob(CVXLEventHandler* job)
{
    // Every child passed here other than the two buffer jobs is treated as a stream job. Its
    // stream is closed through the store before the job is deleted.
    auto* streamJob = static_cast<CVXLStreamJob*>(job);
    if (store_ && streamJob->fileStore())
        store_->closeStream(streamJob->fileStore());
    streamJob->setFileStore(nullptr);
    delete streamJob;
}

void CVXLFileStoreManager::childFinished(CVXLEventHandler* child)
{
    // The buffer jobs are members and are never deleted.
    if (child == &bufferSource_ || child == &bufferSink_)
        return;
    // Clearing these keeps onReadClosed and onWriteClosed from stopping a job that is about to be
    // deleted.
    if (child == currentSource_)
        currentSource_ = nullptr;
    if (child == currentSink_)
        currentSink_ = nullptr;
    // A sink stopped before it took its begin ends at once: the buffer
    // source, still winding down, must not post into the deleted job.
    if (bufferSource_.destination() == child)
        bufferSource_.setDestination(nullptr);
    releaseJob(child);
}

void CVXLFileStoreManager::finishCurrent()
{
    CVXLEvent* event = current_;
    current_ = nullptr;
    finishEvent(event);
}

void CVXLFileStoreManager::onDelete(CVXLEvent* event)
{
    auto* request = static_cast<CVXLFileDeleteRequest*>(event);
    if (!store_) {
        request->setResult(kResultFailed);
        return finishEvent(request);
    }
    current_ = request;
    // The outcome comes back as kDeleteDone through deleteCallback_.
    store_->deleteItem(request->fileName.c_str(), &deleteCallback_);
}

void CVXLFileStoreManager::onDeleteDone(CVXLEvent* callback)
{
    // The status is read before the callback is finished. current_ may already be null when a stop
    // cancelled the request.
    const std::int32_t status = callback->result();
    finishEvent(callback);
    if (!current_)
        return;
    current_->setResult(status, CVXLString());
    finishCurrent();
}

void CVXLFileStoreManager::onRead(CVXLEvent* event)
{
    auto* request = static_cast<CVXLFileReadRequest*>(event);
    // Both are cleared first, so a failed read carries no earlier size or bytes.
    request->fileSize = 0;
    request->buffer.clear();
    // A negative window (an offset past 2 GiB cast down) is refused: the
    // source would read from the start and answer with the wrong bytes.
    if (!store_ || request->readStart < 0 || request->readLength < 0) {
        request->setResult(kResultFailed);
        return finishEvent(request);
    }
    current_ = request;
    readRequest_.fileName = request->fileName;
    readRequest_.job = nullptr;
    // onReadOpened later takes the created job from readRequest_.job.
    post(this, &readRequest_);
}

void CVXLFileStoreManager::onOpenForReading(CVXLEvent* event)
{
    auto* request = static_cast<CVXLNamedRequest*>(event);
    // Cleared first, so every failure path returns no job.
    request->job = nullptr;
    if (!store_) {
        request->setResult(kResultFailed);
        return finishEvent(request);
    }
    pendingOpen_ = request;
    sizeCallback_.reset();
    // The answer comes back as kSizeKnown, with the size held in sizeCallback_.
    store_->itemInfo(request->fileName.c_str(), &sizeCallback_);
}

void CVXLFileStoreManager::onSizeKnown(CVXLEvent* callback)
{
    const std::int32_t status = callback->result();
    // Both values are read before the callback is finished.
    const std::uint32_t size = sizeCallback_.size();
    finishEvent(callback);
    CVXLNamedRequest* request = pendingOpen_;
    pendingOpen_ = nullptr;
    if (!request)
        return;
    if (status != static_cast<std::int32_t>(kPlatformOk)) {
        // Only a missing file is "not found": its callers start empty and
        // later save over the name.
        const bool missing = status == static_cast<std::int32_t>(kPlatformNoSuchItem);
        request->setResult(missing ? kResultNotFound : kResultStorageFailed, CVXLString());
        return finishEvent(request);
    }
    // Transfer counts are 32-bit: a file of 2 GiB or more would be read in
    // part and passed as whole.
    if (size > 0x7FFFFFFFu) {
        request->setResult(kResultStorageFailed, CVXLString());
        return finishEvent(request);
    }
    CVXLPlatformFileStream* stream = store_->openStream();
    if (!stream) {
        request->setResult(kResultNoStream, CVXLString());
        return finishEvent(request);
    }
    auto* job = new CVXLFileStreamSourceJob();
    if (!job) {
        store_->closeStream(stream);
        request->setResult(kResultFailed, CVXLString());
        return finishEvent(request);
    }
    job->setAnnouncedTotal(static_cast<std::int32_t>(size));
    job->setFileStore(stream);
    job->setPath(request->fileName);
    // As a child, the job is released in childFinished when it ends; request->job hands it to the
    // requester.
    startChild(job);
    request->job = job;
    finishEvent(request);
}

void CVXLFileStoreManager::onReadOpened(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    // The result and text are copied before the reply is finished.
    const CVXLString text = reply->resultText();
    auto* job = static_cast<CVXLFileStreamSourceJob*>(readRequest_.job);
    readRequest_.job = nullptr;
    finishEvent(reply);
    auto* request = static_cast<CVXLFileReadRequest*>(current_);
    if (!request)
        return;
    // A success that delivered no job is reported as a failure.
    if (result != kResultSucceeded || !job) {
        request->setResult(result != kResultSucceeded ? result : kResultFailed, text);
        return finishCurrent();
    }
    currentSource_ = job;
    request->fileSize = job->fileSize();
    // With both values zero, the job keeps its default window.
    if (request->readLength != 0 || request->readStart != 0)
        job->setReadWindow(request->readStart, request->readLength);
    job->setDestination(&bufferSink_);
    // The job's reply to transferStart_ arrives as kReadTransferred.
    transferStart_.setReplyCode(kReadTransferred);
    post(job, &transferStart_);
}

void CVXLFileStoreManager::onReadTransferred(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    const CVXLString text = reply->resultText();
    finishEvent(reply);
    auto* request = static_cast<CVXLFileReadRequest*>(current_);
    if (request) {
        // The sink's bytes are copied whatever the result.
        request->buffer = bufferSink_.data();
        // The file was found, so a refused open (platform status 4) must not
        // reach the caller as 4, "not found".
        const bool refused = result == static_cast<std::int32_t>(kPlatformOpenFailed);
        request->setResult(refused ? kResultStorageFailed : result, text);
    }
    // The stop is posted even when no request remains, so the source still closes its stream; its
    // reply arrives as kReadClosed.
    transferStop_.setReplyCode(kReadClosed);
    post(currentSource_, &transferStop_);
}

void CVXLFileStoreManager::onReadClosed(CVXLEvent* reply)
{
    finishEvent(reply);
    if (currentSource_) {
        currentSource_->stop();
        currentSource_ = nullptr;
    }
    if (current_)
        finishCurrent();
}

void CVXLFileStoreManager::onWrite(CVXLEvent* event)
{
    auto* request = static_cast<CVXLFileWriteRequest*>(event);
    if (!store_) {
        request->setResult(kResultFailed);
        return finishEvent(request);
    }
    current_ = request;
    // The buffer is handed to the source before the open so that it is ready when the transfer
    // starts.
    bufferSource_.setBuffer(request->buffer);
    writeRequest_.fileName = request->fileName;
    writeRequest_.job = nullptr;
    post(this, &writeRequest_);
}

void CVXLFileStoreManager::onOpenForWriting(CVXLEvent* event)
{
    auto* request = static_cast<CVXLNamedRequest*>(event);
    request->job = nullptr;
    if (!store_) {
        request->setResult(kResultFailed);
        return finishEvent(request);
    }
    CVXLPlatformFileStream* stream = store_->openStream();
    if (!stream) {
        request->setResult(kResultNoStream, CVXLString());
        return finishEvent(request);
    }
    auto* job = new CVXLFileStreamSinkJob();
    if (!job) {
        store_->closeStream(stream);
        request->setResult(kResultFailed, CVXLString());
        return finishEvent(request);
    }
    job->setFileStore(stream);
    job->setPath(request->fileName);
    startChild(job);
    request->job = job;
    finishEvent(request);
}

void CVXLFileStoreManager::onWriteOpened(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    const CVXLString text = reply->resultText();
    auto* job = static_cast<CVXLFileStreamSinkJob*>(writeRequest_.job);
    writeRequest_.job = nullptr;
    finishEvent(reply);
    auto* request = static_cast<CVXLFileWriteRequest*>(current_);
    if (!request)
        return;
    if (result != kResultSucceeded || !job) {
        // The source is emptied so that it keeps none of a failed request's bytes.
        bufferSource_.setBuffer(CVXLByteBuffer());
        request->setResult(result != kResultSucceeded ? result : kResultFailed, text);
        return finishCurrent();
    }
    currentSink_ = job;
    // The open mode is set before the transfer starts. The source then writes into the job, and
    // its reply arrives as kWriteTransferred.
    job->setOpenMode(request->openMode);
    bufferSource_.setDestination(job);
    transferStart_.setReplyCode(kWriteTransferred);
    post(&bufferSource_, &transferStart_);
}

void CVXLFileStoreManager::onWriteTransferred(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    const CVXLString text = reply->resultText();
    finishEvent(reply);
    // current_ may be null after a stop, but the stop below is still posted so the transfer
    // closes.
    if (current_)
        current_->setResult(result, text);
    transferStop_.setReplyCode(kWriteClosed);
    // The stop goes to the buffer source, not the sink job; its reply arrives as kWriteClosed.
    post(&bufferSource_, &transferStop_);
}

void CVXLFileStoreManager::onWriteClosed(CVXLEvent* reply)
{
    finishEvent(reply);
    if (currentSink_) {
        // The sink is stopped only after the source has closed; childFinished then releases it.
        currentSink_->stop();
        currentSink_ = nullptr;
    }
    if (current_)
        finishCurrent();
}
