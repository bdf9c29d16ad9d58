/*
 * Splits source text into identifier, number, string and punctuation tokens, each tagged with its
 * line, and ends the list with one end token. Whitespace and both comment styles are skipped, and
 * each newline advances the line counter. The first error stops the scan, sets errorLine and error
 * through fail, and returns false. Tokens are appended to out without clearing it, so those pushed
 * before an error remain.
 */
#include "tools/scenarioc/Lexer.h"

#include <cctype>
#include <cstdio>

namespace scenarioc {

namespace {

bool isIdentStart(char c)
{
    // '@' counts as a letter, so a name such as @x is an identifier; digits may follow a start
    // character but cannot begin an identifier.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@';
}

bool isIdentChar(char c)
{
    return isIdentStart(c) || std::isdigit(static_cast<unsigned char>(c));
}

// A byte outside printable ASCII (a part of a UTF-8 letter) is named by its value,
// so a message never carries a character cut in two.
bool isPrintable(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x21 && byte <= 0x7E;
}

std::string byteName(char c)
{
    char hex[8];
    // Prints the byte as two hex digits; a byte of value 200 gives "byte 0xc8".
    std::snprintf(hex, sizeof hex, "0x%02x", static_cast<unsigned char>(c));
    return std::string("byte ") + hex;
}

} // namespace

bool Lexer::tokenize(const std::string& text, std::vector<Token>& out, int& errorLine, std::string& error)
{
    static const char* const kTwoCharPuncts[] = {"==", "!=", "<=", ">=", "&&", "||"};
    int line = 1;
    std::size_t i = 0;
    // Records the current line, so a caller that wants a different line must set line first, as
    // the unclosed block comment does.
    auto fail = [&](const std::string& message) {
        errorLine = line;
        error = message;
        return false;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            // A line comment stops at the newline without consuming it, so the next pass of the
            // loop still counts that line.
            while (i < text.size() && text[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const int startLine = line;
            i += 2;
            while (i + 1 < text.size() && !(text[i] == '*' && text[i + 1] == '/')) {
                if (text[i] == '\n')
                    ++line;
                ++i;
            }
            if (i + 1 >= text.size()) {
                // An unclosed block comment is reported at the line where it opened, not at the
                // end of the file.
                line = startLine;
                return fail("comment not closed");
            }
            i += 2;
        } else if (isIdentStart(c)) {
            Token t {Token::kIdent, {}, 0, line};
            while (i < text.size() && isIdentChar(text[i]))
                t.text += text[i++];
            out.push_back(std::move(t));
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            Token t {Token::kNumber, {}, 0, line};
            // Decimal only, and there are no negative literals because '-' is punctuation. The
            // value is checked after each digit, so the first digit that takes it past 0xFFFFFF
            // stops the scan; 16777216 fails when its final 6 is added.
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
                t.text += text[i];
                t.number = t.number * 10 + (text[i] - '0');
                if (t.number > 0xFFFFFF)
                    return fail("number " + t.text + "... is too large");
                ++i;
            }
            // A number that runs straight into a letter, underscore or @, such as 12ab, is
            // rejected as "malformed number 12a" rather than split into two tokens.
            if (i < text.size() && isIdentChar(text[i]))
                return fail("malformed number " + t.text + text[i]);
            out.push_back(std::move(t));
        } else if (c == '"') {
            Token t {Token::kString, {}, 0, line};
            ++i;
            for (;;) {
                if (i >= text.size() || text[i] == '\n')
                    return fail("string not closed");
                char ch = text[i++];
                if (ch == '"')
                    break;
                if (ch == '\\') {
                    if (i >= text.size() || text[i] == '\n')
                        return fail("string not closed");
                    const char e = text[i++];
                    switch (e) {
                    case 'n':
                        ch = '\n';
                        break;
                    case 't':
                        ch = '\t';
                        break;
                    case '\\':
                        ch = '\\';
                        break;
                    case '"':
                        ch = '"';
                        break;
                    default:
                        if (!isPrintable(e))
                            return fail("unknown escape \\ before " + byteName(e) + " in a string");
                        return fail(std::string("unknown escape \\") + e + " in a string");
                    }
                }
                t.text += ch;
            }
            out.push_back(std::move(t));
        } else {
            Token t {Token::kPunct, std::string(1, c), 0, line};
            // Tries every two-character operator, and a match replaces the single character, so
            // "<=" becomes one token. '&' and '|' are accepted only inside "&&" and "||", since
            // the single-character list leaves them out.
            for (const char* two : kTwoCharPuncts) {
                if (i + 1 < text.size() && text[i] == two[0] && text[i + 1] == two[1])
                    t.text = two;
            }
            if (t.text.size() == 1 && std::string("(){},;:=+-*/%<>!").find(c) == std::string::npos) {
                if (!isPrintable(c))
                    return fail("unexpected " + byteName(c));
                return fail(std::string("unexpected character '") + c + "'");
            }
            i += t.text.size();
            out.push_back(std::move(t));
        }
    }
    // The end token carries the last line number, so an error found at the end of input can still
    // point at a line.
    out.push_back(Token {Token::kEnd, {}, 0, line});
    return true;
}

} // namespace scenarioc
