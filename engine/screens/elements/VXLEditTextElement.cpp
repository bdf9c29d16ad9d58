/*
 * Clears the base element's state, then the text's modification mark.
 */
#include "engine/screens/elements/VXLEditTextElement.h"

void CVXLEditTextElement::commit()
{
    CVXLElement::commit();
    text_.commit();
}
