/*
 * Turns a scenario layout into an edit screen of up to kMaxSlots field slots, each holding a value
 * element chosen by field type: text input, display text, media list, contacts, audio memo or
 * album. build fills the slots and records which field index maps to which slot. fieldValue
 * measures each slot. The soft-key rules evaluate those measures to pick captions and states.
 * canSubmitAction, validate and submitAction act on these states. The composer owns the audio memo
 * and the slot values it creates, and keeps three list pointers that forgetValue must clear
 * whenever a slot value is replaced.
 */
#include "engine/screens/layouts/VXLLayoutMessageComposer.h"

#include "engine/access/MediaAccessManager.h"
#include "engine/core/scenario/ScenarioCodes.h"
#include "engine/core/scenario/ScenarioField.h"
#include "engine/core/scenario/ScenarioLabel.h"
#include "engine/core/scenario/ScenarioLayout.h"
#include "engine/media/VXLAlbum.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/media/VXLMediaRef.h"
#include "engine/screens/elements/VXLAudioElement.h"
#include "engine/screens/elements/VXLContactListElement.h"
#include "engine/screens/elements/VXLDisplayTextElement.h"
#include "engine/screens/elements/VXLMediaListElement.h"
#include "engine/screens/elements/VXLMenuItemElement.h"
#include "engine/screens/elements/VXLUserInputTextElement.h"
#include "engine/screens/services/VXLScreenServices.h"

#include <iterator>
#include <vector>

