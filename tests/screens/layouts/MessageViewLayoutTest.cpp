// The message view's screen (type 15): its commands per state, typed from the
// product's table; what a link in the slide's text changes; and which
// commands can be submitted for the message, the slides and the slide's media.
#include "engine/messaging/store/VXLMessageSummary.h"
#include "engine/screens/layouts/VXLLayoutMessageView.h"
#include "engine/screens/smil/VXLSlideMediaItem.h"
#include "engine/screens/smil/VXLSlideNavigator.h"
#include "engine/screens/smil/VXLSmilPresentation.h"
#include "tests/support/EngineDriver.h"
#include "tests/support/ScreenOwnerJob.h"
#include "tests/support/ScreenText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The texts come from a real engine.
class MessageViewLayoutTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // ASSERT in SetUp stops the test before the fixture's wiring below uses the engine's
        // client.
        ASSERT_TRUE(engine.create());
        owner.setPool(engine.client()->getUiJobPool());
        // The owner, navigator and link flag are handed over as pointers, so the layout reads
        // whatever the fixture holds at the time of each query.
        layout.setOwner(&owner);
        layout.setNavigator(&navigator);
        layout.setLinkFlag(&link);
        layout.setTitle("+15550101");
    }
    // Slides of the presentation: 'v' a picture, 't' a text.
    void slides(const char* kinds)
    {
        // Clearing first makes each call replace the slides, so cases in a loop do not add up.
        presentation.clear();
        for (const char* k = kinds; *k; ++k) {
            auto* slide = new CVXLSmilNode(false);
            // Any character other than 'v' makes a text slide.
            slide->addMedia(new CVXLSmilMedia(*k == 'v' ? kSmilImage : kSmilText));
            presentation.appendSlide(slide, true);
        }
        // The navigator is attached only after all slides are appended, then moved to the first
        // one so a current slide exists.
        navigator.attach(&presentation);
        navigator.first();
    }

    EngineDriver engine;
    ScreenOwnerJob owner {35};
    CVXLSmilPresentation presentation;
    CVXLSlideNavigator navigator;
    // Tests write this byte directly, and the layout sees it through the pointer set in SetUp.
    std::uint8_t link = 0;
    // Declared last, so it is destroyed first, before the navigator, presentation, owner and link
    // byte it points at.
    CVXLLayoutMessageView layout;
};

TEST_F(MessageViewLayoutTest, EachStateShowsItsTitleAndCommands)
{
    // The command count and layout type hold before any state is set.
    EXPECT_EQ(layout.getCommandCount(), 85u);
    EXPECT_EQ(layout.layoutType(), 15u);
    struct Case {
        std::uint32_t state;
        const char* text;
    };
    // With no message, slides or media, what cannot be submitted is marked.
    const Case cases[] = {
        {0,
            "+15550101 | left Reply, -menu Reply All, -menu Forward, -menu Save Media, -menu Assign Media, "
            "menu Save "
            "Message, -menu Print Media, menu Delete, -menu Next Slide, -menu Previous Slide, -menu Follow "
            "Url, -menu "
            "View Media, hard Back, hard Exit"},
        {1,
            "Sent Mail | -menu Forward, -menu Save Media, -menu Assign Media, menu Save Message, -menu Print "
            "Media, "
            "menu Delete, -menu Next Slide, -menu Previous Slide, -menu Follow Url, hard Back, hard Exit"},
        {2,
            "Saved Mail | left Reply, -menu Reply All, -menu Forward, -menu Save Media, -menu Assign Media, "
            "menu Save "
            "Message, -menu Print Media, menu Delete, -menu Next Slide, -menu Previous Slide, -menu Follow "
            "Url, hard "
            "Back, hard Exit"},
        {8,
            "Inbox | left Reply, -menu Reply All, -menu Forward, -menu Save Media, -menu Assign Media, menu "
            "Save "
            "Message, -menu Print Media, menu Delete, -menu Next Slide, -menu Previous Slide, -menu Follow "
            "Url, hard "
            "Back, hard Exit"},
        {10,
            "Saved Mail | left Reply, -menu Reply All, -menu Forward, -menu Save Media, -menu Assign Media, "
            "-menu "
            "Assign Audio, menu Save Message, -menu Print Media, menu Delete, -menu Next Slide, -menu "
            "Previous Slide, "
            "-menu Follow Url, hard Back, hard Exit"},
        {11, " | "},
        {16, " | "},
        {17, "+15550101 | "},
    };
    // States 11 and 16 show neither title nor commands, and state 17 shows only the title.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        layout.setState(c.state);
        EXPECT_EQ(screenText(layout), c.text);
    }
    // State 2 swaps the labels of the two assign commands.
    layout.setState(2);
    // The label is asked for by event id, so it reflects the label swap that state 2 makes.
    EXPECT_STREQ(
        layout.getActionLabel(CVXLLayoutMessageView::eventOf(CVXLLayoutMessageView::kAssignAudio)).c_str(),
        "Assign Audio");
}

