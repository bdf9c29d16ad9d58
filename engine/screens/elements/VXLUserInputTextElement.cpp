/*
 * Keeps a text input's value within the range's maximum, counted in UTF-8 characters rather than
 * bytes. setText refuses a text that is too long as a whole and, when services are set, reports
 * kTextTooLong through them. cutToMaximum instead shortens a text, cutting only between
 * characters. Both rely on startsCharacter, which counts each byte that does not continue a
 * character.
 */
#include "engine/screens/elements/VXLUserInputTextElement.h"

#include "engine/core/base/VXLLog.h"
#include "engine/screens/services/VXLScreenServices.h"

void CVXLUserInputTextElement::commit()
{
    // Both commits are needed: isModified reads only the tracked text, so without text_.commit()
    // the element would stay modified.
    CVXLElement::commit();
    text_.commit();
}

int CVXLUserInputTextElement::setText(const CVXLString& text)
{
    const std::uint32_t characters = characterCount(text);
    // A negative maximum means no limit. Example: with a maximum of 3, "héllo" (6 bytes, 5
    // characters) is refused because 5 > 3.
    if (maximum() >= 0 && characters > static_cast<std::uint32_t>(maximum())) {
        VXL_LOG_INFO("text input: refused a text of %u characters, at most %d", characters, maximum());
        // Without services the refusal is only logged and returned.
        if (services_)
            services_->setEngineError(kTextTooLong);
        return 0;
    }
    text_.setText(text);
    return 1;
}

namespace {

bool startsCharacter(char byte)
{
    // UTF-8 continuation bytes have the form 10xxxxxx; the 0xC0 mask keeps the top two bits, so
    // 0x80 marks a byte that continues a character.
    return (static_cast<unsigned char>(byte) & 0xC0u) != 0x80u;
}

} // namespace

CVXLString CVXLUserInputTextElement::cutToMaximum(const CVXLString& text) const
{
    return maximum() < 0 ? text : cutToCharacters(text, static_cast<std::uint32_t>(maximum()));
}

std::uint32_t CVXLUserInputTextElement::characterCount(const CVXLString& text)
{
    std::uint32_t count = 0;
    const char* bytes = text.c_str();
    for (std::uint32_t i = 0; i < text.length(); ++i) {
        if (startsCharacter(bytes[i]))
            ++count;
    }
    return count;
}

// Ends before the byte that would start character count + 1, so the bytes
// that continue the last kept character stay with it.
CVXLString CVXLUserInputTextElement::cutToCharacters(const CVXLString& text, std::uint32_t count)
{
    const char* bytes = text.c_str();
    std::uint32_t seen = 0;
    for (std::uint32_t i = 0; i < text.length(); ++i) {
        // seen counts the character starts before this byte, so a match means this byte starts
        // character count + 1. Example: "aéb" with count 2 gives 'a' (seen 0 to 1) and 0xC3 (1 to
        // 2); the continuation byte is skipped; 'b' at index 3 finds seen == 2, so substr(0, 3)
        // keeps "aé". Count 0 gives the empty text.
        if (startsCharacter(bytes[i]) && seen++ == count)
            return text.substr(0, i);
    }
    // A text with at most count characters is returned whole.
    return text;
}
