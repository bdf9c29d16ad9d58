/*
 * Checks CVXLLayout and its subclasses against a real engine created by EngineDriver, whose text
 * table supplies the labels and messages. makeLayout builds one layout per type, some with a
 * focused element, a choice or a mode, and the screen fixture pairs each type and state with its
 * expected screen text. TableLayout replaces the command table to check, state by state, how
 * actions are enumerated, looked up and submitted. CountedHandler counts release calls so the
 * registry tests can see each handler let go the right number of times. Other cases cover the
 * error table, information modes, choice selection, notice layouts' handlers and busy and ready
 * flags.
 */
#include "engine/screens/layouts/VXLLayout.h"

#include "engine/client/VXLClient.h"
#include "engine/core/base/VXLReleasable.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/screens/elements/VXLChoiceElement.h"
#include "engine/screens/jobs/VXLUiJob.h"
#include "engine/screens/layouts/VXLErrorTable.h"
#include "engine/screens/layouts/VXLFolderEntry.h"
#include "engine/screens/layouts/VXLLayoutAudio.h"
#include "engine/screens/layouts/VXLLayoutCaptureChoice.h"
#include "engine/screens/layouts/VXLLayoutChoiceSelection.h"
#include "engine/screens/layouts/VXLLayoutContactChooser.h"
#include "engine/screens/layouts/VXLLayoutError.h"
#include "engine/screens/layouts/VXLLayoutFolderList.h"
#include "engine/screens/layouts/VXLLayoutInformation.h"
#include "engine/screens/layouts/VXLLayoutMediaBrowser.h"
#include "engine/screens/layouts/VXLLayoutMenuList.h"
#include "engine/screens/layouts/VXLLayoutProgressBar.h"
#include "engine/screens/layouts/VXLLayoutProgressSpinner.h"
#include "tests/support/EngineDriver.h"
#include "tests/support/ScreenOwnerJob.h"
#include "tests/support/ScreenText.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Counts how often it is let go of; the registry must let go of it once.
class CountedHandler : public CVXLReleasable {
public:
    explicit CountedHandler(int* releases)
        : releases_(releases)
    {
    }
    // Only bumps the shared counter and never deletes this, so the tests can keep handlers on the
    // stack.
    bool release() override
    {
        ++*releases_;
        return false;
    }

private:
    // Points at a counter in the test body; the counters are declared before the handlers and so
    // outlive them.
    int* releases_;
};

// A table with a row of kind 4 between offered ones, and a second state.
class TableLayout : public CVXLLayout {
public:
    TableLayout()
        : CVXLLayout(kLayoutMenuList)
    {
    }
    const CVXLLayoutCommandRow* getCommandTable() const override { return kRows; }
    std::uint32_t getCommandCount() const override { return static_cast<std::uint32_t>(std::size(kRows)); }

    // In state 0, the row of event 0xA0067 with kind NotApplicable comes before that event's
    // hard-key row. Lookups that take the first row of the state report the hidden row's kind and
    // label, while enumeration and offering go by the later row. Event 0xA0065 has one row in each
    // state, and 0xA0069 exists only in state 1.
    static constexpr CVXLLayoutCommandRow kRows[] = {
        {1, 0xA0069, kActionKindMenuItem, 8},
        {0, 0xA0067, kActionKindNotApplicable, 6},
        {0, 0xA0065, kActionKindLeftSoftKey, 10},
        {1, 0xA0065, kActionKindHardKey, 14},
        {0, 0xA0066, kActionKindRightSoftKey, 11},
        {0, 0xA0067, kActionKindHardKey, 12},
    };
};

// A media browser with an item of its own focused.
class FocusedMediaBrowser : public CVXLLayoutMediaBrowser {
public:
    FocusedMediaBrowser()
    {
        // item_ is constructed before this body runs, so its address can be added and focused; it
        // lives as long as the layout.
        addElement(&item_, 0);
        setCurrentElement(&item_);
    }

private:
    CVXLMediaItem item_;
};

