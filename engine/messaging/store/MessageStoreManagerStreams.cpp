/*
 * Hands other jobs streams on files of the store. A reader job serves a whole file or a byte
 * window, and a writer job serves any name the store does not own, once room has been made for it.
 * Each job runs as a child on a stream opened from the platform store, and the request's job field
 * carries it back to the caller. childFinished closes that stream and deletes the job. A relay
 * mailbox writer is kept in relayWriter_ while it runs, so purges and space freeing leave the
 * relay copies alone.
 */
#include "engine/messaging/store/MessageStoreManager.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/platform/VXLPlatformFileStream.h"
#include "engine/core/platform/VXLPlatformStore.h"
#include "engine/transfer/VXLFileStreamSinkJob.h"
#include "engine/transfer/VXLFileStreamSourceJob.h"

void CMessageStoreManager::onOpenForReading(CVXLNamedRequest* request)
{
    // Cleared first, so every failing reply carries no job.
    request->job = nullptr;
    CVXLString name = request->fileName;
    std::int32_t start = 0;
    std::int32_t length = 0;
    const int bar = name.findChar('|');
    // A locator such as "name|100|50" reads 50 bytes from offset 100 of "name"; text with a single
    // bar is refused.
    if (bar >= 0) {
        const int bar2 = name.findChar('|', bar + 1);
        if (bar2 < 0) {
            request->setResult(kResultNotFound);
            return finishEvent(request);
        }
        start = name.substr(bar + 1, static_cast<std::uint32_t>(bar2 - bar - 1)).toInt();
        length = name.substr(bar2 + 1, name.length() - static_cast<std::uint32_t>(bar2) - 1).toInt();
        name = name.substr(0, static_cast<std::uint32_t>(bar));
        // A negative start or an empty window is refused.
        if (start < 0 || length <= 0) {
            request->setResult(kResultNotFound);
            return finishEvent(request);
        }
    }
    std::uint32_t size = 0;
    // The file must exist, and its size becomes the announced total.
    if (!fileSize(name, &size)) {
        request->setResult(kResultNotFound);
        return finishEvent(request);
    }
    CVXLPlatformFileStream* stream = store_->openStream();
    if (!stream) {
        request->setResult(kResultNoStream);
        return finishEvent(request);
    }
    auto* job = new CVXLFileStreamSourceJob();
    // A size past the signed 32-bit range is announced as -1.
    job->setAnnouncedTotal(size > 0x7FFFFFFFu ? -1 : static_cast<std::int32_t>(size));
    job->setFileStore(stream);
    job->setPath(name);
    if (bar >= 0)
        job->setReadWindow(start, length);
    startChild(job);
    request->job = job;
    request->setResult(kResultSucceeded);
    finishEvent(request);
}

void CMessageStoreManager::onOpenForWriting(CVXLNamedRequest* request)
{
    request->job = nullptr;
    const CVXLString& name = request->fileName;
    // The platform store finds a name in any case, so another spelling of a
    // stored file would write the file itself.
    if (!name.length() || name.compare(CVXLString(kNewIndex), false) == 0
        || name.compare(CVXLString(kNotYetIndex), false) == 0 || allFiles_.contains(name, true)) {
        // Stored messages and indexes are written by the store alone.
        VXL_LOG_INFO("message store: a write of %s refused", name.c_str());
        request->setResult(kResultNotFound);
        return finishEvent(request);
    }
    const bool relay
        = name == "temp_mmboxmms.raw" || name == "temp_mmboxnot.raw" || name == "temp_mmboxmsg.raw";
    auto* write = dynamic_cast<CStoreFileWriteRequest*>(request);
    const std::uint32_t hint = write ? write->sizeHint : 0;
    // With a hint of 1000 bytes the write needs 2 × 1000 + 1024 = 3024 bytes; without a hint it
    // needs 4 MiB.
    const std::uint64_t needed = hint ? 2ull * hint + 1024 : kRoomWithoutHint;
    const std::uint32_t budget = freeBudget();
    if (budget < needed) {
        // The usage is lowered by the shortfall: with a usage of 5000, a budget of 1000 and 3024
        // bytes needed, the target is 2976.
        const std::int64_t target
            = static_cast<std::int64_t>(usage_) + budget - static_cast<std::int64_t>(needed);
        // A relay mailbox transfer is for the copies being viewed: they stay.
        freeSpace(target > 0 ? static_cast<std::uint32_t>(target) : 0, CVXLString(relay ? "m" : ""));
    }
    CVXLPlatformFileStream* stream = store_->openStream();
    if (!stream) {
        request->setResult(kResultNoStream);
        return finishEvent(request);
    }
    auto* job = new CVXLFileStreamSinkJob();
    job->setFileStore(stream);
    job->setPath(name);
    // A transfer file is read by the job that fetched it and deleted at the
    // next load: a crash loses nothing the fetch cannot get again.
    if (isTransferFile(name))
        job->setScratch();
    startChild(job);
    // Cleared again in childFinished when this job ends.
    if (relay)
        relayWriter_ = job;
    request->job = job;
    request->setResult(kResultSucceeded);
    finishEvent(request);
}

void CMessageStoreManager::childFinished(CVXLEventHandler* child)
{
    if (child == relayWriter_)
        relayWriter_ = nullptr;
    // Both kinds of job started here are stream jobs, so the stream goes back to the platform
    // store before the job is freed.
    auto* job = static_cast<CVXLStreamJob*>(child);
    if (store_ && job->fileStore())
        store_->closeStream(job->fileStore());
    job->setFileStore(nullptr);
    delete job;
}
