/*
 * Checks that an Inbox dialog, running on its own user-interface thread under a driven clock,
 * reads the SMS store again on its timer. A message whose subject is rewritten under the same
 * entry id then shows the new subject. The test stores the message before the thread starts,
 * snapshots the screen, rewrites and saves the message, advances the clock and snapshots again.
 * Closing posts kWmClose to the thread and joins it.
 */
#include "platform/shellhost/InboxDialog.h"
#include "platform/kernel/Clock.h"
#include "platform/mapi/EntryId.h"
#include "platform/mapi/MapiFolder.h"
#include "platform/mapi/MapiMessage.h"
#include "platform/mapi/MapiSession.h"
#include "platform/mapi/MessageStore.h"
#include "platform/mapi/PropValue.h"
#include "platform/shellhost/TesselFmLibrary.h"
#include "platform/ui/ScreenDriver.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace tessel::shellhost {
namespace {

// The Inbox reads its store again on a timer of the driven clock.
struct DrivenInboxClock {
    // The clock is driven for the object's lifetime and released in the destructor. Declared
    // before the thread, it is destroyed after it.
    DrivenInboxClock() { kernel::driveClock(1000, 1'200'000'000); }
    ~DrivenInboxClock() { kernel::releaseClock(); }
};

// The Inbox alone on a user-interface thread of its own.
struct InboxOnItsThread : ui::UiThread {
    TesselFmLibrary library;
    InboxDialog* inbox = nullptr;
    std::promise<void> ready;

    // The dialog is built and shown on the UI thread itself, and ready is set only after
    // createModeless, so the first snapshot finds it.
    bool initInstance() override
    {
        inbox = new InboxDialog(library);
        inbox->createModeless(u"Inbox");
        ready.set_value();
        return true;
    }
    // The kWmClose the test posts ends this thread's message loop.
    void onThreadMessage(const ui::Message& message) override
    {
        if (message.id == ui::kWmClose)
            ui::postQuitMessage(0);
    }
    int exitInstance(int code) override
    {
        // The dialog is deleted on the thread that created it, as the loop ends.
        delete inbox;
        return code;
    }
};

// Returns null if the SMS store does not open, if it has no inbox entry id, or if that folder does
// not open.
std::unique_ptr<mapi::MapiFolder> openSmsInbox(const mapi::MapiSession& session)
{
    std::unique_ptr<mapi::MessageStore> store;
    std::unique_ptr<mapi::MapiFolder> inbox;
    if (session.openStore(mapi::storeEntryId("SMS"), &store) != mapi::kMapiOk)
        return nullptr;
    const mapi::PropValue id = store->getProps({mapi::kPropInboxEntryId}).front();
    if (id.isMissing() || store->openFolder(id.text, &inbox) != mapi::kMapiOk)
        return nullptr;
    return inbox;
}

// A message the rule host stored and its rule client then rewrote (its
// entry id unchanged) shows as rewritten at the next reading.
TEST(InboxDialog, AMessageRewrittenInPlaceShowsItsNewSubject)
{
    TempDeviceRoot root;
    std::unique_ptr<mapi::MapiSession> session = mapi::MapiSession::logon();
    ASSERT_TRUE(session);
    std::unique_ptr<mapi::MapiFolder> folder = openSmsInbox(*session);
    ASSERT_TRUE(folder);
    std::unique_ptr<mapi::MapiMessage> stored = folder->createMessage();
    stored->setProps(
        {mapi::PropValue::ofText(mapi::kPropSubject, "Anna sent you a Tessel Click Go_frsthgl")});
    ASSERT_EQ(stored->saveChanges(), mapi::kMapiOk);
    const std::string id = stored->entryId();
    stored.reset();

    DrivenInboxClock clock;
    InboxOnItsThread thread;
    thread.createThread(false);
    // The wait is bounded so a thread that never starts fails the test instead of hanging it.
    ASSERT_EQ(thread.ready.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ui::ScreenDriver driver(thread.threadId());
    EXPECT_EQ(driver.snapshot(),
        (std::vector<std::string> {
            "== Inbox ==", "  > * Anna sent you a Tessel Click Go_frsthgl", "softkeys: [Open] [Menu]"}));

    std::unique_ptr<mapi::MapiMessage> rewritten;
    ASSERT_EQ(session->openMessage(id, &rewritten), mapi::kMapiOk);
    rewritten->setProps({mapi::PropValue::ofText(mapi::kPropSubject, "Anna sent you a Tessel ")});
    ASSERT_EQ(rewritten->saveChanges(), mapi::kMapiOk);
    // Advancing the driven clock by 1000 lets the dialog's timer fire, so it reads the store
    // again. The trailing blank of the new subject is shown as stored.
    driver.advance(1000);
    EXPECT_EQ(driver.snapshot(),
        (std::vector<std::string> {
            "== Inbox ==", "  > * Anna sent you a Tessel ", "softkeys: [Open] [Menu]"}));

    // The close is posted before the join, otherwise the join would wait on a loop that never
    // ends.
    thread.postThreadMessage(ui::kWmClose, 0, 0);
    thread.join();
}

} // namespace
} // namespace tessel::shellhost
