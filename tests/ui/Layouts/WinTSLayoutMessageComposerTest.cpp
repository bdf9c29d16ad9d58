#include "ui/Layouts/WinTSLayoutMessageComposer.h"
#include "engine/screens/elements/VXLMediaListElement.h"
#include "engine/screens/layouts/VXLLayoutMessageComposer.h"
#include "platform/kernel/TextCodec.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/ListPicker.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowSystem.h"
#include "tests/screens/ComposeFixture.h"
#include "tests/support/TestProcess.h"
#include "ui/Elements/WinTSElementContactContainer.h"
#include "ui/Elements/WinTSElementMediaContainer.h"
#include "ui/Elements/WinTSElementText.h"
#include "ui/Elements/WinTSElementUserInputText.h"
#include "ui/WinTSMessages.h"
#include "ui/WinTSRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tessel;
using Keys = std::vector<std::string>;
using Composer = CWinTSLayoutMessageComposer;

// The soft keys as text: an item's label, a pop-up as its label and its
// entries in brackets.
Keys softKeys(const ui::Dialog& window)
{
    Keys keys;
    const ui::Menu* bar = window.menuBar();
    for (std::size_t i = 0; bar && i < bar->items().size(); ++i) {
        const ui::MenuItem& item = bar->items()[i];
        std::string key = kernel::wideToUtf8(item.text);
        if (item.popup) {
            key += "[";
            for (const ui::MenuItem& entry : item.popup->items())
                key += (entry.separator ? "-" : kernel::wideToUtf8(entry.text)) + "|";
            key += "]";
        }
        keys.push_back(key);
    }
    return keys;
}

// Records each action with the soft keys shown and the recipients the
// engine held when it came.
class ComposerJob : public CVXLUiJob {
public:
    struct Seen {
        std::uint32_t eventId;
        Keys keys;
        std::uint32_t recipients;
    };
    int typeId() const override { return 10; }
    void onLayoutAction(std::uint32_t eventId) override
    {
        seen.push_back(
            Seen {eventId, window ? softKeys(*window) : Keys {}, services()->globalContacts()->count()});
    }
    std::vector<std::uint32_t> events() const
    {
        std::vector<std::uint32_t> ids;
        for (const Seen& s : seen)
            ids.push_back(s.eventId);
        return ids;
    }
    const ui::Dialog* window = nullptr;
    std::vector<Seen> seen;
};

// The road scenario's three fields (recipients, pictures, subject) in a
// composer window over the real engine layout.
class ComposerWindowTest : public ComposeFixture {
public:
    void open(const char* scenarioName = "__vxl_sendto_recipients")
    {
        ASSERT_TRUE(load(scenarioName, scenario));
        job.setPool(client->getUiJobPool());
        layout.setOwner(&job);
        layout.build(&scenario);
        window = std::make_unique<Composer>(&layout, WinTSDialogLink {0, 0, 0, 0, 0});
        job.window = window.get();
        ASSERT_TRUE(window->createModeless(u"Compose"));
        pump();
        job.seen.clear();
    }
    void TearDown() override
    {
        job.window = nullptr;
        if (window)
            window->destroy();
        window.reset();
        ComposeFixture::TearDown();
    }
    // Runs what the windows posted to each other.
    void pump()
    {
        ui::Message message;
        for (int i = 0; i < 1000 && ui::peekMessage(&message, true); ++i)
            ui::dispatchMessage(message);
    }
    // As pump, with the keys offered to the screen first, as the program's
    // message loop does unless a menu is open.
    void pumpAsTheProgram()
    {
        ui::Message message;
        for (int i = 0; i < 1000 && ui::peekMessage(&message, true); ++i) {
            ui::routeInput(&message);
            const bool key = message.id == ui::kWmKeyDown || message.id == ui::kWmChar;
            if (key && message.window != 0 && !window->openMenu()) {
                const auto code = static_cast<std::uint32_t>(message.wParam);
                if (message.id == ui::kWmKeyDown ? window->forwardKeyDown(code) : window->forwardChar(code))
                    continue;
            }
            ui::dispatchMessage(message);
        }
    }
    // The command of the Cancel action; 0 when the window offers none.
    std::uint32_t cancelCommand() const
    {
        for (std::uint32_t n = 1; n <= window->actionCount(); ++n) {
            if (window->action(n).eventId == Composer::kEventCancel)
                return CWinTSLayout::kFirstActionCommand + n;
        }
        return 0;
    }
    CWinTSElementContactContainer* recipients() const
    {
        return dynamic_cast<CWinTSElementContactContainer*>(window->elementWindow(0));
    }
    CWinTSElementMediaContainer* media() const
    {
        return dynamic_cast<CWinTSElementMediaContainer*>(window->elementWindow(1));
    }
    // The addresses shown as rows, and those the engine's list holds.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        for (const auto& [kind, address] : recipients()->recipients())
            out.push_back(kernel::wideToUtf8(address));
        return out;
    }
    std::vector<std::string> stored() const
    {
        std::vector<std::string> out;
        const CVXLContactListElement* list = layout.globalContactContainer();
        for (std::uint32_t i = 0; i < list->count(); ++i)
            out.push_back(list->at(i)->address().c_str());
        return out;
    }
    // The composer with twelve pictures: its column is taller than the frame.
    void openWithTwelvePictures()
    {
        ASSERT_NO_FATAL_FAILURE(open());
        for (int i = 0; i < 12; ++i) {
            auto* item = new CVXLMediaItem;
            item->setId(("\\My Documents\\My Pictures\\p" + std::to_string(i) + ".jpg").c_str());
            layout.imageList()->adopt(item);
        }
        layout.imageList()->setLimits(0, 20);
        media()->Refresh(layout.getField(1));
        pump();
    }
    // The element's top on the screen: where it lies less the scroll.
    int shownTop(std::uint32_t i) const { return window->elementWindow(i)->windowRect().top; }

    CScenarioLayout scenario;
    CVXLLayoutMessageComposer layout;
    ComposerJob job;
    std::unique_ptr<Composer> window;
};

