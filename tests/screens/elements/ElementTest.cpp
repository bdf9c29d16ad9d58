/*
 * Unit tests for single screen elements, each built on its own rather than through a screen, next
 * to an engine that is only created so that elements can reach its UI job pool services, error
 * code and global contact list. The tests cover text limits counted in UTF-8 characters,
 * modification flags cleared by commit, which elements own what they hold (contact entries, media
 * items, field values, recordings), the element type codes and the casts keyed to them, and the
 * contact chooser's claim on the global contact list. CVXLObjectWatch shows whether a watched
 * object has been deleted.
 */
#include "engine/client/VXLClient.h"
#include "engine/core/base/VXLObjectWatch.h"
#include "engine/core/scenario/ScenarioCodes.h"
#include "engine/core/scenario/ScenarioField.h"
#include "engine/core/scenario/ScenarioLayout.h"
#include "engine/media/VXLAlbum.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/media/VXLMediaItemElement.h"
#include "engine/messaging/store/VXLAddressee.h"
#include "engine/messaging/store/VXLMessageSummary.h"
#include "engine/screens/elements/VXLAudioElement.h"
#include "engine/screens/elements/VXLChoiceElement.h"
#include "engine/screens/elements/VXLContactListElement.h"
#include "engine/screens/elements/VXLDisplayTextElement.h"
#include "engine/screens/elements/VXLEditTextElement.h"
#include "engine/screens/elements/VXLFieldElement.h"
#include "engine/screens/elements/VXLMediaListElement.h"
#include "engine/screens/elements/VXLMenuItemElement.h"
#include "engine/screens/elements/VXLUserInputTextElement.h"
#include "engine/screens/jobs/VXLUiJobPool.h"
#include "engine/screens/layouts/VXLLayoutContactChooser.h"
#include "tests/support/EngineDriver.h"
#include "tests/support/ScreenOwnerJob.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The engine is made with create() alone, not startUp(): these tests need its client but run no
// ticks.
class ElementTest : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(engine.create()); }

    EngineDriver engine;
};

// The maximum counts characters: "é" is two bytes and one character.
TEST_F(ElementTest, TextInputRefusesMoreCharactersThanItsMaximum)
{
    struct Case {
        const char* text;
        bool taken;
    };
    // With a maximum of 5: "abcdef" is six characters and refused; five "é" are ten bytes but five
    // characters and taken, six are refused; "€", the smiley and "abc" are 3+4+3 = 10 bytes but
    // five characters and taken.
    const Case cases[] = {
        {"", true},
        {"abcde", true},
        {"abcdef", false},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", true},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9x", false},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80"
         "abc",
            true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The second argument is the maximum character count.
        CVXLUserInputTextElement input(0, 5);
        input.setServices(engine.client()->getUiJobPool()->services());
        // "kept" is set first so that a refused text can be seen to leave the previous text in
        // place.
        ASSERT_EQ(input.setText("kept"), 1);
        // The error code is cleared so the check below sees only what this setText reported.
        engine.client()->setErrorCode(0);
        EXPECT_EQ(input.setText(c.text), c.taken ? 1 : 0);
        EXPECT_EQ(std::string(input.text().c_str()), c.taken ? c.text : "kept");
        EXPECT_EQ(engine.client()->getErrorCode(), c.taken ? 0 : CVXLUserInputTextElement::kTextTooLong);
    }
}

TEST_F(ElementTest, CommitEndsTheModificationUntilTheNextChange)
{
    CVXLUserInputTextElement input(0, 10);
    CVXLEditTextElement edit;
    CVXLContactListElement contacts;
    CVXLElement* const elements[] = {&input, &edit, &contacts};
    input.setText("a");
    edit.setText("b");
    contacts.addNew();
    // Each kind of element is checked: it is modified after its first change, and commit clears
    // the flag.
    for (CVXLElement* element : elements) {
        SCOPED_TRACE(element->elementType());
        EXPECT_TRUE(element->isModified());
        element->commit();
        EXPECT_FALSE(element->isModified());
    }
    // Removing a contact counts as a change just as setting text does.
    input.setText("c");
    edit.setText("d");
    contacts.remove(contacts.at(0));
    for (CVXLElement* element : elements)
        EXPECT_TRUE(element->isModified()) << element->elementType();
}

