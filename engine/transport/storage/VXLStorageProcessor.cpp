/*
 * Runs one storage transfer at a time. beginTransaction takes a read or write transaction together
 * with its storage reference, and a start event opens the object. Each of the three callback
 * events brings its reply back through onEvent to the step that sent the request. Reads loop block
 * by block into the sink, writes loop until the buffer is empty, and both end in closeStorage,
 * whose reply sets the result. pending_ marks a request still outstanding, so a cancel can wait
 * for it, and releaseState frees the blocks and the storage reference before the base class
 * finishes.
 */
#include "engine/transport/storage/VXLStorageProcessor.h"

#include "engine/core/platform/VXLPlatformStatus.h"
#include "engine/transport/storage/VXLReadStorageTransaction.h"
#include "engine/transport/storage/VXLStorageBlock.h"
#include "engine/transport/storage/VXLStorageObject.h"
#include "engine/transport/storage/VXLStorageSink.h"
#include "engine/transport/storage/VXLWriteStorageTransaction.h"
#include "engine/transport/tasks/VXLTransactionCodes.h"

namespace {

// A name matches when its length equals the type's and compare with false as its second argument
// returns 0.
bool sameTypeName(const CVXLString& name, const char* type)
{
    const CVXLString other(type);
    return name.length() == other.length() && name.compare(other, false) == 0;
}

} // namespace

CVXLStorageProcessor::CVXLStorageProcessor()
    : callback_(this, kStepOpened)
    , readDone_(this, kStepReadBlock)
    , writeDone_(this, kStepWriteBlock)
{
    setProcessorName(CVXLString("CVXLStorageProcessor"));
}

CVXLStorageProcessor::~CVXLStorageProcessor()
{
    releaseState();
}

// One transaction at a time: held_ stays true from beginTransaction until releaseState. Of the
// transaction types, just the read and write storage ones are taken.
bool CVXLStorageProcessor::acceptsTransaction(CVXLTransaction* transaction)
{
    return transaction && !held_
        && (sameTypeName(transaction->typeName(), kReadStorageTransactionType)
            || sameTypeName(transaction->typeName(), kWriteStorageTransactionType));
}

// Answers 0 for a refused transaction and 1 once it is held. The type name decides whether the
// read or the write members are filled, and just the read side has a sink.
int CVXLStorageProcessor::beginTransaction(CVXLTransaction* transaction)
{
    if (!acceptsTransaction(transaction))
        return 0;
    takeTransaction(transaction);
    held_ = true;
    reading_ = sameTypeName(transaction->typeName(), kReadStorageTransactionType);
    if (reading_) {
        readTransaction_ = static_cast<CVXLReadStorageTransaction*>(transaction);
        readBlock_ = new CVXLStorageBlock(&readDone_);
        storage_ = readTransaction_->storage();
        sink_ = readTransaction_->sink();
    } else {
        writeTransaction_ = static_cast<CVXLWriteStorageTransaction*>(transaction);
        writeBlock_ = new CVXLStorageBlock(&writeDone_);
        if (writeBlock_)
            writeBlock_->bytes() = writeTransaction_->bytes();
        storage_ = writeTransaction_->storage();
    }
    return 1;
}

// A block already back in the queue would otherwise reach the sink before the
// cancel that follows it.
void CVXLStorageProcessor::forgetTransaction(CVXLTransaction* transaction)
{
    // Just this processor's own transaction clears these; forgetting any other one goes straight
    // to the base class.
    if (transaction && transaction == this->transaction()) {
        sink_ = nullptr;
        readTransaction_ = nullptr;
        writeTransaction_ = nullptr;
    }
    CVXLProcessor::forgetTransaction(transaction);
}

void CVXLStorageProcessor::init()
{
    CVXLProcessor::init();
    // Replies still queued from an earlier transaction are dropped, so they cannot be taken as
    // steps of the next one.
    cancelEvent(&callback_);
    cancelEvent(&readDone_);
    cancelEvent(&writeDone_);
    succeeded_ = 0;
    pending_ = false;
    opened_ = false;
    failed_ = false;
    cancelling_ = false;
}

void CVXLStorageProcessor::onEvent(CVXLEvent* event)
{
    // Stop and cancel go to the base class untouched. Any other event has its identity and result
    // read, is handed to finishEvent, and is then ignored if a stop was asked for.
    const std::int32_t code = event->effectiveCode();
    if (code == kEventStop || code == kEventCancelTransaction)
        return CVXLProcessor::onEvent(event);
    const bool internal = event == &callback_ || event == &readDone_ || event == &writeDone_;
    const std::int32_t status = event->result();
    finishEvent(event);
    if (stopRequested())
        return;
    if (code == kEventStart)
        return startTransfer();
    // Replies on this processor's own three events drive the transfer; any other event ends here.
    if (!internal)
        return;
    // A reply ends the outstanding request, so pending_ is cleared before the step runs.
    pending_ = false;
    switch (code) {
    case kStepOpened:
        return onOpened(status);
    case kStepReadBlock:
        return onReadBlock(status);
    case kStepWriteBlock:
        return onWriteBlock(status);
    case kStepClosed:
        return onClosed(status);
    }
}

