/*
 * Runs read and write storage transactions through a storage processor registered with a task
 * processor on a driven clock. They work against an in-memory storage object that reports each
 * open, read, write and close either at once or only when the test releases the report. Read
 * transactions stream the object into a sink in blocks, and write transactions push a byte buffer
 * until it is used up; a recording listener keeps the result each transaction ends with. Deferred
 * reports let tests cancel, delete or stop at a chosen point between operations, then drain the
 * rest by releasing reports one at a time. A death test checks a storage reference copied while
 * the heap refuses allocation.
 */
#include "engine/transport/storage/VXLStorageProcessor.h"

#include "engine/core/base/VXLObjectWatch.h"
#include "engine/transport/storage/VXLReadStorageTransaction.h"
#include "engine/transport/storage/VXLStorageBlock.h"
#include "engine/transport/storage/VXLStorageObject.h"
#include "engine/transport/storage/VXLStorageRef.h"
#include "engine/transport/storage/VXLStorageSink.h"
#include "engine/transport/storage/VXLWriteStorageTransaction.h"
#include "engine/transport/tasks/VXLTaskProcessor.h"
#include "engine/transport/tasks/VXLTransactionListener.h"
#include "tests/support/ExhaustedHeap.h"
#include "tests/support/JobTreeDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Keeps every result in order, so a second report of one transaction would show as a second entry.
class StorageRecordingListener : public CVXLTransactionListener {
public:
    void transactionFinished(std::int32_t result) override { results.push_back(result); }
    std::vector<std::int32_t> results;
};

// A stored object in memory. Each operation reports at once, or, when
// `deferred`, when the test calls release().
class FakeStorage : public CVXLStorageObject {
public:
    std::string contents; // what reads return
    std::string written;
    bool deferred = false;
    bool failOpen = false;
    bool failClose = false;
    // Indexes count calls from 0, including the failing call itself; -1 never matches.
    int failReadAt = -1; // index of the read that reports an error
    int failWriteAt = -1;
    std::uint32_t maxWrite = 0xFFFFFFFFu; // bytes one write takes at most
    // The mode of the latest open, compared with kOpenRead or kOpenWrite.
    std::uint32_t mode = 0;
    int opens = 0, reads = 0, writes = 0, closes = 0, abandons = 0;

    void open(CVXLCallback* callback, std::uint32_t openMode) override
    {
        ++opens;
        mode = openMode;
        // The flag is copied into the report, so changing failOpen later cannot alter a report
        // already held.
        const bool fails = failOpen;
        report([callback, fails] { callback->call(fails ? 4 : 0); });
    }

    void read(CVXLStorageBlock* block, std::uint32_t maxBytes) override
    {
        // The index advances even for the failing read, so failReadAt = 1 fails the second call,
        // after one full block has been delivered.
        const int index = reads++;
        if (index == failReadAt)
            return report([block] { block->complete(10); });
        // left is what remains past position_, and n is capped by maxBytes. With 25,000 bytes and
        // 10,240-byte reads this gives 10,240, 10,240 and 4,520, then a fourth read with n = 0.
        const std::uint32_t left = static_cast<std::uint32_t>(contents.size()) - position_;
        const std::uint32_t n = left < maxBytes ? left : maxBytes;
        // A read with nothing left reports 3 and appends nothing. The success cases show the
        // processor ends the transfer on this report instead of failing it.
        if (n == 0)
            return report([block] { block->complete(3); });
        // The bytes are appended and position_ moves before the report, so a held report already
        // has its data in the block.
        block->bytes().append(contents.data() + position_, n);
        position_ += n;
        report([block] { block->complete(0); });
    }

    void write(CVXLStorageBlock* block) override
    {
        const int index = writes++;
        if (index == failWriteAt)
            return report([block] { block->complete(14); });
        // Takes at most maxWrite bytes and reports that count. With maxWrite 4,096, a 25,000-byte
        // buffer needs six full writes and one of 424, the seven the write cases expect.
        std::uint32_t n = block->bytes().length();
        if (n > maxWrite)
            n = maxWrite;
        written.append(reinterpret_cast<const char*>(block->bytes().data()), n);
        report([block, n] { block->complete(0, n); });
    }