// A folder list with a row of its own current; its window comes from the
// owner's configuration.
class FocusedFolderList : public CVXLLayoutFolderList {
public:
    explicit FocusedFolderList(CVXLUiJob& owner)
    {
        // The owner is set before prepare because the class reads the list's window from the
        // owner's configuration; the entry is added only after that.
        setOwner(&owner);
        prepare();
        addEntry(&entry_, 0);
    }

private:
    CVXLFolderEntry entry_;
};

// Returns null for any type without a case, which the caller's ASSERT_TRUE turns into a failure.
// The choice selection gets one choice and the information layout gets confirm mode, so their
// screens are built with an item or a mode in place.
std::unique_ptr<CVXLLayout> makeLayout(std::uint32_t type, CVXLUiJob& owner)
{
    switch (type) {
    case kLayoutAudio:
        return std::make_unique<CVXLLayoutAudio>();
    case kLayoutFolderList:
        return std::make_unique<FocusedFolderList>(owner);
    case kLayoutCaptureChoice:
        return std::make_unique<CVXLLayoutCaptureChoice>();
    case kLayoutChoiceSelection: {
        auto layout = std::make_unique<CVXLLayoutChoiceSelection>();
        layout->addChoice(new CVXLChoiceElement);
        return layout;
    }
    case kLayoutContactChooser:
        return std::make_unique<CVXLLayoutContactChooser>();
    case kLayoutError:
        return std::make_unique<CVXLLayoutError>();
    case kLayoutInformation: {
        auto layout = std::make_unique<CVXLLayoutInformation>();
        layout->setMode(CVXLLayoutInformation::kModeConfirm);
        return layout;
    }
    case kLayoutMediaBrowser:
        return std::make_unique<FocusedMediaBrowser>();
    case kLayoutMenuList:
        return std::make_unique<CVXLLayoutMenuList>();
    case kLayoutProgressBar:
        return std::make_unique<CVXLLayoutProgressBar>();
    case kLayoutProgressSpinner:
        return std::make_unique<CVXLLayoutProgressSpinner>();
    default:
        return nullptr;
    }
}

// The texts come from a real engine's text table.
class LayoutTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so no test runs without an engine.
        ASSERT_TRUE(engine.create());
        owner.wireTo(engine.client());
    }

    // Declared before owner, so the engine is destroyed after the owner that was wired to its
    // client.
    EngineDriver engine;
    // Owns the layouts made outside a job.
    ScreenOwnerJob owner;
};

TEST_F(LayoutTest, EachScreenShowsItsTitleAndActionsPerState)
{
    std::uint32_t count = 0;
    // screenFixture fills count with the number of rows; each row names a layout type, a state and
    // the expected screen text.
    const ScreenFixtureRow* rows = screenFixture(&count);
    for (std::uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(std::to_string(rows[i].layoutType) + "/" + std::to_string(rows[i].state));
        std::unique_ptr<CVXLLayout> layout = makeLayout(rows[i].layoutType, owner);
        ASSERT_TRUE(layout);
        // own is called before setState and screenText, so the layout has an owner when its screen
        // is read.
        owner.own(*layout);
        layout->setState(rows[i].state);
        EXPECT_EQ(screenText(*layout), rows[i].text);
        // After screenText, the action enumeration is expected to be at its end.
        EXPECT_EQ(layout->nextAction(), CVXLLayout::kNoMoreActions);
        EXPECT_FALSE(layout->hasNextAction());
    }
}

