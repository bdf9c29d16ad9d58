/*
 * Builds a CVXLLayoutMessageComposer from scenarios that ComposeFixture loads by name, then checks
 * the results. It checks how scenario fields map to at most sixteen slots and which element each
 * field's type and format give. It also checks how postfix rules read field values, which actions
 * the focused field's labels allow, and what becomes of the global contact list and the audio memo
 * over rebuilds and detachView. Both build helpers give the owner its pool and the layout its
 * owner before calling layout.build. Accepted submissions land in owner.actions, where the tests
 * read them back.
 */
#include "engine/screens/layouts/VXLLayoutMessageComposer.h"

#include "engine/core/scenario/ScenarioField.h"
#include "engine/screens/elements/VXLAudioElement.h"
#include "engine/screens/elements/VXLDisplayTextElement.h"
#include "engine/screens/elements/VXLMediaListElement.h"
#include "engine/screens/elements/VXLUserInputTextElement.h"
#include "tests/screens/ComposeFixture.h"
#include "tests/support/ScreenOwnerJob.h"
#include "tests/support/ScreenText.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Shares one scenario, the composer built from it and the owner job across a test; the job records
// every action the layout lets through in owner.actions.
class ComposerLayoutTest : public ComposeFixture {
public:
    // Builds the layout from the scenario as the Scenario Manager reads it.
    void build(const char* name)
    {
        // A fatal assertion inside a helper returns only from build, so a failed load leaves the
        // test running on an unbuilt layout.
        ASSERT_TRUE(load(name, scenario)) << name;
        owner.setPool(pool);
        layout.setOwner(&owner);
        // Comes after setPool and setOwner so the layout has an owner to submit actions to once it
        // is built.
        layout.build(&scenario);
    }
    // Indexes the scenario definition by field number, not by layout slot; in the recipients
    // scenario value(3) reads the subject that sits in slot 2.
    std::string value(std::uint32_t field) const { return scenario.fieldAt(field)->values().at(0).c_str(); }
    // The slot of a scenario field made the focused one.
    void focus(std::int32_t field) { layout.setCurrentElement(layout.getField(layout.slotOfField(field))); }
    CVXLAudioElement* buildAudioAnnotation(CScenarioLayout& audioScenario);

    CScenarioLayout scenario;
    CVXLLayoutMessageComposer layout;
    ScreenOwnerJob owner {10};
};

TEST_F(ComposerLayoutTest, ATitleFirstTakesNoSlotAndSeventeenVisibleFieldsMakeSixteen)
{
    // In "titled", field 0 is the title and takes no slot, so field 1 lands in slot 0.
    build("titled");
    EXPECT_EQ(std::string(layout.getTitle().c_str()), "A Title");
    EXPECT_EQ(layout.fieldCount(), 1u);
    EXPECT_EQ(layout.slotOfField(0), -1);
    EXPECT_EQ(layout.slotOfField(1), 0);
    EXPECT_EQ(layout.getField(0)->fieldIndex(), 1);
    // currentFieldSlot must be slot 0, the one holding field 1.
    EXPECT_EQ(layout.currentFieldSlot(), layout.getField(0)) << "initFocus names field 1";

    CScenarioLayout many;
    ASSERT_TRUE(load("many", many));
    ASSERT_EQ(many.fieldCount(), 17u);
    // Rebuilding the same layout on another scenario replaces the first build, title included.
    layout.build(&many);
    EXPECT_EQ(std::string(layout.getTitle().c_str()), "") << "the title went with its definition";
    EXPECT_EQ(layout.fieldCount(), 16u);
    EXPECT_EQ(layout.slotOfField(15), 15);
    // Field 16, the seventeenth, finds no slot, because slots run from 0 to 15; getField past them
    // gives null.
    EXPECT_EQ(layout.slotOfField(16), -1);
    EXPECT_EQ(layout.getField(16), nullptr);
}