    void close(CVXLCallback* callback) override
    {
        ++closes;
        const bool fails = failClose;
        report([callback, fails] { callback->call(fails ? 5 : 0); });
    }

    // Drops the held report without running it, so the callback or block of an abandoned operation
    // is never completed.
    void abandon() override
    {
        ++abandons;
        held_ = nullptr;
    }

    bool holding() const { return static_cast<bool>(held_); }
    // held_ is cleared before the report runs, because the report can lead straight into the next
    // operation, whose own report may then be held in its place.
    void release()
    {
        auto report = held_;
        held_ = nullptr;
        if (report)
            report();
    }

private:
    // In deferred mode one report is held at a time; a new one replaces it.
    void report(std::function<void()> what)
    {
        if (deferred)
            held_ = std::move(what);
        else
            what();
    }

    std::uint32_t position_ = 0;
    std::function<void()> held_;
};

class StringSink : public CVXLStorageSink {
public:
    // The length is recorded before the refusal check, so a refused block still shows in chunks
    // but not in got. refuseAt counts calls from 1.
    bool write(const std::uint8_t* bytes, std::uint32_t length) override
    {
        chunks.push_back(length);
        if (static_cast<int>(chunks.size()) == refuseAt)
            return false;
        got.append(reinterpret_cast<const char*>(bytes), length);
        return true;
    }
    std::string got;
    std::vector<std::uint32_t> chunks;
    int refuseAt = -1;
};

// Deterministic bytes built from each index, so a transfer can be compared with its source over
// its full length.
std::string pattern(std::size_t n)
{
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return out;
}

// The storage processor registered with a task processor on a driven clock
// (the engine leaves it unregistered; tests register it to reach it).
class StorageProcessorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        driver.attach(&tasks);
        tasks.registerProcessor(&processor);
        driver.runUntilIdle();
    }

    // Only for objects that report at once. Up to 5 timer steps are allowed, and exactly one
    // result must have arrived with the processor idle again.
    void run(CVXLTransaction& transaction, const StorageRecordingListener& listener)
    {
        ASSERT_EQ(tasks.addTransaction(&transaction), 1);
        for (int tick = 0; tick < 5 && listener.results.empty(); ++tick)
            driver.runToNextTimer();
        ASSERT_EQ(listener.results.size(), 1u);
        EXPECT_FALSE(processor.isBusy());
    }

    // Submits and steps until the storage object holds the first report.
    void startDeferred(CVXLTransaction& transaction, FakeStorage& storage)
    {
        storage.deferred = true;
        ASSERT_EQ(tasks.addTransaction(&transaction), 1);
        // One timer step dispatches the transaction, after which its open is held, so a test
        // starts with nothing done beyond the open.
        driver.runToNextTimer();
        ASSERT_TRUE(storage.holding());
    }

    JobTreeDriver driver;
    CVXLTaskProcessor tasks;
    CVXLStorageProcessor processor;
};