TEST_F(LayoutTest, EnumerationSkipsHiddenRowsAndOtherStates)
{
    TableLayout layout;
    struct Case {
        std::uint32_t state;
        std::vector<std::uint32_t> offered;
    };
    // The expected order follows the table: for state 0, rows 3, 5 and 6, skipping the
    // NotApplicable row; for state 1, rows 1 and 4. State 2 has no rows and offers nothing.
    const Case cases[] = {
        {0, {0xA0065, 0xA0066, 0xA0067}},
        {1, {0xA0069, 0xA0065}},
        {2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        layout.setState(c.state);
        std::vector<std::uint32_t> got;
        // firstAction restarts the walk, and hasNextAction is checked before each nextAction.
        for (layout.firstAction(); layout.hasNextAction();)
            got.push_back(layout.nextAction());
        EXPECT_EQ(got, c.offered);
        // Past the end, repeated calls keep returning kNoMoreActions instead of wrapping around.
        EXPECT_EQ(layout.nextAction(), CVXLLayout::kNoMoreActions);
        EXPECT_EQ(layout.nextAction(), CVXLLayout::kNoMoreActions);
    }
}

TEST_F(LayoutTest, LookupsTakeTheFirstRowOfTheState)
{
    TableLayout layout;
    owner.own(layout);
    struct Case {
        std::uint32_t state;
        std::uint32_t eventId;
        std::uint32_t kind;
        const char* label;
        bool offered;
    };
    // An event with no row in the current state, or no row at all, reports kind Unplaced and an
    // empty label.
    const Case cases[] = {
        // The hidden row comes first: kind and label are its, yet it is not offered.
        {0, 0xA0067, kActionKindNotApplicable, "Continue", true},
        {0, 0xA0065, kActionKindLeftSoftKey, "Back", true},
        {1, 0xA0065, kActionKindHardKey, "Back", true},
        {0, 0xA0069, kActionKindUnplaced, "", false},
        {1, 0xA0066, kActionKindUnplaced, "", false},
        {0, 0x12345, kActionKindUnplaced, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.eventId));
        layout.setState(c.state);
        EXPECT_EQ(layout.getActionKind(c.eventId), c.kind);
        EXPECT_EQ(std::string(layout.getActionLabel(c.eventId).c_str()), c.label);
        EXPECT_EQ(layout.hasAction(c.eventId), c.offered);
        // For this table, canSubmitAction agrees with hasAction in every case.
        EXPECT_EQ(layout.canSubmitAction(c.eventId), c.offered);
    }
}

TEST_F(LayoutTest, OnlyOfferedActionsReachTheOwner)
{
    TableLayout layout;
    // Without an owner, submitAction returns 0 even for an offered action.
    EXPECT_EQ(layout.submitAction(0xA0065), 0) << "no owner";
    ScreenOwnerJob job(19);
    job.setPool(engine.client()->getUiJobPool());
    layout.setOwner(&job);
    EXPECT_EQ(layout.submitAction(0xA0065), 1);
    // 0xA0069 has a row only in state 1, so in state 0 it is refused and never reaches the job.
    EXPECT_EQ(layout.submitAction(0xA0069), 0) << "another state's";
    layout.setState(1);
    EXPECT_EQ(layout.submitAction(0xA0069), 1);
    // The job records only the two accepted submissions, in order.
    EXPECT_EQ(job.actions, (std::vector<std::uint32_t> {0xA0065, 0xA0069}));
}

TEST_F(LayoutTest, CastsAnswerOnlyForTheirType)
{
    CVXLLayoutError error;
    CVXLLayoutProgressBar bar;
    TableLayout standIn;
    CVXLLayoutMenuList menu;
    EXPECT_EQ(error.asError(), &error);
    EXPECT_EQ(error.asInformation(), nullptr);
    EXPECT_EQ(bar.asProgressBar(), &bar);
    EXPECT_EQ(bar.asProgressSpinner(), nullptr);
    EXPECT_EQ(menu.asMenuList(), &menu);
    EXPECT_EQ(menu.asChoiceSelection(), nullptr);
    // TableLayout is built with kLayoutMenuList, yet asMenuList returns null, so the casts go by
    // class, not by type code.
    EXPECT_EQ(standIn.asMenuList(), nullptr) << "a stand-in of the type is not of the class";
}

