/*
 * Tests CWinTSLayoutContactChooser over a CVXLLayoutContactChooser driven by an engine. Each
 * Chooser creates the engine and hands the job the engine's UI job pool. It then empties the
 * global contact list and prepares the layout before the window opens. As it opens, the window
 * reads Compose/To: from the registry, adds those recipients to the global contact list, clears
 * the value and submits Continue. The tests read the global list back as Entry values and check
 * the job's actions, the dialog's notifications and whether the window waits for the engine.
 */
#include "ui/Layouts/WinTSLayoutContactChooser.h"
#include "engine/messaging/store/VXLAddressee.h"
#include "engine/screens/elements/VXLContactListElement.h"
#include "engine/screens/layouts/VXLLayoutContactChooser.h"
#include "engine/screens/layouts/VXLLayoutMessageComposer.h"
#include "platform/ui/ListPicker.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/EngineDriver.h"
#include "tests/support/ScreenOwnerJob.h"
#include "tests/support/SubmissionRecorder.h"
#include "tests/support/TempDeviceRoot.h"
#include "ui/WinTSMessages.h"
#include "ui/WinTSRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tessel;

// The event id the chooser submits to go on.
constexpr std::uint32_t kChooserContinue = CWinTSLayoutContactChooser::kContinue;

// One global contact as kind, address and shown name; the defaulted == and operator<< let
// EXPECT_EQ compare vectors and print them on failure.
struct Entry {
    std::int32_t kind;
    std::string address;
    std::string shown;
    bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& e)
{
    return out << e.kind << " " << e.address << " (" << e.shown << ")";
}

std::vector<Entry> globalEntries(const CVXLLayout& layout)
{
    std::vector<Entry> entries;
    // A null container leaves the loop without reading it and gives an empty vector.
    CVXLContactListElement* list = layout.globalContactContainer();
    for (std::uint32_t i = 0; list && i < list->count(); ++i)
        entries.push_back(
            Entry {list->at(i)->kind(), list->at(i)->address().c_str(), list->at(i)->displayName().c_str()});
    return entries;
}

// A chooser opened over an engine's global contact list; its dialog, when
// given, is told of the submissions, and a job gone leaves the layout
// without an owner as it opens.
struct Chooser {
    explicit Chooser(TempDeviceRoot* root, ui::WindowHandle dialog = 0, bool jobGone = false)
        : engine(root)
    {
        // The engine is created first so its UI job pool exists for the job.
        engine.create();
        job.setPool(engine.client()->getUiJobPool());
        layout.setOwner(&job);
        // Emptying the global list means every entry read later was added by the chooser.
        layout.globalContactContainer()->clear();
        layout.prepare();
        // The owner is cleared after prepare but before the window opens, so the Continue
        // submitted on opening is refused.
        if (jobGone)
            layout.setOwner(nullptr);
        window = std::make_unique<CWinTSLayoutContactChooser>(
            &layout, WinTSDialogLink {dialog, kMsgActionSubmitted, kMsgActionsMapped, kMsgLayoutEnded, 0});
        window->createModeless(u"Chooser");
    }
    ~Chooser() { window->destroy(); }
    std::uint32_t continueCommand() const
    {
        for (std::uint32_t n = 1; n <= window->actionCount(); ++n) {
            if (window->action(n).eventId == kChooserContinue)
                return CWinTSLayout::kFirstActionCommand + n;
        }
        return 0;
    }

    // Declared first, so the engine is destroyed after the job, the layout and the window.
    EngineDriver engine;
    // The job outlives its layout, which asks it for the services as it ends.
    ScreenOwnerJob job {27};
    CVXLLayoutContactChooser layout;
    std::unique_ptr<CWinTSLayoutContactChooser> window;
};