TEST_F(ComposerWindowTest, EachFieldGetsTheWindowOfItsElementTypeAndTheFirstIsCurrent)
{
    open();
    ASSERT_EQ(window->elementCount(), 3u);
    EXPECT_NE(recipients(), nullptr);
    EXPECT_NE(media(), nullptr);
    EXPECT_EQ(window->currentIndex(), 0);
    EXPECT_EQ(window->GetCurrentElement(), window->elementWindow(0));
    EXPECT_EQ(layout.currentFieldSlot(), layout.getField(0));
    for (std::uint32_t n = 1; n <= window->actionCount(); ++n)
        EXPECT_NE(window->action(n).eventId, Composer::kEventBack) << "Back is never mapped";
}

TEST_F(ComposerWindowTest, LeavingAFieldStoresItAndSendsUpdateBeforeTheNewSoftKeys)
{
    open();
    const Keys recipientKeys = softKeys(*window);
    recipients()->edit().windowProc(
        ui::kWmSetText, 0, reinterpret_cast<std::int64_t>(std::u16string(u"4255550100").c_str()));
    ASSERT_EQ(layout.globalContactContainer()->count(), 0u);

    EXPECT_TRUE(window->OnHardKey(ui::kVkDown));
    ASSERT_EQ(job.events(), (std::vector<std::uint32_t> {Composer::kEventUpdate}));
    EXPECT_EQ(job.seen[0].recipients, 1u) << "the typed address was stored before Update";
    EXPECT_EQ(job.seen[0].keys, recipientKeys) << "Update came before the new soft keys";
    EXPECT_EQ(window->currentIndex(), 1);
    EXPECT_EQ(layout.currentFieldSlot(), layout.getField(1));
    EXPECT_EQ(softKeys(*window), (Keys {"Add"}));

    // A value the element says it changed goes back at once.
    engine.root().writeFile("My Documents/My Pictures/a.jpg", "x");
    ASSERT_TRUE(media()->AddFile(u"\\My Documents\\My Pictures\\a.jpg"));
    pump();
    EXPECT_EQ(job.events(), (std::vector<std::uint32_t> {Composer::kEventUpdate, Composer::kEventUpdate}));
    ASSERT_EQ(layout.imageList()->count(), 1u);
    EXPECT_STREQ(layout.imageList()->at(0)->id().c_str(), "\\My Documents\\My Pictures\\a.jpg");
    EXPECT_EQ(softKeys(*window), (Keys {"Menu[Add|Remove|]"}));
}