TEST_F(LayoutTest, ErrorCodesSetMessageClassSeverityAndState)
{
    struct Case {
        std::uint32_t code;
        char cls;
        std::int32_t severity;
        std::uint32_t state;
        const char* message;
    };
    const Case cases[] = {
        {1, 'P', 1, 1, "An unspecified error occurred."},
        {4, 'P', 1, 1, "The request could not be processed because the file could not be opened."},
        {9, 'P', 1, 1,
            "The request could not be processed because the network connection could not be dialed."},
        {12, 'P', 1, 1,
            "The request could not be processed because the network connection could not be established."},
        {15, 'P', 1, 1,
            "The request could not be processed because the network connection could not be read."},
        {16, 'P', 1, 1,
            "The request could not be processed because the network connection could not be written to."},
        {17, 'P', 1, 1, "The request could not be processed because the network connection was lost."},
        {20, 'P', 0, 0, "The request could not be processed because there is not enough memory."},
        {21, 'P', 1, 1, "The request could not be processed because memory is not ready or available."},
        {50, 'D', 1, 1, "A data communication error occurred. (HTTP not 200 (OK))"},
        {51, 'D', 1, 1, "A data communication error occurred. (bad HTTP headers)"},
        {52, 'D', 1, 1, "A server error was received."},
        {53, 'D', 1, 1, "A data communication error occurred. (bad MIME)"},
        {54, 'D', 1, 1, "A data communication error occurred. (bad XML)"},
        {55, 'D', 1, 1, "A data communication error occurred. (bad Error PDU)"},
        {56, 'D', 1, 1, "A data communication error occurred. (bad info alert)"},
        {57, 'G', 1, 1, "Unexpected end of input."},
        {59, 'G', 1, 1, "Unexpected response from server."},
        {62, 'M', 1, 0, "There was an error preparing this message for viewing. (SMIL)"},
        {63, 'M', 1, 0, "There was an error preparing this message for viewing. (Format)"},
        {64, 'S', 1, 1, "Cannot send message due to network issues, Retry now?"},
        {65, 'P', 1, 1, "The network connection timed out."},
        {66, 'G', 2, 1, "There was an error trying to register your phone."},
        {67, 'G', 2, 1, "There was an error while trying to update the list of destinations. Try again?"},
        {71, 'G', 2, 1, "This message composition scenario does not support videos."},
        {72, 'G', 2, 1, "This message composition scenario does not support images."},
        {73, 'G', 2, 1, "This message composition scenario does not support contacts."},
        {74, 'M', 2, 0, "This message contains unknown WSP data."},
        {75, 'M', 2, 1, "The MMSC could not process the request."},
        {83, 'S', 1, 1, "Unable to send message due to inaccessible media, Retry Now?"},
        {85, 'S', 1, 0, "The message server has canceled your message send."},
        {86, 'S', 1, 1, "The message could not be deleted because it is being transmitted."},
        {90, 'D', 2, 1, "The data communication channel is not enabled."},
        {91, 'G', 2, 1, "Insufficient space for message."},
        {93, 'M', 2, 1, "You have insufficient funds to view this message."},
        {97, 'G', 2, 1,
            "There are failed messages left in your outbound queue.  Select 'OK' to try and resend or "
            "'CANCEL' to delete."},
        {999, 'I', 2, 0, "An internal error occurred.  (I999)"},
        {0, 'I', 2, 0, "An internal error occurred.  (I0)"},
    };
    // The cases cover every row of CVXLErrorTable plus the codes 999 and 0, which both come out as
    // class 'I' with the code written into the message.
    EXPECT_EQ(std::size(cases), CVXLErrorTable::kRowCount + 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CVXLLayoutError layout;
        owner.own(layout);
        // The state starts at the opposite of the expected one, so a passing check shows that
        // setErrorCode itself sets the state.
        layout.setState(1 - c.state);
        layout.setErrorCode(c.code);
        EXPECT_EQ(layout.errorClass(), c.cls);
        EXPECT_EQ(layout.severity(), c.severity);
        EXPECT_EQ(layout.errorCode(), c.code);
        EXPECT_EQ(layout.state(), c.state);
        EXPECT_EQ(std::string(layout.messageText().c_str()), c.message);
        EXPECT_EQ(screenText(layout), expectedScreen(kLayoutError, c.state));
    }
}

