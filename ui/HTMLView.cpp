/*
 * Turns plain message text into HTML for an HTML viewer control and shows it there. ToHtml runs
 * three passes over a list of pieces: e-mail addresses first, then web addresses, then phone
 * numbers. Each pass splits only the pieces that are still plain and turns what it finds into a
 * link, which later passes leave alone. The remaining plain text is then escaped, and line breaks
 * become <br/>. CHTMLView creates the control, starting the control library on the first Create in
 * the process, and SetText wraps the HTML in a body coloured with the view's background before
 * sending it.
 */
#include "ui/HTMLView.h"

#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowSystem.h"
#include "ui/WinTSHelpers.h"

#include <atomic>
#include <cstdio>
#include <string_view>
#include <vector>

using tessel::ui::Rect;

namespace {

// Set by the first Create; exchange makes the library start-up run only once, even if views are
// created from more than one thread.
std::atomic<bool> gControlReady {false};

// Characters a web link may run over once it has started; any other character, such as a space or
// a double quote, ends it.
constexpr std::u16string_view kUrlCharacters
    = u"qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM0123456789$-_.+!*'(),&?:/\\";
// A phone run is any stretch of these characters; only its digits count toward kMinPhoneDigits.
constexpr std::u16string_view kPhoneCharacters = u"0123456789-.()+";
constexpr std::size_t kMinPhoneDigits = 7;

bool isAsciiAlnum(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Letters, digits and $ + - . _ (the at sign is not one).
bool isAddressCharacter(char16_t c)
{
    return isAsciiAlnum(c) || c == u'$' || c == u'+' || c == u'-' || c == u'.' || c == u'_';
}

// A piece of the text on its way to HTML: plain text still to be scanned
// and escaped, or the markup of a link a pass made, which later passes leave.
struct Piece {
    // True for markup a pass built; pass copies such pieces through unchanged, and ToHtml adds
    // them without escaping.
    bool link;
    std::u16string text;
};
using Pieces = std::vector<Piece>;

// For a link's target or shown text: nothing in it can end the quoted
// target or open a tag.
std::u16string escapeMarkup(std::u16string_view text)
{
    std::u16string out;
    for (char16_t c : text) {
        switch (c) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        // The href is quoted with apostrophes, so an apostrophe in the target must become an
        // entity to stay inside the attribute.
        case u'\'':
            out += u"&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Plain text keeps "&lt", "&amp" and "&gt" without a semicolon, but takes
// one where the next character would otherwise read as part of the entity
// ("&;" or "<imes;" would lose characters).
std::u16string escapePlain(std::u16string_view text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t* entity = nullptr;
        switch (text[i]) {
        case u'&':
            entity = u"&amp";
            break;
        case u'<':
            entity = u"&lt";
            break;
        case u'>':
            entity = u"&gt";
            break;
        default:
            out += text[i];
            continue;
        }
        out += entity;
        // Example: "a&b" gives "a&amp;b" and "x<;" gives "x&lt;;", while "a& b" gives "a&amp b".
        if (i + 1 < text.size() && (isAsciiAlnum(text[i + 1]) || text[i + 1] == u';'))
            out += u';';
    }
    return out;
}

// Shows the contact's name when the lookup finds one, and the address itself otherwise.
std::u16string linkContactName(const std::u16string& address)
{
    std::u16string name;
    LookupContactName(address, &name);
    return name.empty() ? address : name;
}

// The scheme goes in unescaped; the target and the shown text are escaped separately, so the shown
// name can differ from the href.
std::u16string link(std::u16string_view scheme, const std::u16string& target, const std::u16string& shown)
{
    return u"<a href='" + std::u16string(scheme) + escapeMarkup(target) + u"'>" + escapeMarkup(shown)
        + u"</a>";
}

// Runs scan over every plain piece; scan splits one text into pieces.
template <class Scan> Pieces pass(const Pieces& in, Scan scan)
{
    Pieces out;
    for (const Piece& piece : in) {
        // Link pieces pass through in place, so the text keeps its order across passes.
        if (piece.link)
            out.push_back(piece);
        else
            scan(piece.text, &out);
    }
    return out;
}

void addText(Pieces* out, std::u16string_view text)
{
    // Empty slices, as when a link starts the text, add no piece.
    if (!text.empty())
        out->push_back(Piece {false, std::u16string(text)});
}

// Backing up from the at sign stops at pos, so an address never reaches into text already emitted.
// Example: "a@b@c" gives the link "a@b", then plain "@" (nothing of an address lies between pos
// and that at sign), then plain "c".
void scanEmail(const std::u16string& t, Pieces* out)
{
    std::size_t pos = 0;
    while (pos < t.size()) {
        const std::size_t at = t.find(u'@', pos);
        if (at == std::u16string::npos)
            break;
        std::size_t begin = at;
        while (begin > pos && isAddressCharacter(t[begin - 1]))
            --begin;
        std::size_t end = at + 1;
        while (end < t.size() && isAddressCharacter(t[end]))
            ++end;
        // An at sign with nothing of an address before it starts no link.
        if (end == at + 1 || begin == at) {
            // The at sign goes out with the text before it, so the next search starts past it and
            // the loop always advances.
            addText(out, std::u16string_view(t).substr(pos, at + 1 - pos));
            pos = at + 1;
            continue;
        }
        addText(out, std::u16string_view(t).substr(pos, begin - pos));
        const std::u16string address = t.substr(begin, end - begin);
        // The href is mailto: plus the address; the shown text is the contact name when one is
        // found.
        out->push_back(Piece {true, link(u"mailto:", address, linkContactName(address))});
        pos = end;
    }
    addText(out, std::u16string_view(t).substr(pos));
}

void scanWeb(const std::u16string& t, Pieces* out)
{
    // Matching runs on a copy lower-cased in ASCII only, so its indices match t and the link keeps
    // the text's own case.
    std::u16string lower = t;
    for (char16_t& c : lower) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    }
    std::size_t pos = 0;
    while (pos < t.size()) {
        const std::size_t http = lower.find(u"http:", pos);
        const std::size_t www = lower.find(u"www.", pos);
        // npos is the largest size_t, so min picks whichever match comes first and is npos only
        // when neither is found.
        const std::size_t start = std::min(http, www);
        if (start == std::u16string::npos)
            break;
        std::size_t end = start;
        // The start character is an h or a w in either case, and both are in the set, so end
        // always moves past start. A trailing character from the set, such as a final period or
        // parenthesis, joins the link.
        while (end < t.size() && kUrlCharacters.find(t[end]) != std::u16string_view::npos)
            ++end;
        addText(out, std::u16string_view(t).substr(pos, start - pos));
        const std::u16string url = t.substr(start, end - start);
        // Web links use the url: scheme, with the address as both the target and the shown text.
        out->push_back(Piece {true, link(u"url:", url, url)});
        pos = end;
    }
    addText(out, std::u16string_view(t).substr(pos));
}

void scanPhone(const std::u16string& t, Pieces* out)
{
    std::size_t pos = 0;
    while (pos < t.size()) {
        // Only text outside e-mail and web links reaches this scan, because pass hands it plain
        // pieces only.
        const std::size_t start = t.find_first_of(kPhoneCharacters, pos);
        if (start == std::u16string::npos)
            break;
        std::size_t end = start;
        while (end < t.size() && kPhoneCharacters.find(t[end]) != std::u16string_view::npos)
            ++end;
        addText(out, std::u16string_view(t).substr(pos, start - pos));
        const std::u16string run = t.substr(start, end - start);
        std::u16string digits;
        for (char16_t c : run) {
            if (c >= u'0' && c <= u'9')
                digits += c;
        }
        // Example: "555-1234" has seven digits and becomes a tel: link; "12-34" has four and stays
        // plain.
        if (digits.size() < kMinPhoneDigits) {
            addText(out, run);
        } else {
            std::u16string name;
            // The lookup gets only the digits, while the href keeps the run as written.
            const bool known = LookupContactName(digits, &name);
            out->push_back(Piece {true, link(u"tel:", run, known ? name : run)});
        }
        pos = end;
    }
    addText(out, std::u16string_view(t).substr(pos));
}

void replaceAll(std::u16string* text, std::u16string_view from, std::u16string_view to)
{
    // Each search resumes after the inserted text, so one call never rescans its own replacement;
    // this is why ToHtml repeats the four-character collapse until none is left.
    for (std::size_t at = text->find(from); at != std::u16string::npos; at = text->find(from, at + to.size()))
        text->replace(at, from.size(), to);
}

} // namespace

CHTMLView::CHTMLView()
    : base_(u"CHTMLView")
{
}

// The pass order matters: an e-mail link made first keeps its dots and digits out of any web or
// phone link.
std::u16string CHTMLView::ToHtml(const std::u16string& text)
{
    Pieces pieces {Piece {false, text}};
    pieces = pass(pieces, scanEmail);
    pieces = pass(pieces, scanWeb);
    pieces = pass(pieces, scanPhone);
    std::u16string html;
    for (const Piece& piece : pieces)
        html += piece.link ? piece.text : escapePlain(piece.text);
    // Runs of empty lines collapse to one break.
    while (html.find(u"\r\n\r\n") != std::u16string::npos)
        replaceAll(&html, u"\r\n\r\n", u"\r\n");
    // Example: "a\r\n\r\n\r\nb" becomes "a\r\n\r\nb" on the first call, the loop makes it
    // "a\r\nb", and this line gives "a<br/>b". A lone \n or \r then becomes a break too.
    replaceAll(&html, u"\r\n", u"<br/>");
    replaceAll(&html, u"\n", u"<br/>");
    replaceAll(&html, u"\r", u"<br/>");
    return html;
}

bool CHTMLView::Create(tessel::ui::Window* parent, const Rect& rect, const std::u16string& text,
    int controlId, std::uint32_t background)
{
    background_ = background;
    if (!gControlReady.exchange(true))
        tessel::htmlview::initHtmlControl(0);
    // The control takes the rectangle's right and bottom as its size.
    const Rect at {rect.left, rect.top, rect.left + rect.right, rect.top + rect.bottom};
    // When the control cannot be created, this returns false before any text is set.
    if (!create(parent, controlId, at))
        return false;
    moveWindow(at);
    setControlId(kControlId);
    if (!text.empty())
        SetText(text);
    return true;
}

void CHTMLView::SetText(const std::u16string& text)
{
    char colour[8];
    // Only the low 24 bits of the background are printed, as six upper-case hex digits; the buffer
    // holds those six plus the terminator. Example: 0x12FFEEDD prints "FFEEDD".
    std::snprintf(colour, sizeof colour, "%6.6X", background_ & 0xFFFFFF);
    const std::u16string body
        = u"<body bgcolor=\"#" + std::u16string(colour, colour + 6) + u"\">" + ToHtml(text) + u"</body>";
    // The body string outlives the call, which receives a pointer to its characters.
    windowProc(tessel::ui::kWmSetText, 0, reinterpret_cast<std::int64_t>(body.c_str()));
}

void CHTMLView::Move(const Rect& rect, bool)
{
    move(rect);
    moveWindow(rect);
}

void CHTMLView::SetFont(tessel::ui::Font* font)
{
    windowProc(tessel::ui::kWmSetFont, reinterpret_cast<std::uintptr_t>(font), 1);
}

int CHTMLView::GetLayoutHeight()
{
    // Adds a horizontal scroll bar's height to the layout height the control reports.
    return static_cast<int>(windowProc(tessel::htmlview::kDtmLayoutHeight, 0, 0))
        + tessel::ui::systemMetric(tessel::ui::kMetricHScrollHeight);
}

bool CHTMLView::OnChildNotify(const tessel::ui::NotifyHeader& header)
{
    // Only hotspot notices from this control are handled; returning false leaves any other notice
    // to the caller.
    if (header.code != tessel::htmlview::kNmHotspot || header.from != handle())
        return false;
    // On a hotspot, the view's content is replaced with an empty source.
    windowProc(tessel::ui::kWmSetText, 0, 0);
    windowProc(tessel::htmlview::kDtmAddTextW, 0, reinterpret_cast<std::int64_t>(u""));
    windowProc(tessel::htmlview::kDtmEndOfSource, 0, 0);
    return true;
}