TEST_F(ElementTest, ContactListOwnsItsEntriesAndCopiesThem)
{
    CVXLContactListElement list;
    // A new contact list allows between 1 and 25 entries.
    EXPECT_EQ(list.minimum(), 1);
    EXPECT_EQ(list.maximum(), 25);
    list.addNew()->set(1, "+15551234", "Ann");
    list.addNew()->set(3, "bob@example.com", "Bob");
    EXPECT_EQ(list.count(), 2u);
    // An index equal to the count gives null rather than failing.
    EXPECT_EQ(list.at(2), nullptr);
    EXPECT_EQ(list.changeCount(), 2);

    CVXLContactListElement copy;
    // The target already holds an entry, so a count of 2 after assignment shows that assignment
    // replaces the entries rather than appending to them.
    copy.addNew();
    copy = list;
    ASSERT_EQ(copy.count(), 2u);
    // Entries are copied: the copy's entries are other objects with the same address, name and
    // kind.
    EXPECT_NE(copy.at(0), list.at(0));
    EXPECT_STREQ(copy.at(1)->address().c_str(), "bob@example.com");
    EXPECT_STREQ(copy.at(1)->displayName().c_str(), "Bob");
    EXPECT_EQ(copy.at(1)->kind(), 3);
    // The change count is carried over by assignment.
    EXPECT_EQ(copy.changeCount(), 2);

    CVXLAddressee stranger;
    // An addressee that is not in the list is refused and leaves the list unchanged.
    EXPECT_FALSE(list.remove(&stranger));
    EXPECT_TRUE(list.remove(list.at(0)));
    EXPECT_EQ(list.count(), 1u);
    list.removeAll();
    EXPECT_EQ(list.count(), 0u);
    // Emptying the source leaves the copy's entries untouched.
    EXPECT_EQ(copy.count(), 2u);
}

TEST_F(ElementTest, MediaListHoldsItemsItDoesNotOwn)
{
    // The items live on the stack and the list only points at them.
    CVXLMediaItem first;
    CVXLMediaItem second;
    CVXLMediaListElement list;
    EXPECT_TRUE(list.append(&first));
    EXPECT_TRUE(list.append(&second));
    EXPECT_EQ(list.at(1), &second);
    EXPECT_EQ(list.at(2), nullptr);
    EXPECT_TRUE(list.remove(&first));
    // A second removal of the same item fails, since the list no longer holds it.
    EXPECT_FALSE(list.remove(&first));
    EXPECT_EQ(list.count(), 1u);
    EXPECT_EQ(list.at(0), &second);
}

TEST_F(ElementTest, TypeCodes)
{
    struct Case {
        std::uint32_t type;
        std::uint32_t expected;
    };
    // Two element classes share code 9; no cast below is keyed to 9 or 16.
    const Case cases[] = {
        {CVXLAudioElement().elementType(), 1},
        {CVXLFieldElement().elementType(), 3},
        {CVXLContactListElement().elementType(), 5},
        {CVXLMediaListElement().elementType(), 7},
        {CVXLEditTextElement().elementType(), 9},
        {CVXLMenuItemElement().elementType(), 9},
        {CVXLDisplayTextElement().elementType(), 15},
        {CVXLRangedElement().elementType(), 16},
        {CVXLUserInputTextElement().elementType(), 17},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.type, c.expected);
    // A menu item keeps its text and its checked state.
    CVXLMenuItemElement entry;
    entry.setText("Blog");
    entry.toggleChecked();
    EXPECT_STREQ(entry.text().c_str(), "Blog");
    EXPECT_TRUE(entry.isChecked());
}