TEST_F(MessageViewLayoutTest, ALinkMakesFollowUrlTheLeftSoftKeyLabelledGo)
{
    // One picture slide gives the navigator a current slide for the follow and reply queries.
    slides("v");
    const std::uint32_t follow = CVXLLayoutMessageView::eventOf(CVXLLayoutMessageView::kFollowUrl);
    const std::uint32_t reply = CVXLLayoutMessageView::eventOf(CVXLLayoutMessageView::kReply);
    struct Case {
        std::uint32_t state;
        bool link;
        std::uint32_t followKind;
        const char* followLabel;
        bool followAllowed;
        std::uint32_t replyKind;
    };
    // Without a link, Follow Url is a menu item that cannot be submitted and Reply stays the left
    // soft key; with one, Follow Url takes the left soft key labelled Go and Reply moves to the
    // menu.
    const Case cases[] = {
        {0, false, kActionKindMenuItem, "Follow Url", false, kActionKindLeftSoftKey},
        {0, true, kActionKindLeftSoftKey, "Go", true, kActionKindMenuItem},
        // Sent mail shows no Reply, link or not.
        {1, true, kActionKindLeftSoftKey, "Go", true, kActionKindNotApplicable},
        {8, true, kActionKindLeftSoftKey, "Go", true, kActionKindMenuItem},
        // No rows, no commands.
        {12, true, kActionKindUnplaced, "", false, kActionKindUnplaced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + (c.link ? " with a link" : ""));
        layout.setState(c.state);
        // The flag is changed after setState, so the kind, label and submit queries below see the
        // link of this case.
        link = c.link ? 1 : 0;
        EXPECT_EQ(layout.getActionKind(follow), c.followKind);
        EXPECT_STREQ(layout.getActionLabel(follow).c_str(), c.followLabel);
        EXPECT_EQ(layout.canSubmitAction(follow), c.followAllowed);
        EXPECT_EQ(layout.getActionKind(reply), c.replyKind);
    }
}