namespace {

constexpr std::uint32_t composerEvent(std::uint32_t action)
{
    return layoutEventId(kLayoutMessageComposer, action);
}

// States 0 and 3 share labels; state 3 also offers Help, state 2 only Continue, Back and Exit, and
// state 1 has no rows.
constexpr CVXLLayoutCommandRow kComposerRows[] = {
    {0, composerEvent(kLayoutActionContinue), kActionKindUnplaced, 420},
    {0, composerEvent(kLayoutActionModify), kActionKindUnplaced, 421},
    {0, composerEvent(kLayoutActionUpdate), kActionKindUnplaced, 422},
    {0, composerEvent(kLayoutActionCancel), kActionKindUnplaced, 423},
    {0, composerEvent(kLayoutActionBack), kActionKindHardKey, 424},
    {0, composerEvent(kLayoutActionExit), kActionKindHardKey, 425},
    {2, composerEvent(kLayoutActionContinue), kActionKindUnplaced, 427},
    {2, composerEvent(kLayoutActionBack), kActionKindHardKey, 429},
    {2, composerEvent(kLayoutActionExit), kActionKindHardKey, 430},
    {3, composerEvent(kLayoutActionContinue), kActionKindUnplaced, 420},
    {3, composerEvent(kLayoutActionModify), kActionKindUnplaced, 421},
    {3, composerEvent(kLayoutActionUpdate), kActionKindUnplaced, 422},
    {3, composerEvent(kLayoutActionCancel), kActionKindUnplaced, 423},
    {3, composerEvent(kLayoutActionHelp), kActionKindUnplaced, 426},
    {3, composerEvent(kLayoutActionBack), kActionKindHardKey, 424},
    {3, composerEvent(kLayoutActionExit), kActionKindHardKey, 425},
};

constexpr const char* kImages = "images";
constexpr const char* kVideos = "videos";

bool startsWith(const CVXLString& text, const char* prefix)
{
    // True only when the prefix occurs at position 0, so "image/png" starts with "image/" but
    // "x-image/png" does not.
    return text.find(prefix) == 0;
}

// The selected items of the Media Access Manager.
std::vector<CVXLMediaItem*> selection(CVXLScreenServices* screen)
{
    // Empty without screen services or a manager.
    CMediaAccessManager* media = screen ? screen->mediaAccess() : nullptr;
    return media ? media->selectedMedia() : std::vector<CVXLMediaItem*>();
}

CVXLString mimeTypeOf(const CVXLMediaItem* item)
{
    // Items without a media reference give an empty type and match no prefix.
    const CVXLMediaRef* ref = item ? item->mediaRef().get() : nullptr;
    return ref ? ref->getMimeType() : CVXLString();
}

// Selected items whose MIME type begins with the prefix.
std::int32_t countSelected(const std::vector<CVXLMediaItem*>& items, const char* prefix)
{
    std::int32_t count = 0;
    for (const CVXLMediaItem* item : items)
        if (startsWith(mimeTypeOf(item), prefix))
            ++count;
    return count;
}

bool typeListHas(const CScenarioFieldDescription& description, const char* name)
{
    for (std::uint32_t i = 0; i < description.typeNameCount(); ++i)
        if (description.typeName(i) == name)
            return true;
    return false;
}

bool within(std::int32_t value, std::int32_t minimum, std::int32_t maximum)
{
    // A negative maximum means no upper bound: within(5, 1, -1) is true, while within(0, 1, -1) is
    // false.
    return value >= minimum && (maximum < 0 || value <= maximum);
}

std::uint32_t inputModeOf(std::uint32_t formats, std::int32_t type)
{
    // The first matching format bit wins, in the order email, number, phone, URL, decimal; with no
    // bit set, the field type picks short-message or single-line entry.
    if (formats & kInputEmail)
        return CVXLLayoutMessageComposer::kInputModeEmail;
    if (formats & kInputNumber)
        return CVXLLayoutMessageComposer::kInputModeNumber;
    if (formats & kInputPhone)
        return CVXLLayoutMessageComposer::kInputModePhone;
    if (formats & kInputUrl)
        return CVXLLayoutMessageComposer::kInputModeUrl;
    if (formats & kInputDecimal)
        return CVXLLayoutMessageComposer::kInputModeDecimal;
    return type == kFieldShortMessage ? CVXLUserInputTextElement::kShortMessage
                                      : CVXLUserInputTextElement::kSingleLine;
}

// A label's action (1 based) as the state of the field.
std::uint32_t stateOfAction(std::int32_t action)
{
    // Both Send and DispErr lead to Continue; unknown actions give no state.
    switch (action) {
    case kActionSend:
    case kActionDispErr:
        return kFieldStateContinue;
    case kActionChange:
        return kFieldStateChange;
    case kActionAdd:
        return kFieldStateAdd;
    case kActionClear:
        return kFieldStateClear;
    case kActionCancel:
        return kFieldStateCancel;
    case kActionView:
        return kFieldStateView;
    default:
        return kFieldStateNone;
    }
}

// The leading decimal digits at p (0 when there are none); p moves past them.
std::int32_t readNumber(const char*& p)
{
    // Accumulates in 64 bits and stops adding digits once the value reaches the int32 maximum, but
    // still skips the remaining digits. "12<3" returns 12 and leaves p on '<', and a longer run of
    // digits saturates at 0x7FFFFFFF.
    std::int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value < 0x7FFFFFFF)
            value = value * 10 + (*p - '0');
        ++p;
    }
    return value > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(value);
}

// A stack of truth values whose oldest falls off the bottom.
class TruthStack {
public:
    // Every level starts true, so the result of an empty rule, and anything read from below the
    // pushed terms, is true.
    TruthStack()
    {
        for (bool& v : values_)
            v = true;
    }
    // A push beyond kRuleStackDepth loses the oldest value at the bottom.
    void push(bool value)
    {
        for (std::uint32_t i = CVXLLayoutMessageComposer::kRuleStackDepth - 1; i > 0; --i)
            values_[i] = values_[i - 1];
        values_[0] = value;
    }
    // The bottom is refilled with true, so popping more than was pushed yields true.
    bool pop()
    {
        const bool top = values_[0];
        for (std::uint32_t i = 0; i + 1 < CVXLLayoutMessageComposer::kRuleStackDepth; ++i)
            values_[i] = values_[i + 1];
        values_[CVXLLayoutMessageComposer::kRuleStackDepth - 1] = true;
        return top;
    }
    bool top() const { return values_[0]; }

private:
    bool values_[CVXLLayoutMessageComposer::kRuleStackDepth];
};

} // namespace