// The recipient list the engine holds stays modified once stored (the engine
// commits no contact list), so each refresh reads it again: a recipient added
// or removed since must have reached it by then.
TEST_F(ComposerWindowTest, ARefreshKeepsTheRecipientsAddedOrRemovedSinceTheLastStore)
{
    open();
    engine.root().writeFile(
        "contacts.txt", "oid = 101\nfile-as = Smith, Anna\nname = Anna Smith\nemail1 = anna@example.com\n");
    auto type = [this](const char16_t* text, char16_t end) {
        recipients()->edit().windowProc(ui::kWmSetText, 0, reinterpret_cast<std::int64_t>(text));
        window->OnChar(end);
    };
    auto addresses = [this] {
        std::vector<std::string> out;
        for (const auto& [kind, address] : recipients()->recipients())
            out.push_back(kernel::wideToUtf8(address));
        return out;
    };
    // The engine answers an Update sent before the change.
    auto engineRefresh = [this] {
        pump();
        window->update(&layout);
        pump();
    };
    // Leaving the field and coming back stores it.
    auto storeByLeaving = [this] {
        window->OnHardKey(ui::kVkDown);
        window->OnHardKey(ui::kVkUp);
        pump();
        ASSERT_EQ(window->currentIndex(), 0);
    };
    type(u"4255550100", u',');
    storeByLeaving();
    ASSERT_TRUE(layout.globalContactContainer()->isModified());

    type(u"b@c.d", u';');
    engineRefresh();
    EXPECT_EQ(addresses(), (std::vector<std::string> {"4255550100", "b@c.d"})) << "a typed one";

    ui::scriptPickerAnswer(0);
    ui::scriptPickerAnswer(0);
    recipients()->ExecuteMenuItem(CWinTSElementContactContainer::kCommandContacts);
    engineRefresh();
    EXPECT_EQ(addresses(), (std::vector<std::string> {"4255550100", "b@c.d", "anna@example.com"}))
        << "a picked one";

    // Rows are newest first: Up from the edit box marks the oldest.
    recipients()->OnKey(ui::kVkUp);
    recipients()->ExecuteMenuItem(CWinTSElementContactContainer::kCommandRemove);
    engineRefresh();
    EXPECT_EQ(addresses(), (std::vector<std::string> {"b@c.d", "anna@example.com"})) << "a removed row";

    // Text left in the edit box is stored too; Remove clears it.
    recipients()->edit().windowProc(ui::kWmSetText, 0, reinterpret_cast<std::int64_t>(u"2065550199"));
    storeByLeaving();
    ASSERT_EQ(layout.globalContactContainer()->count(), 3u);
    recipients()->ExecuteMenuItem(CWinTSElementContactContainer::kCommandRemove);
    ASSERT_EQ(recipients()->edit().text(), u"");
    engineRefresh();
    EXPECT_EQ(addresses(), (std::vector<std::string> {"b@c.d", "anna@example.com"})) << "a cleared text";
    EXPECT_EQ(layout.globalContactContainer()->count(), 2u);
}