TEST_F(StorageProcessorTest, ReadsInBlocksIntoTheSink)
{
    struct Case {
        const char* what;
        std::size_t size;
        std::function<void(FakeStorage&, StringSink&)> setUp;
        std::int32_t result;
        std::vector<std::uint32_t> chunks;
        int closes;
    };
    // A 25,000-byte read takes three blocks of 10,240, 10,240 and 4,520. A failing open is never
    // followed by a close, while every other failure still closes the object. The listener hears 1
    // whatever code the object reported. A refused second block is counted in chunks even though
    // the sink kept only the first.
    const Case cases[] = {
        {"25,000 bytes", 25000, nullptr, 0, {10240, 10240, 4520}, 1},
        {"empty object", 0, nullptr, 0, {}, 1},
        {"open fails", 100, [](FakeStorage& s, StringSink&) { s.failOpen = true; }, 1, {}, 0},
        {"read error on the second block", 25000, [](FakeStorage& s, StringSink&) { s.failReadAt = 1; }, 1,
            {10240}, 1},
        {"close fails", 100, [](FakeStorage& s, StringSink&) { s.failClose = true; }, 1, {100}, 1},
        {"sink refuses the second block", 25000, [](FakeStorage&, StringSink& k) { k.refuseAt = 2; }, 1,
            {10240, 10240}, 1},
    };
    for (const Case& c : cases) {
        // Handed to the reference at once; the test never deletes it itself.
        auto* storage = new FakeStorage;
        const CVXLStorageRef ref(storage);
        storage->contents = pattern(c.size);
        StringSink sink;
        if (c.setUp)
            c.setUp(*storage, sink);
        StorageRecordingListener listener;
        CVXLReadStorageTransaction transaction {CVXLTransactionListenerRef(&listener)};
        transaction.setStorage(ref);
        transaction.setSink(&sink);
        run(transaction, listener);
        EXPECT_EQ(listener.results, std::vector<std::int32_t> {c.result}) << c.what;
        EXPECT_EQ(sink.chunks, c.chunks) << c.what;
        EXPECT_EQ(storage->mode, CVXLStorageObject::kOpenRead) << c.what;
        EXPECT_EQ(storage->closes, c.closes) << c.what;
        if (c.result == 0) {
            EXPECT_TRUE(sink.got == storage->contents) << c.what;
        }
    }
}

TEST_F(StorageProcessorTest, WritesTheBufferUntilNothingIsLeft)
{
    struct Case {
        const char* what;
        std::size_t size;
        std::function<void(FakeStorage&)> setUp;
        std::int32_t result;
        int writes;
        int closes;
    };
    // An empty buffer still costs one write, which takes nothing and succeeds, while a 10-byte
    // buffer the object takes none of fails after that same single write. The failing third write
    // follows two 4,096-byte writes. A failing open skips both writing and closing.
    const Case cases[] = {
        {"25,000 bytes, 4,096 a write", 25000, [](FakeStorage& s) { s.maxWrite = 4096; }, 0, 7, 1},
        {"25,000 bytes at once", 25000, nullptr, 0, 1, 1},
        {"empty buffer", 0, nullptr, 0, 1, 1},
        {"open fails", 10, [](FakeStorage& s) { s.failOpen = true; }, 1, 0, 0},
        {"write error", 25000, [](FakeStorage& s) { s.maxWrite = 4096, s.failWriteAt = 2; }, 1, 3, 1},
        {"object takes nothing", 10, [](FakeStorage& s) { s.maxWrite = 0; }, 1, 1, 1},
        {"close fails", 10, [](FakeStorage& s) { s.failClose = true; }, 1, 1, 1},
    };
    for (const Case& c : cases) {
        auto* storage = new FakeStorage;
        const CVXLStorageRef ref(storage);
        if (c.setUp)
            c.setUp(*storage);
        const std::string data = pattern(c.size);
        CVXLByteBuffer bytes;
        bytes.append(data.data(), static_cast<std::uint32_t>(data.size()));
        StorageRecordingListener listener;
        CVXLWriteStorageTransaction transaction {CVXLTransactionListenerRef(&listener)};
        transaction.setStorage(ref);
        transaction.setBytes(bytes);
        run(transaction, listener);
        EXPECT_EQ(listener.results, std::vector<std::int32_t> {c.result}) << c.what;
        EXPECT_EQ(storage->writes, c.writes) << c.what;
        EXPECT_EQ(storage->closes, c.closes) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(storage->mode, CVXLStorageObject::kOpenWrite) << c.what;
            EXPECT_TRUE(storage->written == data) << c.what;
        }
        // The transaction's own bytes are not consumed.
        EXPECT_EQ(transaction.bytes().length(), data.size()) << c.what;
    }
}