// -1 marks field indexes that have no slot; slotOfField returns it unchanged.
CVXLLayoutMessageComposer::CVXLLayoutMessageComposer()
    : CVXLLayout(kLayoutMessageComposer)
{
    for (std::int32_t& entry : fieldMap_)
        entry = -1;
}

// clearSlots also deletes the held audio memo.
CVXLLayoutMessageComposer::~CVXLLayoutMessageComposer()
{
    clearSlots();
}

const CVXLLayoutCommandRow* CVXLLayoutMessageComposer::getCommandTable() const
{
    return kComposerRows;
}

std::uint32_t CVXLLayoutMessageComposer::getCommandCount() const
{
    return static_cast<std::uint32_t>(std::size(kComposerRows));
}

// Empties every slot and the field map, forgets the three media lists, deletes the audio memo and
// drops focus, leaving no slots.
void CVXLLayoutMessageComposer::clearSlots()
{
    for (CVXLFieldElement& slot : slots_)
        slot.setValue(nullptr);
    for (std::int32_t& entry : fieldMap_)
        entry = -1;
    videoList_ = nullptr;
    imageList_ = nullptr;
    mixedList_ = nullptr;
    mixedSlot_ = nullptr;
    slotCount_ = 0;
    delete audio_;
    audio_ = nullptr;
    setCurrentElement(nullptr);
}

// Only clears the composer's own pointers to the value; replacing the slot's value is left to the
// caller. The mixed list also clears its slot pointer.
void CVXLLayoutMessageComposer::forgetValue(const CVXLElement* value)
{
    if (!value)
        return;
    if (value == videoList_)
        videoList_ = nullptr;
    if (value == imageList_)
        imageList_ = nullptr;
    if (value == mixedList_) {
        mixedList_ = nullptr;
        mixedSlot_ = nullptr;
    }
}

// Detaching the old values first keeps the list pointers from referring to replaced elements. The
// audio memo and album_ survive a rebuild.
void CVXLLayoutMessageComposer::build(CScenarioLayout* scenario)
{
    for (CVXLFieldElement& slot : slots_) {
        forgetValue(slot.value());
        slot.setValue(nullptr);
    }
    for (std::int32_t& entry : fieldMap_)
        entry = -1;
    setCurrentElement(nullptr);
    scenario_ = scenario;
    slotCount_ = 0;
    title_ = CVXLString();
    helpFlag_ = 0;
    scenarioFlag_ = scenario && scenario->isConfiguration() ? 1 : 0;
    if (!scenario)
        return;
    // Fields are capped to kMaxSlots so that fieldMap_, indexed by field index, stays within
    // bounds.
    const std::uint32_t fields = scenario->fieldCount() < kMaxSlots ? scenario->fieldCount() : kMaxSlots;
    for (std::uint32_t i = 0; i < fields && slotCount_ < kMaxSlots; ++i) {
        const CScenarioField* field = scenario->fieldAt(i);
        if (!field || !field->fieldDescription().visible())
            continue;
        // The slot is set up before makeValue; when makeValue rejects the field (for example a
        // title), slotCount_ does not advance and the next visible field reuses the slot. A
        // rejected field therefore gets no map entry and can never take focus.
        CVXLFieldElement& slot = slots_[slotCount_];
        slot.setElementOwner(this);
        slot.setField(scenario, static_cast<std::int32_t>(i));
        if (!makeValue(slotCount_, *field))
            continue;
        if (static_cast<std::int32_t>(i) == scenario->initialFocus())
            setCurrentElement(&slot);
        fieldMap_[i] = static_cast<std::int32_t>(slotCount_);
        ++slotCount_;
    }
}