// Each text field's element by its format bits, editability and modifiers;
// a value longer than the maximum is cut between characters and replaces
// the field's value.
TEST_F(ComposerLayoutTest, TextFieldsTakeTheirInputModeAndAreCutWhole)
{
    build("modes");
    struct Case {
        std::uint32_t field;
        bool input;
        std::uint32_t mode;
        std::uint32_t modifiers;
        const char* text;
    };
    const Case cases[] = {
        {0, true, CVXLLayoutMessageComposer::kInputModeEmail, 0, ""},
        {1, true, CVXLLayoutMessageComposer::kInputModeNumber, 0, ""},
        {2, true, CVXLLayoutMessageComposer::kInputModePhone, 0, ""},
        {3, true, CVXLLayoutMessageComposer::kInputModeUrl, 0, ""},
        {4, true, CVXLLayoutMessageComposer::kInputModeDecimal, 0, ""},
        {5, true, CVXLUserInputTextElement::kSingleLine, 0, ""},
        {6, true, CVXLUserInputTextElement::kShortMessage, 0, ""},
        // E-mail goes before telephone.
        {7, true, CVXLLayoutMessageComposer::kInputModeEmail, 0, ""},
        {8, false, 0, 0, "Fixed"},
        {9, true, CVXLUserInputTextElement::kSingleLine, kModifierPw | kModifierNws, ""},
        {10, true, CVXLUserInputTextElement::kSingleLine, 0, "h\xC3\xA9l"},
        {11, true, CVXLUserInputTextElement::kSingleLine, 0, "no upper limit at all"},
    };
    // With no title here, slot numbers equal field numbers, so getField(c.field) finds each case's
    // field.
    ASSERT_EQ(layout.fieldCount(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        CVXLElement* element = layout.getField(c.field)->value();
        ASSERT_NE(element, nullptr);
        if (!c.input) {
            ASSERT_NE(element->asDisplayText(), nullptr);
            EXPECT_EQ(std::string(element->asDisplayText()->text().c_str()), c.text);
            continue;
        }
        CVXLUserInputTextElement* input = element->asUserInputText();
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->inputMode(), c.mode);
        EXPECT_EQ(input->modifiers(), c.modifiers);
        EXPECT_EQ(std::string(input->text().c_str()), c.text);
        // Only cases with expected text check the definition; for a cut field it must now hold the
        // cut text, not the longer value from the scenario.
        if (*c.text) {
            EXPECT_EQ(value(c.field), c.text) << "the definition keeps what the screen shows";
        }
    }
}

TEST_F(ComposerLayoutTest, MediaListsTakeTheSelectedMediaOfTheirKinds)
{
    // One picture, one video and one sound are selected before the build, so each list can show
    // which kinds it admits.
    ASSERT_TRUE(selectPhonePicture());
    ASSERT_NE(selectMedia("clip", "video/3gpp"), nullptr);
    ASSERT_NE(selectMedia("song", "audio/amr"), nullptr);
    build("mixed");
    ASSERT_EQ(layout.fieldCount(), 2u);
    CVXLMediaListElement* picturesOnly = layout.getField(0)->value()->asMediaList();
    CVXLMediaListElement* both = layout.getField(1)->value()->asMediaList();
    ASSERT_NE(picturesOnly, nullptr);
    ASSERT_NE(both, nullptr);
    // The picture list takes one item from the three selected, and that item is not the video.
    ASSERT_EQ(picturesOnly->count(), 1u) << "a list typed \"images\" takes no videos";
    EXPECT_NE(std::string(picturesOnly->at(0)->id().c_str()), "clip");
    // The mixed list takes the picture and the video but not the song.
    EXPECT_EQ(both->count(), 2u) << "nor sounds";
    EXPECT_EQ(both->maxImages(), 2);
    EXPECT_EQ(both->maxVideos(), 2);
    EXPECT_EQ(layout.mixedList(), both) << "the last list of several kinds";
    EXPECT_TRUE(layout.validate(true));

    // Focusing the slot or the list inside it gives the same kind, and currentFieldSlot maps the
    // list back to slot 1.
    layout.setCurrentElement(layout.getField(1));
    EXPECT_EQ(layout.currentFieldKind(), CVXLLayoutMessageComposer::kKindMixedList);
    layout.setCurrentElement(both);
    EXPECT_EQ(layout.currentFieldKind(), CVXLLayoutMessageComposer::kKindMixedList);
    EXPECT_EQ(layout.currentFieldSlot(), layout.getField(1));
}

// Building again frees the first build's elements but never the global
// recipient list (ASan sees a double delete or a leak).
TEST_F(ComposerLayoutTest, BuildingTwiceLeavesTheGlobalContactsAlone)
{
    // The two recipients go into the client's global contact list before the build, so field 0
    // shows them.
    addRecipients(2);
    build("__vxl_sendto_recipients");
    CVXLContactListElement& contacts = client->getGlobalContacts();
    // Field 0's element is the global list itself, not a copy, which is why rebuilding and
    // detaching must leave it alive and filled.
    EXPECT_EQ(layout.getField(0)->value(), &contacts);
    EXPECT_EQ(contacts.maximum(), 10);
    layout.build(&scenario);
    layout.build(&scenario);
    EXPECT_EQ(layout.getField(0)->value(), &contacts);
    EXPECT_EQ(contacts.count(), 2u);
    // detachView empties the slots, but the global list keeps its two entries.
    layout.detachView();
    EXPECT_EQ(layout.fieldCount(), 0u);
    EXPECT_EQ(contacts.count(), 2u);
    EXPECT_EQ(std::string(contacts.at(1)->address().c_str()), "+15550101");
}

