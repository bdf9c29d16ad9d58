/*
 * Tests the UI controls by driving them through the window system: list view, edit, progress bar,
 * soft-key and popup menus, modal dialogs, message boxes and the list picker. Results are read
 * back three ways: textSnapshot's text form, a Compositor frame, and the command and notification
 * lines a ProbeDialog records. key and chars post input to the focused window and drain the queue,
 * so each step has taken full effect before the next check. Modal runs are observed from inside
 * their loops through a Snapper whose kWmApp is posted first. Scripted answers stand in for the
 * user in message boxes and the picker. Painting tests compose a frame and count dark pixels by
 * row or column.
 */
#include "platform/ui/Canvas.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Font.h"
#include "platform/ui/ListPicker.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/TextSnapshot.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/OwnerFate.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tessel::ui {
namespace {

using Lines = std::vector<std::string>;

// A dialog that writes down the commands and notifications it gets.
class ProbeDialog : public Dialog {
public:
    // Lines in arrival order, "notify <code> item <item>" or "command <id> code <code>". The tests
    // compare them whole.
    Lines seen;
    // Returned for kNotifyGestureQuery, and changingAnswer for kNotifyItemChanging; any other
    // notification gets 0.
    std::int64_t gestureAnswer = 0;
    std::int64_t changingAnswer = 0;
    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        if (message == kWmNotify) {
            // The lParam of kWmNotify carries a pointer to a NotifyHeader.
            const auto* header = reinterpret_cast<const NotifyHeader*>(lParam);
            seen.push_back(
                "notify " + std::to_string(header->code) + " item " + std::to_string(header->item));
            // A notification is answered here and never reaches Dialog::windowProc.
            if (header->code == kNotifyItemChanging)
                return changingAnswer;
            return header->code == kNotifyGestureQuery ? gestureAnswer : 0;
        }
        // The low 16 bits of wParam are the command id and the bits above are its code. The
        // command is then passed on, so the dialog's own handling still runs.
        if (message == kWmCommand)
            seen.push_back(
                "command " + std::to_string(wParam & 0xFFFF) + " code " + std::to_string(wParam >> 16));
        return Dialog::windowProc(message, wParam, lParam);
    }
};

// A hidden window that takes the snapshot when it gets kWmApp: posted
// before a modal run starts, it shows what the run shows.
struct Snapper : Window {
    // Kept hidden so that it adds no lines to the snapshots it takes.
    Snapper()
    {
        create(u"Snapper", u"");
        show(false);
    }
    Lines during;
    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        if (message == kWmApp)
            during = textSnapshot();
        return Window::windowProc(message, wParam, lParam);
    }
};

// Dispatches queued messages until peekMessage finds none. A kWmQuit is taken off the queue
// without being dispatched.
void drain()
{
    Message message;
    while (peekMessage(&message, true)) {
        if (message.id != kWmQuit)
            dispatchMessage(message);
    }
}

void key(std::uint32_t vk)
{
    WindowHandle target = focusWindow();
    // An ASSERT here ends only this helper, so the calling test goes on after the failure is
    // recorded.
    ASSERT_NE(target, 0u);
    postMessage(target, kWmKeyDown, vk, 0);
    drain();
}

void chars(const std::u16string& text)
{
    // Each UTF-16 unit is posted as its own kWmChar, so a pair reaches an edit as two messages.
    for (char16_t c : text)
        postMessage(focusWindow(), kWmChar, c, 0);
    drain();
}

TEST(ListView, RowsShowByStyleAndTheSelectionMarkIsMinusOneWithoutASelection)
{
    struct Case {
        const char* what;
        unsigned style;
        Lines shown;
    };
    const Case cases[] = {
        {"report view shows the columns", ListView::kReport,
            {"== List ==", "  * Alice | 555", "    Bob | 777"}},
        {"icon view shows the labels", ListView::kIcon, {"== List ==", "  * Alice", "    Bob"}},
        {"check boxes", ListView::kReport | ListView::kCheckBoxes,
            {"== List ==", "  * [ ] Alice | 555", "    [x] Bob | 777"}},
        {"owner-drawn rows still read as text", ListView::kOwnerDraw, {"== List ==", "  * Alice", "    Bob"}},
    };
    for (const Case& c : cases) {
        ProbeDialog dialog;
        dialog.createModeless(u"List");
        ListView list;
        list.create(&dialog, 1006, c.style);
        // Neither creating the list nor inserting rows makes a selection.
        EXPECT_EQ(list.selectionMark(), -1) << c.what;
        list.insertItem(0, u"Alice", 11);
        list.insertItem(1, u"Bob", 12);
        list.setSubItem(0, 1, u"555");
        list.setSubItem(1, 1, u"777");
        list.setChecked(1, true);
        EXPECT_EQ(list.selectionMark(), -1) << c.what;
        // In the snapshot, "*" marks the selected row.
        list.select(0);
        EXPECT_EQ(textSnapshot(), c.shown) << c.what;
        // setChecked has an effect only with kCheckBoxes; without that style, row 1 reads
        // unchecked and the snapshot shows no boxes.
        EXPECT_EQ(list.checked(1), (c.style & ListView::kCheckBoxes) != 0) << c.what;
    }
}