// Returns whether the field gets a slot. The bounds of its first type entry size the contacts
// range, the audio memo and text input. The title only stores the caption, and unhandled types are
// rejected.
bool CVXLLayoutMessageComposer::makeValue(std::uint32_t slotIndex, const CScenarioField& field)
{
    CVXLFieldElement& slot = slots_[slotIndex];
    const CScenarioFieldDescription& description = field.fieldDescription();
    const std::int32_t type = description.typeCode();
    const std::int32_t minimum = description.minAt(0);
    const std::int32_t maximum = description.upperLimit(0);
    switch (type) {
    case kFieldImages:
        buildMediaList(slotIndex, field, kListImages);
        return true;
    case kFieldVideos:
        buildMediaList(slotIndex, field, kListVideos);
        return true;
    case kFieldTypeList:
        buildMediaList(slotIndex, field, kListMixed);
        return true;
    case kFieldAddressList:
        // The shared contact container is used with the field's range; without one the slot's
        // value is not set here, but the field still keeps its slot.
        if (CVXLContactListElement* contacts = globalContactContainer()) {
            contacts->setRange(minimum, maximum);
            slot.setValue(contacts);
        }
        return true;
    case kFieldTitle:
        title_ = description.caption();
        return false;
    case kFieldAudioAnnotation:
        slot.setValue(description.editable() ? new CVXLAudioElement(minimum, maximum) : nullptr);
        return true;
    case kFieldAlbums:
        // A copy of the chosen album, or an empty album when none has been chosen.
        slot.setValue(album_ ? new CVXLAlbum(*album_) : new CVXLAlbum);
        return true;
    case kFieldHelp: {
        // Any help field makes the Help command available.
        helpFlag_ = 1;
        auto* text = new CVXLDisplayTextElement;
        if (text)
            text->setRecordText(field.values().at(0));
        slot.setValue(text);
        return true;
    }
    case kFieldSubject:
    case kFieldShortMessage:
    case kFieldAddress: {
        const CVXLString value = field.values().at(0);
        // Read-only fields show their first value as plain text.
        if (!description.editable()) {
            auto* text = new CVXLDisplayTextElement;
            if (text)
                text->setRecordText(value);
            slot.setValue(text);
            return true;
        }
        auto* input = new CVXLUserInputTextElement(minimum, maximum);
        if (!input) {
            slot.setValue(nullptr);
            return true;
        }
        input->setServices(services());
        // For example, a stored value of 200 characters with a maximum of 160 is cut to 160, and
        // the cut text replaces the field's values, so later counting in fieldValue sees the same
        // text.
        const CVXLString cut = input->cutToMaximum(value);
        if (cut.length() != value.length()) {
            // The definition keeps what the screen shows.
            auto& values = const_cast<CScenarioField&>(field).values();
            values.clear();
            values.append(cut);
        }
        input->setText(cut);
        input->setInputMode(inputModeOf(description.inputFormats(), type));
        input->setModifiers(description.modifiers());
        slot.setValue(input);
        return true;
    }
    default:
        // Composites and other fields are not shown.
        return false;
    }
}