TEST_F(StorageProcessorTest, AcceptsBothTypeNamesInAnyCaseWhileIdle)
{
    StorageRecordingListener listener;
    const CVXLTransactionListenerRef ref(&listener);
    struct Case {
        const char* type;
        bool accepted;
    } cases[] = {
        {"CVXLReadStorageTransaction", true},
        {"cvxlreadstoragetransaction", true},
        {"CVXLWRITESTORAGETRANSACTION", true},
        {"CVXLReadStorageTransactionX", false},
        {"WSPDECODETRANSACTION", false},
    };
    for (const Case& c : cases) {
        CVXLTransaction transaction {CVXLString(c.type), ref};
        EXPECT_EQ(processor.acceptsTransaction(&transaction), c.accepted) << c.type;
    }
    // Busy with one transaction, it takes no other.
    auto* storage = new FakeStorage;
    const CVXLStorageRef storageRef(storage);
    StringSink sink;
    CVXLReadStorageTransaction running(ref);
    running.setStorage(storageRef);
    running.setSink(&sink);
    // The open stays held, so the processor is still busy when it is asked about the other
    // transaction.
    startDeferred(running, *storage);
    CVXLWriteStorageTransaction other(ref);
    EXPECT_FALSE(processor.acceptsTransaction(&other));
    // Each release lets the next operation run and hold its own report, until the close has
    // reported and nothing is held.
    while (storage->holding()) {
        storage->release();
        driver.runUntilIdle();
    }
    EXPECT_EQ(listener.results, std::vector<std::int32_t> {0});
    EXPECT_TRUE(processor.acceptsTransaction(&other));
}

// A cancel ends the transfer when the operation under way reports: the
// object is closed and the listener hears 24, once, never success.
TEST_F(StorageProcessorTest, CancelEndsAtTheNextReportWith24)
{
    struct Case {
        const char* what;
        bool write;
        int reportsBeforeCancel; // operations that have reported
        int closes;
    } cases[] = {
        {"read, while opening", false, 0, 1},
        {"read, between blocks", false, 2, 1},
        {"read, at its end", false, 4, 1},
        {"read, while closing", false, 5, 1},
        {"write, while opening", true, 0, 1},
        {"write, between blocks", true, 2, 1},
    };
    // A 25,000-byte read makes six reports: the open, three blocks, the empty read and the close.
    // So 4 cancels while the empty read is held and 5 while the close is. With 4,096-byte writes,
    // 2 cancels after the open and one write.
    for (const Case& c : cases) {
        auto* storage = new FakeStorage;
        const CVXLStorageRef ref(storage);
        storage->contents = pattern(25000);
        storage->maxWrite = 4096;
        StringSink sink;
        StorageRecordingListener listener;
        // Both transactions share one object and one listener, but only the one picked below is
        // submitted.
        CVXLReadStorageTransaction read {CVXLTransactionListenerRef(&listener)};
        CVXLWriteStorageTransaction write {CVXLTransactionListenerRef(&listener)};
        CVXLByteBuffer bytes;
        bytes.append(storage->contents.data(), 25000);
        read.setStorage(ref);
        read.setSink(&sink);
        write.setStorage(ref);
        write.setBytes(bytes);
        CVXLTransaction& transaction = c.write ? static_cast<CVXLTransaction&>(write) : read;
        startDeferred(transaction, *storage);
        for (int i = 0; i < c.reportsBeforeCancel; ++i) {
            storage->release();
            driver.runUntilIdle();
        }
        transaction.cancel();
        driver.runUntilIdle();
        // Up to 20 releases, enough for whatever remains of the transfer and its close.
        for (int i = 0; i < 20 && storage->holding(); ++i) {
            storage->release();
            driver.runUntilIdle();
        }
        EXPECT_EQ(listener.results, std::vector<std::int32_t> {24}) << c.what;
        EXPECT_EQ(storage->closes, c.closes) << c.what;
        // A cancel closes the object; only the stop in the queued-cancel test abandons one.
        EXPECT_EQ(storage->abandons, 0) << c.what;
        EXPECT_FALSE(processor.isBusy()) << c.what;
    }
}

