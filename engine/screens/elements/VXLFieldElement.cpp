/*
 * Links a value element to a scenario field by layout and index, resolved on each call. It deletes
 * the value it replaces, except a contact list, which it never frees.
 */
#include "engine/screens/elements/VXLFieldElement.h"

#include "engine/core/scenario/ScenarioCodes.h"
#include "engine/core/scenario/ScenarioField.h"
#include "engine/core/scenario/ScenarioLayout.h"

CVXLFieldElement::~CVXLFieldElement()
{
    // Frees an owned value through the same ownership rule as setValue.
    setValue(nullptr);
}

void CVXLFieldElement::setValue(CVXLElement* value)
{
    if (value_ && value_ != value && !value_->asContactList())
        delete value_;
    value_ = value;
}

void CVXLFieldElement::setField(const CScenarioLayout* layout, std::int32_t index)
{
    layout_ = layout;
    index_ = index;
}

const CScenarioField* CVXLFieldElement::field() const
{
    // A negative index would become a huge unsigned one in the cast, so it yields null.
    if (!layout_ || index_ < 0)
        return nullptr;
    return layout_->fieldAt(static_cast<std::uint32_t>(index_));
}

CVXLString CVXLFieldElement::fieldLabel() const
{
    const CScenarioField* f = field();
    return f ? f->fieldDescription().caption() : CVXLString();
}

std::int32_t CVXLFieldElement::fieldKind() const
{
    const CScenarioField* f = field();
    return f ? f->fieldDescription().typeCode() : static_cast<std::int32_t>(kFieldOther);
}
