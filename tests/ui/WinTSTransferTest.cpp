/*
 * Checks how a transfer fills a buffer and how its end reaches the window that owns it. The buffer
 * is sized from the announced length, with a ceiling of 512000 bytes. Each Chunk plays the
 * engine's side of one write and records what the transfer consumed and the error it reported. A
 * transfer's end is posted to the window and arrives only when queued messages are dispatched. At
 * that point Owner takes the transfer and deletes it later. CountedTransfer counts its
 * destructions, so the second test can tell which transfers a closed window freed and which freed
 * themselves.
 */
#include "ui/WinTSTransfer.h"
#include "engine/screens/layouts/VXLLayoutMenuList.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/TempDeviceRoot.h"
#include "ui/Layouts/WinTSLayout.h"
#include "ui/WinTSMessages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using namespace tessel;

// Counts CountedTransfer destructions; the second test sets it to 0 before it starts counting.
std::atomic<int> gTransfersGone {0};

// A transfer that counts its end and can be refused its buffer.
class CountedTransfer : public CWinTSTransfer {
public:
    CountedTransfer(CWinTSTransferList* owner, int index, bool refuseBuffer = false)
        : CWinTSTransfer(owner, index)
        , refuse_(refuseBuffer)
    {
    }
    ~CountedTransfer() override { ++gTransfersGone; }

protected:
    // A refused allocation is what the table's refused case relies on: beginTransfer then reports
    // status 1 and the capacity stays 0.
    bool allocate(std::uint32_t size) override { return !refuse_ && CWinTSTransfer::allocate(size); }

private:
    bool refuse_;
};

struct StatusSink : CVXLCallback {
    std::vector<std::uint32_t> values;
    void call(std::uint32_t value) override { values.push_back(value); }
};

// The engine's side of one chunk: what it offers and what was consumed.
struct Chunk : CVXLSinkInterface {
    explicit Chunk(std::string bytes)
        : data(std::move(bytes))
    {
    }
    const std::uint8_t* getData() override { return reinterpret_cast<const std::uint8_t*>(data.data()); }
    std::uint32_t getLength() override { return static_cast<std::uint32_t>(data.size()); }
    void consume(std::uint32_t count, std::uint32_t error) override
    {
        consumed = count;
        this->error = error;
    }
    std::string data;
    // Both start at 0xFFFF, so a write that never called consume leaves values that no case
    // expects.
    std::uint32_t consumed = 0xFFFF;
    std::uint32_t error = 0xFFFF;
};

// A layout window that keeps the transfers handed to it.
class Owner : public CWinTSLayout {
public:
    Owner(CVXLLayout* layout)
        : CWinTSLayout(104, u"CWinTSTransferOwner", layout, WinTSDialogLink {0, 0, 0, 0, 0})
    {
    }
    // The window owns every transfer handed to OnTransferEnded, so the test never deletes a
    // transfer itself.
    ~Owner() override
    {
        for (CWinTSTransfer* t : received)
            delete t;
    }
    void OnTransferEnded(CWinTSTransfer* transfer, int index) override
    {
        received.push_back(transfer);
        indexes.push_back(index);
    }
    std::vector<CWinTSTransfer*> received;
    std::vector<int> indexes;
};

// Dispatches queued messages until peekMessage reports none. This is the only way a posted
// transfer end reaches OnTransferEnded in these tests.
void drainTransferMessages()
{
    ui::Message message;
    while (ui::peekMessage(&message, true))
        ui::dispatchMessage(message);
}