TEST(WinTSLayoutContactChooser, TheLaunchRecipientsAreTakenOnceAndTheFlowContinues)
{
    TempDeviceRoot root;
    struct Case {
        const char16_t* to;
        std::vector<Entry> added;
    };
    // Recipients are separated by semicolons; empty parts are skipped and a trailing semicolon
    // changes nothing. Each address is added with kind 2, its address also serving as its shown
    // name.
    const Case cases[] = {
        {u"a@example.com;4255550100;",
            {{2, "a@example.com", "a@example.com"}, {2, "4255550100", "4255550100"}}},
        {u"a@example.com;4255550100",
            {{2, "a@example.com", "a@example.com"}, {2, "4255550100", "4255550100"}}},
        {u";;b@example.com;;", {{2, "b@example.com", "b@example.com"}}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.to, c.to + std::char_traits<char16_t>::length(c.to)));
        registryWrite(u"Compose", u"To:", c.to);
        Chooser chooser(&root);
        EXPECT_EQ(globalEntries(chooser.layout), c.added);
        // Preset to "-" so a read that left the value untouched would show.
        std::u16string to = u"-";
        EXPECT_TRUE(registryRead(u"Compose", u"To:", &to));
        EXPECT_EQ(to, u"") << "the value is consumed";
        EXPECT_EQ(chooser.job.actions, (std::vector<std::uint32_t> {kChooserContinue}));
        // The chooser opens with a 1-by-1 window at the origin and no title window.
        EXPECT_EQ(chooser.window->windowRect(), (ui::Rect {0, 0, 1, 1}));
        EXPECT_EQ(chooser.window->titleWindow(), nullptr);
    }
}

// Once the flow's job has gone the engine refuses the chooser's Continue:
// the dialog is told of it only when it was taken.
TEST(WinTSLayoutContactChooser, TheDialogIsToldOfContinueOnlyWhenTheEngineTookIt)
{
    TempDeviceRoot root;
    for (bool jobGone : {false, true}) {
        SCOPED_TRACE(jobGone ? "its job gone" : "its job there");
        registryWrite(u"Compose", u"To:", u"");
        SubmissionRecorder dialog;
        {
            Chooser chooser(&root, dialog.handle(), jobGone);
            // Dispatches the queued messages so the chooser's opening submission is processed
            // before the checks.
            ui::Message message;
            while (ui::peekMessage(&message, true)) {
                if (message.id != ui::kWmQuit)
                    ui::dispatchMessage(message);
            }
            EXPECT_EQ(chooser.job.actions,
                jobGone ? std::vector<std::uint32_t> {} : std::vector {kChooserContinue});
            EXPECT_EQ(dialog.submitted,
                jobGone ? std::vector<std::uint64_t> {} : std::vector<std::uint64_t> {kChooserContinue});
        }
        // The recorder is destroyed only after the chooser's scope has ended.
        dialog.destroy();
    }
}

// The Continue it submits as it opens makes the chooser wait for the engine
// as any other choice does: Enter (Back, its default) and the soft keys
// choose nothing more until an update. A refused Continue leaves them open.
TEST(WinTSLayoutContactChooser, AfterItsContinueTheChooserWaitsForTheEngine)
{
    TempDeviceRoot root;
    for (bool jobGone : {false, true}) {
        SCOPED_TRACE(jobGone ? "its job gone" : "its job there");
        registryWrite(u"Compose", u"To:", u"");
        Chooser chooser(&root, 0, jobGone);
        // Only a refused Continue leaves the window enabled.
        EXPECT_EQ(chooser.window->enabled(), jobGone);
        // Neither Enter nor Continue submits anything more: a waiting window takes no choice, and
        // a refused one has no recipient yet.
        chooser.window->OnHardKey(ui::kVkReturn);
        chooser.window->SubmitAction(chooser.continueCommand());
        EXPECT_EQ(
            chooser.job.actions, jobGone ? std::vector<std::uint32_t> {} : std::vector {kChooserContinue})
            << "nothing more before the engine answers";

        // An update from the engine re-enables the chooser in both cases.
        chooser.window->Refresh(&chooser.layout);
        EXPECT_TRUE(chooser.window->enabled()) << "an update opens the choices again";
    }
}