// A text the screen shortens keeps whole characters: "é" is two bytes, "€"
// three, the smiley four; a stray continuation byte stays with what it follows.
TEST_F(ElementTest, TextIsCutBetweenCharacters)
{
    struct Case {
        const char* text;
        std::int32_t maximum;
        const char* cut;
    };
    // A maximum of -1 leaves any text as it is and 0 gives an empty text; "a\xC3\xA9b" cut to 2
    // keeps "a" and the two-byte "é", 3 bytes; the two leading continuation bytes add no
    // character, so a maximum of 1 keeps them with "a".
    const Case cases[] = {
        {"abcdef", 3, "abc"},
        {"abc", 3, "abc"},
        {"abc", 0, ""},
        {"abc", -1, "abc"},
        {"a\xC3\xA9"
         "b",
            2, "a\xC3\xA9"},
        {"\xE2\x82\xAC\xE2\x82\xAC", 1, "\xE2\x82\xAC"},
        {"x\xF0\x9F\x98\x80y", 2, "x\xF0\x9F\x98\x80"},
        {"\x80\x80"
         "ab",
            1,
            "\x80\x80"
            "a"},
        {"", 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CVXLUserInputTextElement input(0, c.maximum);
        const CVXLString cut = input.cutToMaximum(c.text);
        EXPECT_EQ(std::string(cut.c_str()), c.cut);
        // Only a limited cut is checked: it must fit its maximum and be accepted by setText as it
        // stands.
        if (c.maximum >= 0) {
            EXPECT_LE(CVXLUserInputTextElement::characterCount(cut), static_cast<std::uint32_t>(c.maximum));
            EXPECT_EQ(input.setText(cut), 1) << "a cut text is always taken";
        }
    }
}

// Each cast gives the element only when its type code is the cast's; the user
// interface unwraps a field slot and casts the value inside.
TEST_F(ElementTest, CastsAnswerOnlyForTheirOwnType)
{
    CVXLAlbum album;
    CVXLAudioElement audio;
    CVXLFieldElement field;
    CVXLContactListElement contacts;
    CVXLMediaItemElement record;
    CVXLMediaListElement mediaList;
    CVXLMediaItem mediaItem;
    CVXLMessageSummary summary;
    CVXLDisplayTextElement display;
    CVXLUserInputTextElement input;
    CVXLChoiceElement choice;
    CVXLMenuItemElement menuItem;
    CVXLRangedElement ranged;
    CVXLElement* const elements[] = {&album, &audio, &field, &contacts, &record, &mediaList, &mediaItem,
        &summary, &display, &input, &choice, &menuItem, &ranged};
    for (CVXLElement* element : elements) {
        SCOPED_TRACE(element->elementType());
        const std::uint32_t type = element->elementType();
        // Each entry pairs a type code with what the matching cast returns for this element.
        const struct {
            std::uint32_t code;
            const void* cast;
        } casts[] = {
            {0, element->asType0()},
            {1, element->asAudio()},
            {3, element->asReference()},
            {5, element->asContactList()},
            {6, element->asType6()},
            {7, element->asMediaList()},
            {8, element->asMediaItem()},
            {11, element->asMessageSummary()},
            {15, element->asDisplayText()},
            {17, element->asUserInputText()},
        };
        // The cast whose code equals the element's type must return the element itself, and every
        // other cast null.
        for (const auto& cast : casts)
            EXPECT_EQ(cast.cast, cast.code == type ? static_cast<const void*>(element) : nullptr)
                << cast.code;
    }

    // The slot takes the value; the field code 3 cast then reaches it through value().
    auto* value = new CVXLUserInputTextElement(0, 5);
    field.setValue(value);
    CVXLElement& slot = field;
    ASSERT_NE(slot.asReference(), nullptr);
    EXPECT_EQ(slot.asReference()->value()->asUserInputText(), value);
    EXPECT_EQ(slot.asReference()->value()->asContactList(), nullptr);
}

// A slot reads its label and kind from the scenario field it was built from,
// and owns its value element, except a contact list (the global one).
TEST_F(ElementTest, FieldSlotReadsItsScenarioFieldAndOwnsItsValue)
{
    // The type strings "subj" and "addrList" are what the slot maps to kFieldSubject and
    // kFieldAddressList.
    CScenarioLayout scenario;
    const struct {
        const char* type;
        const char* caption;
    } fields[] = {{"subj", "Subject"}, {"addrList", "To"}};
    for (const auto& f : fields) {
        auto* field = new CScenarioField;
        field->fieldDescription().setType(f.type);
        field->fieldDescription().setCaption(f.caption);
        ASSERT_TRUE(scenario.addField(field));
    }
    const struct {
        const CScenarioLayout* layout;
        std::int32_t index;
        const char* label;
        std::int32_t kind;
    } cases[] = {
        {&scenario, 0, "Subject", kFieldSubject},
        {&scenario, 1, "To", kFieldAddressList},
        {&scenario, 2, "", kFieldOther},
        {&scenario, -1, "", kFieldOther},
        {nullptr, 0, "", kFieldOther},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        CVXLFieldElement slot;
        slot.setField(c.layout, c.index);
        EXPECT_EQ(std::string(slot.fieldLabel().c_str()), c.label);
        EXPECT_EQ(slot.fieldKind(), c.kind);
        EXPECT_EQ(slot.field() != nullptr, c.kind != kFieldOther);
    }

    CVXLContactListElement& global = engine.client()->getGlobalContacts();
    global.addNew();
    // The watch lets the test see whether the slot deleted a value it held.
    CVXLObjectWatch alive;
    auto* first = new CVXLUserInputTextElement(0, 10);
    auto* second = new CVXLDisplayTextElement;
    alive.add(first);
    alive.add(second);
    {
        CVXLFieldElement slot;
        slot.setValue(first);
        // Setting the value it already holds keeps it alive; deleting it here would leave the slot
        // holding a deleted object.
        slot.setValue(first);
        EXPECT_TRUE(alive.contains(first)) << "setting the same value again keeps it";
        slot.setValue(second);
        EXPECT_FALSE(alive.contains(first));
        // Replacing a value with the global list deletes the old value.
        slot.setValue(&global);
        EXPECT_FALSE(alive.contains(second));
        // Clearing and then setting the global list again must leave the global list undeleted
        // when the slot goes out of scope.
        slot.setValue(nullptr);
        slot.setValue(&global);
    }
    EXPECT_EQ(global.count(), 1u) << "the global list outlives every slot that showed it";
}

// The audio element holds a recording until the layout takes it; a change of
// recording counts until committed.
TEST_F(ElementTest, AudioElementHoldsItsRecordingUntilTaken)
{
    CVXLObjectWatch alive;
    auto* first = new CVXLDisplayTextElement;
    auto* second = new CVXLDisplayTextElement;
    alive.add(first);
    alive.add(second);
    CVXLObject* taken = nullptr;
    {
        // The audio element starts unmodified; each setAudio returns 1 and marks it modified until
        // commit.
        CVXLAudioElement audio(0, 1);
        EXPECT_FALSE(audio.isModified());
        EXPECT_EQ(audio.setAudio(first), 1);
        EXPECT_TRUE(audio.isModified());
        audio.commit();
        EXPECT_FALSE(audio.isModified());
        EXPECT_EQ(audio.setAudio(second), 1);
        EXPECT_FALSE(alive.contains(first)) << "a replaced recording is deleted";
        EXPECT_TRUE(audio.isModified());
        // takeAudio hands the recording to the caller and leaves the element empty, so its
        // destructor leaves that recording alone.
        taken = audio.takeAudio();
        EXPECT_EQ(audio.audio(), nullptr);
        // This unwatched recording is left for the element's destructor to delete.
        EXPECT_EQ(audio.setAudio(new CVXLDisplayTextElement), 1);
    }
    EXPECT_EQ(taken, second);
    EXPECT_TRUE(alive.contains(second)) << "a taken recording is the taker's";
    // The taken recording is the test's to delete.
    delete taken;
}

// The contact chooser claims the global list when prepared and lets go of it
// when it goes, so the list never names a freed layout.
TEST_F(ElementTest, ContactChooserClaimsTheGlobalListWhilePrepared)
{
    CVXLContactListElement& global = engine.client()->getGlobalContacts();
    // No layout owns the global list before a chooser is prepared.
    EXPECT_EQ(global.elementOwner(), nullptr);
    ScreenOwnerJob owner;
    // The owner job is wired to the client and owns both choosers, so prepare can reach the global
    // list.
    owner.wireTo(engine.client());
    auto chooser = std::make_unique<CVXLLayoutContactChooser>();
    owner.own(*chooser);
    EXPECT_TRUE(chooser->prepare());
    EXPECT_EQ(global.elementOwner(), chooser.get());
    // A second chooser prepared later takes the claim over from the first.
    CVXLLayoutContactChooser second;
    owner.own(second);
    EXPECT_TRUE(second.prepare());
    // Destroying the first chooser, no longer the owner, must leave the second one's claim in
    // place.
    chooser.reset();
    EXPECT_EQ(global.elementOwner(), &second) << "only the owner lets go";
}

} // namespace