// Replaces the slot's value with a media list of one kind and fills it from the current selection.
// The old value is forgotten first, so the list pointers never refer to two lists at once.
CVXLMediaListElement* CVXLLayoutMessageComposer::buildMediaList(
    std::uint32_t slotIndex, const CScenarioField& field, std::int32_t kind)
{
    auto* list = new CVXLMediaListElement;
    if (!list)
        return nullptr;
    list->setElementOwner(this);
    CVXLFieldElement& slot = slots_[slotIndex];
    const CScenarioFieldDescription& description = field.fieldDescription();
    forgetValue(slot.value());
    switch (kind) {
    case kListImages:
        // The limits are given as videos first and images second: an image list allows 0 videos
        // and the field's maximum of images.
        list->setLimits(0, description.maxAt(0));
        imageList_ = list;
        break;
    case kListVideos:
        list->setLimits(description.maxAt(0), 0);
        videoList_ = list;
        break;
    default: {
        std::int32_t videos = 0;
        std::int32_t images = 0;
        // A mixed list takes its per-type maxima from the "images" and "videos" type names; other
        // names are ignored, and types not listed allow 0.
        for (std::uint32_t i = 0; i < description.typeNameCount(); ++i) {
            if (description.typeName(i) == kImages)
                images = description.maxAt(i);
            else if (description.typeName(i) == kVideos)
                videos = description.maxAt(i);
        }
        list->setLimits(videos, images);
        mixedList_ = list;
        mixedSlot_ = &slot;
        break;
    }
    }
    // Selected items the field does not accept are left out silently.
    for (CVXLMediaItem* item : selection(services())) {
        if (acceptsMedia(mimeTypeOf(item), kind, field))
            list->append(item);
    }
    slot.setValue(list);
    return list;
}

bool CVXLLayoutMessageComposer::acceptsMedia(
    const CVXLString& mimeType, std::int32_t kind, const CScenarioField& field) const
{
    const CScenarioFieldDescription& description = field.fieldDescription();
    // Classifies by MIME prefix: for example, "video/mp4" goes into a video list, or into a mixed
    // list whose types include "videos". Other MIME types are never accepted.
    if (startsWith(mimeType, "video/"))
        return kind == kListVideos || (kind == kListMixed && typeListHas(description, kVideos));
    if (startsWith(mimeType, "image/"))
        return kind == kListImages || (kind == kListMixed && typeListHas(description, kImages));
    return false;
}

// Rebuilds only the focused slot's value from its field; the slot's index is its offset in slots_.
void CVXLLayoutMessageComposer::rebuildCurrentField()
{
    const CVXLFieldElement* current = currentSlot();
    if (!current)
        return;
    const std::uint32_t index = static_cast<std::uint32_t>(current - slots_);
    const CScenarioField* field = current->field();
    if (!field)
        return;
    forgetValue(current->value());
    makeValue(index, *field);
}

CVXLFieldElement* CVXLLayoutMessageComposer::getField(std::uint32_t index)
{
    // Null at or beyond the number of built slots.
    return index < slotCount_ ? &slots_[index] : nullptr;
}

// Maps a scenario field index to its slot; out of range, or a field without a slot, gives -1.
std::int32_t CVXLLayoutMessageComposer::slotOfField(std::int32_t fieldIndex) const
{
    if (fieldIndex < 0 || fieldIndex >= static_cast<std::int32_t>(kMaxSlots))
        return -1;
    return fieldMap_[fieldIndex];
}

// Focus may rest on the slot or on its value element, so both match; focus on anything else gives
// null.
const CVXLFieldElement* CVXLLayoutMessageComposer::currentSlot() const
{
    const CVXLElement* current = currentElement();
    if (!current)
        return nullptr;
    for (std::uint32_t i = 0; i < slotCount_; ++i)
        if (current == &slots_[i] || current == slots_[i].value())
            return &slots_[i];
    return nullptr;
}

// Falls back to the focused element itself when it belongs to no slot.
CVXLElement* CVXLLayoutMessageComposer::currentFieldSlot() const
{
    const CVXLFieldElement* slot = currentSlot();
    return slot ? const_cast<CVXLFieldElement*>(slot) : currentElement();
}