TEST_F(MessageViewLayoutTest, WhatCanBeSubmittedFollowsTheMessageSlidesAndMedia)
{
    using View = CVXLLayoutMessageView;
    // recipients sets how many To entries the summary gets, images its picture count, mediaView
    // the navigator and layout mode, and element the single slide item with its lock flags.
    struct Case {
        const char* what;
        const char* slides;
        int recipients; // To and Cc together
        bool forwardLocked;
        std::int32_t images;
        bool mediaView;
        int element; // 0 none, 1 free, 2 assign-locked, 3 save-locked
        std::uint32_t action;
        bool allowed;
    };
    const Case cases[] = {
        {"next with two slides", "vv", 1, false, 1, false, 1, View::kNextSlide, true},
        {"previous with one slide", "v", 1, false, 1, false, 1, View::kPreviousSlide, false},
        {"next in visual mode over one visual slide of two", "tv", 1, false, 1, true, 1, View::kNextSlide,
            false},
        {"reply all to one recipient", "v", 1, false, 1, false, 1, View::kReplyAll, false},
        {"reply all to two", "v", 2, false, 1, false, 1, View::kReplyAll, true},
        {"forward", "v", 1, false, 1, false, 1, View::kForward, true},
        {"forward a forward-locked message", "v", 1, true, 1, false, 1, View::kForward, false},
        {"view media", "v", 1, false, 1, false, 1, View::kViewMedia, true},
        {"view media without pictures or videos", "t", 1, false, 0, false, 0, View::kViewMedia, false},
        {"view media while viewing media", "v", 1, false, 1, true, 1, View::kViewMedia, false},
        {"assign media", "v", 1, false, 1, false, 1, View::kAssignMedia, true},
        {"assign media without an element", "t", 1, false, 1, false, 0, View::kAssignMedia, false},
        {"assign media, assign-locked", "v", 1, false, 1, false, 2, View::kAssignMedia, false},
        {"save media, assign-locked", "v", 1, false, 1, false, 2, View::kSaveMedia, true},
        {"save media, save-locked", "v", 1, false, 1, false, 3, View::kSaveMedia, false},
        {"assign media, save-locked", "v", 1, false, 1, false, 3, View::kAssignMedia, false},
        {"print media", "v", 1, false, 1, false, 1, View::kPrintMedia, false},
        {"assign audio", "v", 1, false, 1, false, 1, View::kAssignAudio, false},
        {"save message", "v", 1, false, 1, false, 0, View::kSaveMessage, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // State 0 and a fresh set of slides are set for each case, so the outcome depends only on
        // that case's row.
        layout.setState(0);
        slides(c.slides);
        // In media view the navigator is told not to use all slides, which is what limits Next
        // Slide to the visual ones in the "tv" case.
        navigator.setAllSlides(!c.mediaView);
        layout.setMediaView(c.mediaView);
        // The summary lives only for this iteration, which is why the layout's pointer to it is
        // cleared at the end.
        CVXLMessageSummary summary;
        for (int i = 0; i < c.recipients; ++i)
            summary.addTo(1, CVXLString(("+1555000" + std::to_string(i)).c_str()), "");
        summary.setForwardLocked(c.forwardLocked);
        summary.setImageCount(c.images);
        layout.setSummary(&summary);
        // Releasing the slide drops the element added by the previous case, so each case starts
        // with zero or one element.
        layout.releaseSlide();
        if (c.element) {
            auto* item = new CVXLSlideMediaItem;
            // Code 2 sets only the assign lock and code 3 only the save lock; the table shows the
            // save lock also blocks assigning, while the assign lock leaves saving allowed.
            item->setAssignLocked(c.element == 2);
            item->setSaveLocked(c.element == 3);
            layout.addElement(item);
        }
        EXPECT_EQ(layout.canSubmitAction(View::eventOf(c.action)), c.allowed);
        // The layout must not keep a pointer to the summary once it is destroyed at the end of the
        // loop body.
        layout.setSummary(nullptr);
    }
}

TEST_F(MessageViewLayoutTest, ASlideIsReleasedWhole)
{
    layout.setDuration(5000);
    layout.setText("hello");
    CVXLMediaRefHandle audio;
    audio.setMimeType("audio/amr");
    layout.setAudio(audio);
    layout.setAudioLocked(true);
    // Each addElement is expected to succeed for all three items.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(layout.addElement(new CVXLSlideMediaItem));
    EXPECT_EQ(layout.elementCount(), 3u);
    // Adding an element makes the layout its owner, and the first one added becomes current.
    EXPECT_EQ(layout.elementAt(0)->elementOwner(), &layout);
    EXPECT_EQ(layout.currentElement(), layout.elementAt(0));
    // Releasing the slide empties the elements, the current element, the duration, the text and
    // the audio, but leaves the audio lock set until clearAudioFlags.
    layout.releaseSlide();
    EXPECT_EQ(layout.elementCount(), 0u);
    EXPECT_EQ(layout.currentElement(), nullptr);
    EXPECT_FALSE(layout.hasDuration());
    EXPECT_FALSE(layout.hasText());
    EXPECT_FALSE(layout.hasAudio());
    EXPECT_TRUE(layout.audioLocked());
    layout.clearAudioFlags();
    EXPECT_FALSE(layout.audioLocked());
    // The loading flag is the layout's busy state.
    EXPECT_TRUE(layout.isBusy());
    layout.setLoading(false);
    EXPECT_TRUE(layout.isReady());
}

} // namespace
