/*
 * Keeps one state file written through a file-request handler. save() numbers each request and
 * either posts the shared write request at once or, while a write is out, marks one more as
 * pending. onWritten() finishes the reply, records which number it carried and its result, starts
 * the pending write with the state as it is then, and only then tells the owner. The owner's
 * writeState() fills the buffer inside startWrite(), so an image that is not whole is never posted
 * and is ended through notWhole() instead.
 */
#include "engine/files/VXLStateFileSaver.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/platform/VXLPlatformFileStream.h"
#include "engine/core/platform/VXLPlatformStore.h"
#include "engine/files/VXLFileStoreManager.h"

CVXLStateFileSaver::CVXLStateFileSaver(
    CVXLEventHandler& handler, Owner& owner, const char* fileName, std::int32_t replyCode)
    : handler_(handler)
    , owner_(owner)
    , fileName_(fileName)
    , write_(replyCode)
{
    // The request is a member reused by every save, so it is marked as not heap-allocated.
    write_.setHeapAllocated(false);
}

void CVXLStateFileSaver::setFileStoreManager(CVXLFileStoreManager* files)
{
    files_ = files;
}

std::uint32_t CVXLStateFileSaver::save()
{
    // Nothing is numbered or posted when no handler is set, saves are held, or the handler has
    // finished.
    if (!files_ || held_ || handler_.runState() == kHandlerFinished)
        return 0;
    ++asked_;
    // Example: saves 3 and 4 asked while write 2 is out set only pending_; the next write carries
    // 4, and its answer covers both.
    if (write_.isBusy()) {
        pending_ = true;
        return asked_;
    }
    // The owner, told at once of an image that is not whole, may save again.
    const std::uint32_t number = asked_;
    if (!startWrite())
        notWhole(number);
    return number;
}

bool CVXLStateFileSaver::holdUnlessAbsent(std::int32_t result)
{
    if (result == kResultSucceeded || result == kResultNotFound)
        return false;
    held_ = true;
    VXL_LOG_FAILURE("%s: %s not read (result %d); saves held", handler_.name(), fileName_.c_str(), result);
    return true;
}

void CVXLStateFileSaver::holdForNoMemory()
{
    held_ = true;
    VXL_LOG_FAILURE("%s: %s not loaded: no memory; saves held", handler_.name(), fileName_.c_str());
}

bool CVXLStateFileSaver::startWrite()
{
    pending_ = false;
    // The write carries the newest number, so its answer covers every save up to it.
    carrying_ = asked_;
    write_.fileName = fileName_;
    write_.openMode = kFileModeWrite;
    write_.buffer.clear();
    // A short image would replace a whole file and be lost as damage at the
    // next load: the file keeps what it holds instead.
    if (!owner_.writeState(write_.buffer)) {
        write_.buffer.clear();
        return false;
    }
    handler_.post(files_, &write_);
    return true;
}

void CVXLStateFileSaver::notWhole(std::uint32_t number)
{
    // lastCarried_ only moves forward, so answered() reports this number and all before it.
    if (number > lastCarried_)
        lastCarried_ = number;
    lastResult_ = kResultStorageFailed;
    failed_ = true;
    ++failures_;
    VXL_LOG_FAILURE("%s: %s not written: its image is not whole", handler_.name(), fileName_.c_str());
    owner_.stateNotSaved(kResultStorageFailed);
}

bool CVXLStateFileSaver::onWritten(CVXLEvent* reply)
{
    if (reply != &write_)
        return false;
    const std::int32_t result = reply->result();
    write_.buffer.clear();
    // The reply is finished before startWrite() below can post the same request again.
    handler_.finishEvent(reply);
    lastCarried_ = carrying_;
    lastResult_ = result;
    if (result != 0) {
        failed_ = true;
        ++failures_;
        VXL_LOG_FAILURE("%s: %s not written (%d)", handler_.name(), fileName_.c_str(), result);
    } else {
        failed_ = false;
    }
    // A save asked meanwhile writes the state as it is now. One whose image
    // is not whole is told after this write's answer, which comes first.
    std::uint32_t unwritten = 0;
    if (pending_ && handler_.runState() != kHandlerFinished) {
        if (!startWrite())
            unwritten = carrying_;
    } else {
        pending_ = false;
    }
    if (result != 0)
        owner_.stateNotSaved(result);
    else
        owner_.stateSaved();
    // Told after the owner has this write's answer, so the newer failure is the one left in
    // lastResult_.
    if (unwritten != 0)
        notWhole(unwritten);
    return true;
}

bool CVXLStateFileSaver::keepDamagedCopy() const
{
    // The store and its folder are reachable only through a CVXLFileStoreManager; with any other
    // handler there is no store, so the copy is not made and false is returned.
    auto* manager = dynamic_cast<CVXLFileStoreManager*>(files_);
    CVXLPlatformStore* store = manager ? manager->fileStore() : nullptr;
    CVXLString copy(fileName_);
    copy += ".bad";
    const bool kept = store && platformKeepCopy(store->folder(), fileName_.c_str(), copy.c_str());
    if (kept)
        VXL_LOG_FAILURE("%s: damaged %s kept as %s", handler_.name(), fileName_.c_str(), copy.c_str());
    else
        VXL_LOG_FAILURE("%s: damaged %s not copied", handler_.name(), fileName_.c_str());
    return kept;
}