// A read transaction deleted while a block it asked for has already come
// back (its report queued ahead of the cancel) takes its sink with it: the
// block reaches nobody, the object is still closed, and nobody is told.
TEST_F(StorageProcessorTest, ABlockThatComesBackAfterItsReadWasDeletedReachesNoSink)
{
    auto* storage = new FakeStorage;
    const CVXLStorageRef ref(storage);
    storage->contents = pattern(25000);
    StringSink sink;
    StorageRecordingListener listener;
    auto* read = new CVXLReadStorageTransaction(CVXLTransactionListenerRef(&listener));
    read->setStorage(ref);
    read->setSink(&sink);
    // After the open is released the first read is held. Releasing it completes the block and
    // queues its report, and the transaction is deleted before the tree runs that report.
    startDeferred(*read, *storage);
    storage->release();
    driver.runUntilIdle();
    ASSERT_EQ(storage->reads, 1);
    storage->release();
    delete read;
    driver.runUntilIdle();
    for (int i = 0; i < 20 && storage->holding(); ++i) {
        storage->release();
        driver.runUntilIdle();
    }
    EXPECT_TRUE(sink.chunks.empty());
    EXPECT_TRUE(listener.results.empty());
    EXPECT_EQ(storage->closes, 1);
    EXPECT_FALSE(processor.isBusy());
}

TEST_F(StorageProcessorTest, QueuedCancelAndStopFromOutsideAnswer24)
{
    auto* storage = new FakeStorage;
    const CVXLStorageRef ref(storage);
    storage->contents = pattern(25000);
    StringSink sink;
    StorageRecordingListener first, second;
    CVXLReadStorageTransaction running {CVXLTransactionListenerRef(&first)};
    running.setStorage(ref);
    running.setSink(&sink);
    CVXLReadStorageTransaction queued {CVXLTransactionListenerRef(&second)};
    queued.setStorage(ref);
    queued.setSink(&sink);
    startDeferred(running, *storage);
    // queued waits behind running, which keeps the processor busy, so its cancel is answered
    // before cancel returns, with no pass of the tree.
    ASSERT_EQ(tasks.addTransaction(&queued), 1);
    queued.cancel();
    EXPECT_EQ(second.results, std::vector<std::int32_t> {24});

    // A read under way when the task processor stops: abandoned, its block
    // freed, the listener told 24.
    storage->release();
    driver.runUntilIdle();
    ASSERT_TRUE(storage->holding());
    tasks.stop();
    driver.runUntilIdle();
    EXPECT_EQ(first.results, std::vector<std::int32_t> {24});
    EXPECT_EQ(storage->abandons, 1);
    EXPECT_FALSE(storage->holding());
}

#if !defined(TESSEL_ASAN)
// A copy made while the heap refuses the share counter must not count as
// alone: letting go of it would delete the object the original still holds.
TEST(StorageRefDeathTest, ACopyWithoutAShareCounterLeavesTheObjectToTheOriginal)
{
    for (const bool assigned : {false, true}) {
        SCOPED_TRACE(assigned ? "assigned" : "copy-constructed");
        // EXPECT_EXIT runs the block in a child process. std::_Exit leaves without running
        // destructors, so the exit code reflects only the check: 0 when the watch still holds the
        // object and the original still points at it.
        EXPECT_EXIT(
            {
                auto* storage = new FakeStorage();
                CVXLStorageRef original(storage);
                CVXLObjectWatch watch;
                watch.add(storage);
                testCopyWithTheHeapExhausted(original, assigned);
                std::_Exit(watch.contains(storage) && original.get() == storage ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}
#endif

} // namespace