// A sub-item beyond the columns a row may have is refused, never grown to.
TEST(ListView, ASubItemBeyondTheLastColumnIsRefused)
{
    struct Case {
        int column;
        bool kept;
    };
    // kMaxColumns - 1 is the last column a sub-item may take; kMaxColumns and above, up to the int
    // maximum, leave the row as it was.
    const Case cases[] = {
        {1, true},
        {ListView::kMaxColumns - 1, true},
        {ListView::kMaxColumns, false},
        {100000, false},
        {std::numeric_limits<int>::max(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        ProbeDialog dialog;
        dialog.createModeless(u"List");
        ListView list;
        list.create(&dialog, 1006, ListView::kReport);
        list.insertItem(0, u"Alice");
        list.setSubItem(0, c.column, u"x");
        std::string row = "    Alice";
        // Each column before the kept one shows as " | " and the kept one as " | x". Column 3, for
        // example, gives "    Alice |  |  | x".
        for (int i = 1; c.kept && i <= c.column; ++i)
            row += i < c.column ? " | " : " | x";
        EXPECT_EQ(textSnapshot(), (Lines {"== List ==", row}));
    }
}

TEST(ListView, TellsItsParentWithThePhonesNotificationCodes)
{
    struct Case {
        const char* what;
        std::int64_t gestureAnswer;
        void (*act)(ListView&);
        Lines notified;
    };
    // Focus alone gives one notice with item -1, and a tap gives two notices with the row.
    // Tap-and-hold always asks with -50, and sends 1000 only when the parent answers nonzero. A
    // tap past the three rows gives no notice at all.
    const Case cases[] = {
        {"focus", 0, [](ListView& l) { setFocus(l.handle()); }, {"notify -7 item -1"}},
        {"tap", 0, [](ListView& l) { l.tap(1); }, {"notify -2 item 1", "notify -114 item 1"}},
        {"Enter on a row", 0,
            [](ListView& l) {
                setFocus(l.handle());
                // With no selection yet, Down goes to row 0, which the notice for Return names.
                key(kVkDown);
                key(kVkReturn);
            },
            {"notify -7 item -1", "notify -4 item 0", "notify -114 item 0"}},
        {"tap and hold where the parent agrees", 1, [](ListView& l) { l.tapAndHold(2); },
            {"notify -50 item 2", "notify 1000 item 2"}},
        {"tap and hold where it does not", 0, [](ListView& l) { l.tapAndHold(2); }, {"notify -50 item 2"}},
        {"a tap beyond the rows", 0, [](ListView& l) { l.tap(3); }, {}},
    };
    for (const Case& c : cases) {
        ProbeDialog dialog;
        dialog.createModeless(u"List");
        dialog.gestureAnswer = c.gestureAnswer;
        ListView list;
        list.create(&dialog, 1102, ListView::kReport);
        // An index of -1 appends, which gives rows a, b, c.
        for (const char16_t* text : {u"a", u"b", u"c"})
            list.insertItem(-1, text);
        c.act(list);
        EXPECT_EQ(dialog.seen, c.notified) << c.what;
    }
}

// Space on a row of a check list asks the parent first: a parent that
// keeps the checks itself answers 1 and the box stays as it was.
TEST(ListView, SpaceTogglesACheckUnlessTheParentTakesItAndDeletingRowsKeepsTheSelectionOnItsRow)
{
    struct Case {
        const char* what;
        std::int64_t changingAnswer;
        bool checkedAfter;
    };
    const Case cases[] = {
        {"the list keeps the check", 0, true},
        {"the parent takes it", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeDialog dialog;
        dialog.createModeless(u"List");
        dialog.changingAnswer = c.changingAnswer;
        ListView list;
        list.create(&dialog, 1, ListView::kCheckBoxes);
        for (const char16_t* text : {u"a", u"b", u"c"})
            list.insertItem(-1, text);
        setFocus(list.handle());
        // The first Down selects row 0 and the second row 1.
        key(kVkDown);
        key(kVkDown);
        // Clears the focus and move notices, so only what Space sends is compared.
        dialog.seen.clear();
        chars(u" ");
        EXPECT_EQ(dialog.seen, (Lines {"notify -100 item 1"}));
        // A parent answer of 1 leaves the box unchecked.
        EXPECT_EQ(list.checked(1), c.checkedAfter);
        // Deleting row 0 moves b up to index 0, and the selection mark moves with it. Deleting the
        // selected row clears the mark, and an index past the rows returns false.
        EXPECT_TRUE(list.deleteItem(0));
        EXPECT_EQ(list.selectionMark(), 0) << "b moved up and stays selected";
        EXPECT_TRUE(list.deleteItem(0));
        EXPECT_EQ(list.selectionMark(), -1);
        EXPECT_FALSE(list.deleteItem(5));
    }
}

TEST(Edit, LimitPasswordCaretClipboardAndChangeNotices)
{
    ProbeDialog dialog;
    dialog.createModeless(u"Login");
    Edit name, password;
    // A 100 by 20 box, whose formatting rectangle is read back at the end of the test.
    name.create(&dialog, 10, 0, EditRect {0, 0, 100, 20});
    password.create(&dialog, 11, Edit::kPassword);
    sendMessage(name.handle(), kEmLimitText, 5, 0);
    setFocus(name.handle());
    // "f" and "g" are refused because the 5-character limit is already reached.
    chars(u"abcdefg");
    EXPECT_EQ(name.text(), u"abcde") << "the limit holds";
    // The caret moves from 5 to 3. Backspace then takes "c", and "X" fills the freed room at 2,
    // leaving the caret at 3.
    key(kVkLeft);
    key(kVkLeft);
    chars(u"\bX");
    EXPECT_EQ(name.text(), u"abXde") << "the backspace took c and made room";
    EXPECT_EQ(name.caret(), 3u);
    chars(u"Y");
    EXPECT_EQ(name.text(), u"abXde") << "full again";
    setFocus(password.handle());
    chars(u"s3cret");
    // The focused control is marked ">" and the caret "|". Each box keeps its own caret, and the
    // password shows only stars.
    EXPECT_EQ(textSnapshot(), (Lines {"== Login ==", "  [abX|de]", "  > [******|]"}));

    setClipboardText(u"keep");
    sendMessage(password.handle(), kWmCopy, 0, 0);
    EXPECT_EQ(clipboardText(), u"keep") << "a password is not copied";
    // The cut moves the whole text to the clipboard and empties the box.
    sendMessage(name.handle(), kWmCut, 0, 0);
    EXPECT_EQ(clipboardText(), u"abXde");
    EXPECT_EQ(name.text(), u"");
    setClipboardText(u"0123456789");
    // Ten characters are pasted and only the first five stay.
    sendMessage(name.handle(), kWmPaste, 0, 0);
    EXPECT_EQ(name.text(), u"01234") << "a paste is held to the limit";

    int changes = 0;
    for (const std::string& line : dialog.seen)
        changes += line == "command 10 code 768";
    EXPECT_EQ(changes, 5 + 1 + 1 + 1 + 1) << "five typed, backspace, X, cut, paste; the refused ones none";

    EditRect rect {};
    sendMessage(name.handle(), kEmGetRect, 0, reinterpret_cast<std::int64_t>(&rect));
    // Each side is one pixel smaller than the box: 100 - 2 = 98 and 20 - 2 = 18.
    EXPECT_EQ(rect.right - rect.left, 98);
    EXPECT_EQ(rect.bottom - rect.top, 18);
}

TEST(Edit, TheLimitCountsCharactersAndNoPairIsEverSplit)
{
    // U+1F600 and U+1D11E take two UTF-16 units each.
    const std::u16string smile = u"\U0001F600";
    const std::u16string clef = u"\U0001D11E";
    struct Case {
        const char* what;
        std::u16string typed;
        std::u16string pasted;
        std::u16string shown;
    };
    // The limit of 5 counts characters, so a pair takes one place, and a pair that does not fit
    // whole is left out. "a", smile, "b", clef, "c" keeps 7 units and refuses "d" and "e". Six
    // smiles keep five. "abcd" plus a pasted smile and "x" takes the smile and drops "x".
    const Case cases[] = {
        {"five characters typed, two of them pairs", u"a" + smile + u"b" + clef + u"cde", u"",
            u"a" + smile + u"b" + clef + u"c"},
        {"five pairs typed", smile + smile + smile + smile + smile + smile, u"",
            smile + smile + smile + smile + smile},
        {"a paste with room for one unit takes no half pair", u"abcd", smile + u"x", u"abcd" + smile},
        {"a paste that ends inside the limit with a pair", u"abc", u"x" + clef + u"y", u"abcx" + clef},
        {"a pair pasted into the last character's room", u"abcd", u"" + clef, u"abcd" + clef},
    };
    for (const Case& c : cases) {
        ProbeDialog dialog;
        dialog.createModeless(u"Name");
        Edit edit;
        edit.create(&dialog, 10, 0);
        sendMessage(edit.handle(), kEmLimitText, 5, 0);
        setFocus(edit.handle());
        chars(c.typed);
        if (!c.pasted.empty()) {
            setClipboardText(c.pasted);
            sendMessage(edit.handle(), kWmPaste, 0, 0);
        }
        EXPECT_EQ(edit.text(), c.shown) << c.what;
    }

    // The caret, Backspace and Delete step over a pair as one character.
    ProbeDialog dialog;
    dialog.createModeless(u"Name");
    Edit edit;
    edit.create(&dialog, 10, 0);
    setFocus(edit.handle());
    // The caret ends at unit 4. The first Left moves it to 3, and the second steps over both units
    // of the pair to 1.
    chars(u"a" + smile + u"b");
    key(kVkLeft);
    key(kVkLeft);
    EXPECT_EQ(edit.caret(), 1u) << "left of the pair, not inside it";
    key(kVkDelete);
    EXPECT_EQ(edit.text(), u"ab");
    // A clef typed at 1 moves the caret to 3. Backspace then takes both of its units, so the caret
    // returns to 1.
    chars(clef);
    chars(u"\b");
    EXPECT_EQ(edit.text(), u"ab");
    EXPECT_EQ(edit.caret(), 1u);
}

TEST(Edit, ACaretSetInsideAPairGoesToItsStart)
{
    // "a", U+1F600 as two units, "b": the caret may stand at 0, 1, 3 or 4.
    const std::u16string smile = u"\U0001F600";
    struct Case {
        std::int64_t asked;
        std::size_t caret;
        std::u16string typed;
    };
    // Each case asks for a caret through lParam and shows where it landed by typing "X". Asking
    // for 2 lands inside the pair, so the caret goes to 1. Both 9 and -1 land at the end, 4.
    const Case cases[] = {
        {0, 0, u"Xa" + smile + u"b"},
        {1, 1, u"aX" + smile + u"b"},
        {2, 1, u"aX" + smile + u"b"},
        {3, 3, u"a" + smile + u"Xb"},
        {9, 4, u"a" + smile + u"bX"},
        {-1, 4, u"a" + smile + u"bX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        ProbeDialog dialog;
        dialog.createModeless(u"Name");
        Edit edit;
        edit.create(&dialog, 10, 0);
        setFocus(edit.handle());
        chars(u"a" + smile + u"b");
        sendMessage(edit.handle(), kEmSetSel, 0, c.asked);
        EXPECT_EQ(edit.caret(), c.caret);
        chars(u"X");
        EXPECT_EQ(edit.text(), c.typed);
    }
}

// "a", CR LF, "b" in a multi-line edit: the break is one character to the
// caret, Backspace and Delete, so the caret stands at 0, 1, 3 or 4 only.
TEST(Edit, ADisabledBoxTakesNothingTypedUntilItIsEnabledAgain)
{
    ProbeDialog dialog;
    dialog.createModeless(u"Name");
    Edit edit;
    edit.create(&dialog, 10, Edit::kMultiline | Edit::kWantReturn);
    edit.setText(u"ab");
    setFocus(edit.handle());
    // Disabled while it still has the focus. Typed characters, Backspace, Left and Delete all
    // leave the text unchanged, the caret stays at the end (2), and no change notice is sent.
    edit.enable(false);
    chars(u"x\b\b");
    key(kVkLeft);
    key(kVkDelete);
    EXPECT_EQ(edit.text(), u"ab");
    EXPECT_EQ(edit.caret(), 2u);
    EXPECT_EQ(std::count(dialog.seen.begin(), dialog.seen.end(), "command 10 code 768"), 0);

    edit.enable(true);
    // Once enabled again, the caret from before the disabling takes the typed character.
    chars(u"c");
    EXPECT_EQ(edit.text(), u"abc");
}

TEST(Edit, GetTextIntoAShortBufferLeavesOutAPairThatDoesNotFitWhole)
{
    // "a", U+1F600 as two units, "b".
    const std::u16string smile = u"\U0001F600";
    struct Case {
        std::uint64_t capacity; // with the terminating NUL
        std::u16string copied;
    };
    // The capacity counts the NUL. With 3 units, "a" fits but only one unit of the pair does, so
    // the pair is left out. The returned count is the number of units copied, not counting the
    // NUL.
    const Case cases[] = {
        {1, u""},
        {2, u"a"},
        {3, u"a"},
        {4, u"a" + smile},
        {5, u"a" + smile + u"b"},
        {9, u"a" + smile + u"b"},
    };
    ProbeDialog dialog;
    dialog.createModeless(u"Name");
    Edit edit;
    edit.create(&dialog, 10, 0);
    edit.setText(u"a" + smile + u"b");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        char16_t buffer[16];
        // Any unit the call leaves unwritten stays "#", so a missing NUL would show in the
        // compared text.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        const std::int64_t count
            = sendMessage(edit.handle(), kWmGetText, c.capacity, reinterpret_cast<std::int64_t>(buffer));
        EXPECT_EQ(std::u16string(buffer), c.copied);
        EXPECT_EQ(count, static_cast<std::int64_t>(c.copied.size()));
    }
}

TEST(Edit, ALineBreakIsOneCharacterAndTheCaretNeverStandsInsideIt)
{
    struct Case {
        const char* what;
        std::int64_t from;
        std::uint32_t keyDown; // 0: none
        char16_t typed; // 0: none
        std::size_t caret;
        std::u16string text;
        Lines shown;
    };
    // The units are a, CR, LF, b at 0 to 3, so the caret may stand at 0, 1, 3 or 4. Left from 3
    // goes to 1 and Right from 1 goes to 3. A caret set at 2 goes to 1, and Backspace at 3 or
    // Delete at 1 removes both units of the break.
    const Case cases[] = {
        {"Left after the break steps over it", 3, kVkLeft, 0, 1, u"a\r\nb",
            {"== Note ==", "  > [a|", "  b]"}},
        {"Right before the break steps over it", 1, kVkRight, 0, 3, u"a\r\nb",
            {"== Note ==", "  > [a", "  |b]"}},
        {"a caret set inside the break goes before it", 2, 0, 0, 1, u"a\r\nb",
            {"== Note ==", "  > [a|", "  b]"}},
        {"Backspace after the break takes it whole", 3, 0, u'\b', 1, u"ab", {"== Note ==", "  > [a|b]"}},
        {"Delete before the break takes it whole", 1, kVkDelete, 0, 1, u"ab", {"== Note ==", "  > [a|b]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeDialog dialog;
        dialog.createModeless(u"Note");
        Edit edit;
        edit.create(&dialog, 10, Edit::kMultiline | Edit::kWantReturn);
        setFocus(edit.handle());
        // Puts the break in with a single replacement, so no Enter is involved.
        sendMessage(edit.handle(), kEmReplaceSel, 0, reinterpret_cast<std::int64_t>(u"a\r\nb"));
        sendMessage(edit.handle(), kEmSetSel, 0, c.from);
        if (c.keyDown)
            key(c.keyDown);
        if (c.typed)
            chars(std::u16string(1, c.typed));
        EXPECT_EQ(edit.caret(), c.caret);
        EXPECT_EQ(edit.text(), c.text);
        // In the snapshot, the break starts a new line, and "|" marks the caret on whichever side
        // of the break it stands.
        EXPECT_EQ(textSnapshot(), c.shown);
    }
}

TEST(Edit, AStyleSetAfterCreationMasksAndGuardsAPassword)
{
    ProbeDialog dialog;
    dialog.createModeless(u"Login");
    Edit edit;
    edit.create(&dialog, 10, 0);
    setFocus(edit.handle());
    chars(u"s3cret");
    EXPECT_EQ(textSnapshot(), (Lines {"== Login ==", "  > [s3cret|]"}));
    // Adding kPassword to a live edit masks its text at once. Copy and cut are then refused, and
    // the cut leaves the text in the box.
    edit.setStyle(edit.style() | Edit::kPassword);
    EXPECT_EQ(textSnapshot(), (Lines {"== Login ==", "  > [******|]"}));
    setClipboardText(u"keep");
    sendMessage(edit.handle(), kWmCopy, 0, 0);
    sendMessage(edit.handle(), kWmCut, 0, 0);
    EXPECT_EQ(clipboardText(), u"keep") << "a password is neither copied nor cut";
    EXPECT_EQ(edit.text(), u"s3cret");
}

// A password shows one star per character, as its limit counts them: a pair
// is one star, and the caret stands between the stars of its characters.
TEST(Edit, APasswordShowsOneStarPerCharacterAndItsCaretBetweenThem)
{
    const std::u16string smile = u"\U0001F600";
    struct Case {
        const char* what;
        std::u16string typed;
        int lefts;
        Lines shown;
    };
    // The caret position is counted in stars. "a", smile, "b" with two Lefts stands after "a", so
    // it shows "*|**". Two smiles after "a" with one Left stand before the last pair, so it shows
    // "**|*".
    const Case cases[] = {
        {"plain characters", u"abc", 1, {"== Login ==", "  > [**|*]"}},
        {"a pair is one star", smile, 0, {"== Login ==", "  > [*|]"}},
        {"the caret before a pair", u"a" + smile + u"b", 2, {"== Login ==", "  > [*|**]"}},
        {"the caret after a pair", u"a" + smile + smile, 1, {"== Login ==", "  > [**|*]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeDialog dialog;
        dialog.createModeless(u"Login");
        Edit edit;
        edit.create(&dialog, 10, Edit::kPassword);
        setFocus(edit.handle());
        chars(c.typed);
        for (int i = 0; i < c.lefts; ++i)
            key(kVkLeft);
        EXPECT_EQ(textSnapshot(), c.shown);
    }
}

TEST(Edit, OnlyAMultiLineEditThatWantsReturnKeepsEnterAndPutsALineBreakIn)
{
    struct Case {
        const char* what;
        unsigned style;
        std::size_t limit;
        bool kept;
        std::u16string text;
        Lines shown;
    };
    // Enter is kept only with both kMultiline and kWantReturn; otherwise the key-down returns
    // kKeyLeft and the text stays "ab". The limit of 3 cannot take "ab" plus both the CR and the
    // LF. There the key is still kept, yet no break goes in.
    const Case cases[] = {
        {"single line", 0, 0, false, u"ab", {"== Note ==", "  > [a|b]"}},
        {"multi-line", Edit::kMultiline | Edit::kAutoVScroll, 0, false, u"ab", {"== Note ==", "  > [a|b]"}},
        {"wants return without lines", Edit::kWantReturn, 0, false, u"ab", {"== Note ==", "  > [a|b]"}},
        {"multi-line wanting return", Edit::kMultiline | Edit::kAutoVScroll | Edit::kWantReturn, 0, true,
            u"a\r\nb", {"== Note ==", "  > [a", "  |b]"}},
        {"no room for both characters of the break", Edit::kMultiline | Edit::kWantReturn, 3, true, u"ab",
            {"== Note ==", "  > [a|b]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeDialog dialog;
        dialog.createModeless(u"Note");
        Edit edit;
        edit.create(&dialog, 10, c.style);
        sendMessage(edit.handle(), kEmLimitText, c.limit, 0);
        setFocus(edit.handle());
        chars(u"ab");
        key(kVkLeft);
        // The Enter key-down is sent directly so its return value can be checked. The "\r"
        // character that follows adds nothing in any case.
        EXPECT_EQ(sendMessage(edit.handle(), kWmKeyDown, kVkReturn, 0), c.kept ? 0 : kKeyLeft);
        chars(u"\r");
        EXPECT_EQ(edit.text(), c.text) << "the character of Enter adds nothing more";
        EXPECT_EQ(textSnapshot(), c.shown);
    }

    // A paste held to the limit leaves a CR out with its LF.
    ProbeDialog dialog;
    dialog.createModeless(u"Note");
    Edit edit;
    edit.create(&dialog, 10, Edit::kMultiline | Edit::kWantReturn);
    sendMessage(edit.handle(), kEmLimitText, 4, 0);
    // With a limit of 4, "abc" fits, but the break needs room for both its CR and its LF, so it is
    // dropped. The "d" after it goes with it.
    sendMessage(edit.handle(), kEmReplaceSel, 0, reinterpret_cast<std::int64_t>(u"abc\r\nd"));
    EXPECT_EQ(edit.text(), u"abc");
    sendMessage(edit.handle(), kEmReplaceSel, 0, reinterpret_cast<std::int64_t>(u"\r\n"));
    EXPECT_EQ(edit.text(), u"abc") << "no room for the whole break";
}

// Rows of the frame inside r that hold dark ink.
int inkRows(const Bitmap& frame, const Rect& r)
{
    int rows = 0;
    for (int y = std::max(r.top, 0); y < r.bottom && y < frame.height(); ++y) {
        for (int x = r.left; x < r.right; ++x) {
            const Color c = frame.pixel(x, y);
            if (red(c) < 100 && green(c) < 100 && blue(c) < 100) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

TEST(Edit, APlacedMultiLineEditWrapsItsRowsAndAutoScrollKeepsTheCaretLineInView)
{
    TempDeviceRoot root;
    // The band height used to split the box into lines in the checks below.
    const int line = Font::system()->lineHeight();
    // The box of three lines, the caret at the end of the text.
    struct Case {
        const char* what;
        unsigned style;
        int width;
        std::u16string text;
        std::vector<bool> inked; // per line of the box
    };
    const unsigned multi = Edit::kMultiline | Edit::kWantReturn;
    const Case cases[] = {
        {"a single-line edit shows one row", 0, 200, u"one\r\ntwo\r\nthree", {true, false, false}},
        {"one row per line", multi, 200, u"one\r\ntwo\r\nthree", {true, true, true}},
        {"a long line wraps at the width", multi, 70, u"aaaa bbbb cccc", {true, true, true}},
        {"five lines without scrolling show the first", multi, 200, u"X\r\n\r\n\r\n\r\nX",
            {true, false, false}},
        {"five lines scrolled to the caret show the last", multi | Edit::kAutoVScroll, 200,
            u"X\r\n\r\n\r\n\r\nX", {false, false, true}},
        {"an empty last line counts", multi | Edit::kAutoVScroll, 200, u"X\r\n\r\nX\r\n",
            {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dialog screen;
        ASSERT_TRUE(screen.createModeless(u"Note"));
        Edit edit;
        ASSERT_TRUE(edit.create(&screen, 10, c.style));
        // Three lines tall plus one pixel of margin above and one below, with the case's width
        // starting at x = 10.
        edit.moveWindow(Rect {10, 20, 10 + c.width, 20 + 3 * line + 2});
        EditRect format {};
        sendMessage(edit.handle(), kEmGetRect, 0, reinterpret_cast<std::int64_t>(&format));
        EXPECT_EQ(format.right - format.left, c.width - 2) << "the formatting rectangle follows the control";
        sendMessage(edit.handle(), kWmSetText, 0, reinterpret_cast<std::int64_t>(c.text.c_str()));
        Compositor compositor;
        compositor.compose();
        const Rect at = edit.shownAt();
        for (int i = 0; i < 3; ++i) {
            // Line i of the box starts one pixel below its top, inside the margin.
            const Rect band {at.left, at.top + 1 + i * line, at.right, at.top + 1 + (i + 1) * line};
            // A row's padding may carry a few rows of the line above into a band.
            EXPECT_EQ(inkRows(compositor.frame(), band) > kRowPadding, c.inked[static_cast<std::size_t>(i)])
                << "line " << i << ": " << inkRows(compositor.frame(), band) << " rows of ink";
        }
        // Destroyed so that the next case composes a frame without this screen.
        screen.destroy();
    }
}

// Columns of the frame inside r whose dark ink runs at least `rows` rows:
// strokes as tall as a line (a caret, a bracket), which letters are not.
int tallColumns(const Bitmap& frame, const Rect& r, int rows)
{
    // Counts the columns inside r with at least `rows` dark pixels; r is not clipped to the frame.
    int columns = 0;
    for (int x = r.left; x < r.right; ++x) {
        int ink = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            const Color c = frame.pixel(x, y);
            ink += red(c) < 100 && green(c) < 100 && blue(c) < 100 ? 1 : 0;
        }
        columns += ink >= rows ? 1 : 0;
    }
    return columns;
}

// The first and last columns inside r with dark ink; {-1, -1} without.
std::pair<int, int> inkColumns(const Bitmap& frame, const Rect& r)
{
    // first is set at the first column with ink and last moves with every later one, so the result
    // spans the outermost inked columns.
    std::pair<int, int> span {-1, -1};
    for (int x = r.left; x < r.right; ++x) {
        for (int y = r.top; y < r.bottom; ++y) {
            const Color c = frame.pixel(x, y);
            if (red(c) < 100 && green(c) < 100 && blue(c) < 100) {
                span = {span.first < 0 ? x : span.first, x};
                break;
            }
        }
    }
    return span;
}

// An edit paints its text from its left, and a caret (a stroke as tall as
// the line) where it stands when it has the keys; never the brackets and
// bar of its snapshot form, nor a highlighted row. Text wider than the box
// slides left so that the caret stays in it.
TEST(Edit, PaintsItsTextAndACaretNotItsSnapshotForm)
{
    TempDeviceRoot root;
    const int line = Font::system()->lineHeight();
    // Letters stay shorter than three quarters of a line, while a caret or a bracket reaches that
    // height.
    const int tall = line * 3 / 4;
    struct Case {
        const char* what;
        unsigned style;
        std::u16string text;
        bool focused;
        int caretColumns; // strokes as tall as a line
        bool inkAtTheLeft;
        bool inkAtTheRight;
    };
    const unsigned multi = Edit::kMultiline | Edit::kWantReturn;
    // An edit with the keys shows exactly one tall stroke (the caret), and one without them shows
    // none. Sixty "m"s overflow the 200-pixel box and slide left to keep the caret, so ink reaches
    // the right edge too.
    const Case cases[] = {
        {"an empty box with the keys shows the caret alone", 0, u"", true, 1, true, false},
        {"an empty box without them shows nothing", 0, u"", false, 0, false, false},
        {"a name with the keys", 0, u"Bob", true, 1, true, false},
        {"a name without them", 0, u"Bob", false, 0, true, false},
        {"a password shows its stars", Edit::kPassword, u"secret", true, 1, true, false},
        {"a long text keeps its caret in the box", 0, std::u16string(60, u'm'), true, 1, true, true},
        {"a multi-line box with the keys", multi, u"one\r\ntwo", true, 1, true, false},
        {"a multi-line box without them", multi, u"one\r\ntwo", false, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dialog screen;
        ASSERT_TRUE(screen.createModeless(u"Note"));
        Edit edit;
        ASSERT_TRUE(edit.create(&screen, 10, c.style));
        const int rows = (c.style & Edit::kMultiline) ? 2 : 1;
        edit.moveWindow(Rect {10, 20, 210, 20 + rows * line + 6});
        sendMessage(edit.handle(), kWmSetText, 0, reinterpret_cast<std::int64_t>(c.text.c_str()));
        // Giving the focus to the screen takes the keys from the edit, which removes its caret.
        setFocus(c.focused ? edit.handle() : screen.handle());
        Compositor compositor;
        compositor.compose();
        const Bitmap& frame = compositor.frame();
        const Rect at = edit.shownAt();
        ASSERT_FALSE(at.empty());
        // Line by line from the top of the box (inside its margin of 1).
        int strokes = 0;
        // Strokes are counted line by line, so one stroke cannot add up across two lines.
        for (int i = 0; i < rows; ++i)
            strokes += tallColumns(
                frame, Rect {at.left, at.top + 1 + i * line, at.right, at.top + 1 + (i + 1) * line}, tall);
        EXPECT_EQ(strokes, c.caretColumns) << "no brackets, the caret alone";
        int highlighted = 0;
        for (int y = at.top; y < at.bottom; ++y)
            for (int x = at.left; x < at.right; ++x)
                highlighted += frame.pixel(x, y) == systemColor(kColorHighlight) ? 1 : 0;
        EXPECT_EQ(highlighted, 0) << "no highlighted row";
        const auto [first, last] = inkColumns(frame, at);
        // Text painted from the left starts within 6 pixels of the box's left edge; an empty box
        // without the keys has no ink at all (first is -1).
        EXPECT_EQ(first >= 0 && first < at.left + 6, c.inkAtTheLeft) << first;
        EXPECT_EQ(last >= at.right - 6, c.inkAtTheRight) << last;
        EXPECT_LT(last, at.right) << "drawn inside the box";
        screen.destroy();
    }
    // The snapshot keeps its form.
    Dialog screen;
    ASSERT_TRUE(screen.createModeless(u"Note"));
    Edit edit;
    ASSERT_TRUE(edit.create(&screen, 10, 0));
    edit.moveWindow(Rect {10, 20, 210, 20 + line + 6});
    setFocus(edit.handle());
    // The text form still shows the brackets and caret mark that the painting leaves out.
    EXPECT_EQ(textSnapshot(), (Lines {"== Note ==", "  > [|]"}));
}

TEST(ProgressBar, PositionStaysInItsRangeAndShowsItsShare)
{
    struct Case {
        std::uint32_t message;
        std::uint64_t wParam;
        std::int64_t lParam;
        std::int64_t answer;
        std::string shown;
    };
    ProbeDialog dialog;
    dialog.createModeless(u"Sending");
    ProgressBar bar;
    bar.create(&dialog, 5);
    // The cases run in order on one bar, so each case starts from the state the case before it
    // left. A set position answers with the previous position, and a set range answers with the
    // previous range, the low word its minimum and the high word its maximum. 30 of 0 to 1000
    // shows 3%, and 5000 is held to 1000. Under the 32-bit range of -2000000000 to 2000000000, the
    // position 0 it kept sits in the middle at 50%.
    const Case cases[] = {
        {kPbmSetPos, 30, 0, 0, "  [###       ] 30%"},
        {kPbmSetRange, 0, 0 | (1000 << 16), 100 << 16, "  [          ] 3%"},
        {kPbmSetPos, 5000, 0, 30, "  [##########] 100%"},
        {kPbmGetPos, 0, 0, 1000, "  [##########] 100%"},
        {kPbmSetRange32, 0, 0, 1000 << 16, "  [          ] 0%"},
        // A range as wide as 32 bits holds: its share is no negative bar.
        {kPbmSetRange32, static_cast<std::uint64_t>(-2000000000), 2000000000, 0, "  [#####     ] 50%"},
        {kPbmSetPos, 2000000000, 0, 0, "  [##########] 100%"},
        {kPbmSetPos, static_cast<std::uint64_t>(-2000000000), 0, 2000000000, "  [          ] 0%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sendMessage(bar.handle(), c.message, c.wParam, c.lParam), c.answer)
            << std::hex << c.message;
        EXPECT_EQ(textSnapshot().back(), c.shown) << std::hex << c.message;
    }
}

TEST(Menus, SoftKeysOpenTheOptionsPopupAndAGrayedItemCannotBeChosen)
{
    ProbeDialog dialog;
    dialog.createModeless(u"Inbox");
    auto options = std::make_shared<Menu>();
    // Delete is added grayed.
    options->add(32781, u"Reset").add(32782, u"Delete", true).add(32783, u"About");
    auto bar = std::make_shared<Menu>();
    bar->add(100, u"Select").addPopup(u"Options", options);
    dialog.setMenuBar(bar);
    ListView list;
    list.create(&dialog, 1006, 0);
    list.insertItem(0, u"one");
    list.insertItem(1, u"two");
    setFocus(list.handle());
    dialog.seen.clear();

    key(kVkF2);
    // The popup opens on Reset, and Down moves its mark to the grayed Delete; Down does not skip
    // it.
    key(kVkDown); // moves in the menu, not the list
    EXPECT_EQ(textSnapshot(),
        (Lines {"== Inbox ==", "  >   one", "    two", "menu:", "    Reset", "  > Delete (grayed)",
            "    About", "softkeys: [Select] [Options]"}));
    EXPECT_EQ(list.selectionMark(), -1);
    key(kVkReturn);
    // Return on a grayed item leaves the menu open and posts nothing.
    EXPECT_NE(dialog.openMenu(), nullptr) << "a grayed item stays unchosen";
    EXPECT_TRUE(dialog.seen.empty());
    key(kVkEscape);
    EXPECT_EQ(dialog.openMenu(), nullptr);
    EXPECT_TRUE(dialog.exists()) << "Escape closed the menu, not the dialog";

    // chooseMenu refuses a grayed item, a missing item, and a soft key that has no popup.
    EXPECT_TRUE(dialog.chooseMenu(u"Options", u"Reset"));
    EXPECT_FALSE(dialog.chooseMenu(u"Options", u"Delete"));
    EXPECT_FALSE(dialog.chooseMenu(u"Options", u"Missing"));
    EXPECT_FALSE(dialog.chooseMenu(u"Select", u"Reset")) << "no popup there";
    // Delivers the command that chooseMenu posted before F1 adds the one for the Select soft key.
    drain();
    key(kVkF1);
    EXPECT_EQ(dialog.seen, (Lines {"command 32781 code 0", "command 100 code 0"}));
}

// A screen rebuilds its soft keys while one of their popups is open: the
// popup goes with the bar it belonged to (it was left open, pointing into
// the freed bar, and the next snapshot or key read it); a context menu,
// held apart from the bar, stays open.
TEST(Menus, ANewMenuBarClosesThePopupOfTheOldOne)
{
    ProbeDialog dialog;
    dialog.createModeless(u"Compose");
    auto makeBar = [](const char16_t* item) {
        auto popup = std::make_shared<Menu>();
        popup->add(32790, item);
        auto bar = std::make_shared<Menu>();
        bar->addPopup(u"Menu", popup);
        return bar;
    };
    dialog.setMenuBar(makeBar(u"Send"));
    setFocus(dialog.handle());
    key(kVkF1);
    ASSERT_NE(dialog.openMenu(), nullptr);
    dialog.setMenuBar(makeBar(u"Add"));
    // Setting a new bar closes the popup of the old one, and the snapshot shows no menu lines.
    EXPECT_EQ(dialog.openMenu(), nullptr);
    EXPECT_EQ(textSnapshot(), (Lines {"> == Compose ==", "softkeys: [Menu]"}));
    dialog.seen.clear();
    key(kVkDown);
    key(kVkF1);
    // F1 opens the new bar's popup, and Return chooses its one item.
    key(kVkReturn);
    EXPECT_EQ(dialog.seen, (Lines {"command 32790 code 0"})) << "the new popup chose its item";

    auto context = std::make_shared<Menu>();
    context->add(32791, u"Copy");
    ASSERT_TRUE(dialog.trackPopup(context, 10, 20, &dialog));
    // The context menu stays open and readable after the test drops its pointer, and a new bar
    // leaves it open.
    context.reset();
    dialog.setMenuBar(makeBar(u"Remove"));
    ASSERT_NE(dialog.openMenu(), nullptr);
    EXPECT_EQ(dialog.openMenu()->items()[0].text, u"Copy");
}

// A screen refreshed under the user's open menu sets a bar again: when the
// key gives the same popup, the popup stays open where the user was, now in
// the new bar (a refresh used to close it, and the key the user had pressed
// was lost); any difference closes it.
TEST(Menus, AMenuBarSetAgainWithTheSamePopupLeavesItOpen)
{
    struct Case {
        const char* name;
        const char16_t* key;
        const char16_t* second;
        bool grayed;
        bool open;
    };
    // The popup stays open only when the new bar has the same key and the same items with the same
    // graying. A renamed item, a grayed item or a renamed key closes it.
    const Case cases[] = {
        {"the same popup", u"Menu", u"Remove", false, true},
        {"an item renamed", u"Menu", u"Delete", false, false},
        {"an item grayed", u"Menu", u"Remove", true, false},
        {"the key renamed", u"Options", u"Remove", false, false},
    };
    auto makeBar = [](const char16_t* key, const char16_t* second, bool grayed) {
        auto popup = std::make_shared<Menu>();
        popup->add(32790, u"Add").add(32791, second, grayed);
        auto bar = std::make_shared<Menu>();
        bar->addPopup(key, popup);
        return bar;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeDialog dialog;
        dialog.createModeless(u"Compose");
        dialog.setMenuBar(makeBar(u"Menu", u"Remove", false));
        setFocus(dialog.handle());
        key(kVkF1);
        // Opens the popup and moves its mark to row 1, which must still be marked in the new bar.
        key(kVkDown);
        ASSERT_EQ(dialog.menuSelection(), 1);
        dialog.setMenuBar(makeBar(c.key, c.second, c.grayed));
        dialog.seen.clear();
        if (!c.open) {
            EXPECT_EQ(dialog.openMenu(), nullptr);
            continue;
        }
        ASSERT_NE(dialog.openMenu(), nullptr);
        EXPECT_EQ(dialog.openMenu(), dialog.menuBar()->at(0)->popup.get()) << "the popup of the new bar";
        EXPECT_EQ(dialog.menuSelection(), 1);
        key(kVkReturn);
        EXPECT_EQ(dialog.seen, (Lines {"command 32791 code 0"}));
    }
}

// A chosen item's data comes with its command as the lParam (a screen
// names the choice by it); an item given none posts 0 as before.
TEST(Menus, AChosenItemPostsItsDataAsTheLParam)
{
    struct MenuDataProbe : Dialog {
        // Records each command's id with its lParam.
        std::vector<std::pair<std::uint32_t, std::int64_t>> commands;
        std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
        {
            if (message == kWmCommand)
                commands.emplace_back(static_cast<std::uint32_t>(wParam & 0xFFFF), lParam);
            return Dialog::windowProc(message, wParam, lParam);
        }
    };
    using Posted = std::vector<std::pair<std::uint32_t, std::int64_t>>;
    struct Case {
        const char* name;
        std::function<bool(MenuDataProbe&)> choose;
        Posted posted;
    };
    // A soft key, a popup item and a tracked popup item each post their item's data as the lParam;
    // a value wider than 32 bits arrives whole, and an item given no data posts 0.
    const Case cases[] = {
        {"a soft key", [](MenuDataProbe& d) { return d.pressSoftKey(0); }, {{100, 0x100066}}},
        {"a popup item", [](MenuDataProbe& d) { return d.chooseMenu(u"Options", u"Delete"); },
            {{32782, 0x7FFFFFFF01}}},
        {"a popup item without data", [](MenuDataProbe& d) { return d.chooseMenu(u"Options", u"Reset"); },
            {{32781, 0}}},
        {"a tracked popup item",
            [](MenuDataProbe& d) {
                auto popup = std::make_shared<Menu>();
                popup->add(32790, u"Cut", false, 5);
                return d.trackPopup(popup, 1, 1, &d) && d.chooseMenuRow(0);
            },
            {{32790, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuDataProbe dialog;
        dialog.createModeless(u"Inbox");
        auto options = std::make_shared<Menu>();
        options->add(32781, u"Reset").add(32782, u"Delete", false, 0x7FFFFFFF01);
        auto bar = std::make_shared<Menu>();
        bar->add(100, u"Select", false, 0x100066).addPopup(u"Options", options);
        dialog.setMenuBar(bar);
        EXPECT_TRUE(c.choose(dialog));
        // The commands are posted, so they reach the probe only when the queue is drained.
        drain();
        EXPECT_EQ(dialog.commands, c.posted);
        dialog.destroy();
    }
}

TEST(Dialog, EnterAndEscapeThatTheFocusedControlLeavesAreTheDialogsOkAndCancel)
{
    struct Case {
        std::uint32_t key;
        int answer;
    };
    for (const Case& c :
        {Case {kVkReturn, static_cast<int>(kIdOk)}, Case {kVkEscape, static_cast<int>(kIdCancel)}}) {
        ProbeDialog dialog;
        Edit edit;
        dialog.createModeless(u"Name");
        edit.create(&dialog, 10, 0);
        setFocus(edit.handle());
        // Both are posted before the run, so its loop delivers the character to the edit first and
        // then the key. The edit leaves the key to the dialog, which ends the run with OK for
        // Return or Cancel for Escape.
        postMessage(edit.handle(), kWmChar, u'x', 0);
        postMessage(edit.handle(), kWmKeyDown, c.key, 0);
        EXPECT_EQ(dialog.doModal(u"Name"), c.answer);
        EXPECT_EQ(edit.text(), u"x") << "the character went to the edit first";
        EXPECT_FALSE(edit.exists()) << "gone with the dialog";
    }
}

// The owner of a modal run may go while the run is up (closed from a message
// the run's loop dispatched): the dialog no longer names it, and the run's
// end enables only an owner that is still there.
TEST(Dialog, AnOwnerThatGoesDuringAModalRunIsLeftAloneWhenTheRunEnds)
{
    // Each fate the run is checked against, one case per entry in kOwnerFates.
    for (const OwnerFateCase& c : kOwnerFates) {
        SCOPED_TRACE(c.what);
        auto owner = std::make_unique<Dialog>();
        owner->createModeless(u"Tessel");
        Dialog dialog;
        Window* namedDuring = nullptr;
        OwnerCloser closer(owner, c.fate);
        closer.then = [&] {
            namedDuring = dialog.owner();
            dialog.endDialog(static_cast<int>(kIdOk));
        };
        // Posted so that it takes effect from inside the modal run's loop. It applies the case's
        // fate to the owner and then runs `then`, which records the owner the dialog names and
        // ends the run with OK.
        closer.post();
        EXPECT_EQ(dialog.doModal(u"Question", owner.get()), static_cast<int>(kIdOk));
        // The dialog names the owner only if the owner is still there.
        EXPECT_EQ(namedDuring, c.fate == OwnerFate::Stays ? owner.get() : nullptr);
        if (c.fate == OwnerFate::Stays) {
            EXPECT_TRUE(owner->enabled()) << "enabled again after the run";
        }
    }
}

// A window that notes whether its kWmApp came while a modal run was up, and
// then asks the loops to end, so a run that outlives its dialog still stops.
struct ModalRunOutlived : Window {
    ModalRunOutlived() { create(u"Outlived", u""); }
    const Dialog* run = nullptr;
    bool cameDuringRun = false;
    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        if (message == kWmApp) {
            // True only when the dialog's modal run is still up. postQuitMessage then ends
            // whichever loop is running, so a run that did not stop on its own still ends.
            cameDuringRun = run && run->inModalRun();
            postQuitMessage(0);
        }
        return Window::windowProc(message, wParam, lParam);
    }
};

// A modal dialog whose window is closed under it (kWmClose from a message its
// loop dispatched) ends its run there, unanswered, owner enabled again.
TEST(Dialog, AModalRunEndsWhenItsOwnWindowIsClosed)
{
    Dialog owner;
    owner.createModeless(u"Tessel");
    Dialog dialog;
    ModalRunOutlived after;
    after.run = &dialog;
    dialog.createModeless(u"Question");
    // kWmClose is queued ahead of kWmApp, so the run meets the close first. Ending there returns
    // -1 and re-enables the owner.
    postMessage(dialog.handle(), kWmClose, 0, 0);
    postMessage(after.handle(), kWmApp, 0, 0);
    EXPECT_EQ(dialog.doModal(u"Question", &owner), -1);
    EXPECT_FALSE(after.cameDuringRun) << "the run went on without its window";
    EXPECT_FALSE(dialog.exists());
    EXPECT_TRUE(owner.enabled());
    // Delivers what the run left queued. The quit that ModalRunOutlived posts is taken but not
    // dispatched.
    drain();
}

TEST(MessageBoxes, AScriptedAnswerIsTakenWhileTheBoxShowsAndWithoutAnyoneTheDefault)
{
    TempDeviceRoot root;
    ProbeDialog main;
    main.createModeless(u"Tessel");
    Snapper snapper;
    // Answers the next box. Snapper's kWmApp is queued ahead of the answer, so the snapshot shows
    // the box while it is still up and the owner disabled under it.
    scriptBoxAnswer(kIdYes);
    postMessage(snapper.handle(), kWmApp, 0, 0); // runs inside the box's loop, before the answer
    EXPECT_EQ(
        messageBox(&main, u"Delete all?", u"Inbox", BoxButtons::YesNo, kIdNo), static_cast<int>(kIdYes));
    EXPECT_EQ(snapper.during,
        (Lines {"== Tessel == (disabled)", "> == Inbox ==", "Delete all?", "softkeys: [Yes] [No]"}));
    // After the box, only the owner is left, enabled again.
    EXPECT_EQ(textSnapshot(), (Lines {"== Tessel =="}));
    // A scripted answer writes nothing to the log.
    EXPECT_EQ(root.readFile("log/msgbox.log"), "");

    EXPECT_EQ(messageBox(&main, u"Sent.", u"Outbox", BoxButtons::Ok, kIdOk), static_cast<int>(kIdOk));
    EXPECT_EQ(messageBox(nullptr, u"Quit?", u"Tessel", BoxButtons::YesNo, kIdNo), static_cast<int>(kIdNo));
    // With no script, each box returns its default and logs a line of "title: text -> answer",
    // with or without an owner.
    EXPECT_EQ(root.readFile("log/msgbox.log"), "Outbox: Sent. -> OK\nTessel: Quit? -> No\n");
}

TEST(ListPicker, AScriptedRowIsChosenWhileThePickerShowsAndWithoutAnyoneItIsCancelled)
{
    TempDeviceRoot root;
    const std::vector<std::u16string> rows {u"IMG_1.jpg", u"IMG_2.jpg"};
    const Lines shown {"== Select Image to Post ==", "  > * IMG_1.jpg", "    IMG_2.jpg"};
    struct Case {
        const char* what;
        bool script;
        int scripted;
        int answer;
        Lines during;
    };
    // A scripted row that exists is returned as given. A row that does not exist, or a cancelling
    // script, gives -1 while the picker still showed. With no script, the picker returns -1
    // without showing.
    const Case cases[] = {
        {"a row", true, 1, 1, shown},
        {"a row that is not there", true, 7, -1, shown},
        {"cancelled by the script", true, -1, -1, shown},
        {"no one to choose", false, 0, -1, {}},
    };
    for (const Case& c : cases) {
        Snapper snapper;
        if (c.script)
            scriptPickerAnswer(c.scripted);
        postMessage(snapper.handle(), kWmApp, 0, 0);
        EXPECT_EQ(pickFromList(nullptr, u"Select Image to Post", rows), c.answer) << c.what;
        // With no picker loop to take it, Snapper's kWmApp arrives only in this drain, and the
        // snapshot it takes then is empty.
        drain();
        EXPECT_EQ(snapper.during, c.during) << c.what;
    }
    // Only the unscripted case writes to the log, and a scripted cancel writes nothing.
    EXPECT_EQ(root.readFile("log/picker.log"), "Select Image to Post: cancelled, no one to choose\n");
}

} // namespace
} // namespace tessel::ui