// Field values as rules see them (recipients 2, pictures 1, subject "abc",
// text empty, field 4 hidden), and the rules over them.
TEST_F(ComposerLayoutTest, RulesArePostfixOverFieldValues)
{
    addRecipients(2);
    ASSERT_TRUE(selectPhonePicture());
    build("rules");
    ASSERT_EQ(layout.fieldCount(), 4u);
    // Field values as the rules read them: two contacts give 2, one picture gives 1, "abc" gives
    // its length 3 and the empty text gives 0.
    EXPECT_EQ(layout.fieldValue(0), 2);
    EXPECT_EQ(layout.fieldValue(1), 1);
    EXPECT_EQ(layout.fieldValue(2), 3);
    EXPECT_EQ(layout.fieldValue(3), 0);
    const struct {
        const char* rule;
        bool holds;
    } cases[] = {
        {"", true},
        {"0>1", true},
        {"0<1", false},
        {"0=2", true},
        {"0E2", true},
        {"2G2", true},
        {"2L3", false},
        // Either field above 0.
        {"3>0,2>0+", true},
        {"3>0,1>0*", false},
        {"0>0,3>0,&", false},
        // A field without a slot, and an index past the 16 slots, are false.
        {"4>0", false},
        {"4<9", false},
        {"20<9", false},
        // Runs of operators: each takes the two topmost values.
        {"3>0,0>0,1>0*+", true},
        {"0>0,3>0,3>0+*", false},
        {"0>0,3>0,3>0*+", true},
        // No comparison: nothing is pushed.
        {"5", true},
    };
    // Terms are separated by commas, and each operator pops two values; the cases show that + is
    // or, * is and, and L is strict, since 2L3 compares 3 with 3. For example, "3>0,0>0,1>0*+"
    // pushes false, true and true; * combines the last two into true, and + combines false and
    // true into true. A rule that pushes nothing, empty or "5", holds.
    for (const auto& c : cases)
        EXPECT_EQ(layout.evaluateRule(c.rule), c.holds) << c.rule;
}

// The focused field's labels decide Continue and Modify; Update writes the
// typed text back into the definition.
TEST_F(ComposerLayoutTest, LabelsDecideTheActionsAndUpdateCommitsTheText)
{
    addRecipients(1);
    build("__vxl_sendto_recipients");
    EXPECT_EQ(std::string(layout.getTitle().c_str()), "Send To Contacts");
    // Recipients focused: "change" on a contact list is Modify.
    EXPECT_EQ(layout.labelState(), kFieldStateContinue);
    EXPECT_EQ(layout.errorLabelState(), kFieldStateModify);
    EXPECT_EQ(std::string(layout.labelText().c_str()), "Send");
    EXPECT_EQ(std::string(layout.errorLabelText().c_str()), "Change");
    // Each entry shows an action's kind and label; Update and Cancel are offered beside Continue
    // and Modify.
    EXPECT_EQ(screenText(layout),
        "Send To Contacts | unplaced Continue, unplaced Modify, unplaced Update, unplaced Cancel, hard Back, "
        "hard Exit");

    // The subject: no error label, so no Modify.
    focus(3);
    EXPECT_EQ(layout.errorLabelState(), kFieldStateNone);
    // Modify now carries a leading minus, while the rest of the screen is unchanged.
    EXPECT_EQ(screenText(layout),
        "Send To Contacts | unplaced Continue, -unplaced Modify, unplaced Update, unplaced Cancel, hard "
        "Back, hard Exit");
    CVXLUserInputTextElement* subject = layout.getField(2)->value()->asUserInputText();
    ASSERT_NE(subject, nullptr);
    // setText changes only the element; the definition still reads empty until Update commits it,
    // after which the element is no longer modified.
    ASSERT_EQ(subject->setText("Beach"), 1);
    EXPECT_EQ(value(3), "");
    EXPECT_EQ(submitByLabel(layout, "Update"), true);
    EXPECT_EQ(value(3), "Beach");
    EXPECT_FALSE(subject->isModified());
    EXPECT_EQ(submitByLabel(layout, "Help"), false) << "not offered in state 0";

    // Nothing focused: Continue is refused, Cancel never.
    layout.setCurrentElement(nullptr);
    // With no focus, Continue returns 0 and never reaches the owner, while Cancel goes through;
    // owner.actions lists the earlier Update submission first, then Cancel.
    EXPECT_EQ(layout.submitAction(0xC0067), 0);
    EXPECT_EQ(layout.submitAction(0xC0068), 1);
    EXPECT_EQ(owner.actions, (std::vector<std::uint32_t> {0xC0069, 0xC0068}));
}