std::int32_t CVXLLayoutMessageComposer::currentFieldKind() const
{
    CVXLElement* current = currentElement();
    // A reference element is classified by the value it refers to.
    if (current && current->asReference())
        current = current->asReference()->value();
    if (!current)
        return kKindOther;
    if (current->asContactList())
        return kKindContacts;
    // Media lists are told apart by which of the three stored pointers they match; a list matching
    // none counts as Other.
    if (CVXLMediaListElement* list = current->asMediaList()) {
        if (list == videoList_)
            return kKindVideoList;
        if (list == imageList_)
            return kKindImageList;
        if (list == mixedList_)
            return kKindMixedList;
        return kKindOther;
    }
    if (current->asType0())
        return kKindAlbum;
    return kKindOther;
}

// The right soft key is used normally, the left one for the error label. The field's rule picks
// the first caption and true action, or the second caption and false action. Without a focused
// field the state stays None and the caption is untouched.
void CVXLLayoutMessageComposer::chooseLabel(bool error, CVXLString* caption, std::uint32_t* state) const
{
    *state = kFieldStateNone;
    const CVXLFieldElement* slot = currentSlot();
    const CScenarioField* field = slot ? slot->field() : nullptr;
    if (!field)
        return;
    const CScenarioLabel& label
        = error ? field->fieldDescription().leftSoftKey() : field->fieldDescription().rightSoftKey();
    const bool holds = evaluateRule(label.rule().text().c_str());
    if (caption)
        *caption = holds ? label.captions().first() : label.captions().second();
    *state = stateOfAction(holds ? label.actions().trueAction() : label.actions().falseAction());
    CVXLElement* value = slot->value();
    // On list-like values (album, contacts, media) Change and Add both become Modify.
    const bool listLike = value && (value->asType0() || value->asContactList() || value->asMediaList());
    if (listLike && (*state == kFieldStateChange || *state == kFieldStateAdd))
        *state = kFieldStateModify;
}

CVXLString CVXLLayoutMessageComposer::labelText() const
{
    CVXLString caption;
    std::uint32_t state = 0;
    chooseLabel(false, &caption, &state);
    return caption;
}

CVXLString CVXLLayoutMessageComposer::errorLabelText() const
{
    CVXLString caption;
    std::uint32_t state = 0;
    chooseLabel(true, &caption, &state);
    return caption;
}

std::uint32_t CVXLLayoutMessageComposer::labelState() const
{
    std::uint32_t state = 0;
    chooseLabel(false, nullptr, &state);
    return state;
}

std::uint32_t CVXLLayoutMessageComposer::errorLabelState() const
{
    std::uint32_t state = 0;
    chooseLabel(true, nullptr, &state);
    return state;
}

// The number the rules and validate compare: 1 or 0 for whether an album or audio memo is held,
// the entry count for contacts and media lists, and for text input the character count of the
// field's stored first value. That stored value changes only on commit, not while the user types.
std::int32_t CVXLLayoutMessageComposer::fieldValue(std::uint32_t slotIndex) const
{
    if (slotIndex >= slotCount_)
        return 0;
    const CVXLFieldElement& slot = slots_[slotIndex];
    CVXLElement* value = slot.value();
    if (!value)
        return 0;
    if (value->asType0())
        return album_ ? 1 : 0;
    if (value->asAudio())
        return audio_ ? 1 : 0;
    if (CVXLContactListElement* contacts = value->asContactList())
        return static_cast<std::int32_t>(contacts->count());
    if (CVXLMediaListElement* list = value->asMediaList())
        return static_cast<std::int32_t>(list->count());
    if (value->asUserInputText()) {
        const CScenarioField* field = slot.field();
        return field
            ? static_cast<std::int32_t>(CVXLUserInputTextElement::characterCount(field->values().at(0)))
            : 0;
    }
    return 0;
}