// Code 52 alone gives class 'D', severity 1 and state 1; the text that follows switches the class
// to 'G', the severity to 2 and the code to 1000, while the state stays 1.
TEST_F(LayoutTest, ErrorTextReplacesTheMessageAndKeepsTheState)
{
    CVXLLayoutError layout;
    owner.own(layout);
    layout.setErrorCode(52);
    layout.setErrorText("Account suspended");
    EXPECT_EQ(std::string(layout.messageText().c_str()), "Account suspended");
    EXPECT_EQ(layout.errorClass(), 'G');
    EXPECT_EQ(layout.severity(), 2);
    EXPECT_EQ(layout.errorCode(), 1000u);
    EXPECT_EQ(layout.state(), 1u);
}

TEST_F(LayoutTest, InformationModeDecidesContinueAndCancel)
{
    struct Case {
        std::int32_t mode;
        bool canContinue;
        bool canCancel;
    };
    const Case cases[] = {
        {0, true, false},
        {1, true, true},
        {2, false, false},
        // The message view's confirmations.
        {16, true, true},
        {23, true, true},
        {3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Each mode is tried in all four states, which shows that Continue and Cancel follow the
        // mode, not the state.
        for (std::uint32_t state = 0; state < 4; ++state) {
            CVXLLayoutInformation layout(state);
            owner.own(layout);
            layout.setMode(c.mode);
            EXPECT_EQ(layout.canSubmitAction(0x60067), c.canContinue);
            EXPECT_EQ(layout.canSubmitAction(0x60068), c.canCancel);
            EXPECT_TRUE(layout.canSubmitAction(0x60065));
            EXPECT_TRUE(layout.canSubmitAction(0x60066));
            // Refused actions are still offered, greyed.
            EXPECT_TRUE(layout.hasAction(0x60067));
        }
    }
    // In help mode, both More Help and Cancel show a leading minus on the help state's screen.
    CVXLLayoutInformation help(CVXLLayoutInformation::kStateHelp);
    owner.own(help);
    help.setTitleText("Sending pictures");
    help.setMode(CVXLLayoutInformation::kModeHelp);
    EXPECT_EQ(screenText(help), "Sending pictures | -hard More Help, -hard Cancel, hard Back, hard Exit");
}

TEST_F(LayoutTest, ChoiceSelectionNeedsAnItemToSelect)
{
    CVXLLayoutChoiceSelection layout;
    ScreenOwnerJob job(3);
    job.setPool(engine.client()->getUiJobPool());
    layout.setOwner(&job);
    // With no choices, 0x20080 is refused and submitAction returns 0, while 0x20067 stays
    // available.
    EXPECT_FALSE(layout.canSubmitAction(0x20080));
    EXPECT_EQ(layout.submitAction(0x20080), 0);
    EXPECT_TRUE(layout.canSubmitAction(0x20067));

    for (const char* key : {"a", "b", "c"}) {
        auto* item = new CVXLChoiceElement;
        item->setKey(key);
        item->setText(CVXLString("Item ") + key);
        ASSERT_TRUE(layout.addChoice(item));
    }
    EXPECT_EQ(layout.getItemCount(), 3u);
    // Three choices are at indexes 0 to 2, so index 3 gives null.
    EXPECT_EQ(layout.choiceAt(3), nullptr);
    EXPECT_EQ(layout.selectedKey(), nullptr);
    layout.choiceAt(1)->setSelected(1);
    layout.choiceAt(2)->setSelected(1);
    // With choices 1 and 2 both selected, selectedKey reports the first, "b".
    ASSERT_NE(layout.selectedKey(), nullptr);
    EXPECT_EQ(*layout.selectedKey(), "b");
    EXPECT_EQ(layout.submitAction(0x20080), 1);

    // Each answer is a change once the screen has been sent.
    layout.choiceAt(0)->commit();
    // onRequestTaken clears the commit on choice 0, so after the screen is sent its answer counts
    // as a change again.
    layout.onRequestTaken(nullptr);
    EXPECT_FALSE(layout.choiceAt(0)->isCommitted());

    layout.deselectAll();
    EXPECT_EQ(layout.selectedKey(), nullptr);
    layout.setCurrentElement(layout.choiceAt(0));
    // detachView drops the choices and the focus, so 0x20080 is refused again, as it was before
    // any choice was added.
    layout.detachView();
    EXPECT_EQ(layout.getItemCount(), 0u);
    EXPECT_EQ(layout.currentElement(), nullptr);
    EXPECT_FALSE(layout.canSubmitAction(0x20080));
}

TEST_F(LayoutTest, ChoiceItemIsModifiedUntilCommitted)
{
    CVXLChoiceElement item;
    EXPECT_FALSE(item.isModified());
    item.setSelected(1);
    EXPECT_TRUE(item.isModified());
    item.commit();
    EXPECT_FALSE(item.isModified());
    // A value of 7 leaves the item unselected yet still counts as a change.
    item.setSelected(7);
    EXPECT_FALSE(item.isSelected());
    EXPECT_TRUE(item.isModified());
    item.commit();
    // Changing the text after a commit also marks the item modified.
    item.setText("New");
    EXPECT_TRUE(item.isModified());
}

TEST_F(LayoutTest, RegistryKeepsOneHandlerPerKeysAndReleasesTheReplacedOnce)
{
    CVXLHandlerRegistry& registry = engine.client()->getResultHandlerRegistry();
    TableLayout layout;
    ScreenOwnerJob job(19);
    job.setPool(engine.client()->getUiJobPool());
    layout.setOwner(&job);
    int firstReleases = 0;
    int secondReleases = 0;
    CountedHandler first(&firstReleases);
    CountedHandler second(&secondReleases);

    // Registering the same handler twice keeps one entry and releases nothing.
    layout.registerHandler(&first);
    layout.registerHandler(&first);
    EXPECT_EQ(registry.count(), 1u);
    EXPECT_EQ(firstReleases, 0);
    // A different handler under the same keys replaces the first and releases it exactly once.
    layout.registerHandler(&second);
    EXPECT_EQ(registry.count(), 1u);
    EXPECT_EQ(firstReleases, 1);
    // The entry is found under job number 19 and state 0, the layout's state when it was
    // registered.
    ASSERT_NE(registry.find(19, 0, 0), nullptr);
    EXPECT_EQ(registry.find(19, 0, 0)->object, &second);
    layout.setState(1);
    // In state 1 the keys differ, so the first handler gets a second entry alongside the one for
    // state 0.
    layout.registerHandler(&first);
    EXPECT_EQ(registry.count(), 2u);
    // clear releases every remaining entry once, bringing the first handler to two releases and
    // the second to one.
    registry.clear();
    EXPECT_EQ(firstReleases, 2);
    EXPECT_EQ(secondReleases, 1);
}

TEST_F(LayoutTest, NoticeLayoutsReleaseHandlersAtOnce)
{
    CVXLHandlerRegistry& registry = engine.client()->getResultHandlerRegistry();
    ScreenOwnerJob job(7);
    job.setPool(engine.client()->getUiJobPool());
    std::unique_ptr<CVXLLayout> layouts[] = {
        std::make_unique<CVXLLayoutError>(),
        std::make_unique<CVXLLayoutInformation>(),
        std::make_unique<CVXLLayoutProgressBar>(),
        std::make_unique<CVXLLayoutProgressSpinner>(),
    };
    for (auto& layout : layouts) {
        SCOPED_TRACE(layout->layoutType());
        layout->setOwner(&job);
        int releases = 0;
        CountedHandler handler(&releases);
        // After the handler and then null are registered, the handler has been released once and
        // the registry holds nothing, for each of the four notice layouts.
        layout->registerHandler(&handler);
        layout->registerHandler(nullptr);
        EXPECT_EQ(releases, 1);
        EXPECT_EQ(registry.count(), 0u);
    }
}

TEST_F(LayoutTest, BusyLayouts)
{
    EXPECT_TRUE(CVXLLayoutProgressBar().isBusy());
    EXPECT_FALSE(CVXLLayoutProgressSpinner().isReady());
    EXPECT_TRUE(CVXLLayoutError().isReady());
    EXPECT_EQ(std::string(TableLayout().getTitle().c_str()), "???");
}

} // namespace