TEST_F(ComposerLayoutTest, ValidationChecksTheLimitsOfEditableFields)
{
    // No recipients are added before this build, so the global list starts empty.
    build("__vxl_sendto_recipients");
    focus(3);
    EXPECT_FALSE(layout.validate(false)) << "no recipient, at least one wanted";
    // validate(true) passes with no recipients, while validate(false) needs at least one.
    EXPECT_TRUE(layout.validate(true)) << "media only";
    // Contacts added after the build still count, because the field's element is the global list
    // itself.
    addRecipients(1);
    EXPECT_TRUE(layout.validate(false));
    addRecipients(10);
    // Eleven recipients exceed the maximum of 10.
    EXPECT_FALSE(layout.validate(false)) << "11 of at most 10";
    client->getGlobalContacts().clear();
    addRecipients(1);
    focus(1);
    EXPECT_FALSE(layout.validate(false)) << "the focused field asks to be modified";
}

// The layout built on a scenario of one audio annotation field: its value.
CVXLAudioElement* ComposerLayoutTest::buildAudioAnnotation(CScenarioLayout& audioScenario)
{
    // Describes one visible, editable field of type "audioAnn" with a list maximum of "1", adds it
    // to the given scenario and builds the layout on it. The result is null if adding fails, if
    // slot 0 is empty or if its element is not an audio element.
    auto* field = new CScenarioField;
    field->fieldDescription().setType("audioAnn");
    field->fieldDescription().setVisible(true);
    field->fieldDescription().setEditable(true);
    field->fieldDescription().setMaxList("1");
    if (!audioScenario.addField(field))
        return nullptr;
    owner.setPool(pool);
    layout.setOwner(&owner);
    layout.build(&audioScenario);
    CVXLElement* value = layout.getField(0) ? layout.getField(0)->value() : nullptr;
    return value ? value->asAudio() : nullptr;
}

TEST_F(ComposerLayoutTest, AnAudioAnnotationIsTakenOnUpdateAndFreedWithTheView)
{
    CScenarioLayout audioScenario;
    CVXLAudioElement* audio = buildAudioAnnotation(audioScenario);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(layout.fieldValue(0), 0);
    // Setting a memo alone does not change fieldValue; only the Update submission below hands the
    // memo to the layout.
    audio->setAudio(new CVXLMediaItem);
    // 0xC0069 is the action the labels test recorded for Update.
    EXPECT_EQ(layout.submitAction(0xC0069), 1);
    EXPECT_NE(layout.audio(), nullptr);
    EXPECT_EQ(layout.fieldValue(0), 1);
    layout.detachView();
    // detachView drops the memo that the layout took.
    EXPECT_EQ(layout.audio(), nullptr);
}

// The memo taken on an Update stays the layout's while the field is left
// alone, and goes when the field is changed to empty (the user removed it).
TEST_F(ComposerLayoutTest, AnAudioAnnotationRemovedAfterItWasTakenLeavesTheLayout)
{
    CScenarioLayout audioScenario;
    CVXLAudioElement* audio = buildAudioAnnotation(audioScenario);
    ASSERT_NE(audio, nullptr);
    audio->setAudio(new CVXLMediaItem);
    ASSERT_EQ(layout.submitAction(0xC0069), 1);
    ASSERT_NE(layout.audio(), nullptr);

    // A second Update with the memo unchanged keeps the one already taken.
    ASSERT_EQ(layout.submitAction(0xC0069), 1);
    EXPECT_NE(layout.audio(), nullptr) << "an Update with the field untouched keeps the memo";
    audio->setAudio(nullptr);
    // After the memo is cleared, Update drops the layout's memo and the field's value falls back
    // to 0.
    ASSERT_EQ(layout.submitAction(0xC0069), 1);
    EXPECT_EQ(layout.audio(), nullptr) << "the removed memo would go with the message";
    EXPECT_EQ(layout.fieldValue(0), 0);
    layout.detachView();
}

} // namespace