TEST(WinTSTransfer, ReceivesWithinItsBufferAndFailsPastIt)
{
    TempDeviceRoot root;
    CVXLLayoutMenuList layout;
    struct Case {
        const char* what;
        std::int32_t announced;
        bool refuse;
        std::vector<std::string> chunks;
        std::uint32_t beginStatus;
        std::uint32_t capacity;
        std::vector<std::uint32_t> errors; // per chunk
        std::string received;
        bool failed;
    };
    // Traced for the large case: 600000 is announced, the capacity is held at 512000, and one byte
    // is received, so the transfer fails as not whole. In the past-the-announcement case, "0123"
    // fits into 5 bytes, but "456" would make 7, so the second chunk gets error 1 and nothing is
    // kept.
    const Case cases[] = {
        {"exactly the announced bytes", 10, false, {"0123", "456789"}, 0, 10, {0, 0}, "0123456789", false},
        {"an unknown size gets the most it takes", -1, false, {"abc"}, 0, 512000, {0}, "abc", false},
        {"a large size is held to the most, and never whole", 600000, false, {"x"}, 0, 512000, {0}, "x",
            true},
        {"past the announcement the transfer fails", 5, false, {"0123", "456"}, 0, 5, {0, 1}, "0123", true},
        {"a refused buffer answers non-zero and takes nothing", 10, true, {"0123"}, 1, 0, {1}, "", true},
        {"an end short of the announcement is not whole", 10, false, {"0123"}, 0, 10, {0}, "0123", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Owner owner(&layout);
        ASSERT_TRUE(owner.createModeless(u"Owner"));
        // The 7 comes back as the index argument of OnTransferEnded. After the end is delivered,
        // the transfer belongs to owner.
        auto* transfer = new CountedTransfer(&owner.transfers(), 7, c.refuse);
        EXPECT_TRUE(transfer->isBusy());
        EXPECT_EQ(transfer->getMaxSize(), 512000);
        StatusSink begin;
        transfer->beginTransfer(c.announced, &begin);
        EXPECT_EQ(begin.values, (std::vector<std::uint32_t> {c.beginStatus}));
        EXPECT_EQ(transfer->capacity(), c.capacity);
        std::vector<std::uint32_t> errors;
        for (const std::string& bytes : c.chunks) {
            Chunk chunk(bytes);
            transfer->writeData(&chunk);
            errors.push_back(chunk.error);
            if (chunk.error == 0) {
                EXPECT_EQ(chunk.consumed, bytes.size()) << "the whole chunk is taken";
            }
        }
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(transfer->getSize(), c.received.size()) << "getSize is the bytes received";
        EXPECT_EQ(
            std::string(reinterpret_cast<const char*>(transfer->getData()), transfer->getSize()), c.received);
        transfer->endTransfer();
        EXPECT_FALSE(transfer->isBusy());
        // endTransfer only posts the end, so the window has nothing yet; the drain below delivers
        // it.
        EXPECT_TRUE(owner.received.empty()) << "the end reaches the window on its own thread";
        drainTransferMessages();
        ASSERT_EQ(owner.received.size(), 1u);
        EXPECT_EQ(owner.received[0], transfer);
        EXPECT_EQ(transfer->failed(), c.failed) << "as its end reaches the window";
        EXPECT_EQ(owner.indexes[0], 7);
        // Once its end is delivered, the transfer is no longer in the window's list.
        EXPECT_EQ(owner.transfers().count(), 0u);
        owner.destroy();
    }
}

TEST(WinTSTransfer, AWindowClosedMidTransferGetsNoPostAndLeavesNothing)
{
    TempDeviceRoot root;
    CVXLLayoutMenuList layout;
    gTransfersGone = 0;
    // The window object is kept alive after destroy() so the test can check that no posted end is
    // delivered to it.
    auto owner = std::make_unique<Owner>(&layout);
    ASSERT_TRUE(owner->createModeless(u"Owner"));
    const ui::WindowHandle handle = owner->handle();
    StatusSink begin;
    // One still running and one whose end is already on its way.
    auto* running = new CountedTransfer(&owner->transfers(), 1);
    auto* ending = new CountedTransfer(&owner->transfers(), 2);
    running->beginTransfer(4, &begin);
    ending->beginTransfer(4, &begin);
    Chunk chunk("abcd");
    running->writeData(&chunk);
    ending->endTransfer();
    EXPECT_EQ(gTransfersGone, 0);

    // destroy deletes the transfer whose end was already posted. It leaves the running one
    // cancelled, to delete itself at its own end.
    owner->destroy();
    EXPECT_EQ(gTransfersGone, 1) << "the one whose end was posted goes with the window";
    EXPECT_TRUE(running->cancelled());
    Chunk more("ef");
    running->writeData(&more);
    EXPECT_NE(more.error, 0u) << "a cancelled transfer takes no more";
    running->endTransfer();
    EXPECT_EQ(gTransfersGone, 2) << "the cancelled one deletes itself at its end";
    drainTransferMessages();
    EXPECT_TRUE(owner->received.empty());
    EXPECT_EQ(ui::windowFromHandle(handle), nullptr);
    // Deleting the window object frees nothing more: both transfers are already gone, and received
    // stayed empty.
    owner.reset();
    EXPECT_EQ(gTransfersGone, 2);
}

} // namespace