TEST(WinTSLayoutContactChooser, AContactsMobileNumberIsTakenAsItsDigitsAndTheKeysComeBack)
{
    TempDeviceRoot root;
    root.writeFile("contacts.txt",
        "oid = 7\nfile-as = Smith, Anna\nname = Anna Smith\n"
        "email1 = anna@example.com\nmobile = +1 (425) 555-0100\n"
        "oid = 8\nname = Bo\nemail2 = bo@example.com\n");
    struct Case {
        const char16_t* to;
        int row; // the property chosen, -1 cancels, -2 no list shows
        std::vector<Entry> added;
    };
    const Case cases[] = {
        {u"Outlook:7", 1, {{CVXLAddressee::kPhone, "14255550100", "Anna Smith 14255550100"}}},
        {u"Outlook:7", 0, {{CVXLAddressee::kEmail, "anna@example.com", "anna@example.com"}}},
        {u"Outlook:8", 0, {{CVXLAddressee::kEmail, "bo@example.com", "bo@example.com"}}},
        {u"Outlook:7", -1, {}},
        {u"Outlook:99", -2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.to, c.to + std::char_traits<char16_t>::length(c.to)) + " row "
            + std::to_string(c.row));
        registryWrite(u"Compose", u"To:", c.to);
        // The picker's answer is scripted before the chooser opens its list; no answer is scripted
        // when no list will show.
        if (c.row != -2)
            ui::scriptPickerAnswer(c.row);
        {
            Chooser chooser(&root);
            EXPECT_EQ(globalEntries(chooser.layout), c.added);
            // Once the property list closes, focus is back in a window whose top level is the
            // chooser.
            const ui::Window* focus = ui::windowFromHandle(ui::focusWindow());
            ASSERT_NE(focus, nullptr);
            EXPECT_EQ(const_cast<ui::Window*>(focus)->topLevel(), chooser.window.get())
                << "the keys are back in the chooser";
            EXPECT_EQ(chooser.job.actions, (std::vector<std::uint32_t> {kChooserContinue}));
        }
    }
}

// An object id is 32 bits wide: a longer one names no contact, and is not
// cut down to one that does (4294967303 is 7 past 2^32).
TEST(WinTSLayoutContactChooser, AnObjectIdBeyond32BitsPicksNoContact)
{
    TempDeviceRoot root;
    root.writeFile("contacts.txt", "oid = 7\nname = Anna Smith\nemail1 = anna@example.com\n");
    // 4294967303 is 2^32 + 7 and 18446744073709551623 is 2^64 + 7; neither is reduced to oid 7.
    for (const char16_t* to : {u"Outlook:4294967303", u"Outlook:18446744073709551623"}) {
        SCOPED_TRACE(std::string(to, to + std::char_traits<char16_t>::length(to)));
        registryWrite(u"Compose", u"To:", to);
        // An answer is scripted so that, if a list did show, the contact would be added and the
        // expectation would fail.
        ui::scriptPickerAnswer(0);
        {
            Chooser chooser(&root);
            EXPECT_EQ(globalEntries(chooser.layout), (std::vector<Entry> {}));
            EXPECT_EQ(chooser.job.actions, (std::vector<std::uint32_t> {kChooserContinue}))
                << "the flow goes on";
        }
        // The answer no chooser took is left for this picker.
        EXPECT_EQ(ui::pickFromList(nullptr, u"Left over", {u"-"}), 0) << "no list showed";
    }
}

TEST(WinTSLayoutContactChooser, ContinueNeedsTheMinimumOfRecipients)
{
    TempDeviceRoot root;
    Chooser chooser(&root);
    // Drops the Continue submitted on opening so only this test's submissions are counted.
    chooser.job.actions.clear();
    const std::uint32_t command = chooser.continueCommand();
    ASSERT_NE(command, 0u);
    // Refresh re-enables the chooser so the next Continue is judged on recipients alone.
    chooser.window->Refresh(&chooser.layout);
    // With the global list empty, Continue is held back and the window stays enabled.
    chooser.window->SubmitAction(command);
    EXPECT_TRUE(chooser.job.actions.empty()) << "no recipient, no Continue";
    EXPECT_TRUE(chooser.window->enabled());

    // The container shown on a screen change: what is typed there is stored first.
    chooser.window->windowProc(ui::kWmSettingChange, CWinTSLayout::kSettingScreen, 0);
    CWinTSElementContactContainer* container = chooser.window->container();
    ASSERT_NE(container, nullptr);
    // A second change reuses the container instead of making a new one.
    chooser.window->windowProc(ui::kWmSettingChange, CWinTSLayout::kSettingScreen, 0);
    EXPECT_EQ(chooser.window->container(), container) << "made once";
    EXPECT_EQ(chooser.window->GetCurrentElement(), container);
    // Typed through kWmSetText. On Continue the text is stored first, digits only (4255550199)
    // with kind 2, so the minimum is met and Continue is submitted.
    container->edit().windowProc(ui::kWmSetText, 0, reinterpret_cast<std::int64_t>(u"425-555-0199"));
    chooser.window->SubmitAction(command);
    EXPECT_EQ(chooser.job.actions, (std::vector<std::uint32_t> {kChooserContinue}));
    EXPECT_EQ(globalEntries(chooser.layout), (std::vector<Entry> {{2, "4255550199", "4255550199"}}));
}

} // namespace