// A postfix expression over truth values. A term is a field index, a
// comparison character of "<L=E>G" and a decimal value: the field's value
// (fieldValue) compared with it; a field without a slot makes the term
// false. After a term the text is read on from its comparison character to
// the first of ",*+"; from there ',' does nothing, '+' or '|' replaces the
// two topmost values by their OR, '*' or '&' by their AND, and any other
// character begins the next term. The result is the top value; the stack
// starts with true, so an empty rule holds.
bool CVXLLayoutMessageComposer::evaluateRule(const char* rule) const
{
    // Example "0>0,1=2*": the first term pushes whether field 0's value is above 0; scanning stops
    // at ',', which is skipped, and '1' ends the operators. The second term pushes whether field
    // 1's value equals 2, and '*' replaces both with their AND.
    TruthStack stack;
    const char* p = rule ? rule : "";
    while (*p) {
        const std::int32_t index = readNumber(p);
        const char* comparison = p;
        while (*comparison && !vxlStrChr("<L=E>G", *comparison))
            ++comparison;
        // Text without a comparison character ends the rule; terms already pushed still decide it.
        if (!*comparison)
            break;
        const char* after = comparison + 1;
        const std::int32_t value = readNumber(after);
        bool term = false;
        // A rule term naming a field without a slot stays false.
        const std::int32_t slot = slotOfField(index);
        if (slot >= 0) {
            const std::int32_t actual = fieldValue(static_cast<std::uint32_t>(slot));
            switch (*comparison) {
            case '<':
            case 'L':
                term = actual < value;
                break;
            case '>':
            case 'G':
                term = actual > value;
                break;
            default:
                term = actual == value;
                break;
            }
        }
        stack.push(term);
        // Scanning restarts at the comparison character, so the term's value digits are skipped
        // while searching for the first ',', '*' or '+'.
        p = comparison;
        while (*p && !vxlStrChr(",*+", *p))
            ++p;
        if (!*p)
            break;
        for (; *p; ++p) {
            if (*p == ',')
                continue;
            if (*p == '+' || *p == '|') {
                const bool b = stack.pop();
                const bool a = stack.pop();
                stack.push(a || b);
            } else if (*p == '*' || *p == '&') {
                const bool b = stack.pop();
                const bool a = stack.pop();
                stack.push(a && b);
            } else {
                break;
            }
        }
    }
    return stack.top();
}

// False without a scenario. Unless only help or title fields are visible, a pending Modify on
// either label fails. Each editable slot (only media lists when mediaOnly) must then lie within
// its first bounds. Mixed lists are instead checked per listed type, counting the whole selection
// against that type's bounds.
bool CVXLLayoutMessageComposer::validate(bool mediaOnly) const
{
    if (!scenario_)
        return false;
    if (!scenario_->onlyHelpOrTitleVisible()
        && (labelState() == kFieldStateModify || errorLabelState() == kFieldStateModify))
        return false;
    // Mixed lists are checked against the whole selection rather than the list's contents: with
    // "images" bounded 1 to 3, four selected images fail.
    const std::vector<CVXLMediaItem*> selected = selection(services());
    for (std::uint32_t i = 0; i < slotCount_; ++i) {
        const CVXLFieldElement& slot = slots_[i];
        const CScenarioField* field = slot.field();
        const bool mediaSlot = slot.value() && slot.value()->asMediaList();
        if (!field || (mediaOnly && !mediaSlot) || !field->fieldDescription().editable())
            continue;
        const CScenarioFieldDescription& description = field->fieldDescription();
        if (description.typeCode() == kFieldTypeList) {
            for (std::uint32_t t = 0; t < description.typeNameCount(); ++t) {
                // Type names other than "videos" and "images" are not checked.
                const char* prefix = description.typeName(t) == kVideos ? "video/"
                    : description.typeName(t) == kImages                ? "image/"
                                                                        : nullptr;
                if (prefix
                    && !within(
                        countSelected(selected, prefix), description.minAt(t), description.upperLimit(t)))
                    return false;
            }
            continue;
        }
        if (!within(fieldValue(i), description.minAt(0), description.upperLimit(0)))
            return false;
    }
    return true;
}