void CVXLStorageProcessor::startTransfer()
{
    const bool reading = reading_;
    // A read needs a block and a sink, a write needs a block, and both need a storage object;
    // without them the transfer fails before anything is opened.
    if (storage_.isEmpty() || (reading ? !readBlock_ || !sink_ : !writeBlock_))
        return fail();
    // callback_ carries both the open reply and the close reply, so its codes are set again before
    // each of the two requests.
    callback_.setRequestCode(kStepOpened);
    callback_.setReplyCode(kStepOpened);
    pending_ = true;
    storage_->open(&callback_, reading ? CVXLStorageObject::kOpenRead : CVXLStorageObject::kOpenWrite);
}

void CVXLStorageProcessor::onOpened(std::int32_t status)
{
    if (status != static_cast<std::int32_t>(kPlatformOk))
        return fail();
    opened_ = true;
    if (cancelling_)
        return closeStorage();
    if (reading_)
        return readNext();
    writeNext();
}

void CVXLStorageProcessor::readNext()
{
    pending_ = true;
    storage_->read(readBlock_, kBlockBytes);
}

void CVXLStorageProcessor::writeNext()
{
    pending_ = true;
    storage_->write(writeBlock_);
}

void CVXLStorageProcessor::onReadBlock(std::int32_t status)
{
    CVXLByteBuffer& bytes = readBlock_->bytes();
    // The bytes go to the sink before the status is looked at, so data delivered together with the
    // end-of-data status still reaches it. A sink that refuses them fails the transfer.
    if (bytes.length() != 0 && sink_ && !sink_->write(bytes.data(), bytes.length()))
        return fail();
    bytes.clear();
    // End of data is how a read finishes normally: the block is freed and the object is closed,
    // and the close reply then decides success.
    if (status == static_cast<std::int32_t>(kPlatformEndOfData)) {
        delete readBlock_;
        readBlock_ = nullptr;
        return closeStorage();
    }
    if (status != static_cast<std::int32_t>(kPlatformOk))
        return fail();
    if (cancelling_)
        return closeStorage();
    readNext();
}

void CVXLStorageProcessor::onWriteBlock(std::int32_t status)
{
    if (status != static_cast<std::int32_t>(kPlatformOk))
        return fail();
    CVXLByteBuffer& bytes = writeBlock_->bytes();
    const std::uint32_t left = bytes.length();
    // The object may take part of the block. With 30000 bytes held and 10240 written, the first
    // 10240 are removed and the other 19760 are sent again. written is capped at what is held.
    const std::uint32_t written = writeBlock_->written() < left ? writeBlock_->written() : left;
    if (written != 0 && !bytes.remove(0, written))
        return fail();
    if (bytes.length() == 0) {
        delete writeBlock_;
        writeBlock_ = nullptr;
        return closeStorage();
    }
    // An object that takes nothing would be asked for ever.
    if (written == 0 || cancelling_)
        return written == 0 ? fail() : closeStorage();
    writeNext();
}

void CVXLStorageProcessor::closeStorage()
{
    callback_.setRequestCode(kStepClosed);
    callback_.setReplyCode(kStepClosed);
    pending_ = true;
    storage_->close(&callback_);
}

void CVXLStorageProcessor::onClosed(std::int32_t status)
{
    // succeeded_ becomes 1 nowhere but here, so a transfer that never reaches a good close reports
    // failure or cancel.
    opened_ = false;
    if (status == static_cast<std::int32_t>(kPlatformOk) && !failed_)
        succeeded_ = 1;
    end();
}

// A failure after the object was opened still closes it, so that nothing it
// holds stays open; the transfer has failed whatever the close says.
void CVXLStorageProcessor::fail()
{
    succeeded_ = 0;
    failed_ = true;
    if (opened_)
        return closeStorage();
    end();
}

void CVXLStorageProcessor::end()
{
    // A cancel outranks the outcome: a cancelled transfer reports kResultCancelled even when its
    // close succeeded.
    if (cancelling_)
        return finish(kResultCancelled);
    finish(succeeded_ == 1 ? kResultSucceeded : kResultStorageFailed);
}

void CVXLStorageProcessor::onCancel()
{
    // Ignored when a cancel is already under way, when no transaction is held, or once a stop has
    // been asked for.
    if (cancelling_ || !held_ || stopRequested())
        return;
    cancelling_ = true;
    // A transaction that is going away takes its sink with it.
    if (!transaction())
        sink_ = nullptr;
    // With an operation under way the transfer ends when it reports.
    if (!pending_)
        end();
}

void CVXLStorageProcessor::releaseState()
{
    // A request still outstanding is abandoned rather than waited for, and the reply events are
    // cancelled before the blocks are deleted.
    if (pending_ && !storage_.isEmpty())
        storage_->abandon();
    pending_ = false;
    cancelEvent(&callback_);
    cancelEvent(&readDone_);
    cancelEvent(&writeDone_);
    delete readBlock_;
    readBlock_ = nullptr;
    delete writeBlock_;
    writeBlock_ = nullptr;
    storage_.reset();
    readTransaction_ = nullptr;
    writeTransaction_ = nullptr;
    sink_ = nullptr;
    reading_ = false;
    held_ = false;
}

void CVXLStorageProcessor::finishTransaction()
{
    // The processor's own state is released before the base class finishes the transaction.
    releaseState();
    CVXLProcessor::finishTransaction();
}