// Text stored from the edit box and then taken back with the Back key must
// not come back from the engine's list on the next refresh.
TEST_F(ComposerWindowTest, ARefreshKeepsTheTextTakenBackWithTheBackKey)
{
    open();
    auto setText = [this](const char16_t* text) {
        recipients()->edit().windowProc(ui::kWmSetText, 0, reinterpret_cast<std::int64_t>(text));
    };
    auto storeByLeaving = [this] {
        window->OnHardKey(ui::kVkDown);
        window->OnHardKey(ui::kVkUp);
        pump();
        ASSERT_EQ(window->currentIndex(), 0);
    };
    ASSERT_TRUE(recipients()->AddAddress(u"4255550100"));
    pump();

    struct Case {
        const char* name;
        const char16_t* text;
        bool store;
        int backs;
        const char16_t* left;
        std::vector<std::string> engine;
        bool told;
    };
    const Case cases[] = {
        {"all of it", u"2065550199", true, 10, u"", {"4255550100"}, true},
        {"part of it", u"2065550199", true, 3, u"2065550", {"4255550100", "2065550"}, true},
        {"down to a text not stored", u"ann@example.com", true, 4, u"ann@example", {"4255550100"}, true},
        {"a text never stored", u"3605550123", false, 2, u"36055501", {"4255550100"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setText(c.text);
        if (c.store)
            storeByLeaving();
        job.seen.clear();
        for (int i = 0; i < c.backs; ++i)
            EXPECT_TRUE(window->OnHardKey(ui::kVkEscape));
        ASSERT_EQ(recipients()->edit().text(), c.left);
        pump();
        EXPECT_EQ(!job.events().empty(), c.told) << "an Update only when the stored text changed";
        // The engine answers an Update sent before the Back key.
        window->update(&layout);
        pump();
        EXPECT_EQ(rows(), (std::vector<std::string> {"4255550100"}));
        EXPECT_EQ(recipients()->edit().text(), c.left);
        EXPECT_EQ(stored(), c.engine);
    }
}

// Characters typed into the edit box after its text was stored must reach the
// engine, or its next refresh brings the shorter text back as a row beside
// the longer one (and both are sent). A separator has made the text a row of
// its own by then. The refresh may land before or after the notice.
TEST_F(ComposerWindowTest, ARefreshKeepsTheCharactersTypedAfterTheTextWasStored)
{
    open();
    // The way the program hands a key over: the composer first, then the
    // edit box if the composer leaves it.
    auto typeKeys = [this](const char16_t* keys) {
        ASSERT_EQ(ui::focusWindow(), recipients()->edit().handle());
        for (const char16_t* k = keys; *k; ++k) {
            if (!window->OnChar(*k))
                recipients()->edit().windowProc(ui::kWmChar, *k, 0);
        }
    };
    struct Case {
        const char* name;
        const char16_t* first;
        char16_t separator; // 0: stored by leaving the field and coming back
        const char16_t* more;
        bool refreshFirst; // the refresh lands before the notice is run
        std::vector<std::string> rows;
        const char16_t* left;
        std::vector<std::string> engine;
    };
    const Case cases[] = {
        {"typed on", u"2065550", 0, u"199", false, {"4255550100"}, u"2065550199",
            {"4255550100", "2065550199"}},
        {"typed on, refreshed before the notice", u"2065550", 0, u"199", true, {"4255550100"}, u"2065550199",
            {"4255550100", "2065550199"}},
        {"typed on to a text not valid", u"ann@example.com", 0, u"@", false, {"4255550100"},
            u"ann@example.com@", {"4255550100"}},
        {"after a separator", u"2065550", u';', u"199", false, {"4255550100", "2065550"}, u"199",
            {"4255550100", "2065550"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recipients()->edit().windowProc(ui::kWmSetText, 0, reinterpret_cast<std::int64_t>(u""));
        layout.globalContactContainer()->clear();
        window->update(&layout);
        pump();
        ASSERT_TRUE(rows().empty());
        ASSERT_TRUE(recipients()->AddAddress(u"4255550100"));
        pump();

        typeKeys(c.first);
        if (c.separator) {
            typeKeys(std::u16string(1, c.separator).c_str());
        } else {
            window->OnHardKey(ui::kVkDown);
            window->OnHardKey(ui::kVkUp);
        }
        pump();
        ASSERT_EQ(window->currentIndex(), 0);
        ASSERT_GE(layout.globalContactContainer()->count(), 2u) << "the text was stored";

        typeKeys(c.more);
        // The engine answers an Update sent before the characters.
        if (!c.refreshFirst)
            pump();
        window->update(&layout);
        pump();
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(recipients()->edit().text(), c.left);
        EXPECT_EQ(stored(), c.engine);
    }
}

// The right soft key by the current element window's menu: one entry
// itself, several a "Menu" pop-up, none the field's own right key.
TEST_F(ComposerWindowTest, TheElementsMenuEntriesBecomeTheRightSoftKey)
{
    open();
    EXPECT_EQ(softKeys(*window), (Keys {"Contacts"})) << "an empty recipient list offers one entry";
    ASSERT_TRUE(recipients()->AddAddress(u"4255550100"));
    recipients()->OnKey(ui::kVkUp);
    pump();
    EXPECT_EQ(softKeys(*window), (Keys {"Menu[Contacts|Remove|Edit|]"})) << "a row chosen: three entries";

    // Choosing an entry runs the element's command.
    const ui::MenuItem& popup = window->menuBar()->items().back();
    window->windowProc(ui::kWmCommand, popup.popup->items()[1].id, 0);
    pump();
    EXPECT_TRUE(recipients()->recipients().empty());

    window->OnHardKey(ui::kVkDown);
    window->OnHardKey(ui::kVkDown);
    pump();
    EXPECT_EQ(window->currentIndex(), 2);
    EXPECT_EQ(window->GetCurrentElement()->GetMenuItemCount(), 0);
    EXPECT_EQ(softKeys(*window), (Keys {"Send"})) << "a window without entries: the field's right key";
}

// Up, Down and Escape with the focus on a field: where the focus goes and
// whether Update was sent. The ends swallow the key without moving.
TEST_F(ComposerWindowTest, UpDownAndEscapeAreSwallowedAtTheEnds)
{
    struct Case {
        int from;
        std::uint32_t key;
        int to;
        bool update;
    };
    const Case cases[] = {
        {0, ui::kVkUp, 0, false},
        {0, ui::kVkDown, 1, true},
        {2, ui::kVkDown, 2, false},
        {2, ui::kVkUp, 1, true},
        {1, ui::kVkEscape, 1, false},
        {0, ui::kVkEscape, 0, false},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " key " + std::to_string(c.key));
        window->windowProc(
            ui::kWmCommand, Composer::kCommandFocusBase + static_cast<std::uint32_t>(c.from), 0);
        pump();
        ASSERT_EQ(window->currentIndex(), c.from);
        job.seen.clear();
        EXPECT_TRUE(window->OnHardKey(c.key)) << "swallowed";
        EXPECT_EQ(window->currentIndex(), c.to);
        EXPECT_EQ(!job.seen.empty(), c.update);
        EXPECT_TRUE(window->exists()) << "the screen stays";
    }
}

// Enter on a field that takes no Enter, a cool site's About text, keeps the
// post: neither the default command nor the OK command (Cancel) reaches the
// engine, and the window takes further keys.
TEST_F(ComposerWindowTest, EnterOnATextToReadKeepsThePost)
{
    open("gallery");
    std::uint32_t about = 0;
    while (about < window->elementCount() && !dynamic_cast<CWinTSElementText*>(window->elementWindow(about)))
        ++about;
    ASSERT_LT(about, window->elementCount());
    window->windowProc(ui::kWmCommand, Composer::kCommandFocusBase + about, 0);
    pump();
    job.seen.clear();
    EXPECT_TRUE(window->OnHardKey(ui::kVkReturn)) << "kept from the dialog's OK";
    pump();
    EXPECT_EQ(job.events(), (std::vector<std::uint32_t> {}));
    EXPECT_TRUE(window->enabled());
    EXPECT_TRUE(window->OnHardKey(ui::kVkUp));
    EXPECT_EQ(window->currentIndex(), static_cast<int>(about) - 1);
}

// After an action the window waits for the engine to answer or replace the
// screen: a key arriving meanwhile neither moves between the fields nor
// sends the engine an Update for the field it left.
TEST_F(ComposerWindowTest, AKeyWhileTheWindowWaitsForTheEngineLeavesTheFieldsAlone)
{
    open();
    const std::uint32_t cancel = cancelCommand();
    ASSERT_NE(cancel, 0u);
    window->windowProc(ui::kWmCommand, Composer::kCommandFocusBase + 1, 0);
    pump();
    window->SubmitAction(cancel);
    ASSERT_FALSE(window->enabled());
    job.seen.clear();
    for (const std::uint32_t key : {ui::kVkDown, ui::kVkUp, ui::kVkReturn}) {
        SCOPED_TRACE(key);
        window->OnHardKey(key);
        pump();
        EXPECT_EQ(window->currentIndex(), 1);
        EXPECT_EQ(job.events(), (std::vector<std::uint32_t> {}));
    }
    // A tap on another field and the focus command move no more than a key.
    struct Move {
        const char* what;
        std::function<void()> act;
    };
    const Move moves[] = {
        {"a tap on the third field", [&] { window->elementWindow(2)->windowProc(ui::kWmLButtonDown, 0, 0); }},
        {"the third field's focus command",
            [&] { window->windowProc(ui::kWmCommand, Composer::kCommandFocusBase + 2, 0); }},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        m.act();
        pump();
        EXPECT_EQ(window->currentIndex(), 1);
        EXPECT_EQ(job.events(), (std::vector<std::uint32_t> {}));
    }
}

// A separator typed while the window waits makes no row of the address in
// the box, and sends no Update for it.
TEST_F(ComposerWindowTest, ACharacterWhileTheWindowWaitsForTheEngineLeavesTheFieldAlone)
{
    open();
    const std::uint32_t cancel = cancelCommand();
    ASSERT_NE(cancel, 0u);
    recipients()->edit().windowProc(
        ui::kWmSetText, 0, reinterpret_cast<std::int64_t>(std::u16string(u"4255550100").c_str()));
    window->SubmitAction(cancel);
    ASSERT_FALSE(window->enabled());
    job.seen.clear();
    EXPECT_FALSE(window->OnChar(u','));
    pump();
    EXPECT_EQ(rows(), (std::vector<std::string> {}));
    EXPECT_EQ(job.events(), (std::vector<std::uint32_t> {}));
}

// A wider screen lays the fields out again across it: the recipients' box
// keeps its margin inside the field on both sides, as when it was made.
TEST_F(ComposerWindowTest, AScreenTurnKeepsTheFieldsMargins)
{
    open();
    auto margins = [this] {
        const ui::Rect box = recipients()->edit().windowRect();
        return std::pair {box.left, recipients()->windowRect().width() - box.right};
    };
    const auto made
        = std::pair {CWinTSElementContactContainer::kMargin, CWinTSElementContactContainer::kMargin};
    ASSERT_EQ(margins(), made);
    const ui::Rect before = window->windowRect();
    window->moveWindow(ui::Rect {before.left, before.top, before.right + 80, before.bottom});
    window->windowProc(ui::kWmSettingChange, CWinTSLayout::kSettingScreen, 0);
    pump();
    EXPECT_EQ(recipients()->windowRect().width(), window->GetContentRect().width());
    EXPECT_EQ(margins(), made);
}

TEST_F(ComposerWindowTest, ANewHeightRestacksTheFieldsBelow)
{
    open();
    const int gap1 = window->elementRect(1).top - window->elementRect(0).bottom;
    const int gap2 = window->elementRect(2).top - window->elementRect(1).bottom;
    EXPECT_EQ(gap1, 0);
    EXPECT_EQ(gap2, 0);
    const int height1 = window->elementRect(1).height();
    const int height2 = window->elementRect(2).height();

    // The media grid grows by a row of thumbnails.
    for (int i = 0; i < 5; ++i) {
        const std::string name = "p" + std::to_string(i) + ".jpg";
        engine.root().writeFile("My Documents/My Pictures/" + name, "x");
        auto* item = new CVXLMediaItem;
        item->setId(("\\My Documents\\My Pictures\\" + name).c_str());
        layout.imageList()->adopt(item);
    }
    layout.imageList()->setLimits(0, 10);
    media()->Refresh(layout.getField(1));
    pump();
    EXPECT_GT(window->elementRect(1).height(), height1);
    EXPECT_EQ(window->elementRect(2).top, window->elementRect(1).bottom) << "the next field starts below it";
    EXPECT_EQ(window->elementRect(2).height(), height2) << "and keeps its height";
    EXPECT_EQ(shownTop(2), window->elementRect(2).top) << "the column is at its top";
    EXPECT_EQ(window->scrollInfo().max, window->elementRect(2).bottom);
}

TEST_F(ComposerWindowTest, AFieldBelowTheFrameIsScrolledIntoViewWhenFocused)
{
    ASSERT_NO_FATAL_FAILURE(openWithTwelvePictures());
    const ui::Rect content = window->GetContentRect();
    ASSERT_GT(window->elementRect(2).bottom, content.bottom) << "the subject lies below the frame";

    window->windowProc(ui::kWmCommand, Composer::kCommandFocusBase + 2, 0);
    pump();
    ASSERT_EQ(window->currentIndex(), 2);
    EXPECT_LT(window->GetScrollOffset(), 0);
    const ui::Rect shown = window->elementWindow(2)->windowRect();
    EXPECT_GE(shown.top, content.top) << "its top in view";
    EXPECT_TRUE(shown.bottom <= content.bottom || shown.top == content.top)
        << "and all of it, or its top first when it is taller than the frame";
    EXPECT_EQ(window->scrollInfo().position, -window->GetScrollOffset());

    // Back at the first field the column is at its top again; Up leaves the
    // grid from its first thumbnail.
    window->OnHardKey(ui::kVkUp);
    window->OnHardKey(ui::kVkUp);
    pump();
    ASSERT_EQ(window->currentIndex(), 0);
    EXPECT_EQ(window->GetScrollOffset(), 0);
    EXPECT_EQ(shownTop(0), window->elementRect(0).top);
    EXPECT_EQ(window->scrollInfo().position, 0);

    // The scroll bar moves the column too, and stops at its ends.
    window->windowProc(ui::kWmVScroll, ui::kSbPageDown, 0);
    EXPECT_LT(window->GetScrollOffset(), 0);
    window->windowProc(ui::kWmVScroll, ui::kSbBottom, 0);
    window->windowProc(ui::kWmVScroll, ui::kSbPageDown, 0);
    const ui::ScrollInfo bottom = window->scrollInfo();
    EXPECT_EQ(bottom.position, bottom.max - bottom.page);
    EXPECT_EQ(window->GetScrollOffset(), -bottom.position);
    window->windowProc(ui::kWmVScroll, ui::kSbTop, 0);
    window->windowProc(ui::kWmVScroll, ui::kSbLineUp, 0);
    EXPECT_EQ(window->GetScrollOffset(), 0);
}

// The fields scroll between the title band and the band of the hard-key
// button, which stay: a column taller than the frame shows nothing of its
// fields below the content, and scrolled down nothing over the title. Each
// is checked against the window's own pixels: the band's rows against the
// left margin, where no field lies, and the title against the frame drawn
// before the scroll.
TEST_F(ComposerWindowTest, TheFieldsShowOnlyBetweenTheTitleAndTheButtonsBand)
{
    ASSERT_NO_FATAL_FAILURE(openWithTwelvePictures());
    const ui::Rect content = window->GetContentRect();
    const ui::Rect client = window->clientRect();
    ASSERT_GT(window->elementRect(2).bottom, client.bottom) << "the subject lies past the window";
    ASSERT_GT(window->titleHeight(), 0);
    ASSERT_LT(content.bottom, client.bottom);
    // The scroll bar at the right edge, its thumb moving, is left out.
    const int barLeft = client.right - ui::systemMetric(ui::kMetricVScrollWidth);

    ui::Compositor compositor;
    compositor.compose();
    const ui::Bitmap before = compositor.frame();
    const ui::Rect at = window->shownAt();
    const ui::Window* button = window->child(CWinTSLayout::kButton);
    for (int y = content.bottom; y < client.bottom; ++y) {
        const ui::Color margin = before.pixel(at.left + 1, at.top + y);
        for (int x = content.left; x < std::min(content.right, barLeft); ++x) {
            if (button && button->visible() && button->windowRect().contains(x, y))
                continue;
            ASSERT_EQ(before.pixel(at.left + x, at.top + y), margin)
                << "a field drawn at " << x << "," << y << " below the content, which ends at "
                << content.bottom;
        }
    }

    window->windowProc(ui::kWmCommand, Composer::kCommandFocusBase + 2, 0);
    pump();
    ASSERT_LT(window->GetScrollOffset(), 0);
    compositor.compose();
    const ui::Bitmap after = compositor.frame();
    for (int y = 0; y < window->titleHeight(); ++y) {
        for (int x = 0; x < barLeft; ++x)
            ASSERT_EQ(after.pixel(at.left + x, at.top + y), before.pixel(at.left + x, at.top + y))
                << "a field drawn over the title band at " << x << "," << y;
    }
}

// The engine's refresh after an added picture (its re-check rebuilds the
// focused field) can land after the user moved on: they are still where they
// were. The keys stay with the subject (a blank typed goes into it and presses
// no Continue), and the picture they marked stays marked (Down leaves the list).
TEST_F(ComposerWindowTest, ARefreshThatLandsAfterTheUserMovedLeavesThemWhereTheyWere)
{
    struct Case {
        const char* name;
        int downs; // from the first picture
        int field;
        int row; // the picture marked on the pictures field
    };
    const Case cases[] = {
        {"on the second picture", 1, 1, 1},
        {"on the subject", 2, 2, -1},
    };
    ASSERT_TRUE(selectPhonePicture());
    ASSERT_NE(selectMedia("\\My Documents\\My Pictures\\b.jpg", "image/jpeg"), nullptr);
    open();
    ASSERT_EQ(layout.imageList()->count(), 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->windowProc(ui::kWmCommand, Composer::kCommandFocusBase + 1, 0);
        for (int i = 0; i < c.downs; ++i)
            window->OnHardKey(ui::kVkDown);
        pump();
        ASSERT_EQ(window->currentIndex(), c.field);
        ui::Window* control = c.field == 1
            ? static_cast<ui::Window*>(&media()->list())
            : &dynamic_cast<CWinTSElementUserInputText*>(window->elementWindow(2))->edit();
        ASSERT_EQ(ui::focusWindow(), control->handle());

        layout.rebuildCurrentField();
        window->update(&layout);
        pump();
        EXPECT_EQ(window->currentIndex(), c.field);
        EXPECT_EQ(ui::focusWindow(), control->handle()) << "the keys stay with the field";
        job.seen.clear();
        if (c.field == 1) {
            EXPECT_EQ(media()->list().selectionMark(), c.row);
            window->OnHardKey(ui::kVkDown);
            EXPECT_EQ(window->currentIndex(), 2) << "Down leaves the list from its last picture";
        } else {
            ui::postInput(ui::uiThreadId(), ui::kWmChar, u' ', 0);
            pump();
            EXPECT_EQ(kernel::wideToUtf8(static_cast<ui::Edit*>(control)->text()), " ");
            for (const ComposerJob::Seen& seen : job.seen)
                EXPECT_NE(seen.eventId, Composer::kEventContinue) << "the blank pressed Continue";
        }
    }
}

// Keys typed at once after Remove was chosen from the pictures' menu: the
// menu's command is taken after them, once the subject is current. The
// picture goes all the same, and the subject keeps what was typed.
TEST_F(ComposerWindowTest, KeysTypedRightAfterRemoveArriveAndThePictureGoes)
{
    ASSERT_TRUE(selectPhonePicture());
    open();
    window->windowProc(ui::kWmCommand, Composer::kCommandFocusBase + 1, 0);
    pump();
    ASSERT_EQ(media()->list().itemCount(), 1);
    ASSERT_TRUE(window->pressSoftKey(0));
    ASSERT_NE(window->openMenu(), nullptr);
    // The keys of a person typing fast: all queued before the first is taken.
    for (const std::uint32_t key : {ui::kVkDown, ui::kVkReturn, ui::kVkDown})
        ui::postInput(ui::uiThreadId(), ui::kWmKeyDown, key, 0);
    for (const char16_t c : u"xy")
        if (c)
            ui::postInput(ui::uiThreadId(), ui::kWmChar, c, 0);
    pumpAsTheProgram();
    EXPECT_EQ(media()->list().itemCount(), 0) << "the picture stayed";
    EXPECT_EQ(window->currentIndex(), 2);
    EXPECT_EQ(kernel::wideToUtf8(
                  dynamic_cast<CWinTSElementUserInputText*>(window->elementWindow(2))->edit().text()),
        "xy");
}

// Leaving a field sends the engine an Update, and its refresh can land after
// the user opened the next field's menu: the menu stays open.
TEST_F(ComposerWindowTest, ARefreshThatLandsUnderTheOpenMenuLeavesItOpen)
{
    ASSERT_TRUE(selectPhonePicture());
    open();
    window->windowProc(ui::kWmCommand, Composer::kCommandFocusBase + 1, 0);
    pump();
    ASSERT_TRUE(window->pressSoftKey(0));
    ASSERT_NE(window->openMenu(), nullptr) << "the pictures field has a menu";
    const ui::Menu* before = window->openMenu();
    const std::vector<ui::MenuItem> items = before->items();

    window->update(&layout);
    pump();
    ASSERT_NE(window->openMenu(), nullptr) << "the refresh closed the open menu";
    ASSERT_EQ(window->openMenu()->items().size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(window->openMenu()->items()[i].text, items[i].text);
}

// The OK command by device profile: a smartphone cancels at once; a
// touch-screen phone asks first, Yes cancels and Enter gives No.
TEST_F(ComposerWindowTest, OnATouchScreenTheExitQuestionComesFirst)
{
    struct Case {
        const char* platform;
        const char* answer; // "yes", "enter" or "" (no box expected)
        std::vector<std::uint32_t> events;
    };
    const std::vector<std::uint32_t> cancelled {Composer::kEventUpdate, Composer::kEventCancel};
    const Case cases[] = {
        {"smartphone", "", cancelled},
        {"pocketpc", "yes", cancelled},
        {"pocketpc", "enter", {}},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " " + c.answer);
        engine.root().writeDeviceConf(std::string("platform = ") + c.platform + "\n");
        engine.root().writeFile("log/msgbox.log", "");
        window->Refresh(&layout);
        job.seen.clear();
        const std::string answer = c.answer;
        if (answer == "yes")
            ui::scriptBoxAnswer(ui::kIdYes);
        if (answer == "enter") {
            ui::setFrontEndPresent(true);
            ui::postInput(ui::uiThreadId(), ui::kWmKeyDown, ui::kVkReturn, 0);
        }
        window->windowProc(ui::kWmCommand, ui::kIdOk, 0);
        ui::setFrontEndPresent(false);
        pump();
        EXPECT_EQ(job.events(), c.events);
    }
    // Without anyone to answer, the box takes its default: No.
    engine.root().writeDeviceConf("platform = pocketpc\n");
    window->Refresh(&layout);
    job.seen.clear();
    window->windowProc(ui::kWmCommand, ui::kIdOk, 0);
    EXPECT_TRUE(job.seen.empty());
    EXPECT_EQ(testLines(engine.root().readFile("log/msgbox.log")).back(),
        "Tessel: Are you sure you want to exit Tessel Composer? -> No");
}

} // namespace