// Keeps the message's media reference in step with its link, in the same way as the menu list's
// picture: the previous reference and link are passed in, and the type and flag are set only when
// a reference results.
void CVXLLayoutMessageComposer::setMediaLink(const CVXLString& link, const CVXLString& mimeType)
{
    CVXLScreenServices* screen = services();
    mediaRef_ = CVXLMenuItemElement::iconReference(
        mediaRef_, mediaLink_, link, mimeType, screen ? screen->onlineMediaManager() : nullptr);
    mediaLink_ = link;
    if (!mediaRef_)
        return;
    mediaRef_.setMimeType(mimeType.c_str());
    mediaRef_.setValue(1);
}

// Ownership passes to the caller and the composer holds no memo afterwards.
CVXLObject* CVXLLayoutMessageComposer::takeAudio()
{
    CVXLObject* audio = audio_;
    audio_ = nullptr;
    return audio;
}

// Takes ownership of the given memo and deletes the one held; passing the held pointer back does
// nothing, so it is not deleted.
void CVXLLayoutMessageComposer::restoreAudio(CVXLObject* audio)
{
    if (audio == audio_)
        return;
    delete audio_;
    audio_ = audio;
}

// The event must be in this layout's table. Continue and Modify then need either soft-key label in
// that state, and Help needs a help field.
bool CVXLLayoutMessageComposer::canSubmitAction(std::uint32_t eventId) const
{
    if (!hasAction(eventId))
        return false;
    switch (eventId & 0xFFFFu) {
    case kLayoutActionContinue:
        return labelState() == kFieldStateContinue || errorLabelState() == kFieldStateContinue;
    case kLayoutActionModify:
        return labelState() == kFieldStateModify || errorLabelState() == kFieldStateModify;
    case kLayoutActionHelp:
        return helpFlag_ != 0;
    default:
        return true;
    }
}

// Moves the focused slot's edit into the composer's state; values of other kinds are left as they
// are.
void CVXLLayoutMessageComposer::commitCurrentField()
{
    const CVXLFieldElement* slot = currentSlot();
    CVXLElement* value = slot ? slot->value() : nullptr;
    if (!value)
        return;
    if (CVXLAudioElement* audio = value->asAudio()) {
        // A memo given, or the memo taken before removed (the field changed
        // to empty).
        CVXLObject* taken = audio->takeAudio();
        if (taken || audio->isModified()) {
            delete audio_;
            audio_ = taken;
        }
        audio->commit();
        return;
    }
    if (CVXLUserInputTextElement* input = value->asUserInputText()) {
        // The input's text replaces the field's values, which fieldValue and the rules read
        // afterwards.
        if (CScenarioField* field = const_cast<CScenarioField*>(slot->field())) {
            field->values().clear();
            field->values().append(input->text());
        }
        input->commit();
    }
}

// Refused without an owner or when canSubmitAction refuses. Update, and Continue in state 2,
// commit the focused field before the base layout handles the event.
int CVXLLayoutMessageComposer::submitAction(std::uint32_t eventId)
{
    if (!owner() || !canSubmitAction(eventId))
        return 0;
    const std::uint32_t action = eventId & 0xFFFFu;
    if (action == kLayoutActionUpdate || (action == kLayoutActionContinue && state() == 2))
        commitCurrentField();
    // On Continue, the chosen album's identifier becomes the only value of the scenario's albums
    // field.
    if (action == kLayoutActionContinue && album_ && scenario_) {
        if (CScenarioField* albums = scenario_->findField(kFieldAlbums)) {
            albums->values().clear();
            albums->values().append(album_->identifier());
        }
    }
    return CVXLLayout::submitAction(eventId);
}

bool CVXLLayoutMessageComposer::prepare()
{
    // Always succeeds and only records that preparation happened.
    prepared_ = 1;
    return true;
}

void CVXLLayoutMessageComposer::detachView()
{
    // Slots are cleared before the base detaches the view, so the values and the audio memo are
    // released here.
    clearSlots();
    CVXLLayout::detachView();
}
