/*
 * Builds a presentation from SMIL text by reacting to the XML reader's element and attribute
 * callbacks. state_ picks which open element receives attributes, while region_, media_ and slide_
 * hold the objects being built until their end tag hands them to the presentation or to the open
 * slide. slideDepth_ counts the "par" and "seq" open inside the current slide and bodyDepth_ the
 * open bodies, so nesting is tracked by counters alone. parse resets, feeds the whole text,
 * finishes, then drops whatever is still open and detaches from the target. The value helpers read
 * times, percentages and edges through regexes held in a Patterns.
 */
#include "engine/screens/smil/VXLSmilParser.h"

#include "engine/core/base/VXLLog.h"
#include "engine/screens/smil/VXLSmilMedia.h"
#include "engine/screens/smil/VXLSmilNode.h"
#include "engine/screens/smil/VXLSmilPresentation.h"
#include "engine/screens/smil/VXLSmilRegion.h"

#include <cstring>

namespace {

// The cap for every parsed number: the largest 32-bit signed int.
constexpr std::int32_t kMaxValue = 0x7FFFFFFF;

// The decimal value of the digits at `from`; past the largest int it stays there.
std::int32_t digitsAt(const char* text, std::uint32_t from, std::uint32_t count)
{
    // Accumulates in 64 bits so the digit that passes the cap is seen before anything overflows;
    // "2147483648" reaches 2147483648 on its last digit and returns 2147483647.
    std::int64_t value = 0;
    for (std::uint32_t i = from; i < from + count; ++i) {
        // Stops at the first non-digit inside the range, so "12ab" gives 12 and a range starting
        // with a letter gives 0.
        if (text[i] < '0' || text[i] > '9')
            break;
        value = value * 10 + (text[i] - '0');
        if (value > kMaxValue)
            return kMaxValue;
    }
    return static_cast<std::int32_t>(value);
}

// The digits captured by group 1 of the regex's latest match, such as the "5000" of "5000ms".
std::int32_t groupValue(const CVXLRegex& regex, const char* text)
{
    return digitsAt(text, static_cast<std::uint32_t>(regex.groupStart(1)),
        static_cast<std::uint32_t>(regex.groupLength(1)));
}

// Each media element name with the parser state it enters and the medium kind it builds; onElement
// compares names against it exactly, in this order.
const struct {
    const char* name;
    CVXLSmilParser::State state;
    std::int32_t kind;
} kMediaElements[] = {
    {"img", CVXLSmilParser::kImg, kSmilImage},
    {"audio", CVXLSmilParser::kAudio, kSmilAudio},
    {"video", CVXLSmilParser::kVideo, kSmilVideo},
    {"text", CVXLSmilParser::kText, kSmilText},
    {"animation", CVXLSmilParser::kAnimation, kSmilAnimation},
    {"textstream", CVXLSmilParser::kTextStream, kSmilTextStream},
    {"ref", CVXLSmilParser::kRef, kSmilRef},
};

// Relies on the media states running consecutively from kAudio (4) to kRef (10); kParam (11) falls
// outside.
bool isMediaState(CVXLSmilParser::State state)
{
    return state >= CVXLSmilParser::kAudio && state <= CVXLSmilParser::kRef;
}

} // namespace

CVXLSmilParser::CVXLSmilParser() = default;

CVXLSmilParser::~CVXLSmilParser()
{
    // Deletes a region, medium or slide still open if parsing stopped midway.
    dropOpen();
}

// Compiled once per Patterns: the parser reuses patterns_, while each public static helper builds
// its own on every call. pixels has no group because only whether it matches is used.
CVXLSmilParser::Patterns::Patterns()
    : milliseconds(CVXLRegex::fromPattern("([0-9]+)ms"))
    , seconds(CVXLRegex::fromPattern("([0-9]+)s"))
    , percent(CVXLRegex::fromPattern("([0-9]+)%"))
    , pixels(CVXLRegex::fromPattern("[0-9]+px"))
{
}

std::int32_t CVXLSmilParser::timeOf(const CVXLString& text)
{
    Patterns p;
    return timeOf(text, p);
}

std::int32_t CVXLSmilParser::percentOf(const CVXLString& text)
{
    Patterns p;
    return percentOf(text, p);
}

std::int32_t CVXLSmilParser::edgeOf(const CVXLString& text, std::int32_t pixelValue)
{
    Patterns p;
    return edgeOf(text, pixelValue, p);
}

// "5s": the milliseconds pattern fails, seconds gives 5, so 5000; "3000000s" gives 3000000000,
// capped at 2147483647; text with neither gives 0.
std::int32_t CVXLSmilParser::timeOf(const CVXLString& text, Patterns& p)
{
    if (p.milliseconds.exec(text.c_str()))
        return groupValue(p.milliseconds, text.c_str());
    if (p.seconds.exec(text.c_str())) {
        // Widened first: even a capped 2147483647 times 1000 fits in 64 bits.
        const std::int64_t value = static_cast<std::int64_t>(groupValue(p.seconds, text.c_str())) * 1000;
        return value > kMaxValue ? kMaxValue : static_cast<std::int32_t>(value);
    }
    return 0;
}

// "50%" gives 50 through the regex; without a percent sign the text's leading digits count, so
// "50" gives 50 and "abc" gives 0.
std::int32_t CVXLSmilParser::percentOf(const CVXLString& text, Patterns& p)
{
    if (p.percent.exec(text.c_str()))
        return groupValue(p.percent, text.c_str());
    return digitsAt(text.c_str(), 0, text.length());
}

// Any value in pixels yields pixelValue: regions pass 0 for top and left and 100 for width and
// height, so a pixel-placed region sits at the origin at full size.
std::int32_t CVXLSmilParser::edgeOf(const CVXLString& text, std::int32_t pixelValue, Patterns& p)
{
    if (p.pixels.exec(text.c_str()))
        return pixelValue;
    return percentOf(text, p);
}

int CVXLSmilParser::parse(const CVXLString& text, CVXLSmilPresentation& presentation)
{
    return parse(text.c_str(), text.length(), presentation);
}

int CVXLSmilParser::parse(const char* text, std::uint32_t length, CVXLSmilPresentation& presentation)
{
    // Answers 1 in every case: an unreadable text shows only as fewer slides. dropOpen after
    // finish deletes what the text left open, and clearing target_ leaves later callbacks nothing
    // to append to.
    reset();
    target_ = &presentation;
    feed(text, length);
    finish();
    dropOpen();
    target_ = nullptr;
    return 1;
}

void CVXLSmilParser::reset()
{
    CVXLXmlReader::reset();
    dropOpen();
    // Visual numbering restarts at 1 for each parse.
    visualCount_ = 0;
    state_ = kNone;
}

void CVXLSmilParser::dropOpen()
{
    // A slide deleted here takes its media and nested nodes with it; the zeroed depths make the
    // next "par" in a body start a fresh slide.
    delete region_;
    region_ = nullptr;
    delete media_;
    media_ = nullptr;
    delete slide_;
    slide_ = nullptr;
    slideDepth_ = 0;
    bodyDepth_ = 0;
    paramName_ = CVXLString();
}

void CVXLSmilParser::onElement(const CVXLString& name, bool start)
{
    if (start) {
        // A param sets the state even with no medium open; its value is then dropped because
        // media_ is null. The name is cleared so one param's name never carries into the next.
        if (name == "param") {
            state_ = kParam;
            paramName_ = CVXLString();
            return;
        }
        // A medium holds no region, body, time container or medium: one
        // still open ends where such an element begins.
        if (name == "region") {
            endMedia();
            return startRegion();
        }
        if (name == "body") {
            endMedia();
            // Counted rather than flagged, so the end of an inner body leaves the outer one open.
            ++bodyDepth_;
            return;
        }
        if (name == "par" || name == "seq") {
            endMedia();
            return startContainer(name == "seq");
        }
        for (const auto& entry : kMediaElements) {
            if (name == entry.name) {
                endMedia();
                return startMedia(entry.state, entry.kind);
            }
        }
        // Any other element leaves the state and the open objects as they are.
        return;
    }
    // Any end tag but a param's completes an open medium; a "par" or "seq"
    // end then closes its container as well.
    if (isMediaState(state_) || (state_ == kParam && !(name == "param")))
        endMedia();
    // These run on every such end tag, matched or not: with slideDepth_ 0 or no region_ they only
    // reset the state, and a body end never takes bodyDepth_ below 0.
    if (name == "par" || name == "seq")
        endContainer();
    else if (name == "region")
        endRegion();
    else if (name == "body" && bodyDepth_ > 0)
        --bodyDepth_;
}

void CVXLSmilParser::onAttribute(const CVXLString& name, const CVXLString& value)
{
    // The state set by the latest start tag picks the receiver; after an end tag the state is
    // mostly kNone and attributes are dropped.
    switch (state_) {
    case kRegion:
        return regionAttribute(name, value);
    case kPar:
    case kSeq:
        // Only the slide's own "par" times the slide.
        if (slide_ && slideDepth_ == 1 && name == "dur")
            slide_->dur = timeOf(value, patterns_);
        return;
    // A param's name must arrive before its value: the value is stored under whatever paramName_
    // holds at that moment.
    case kParam:
        if (name == "name")
            paramName_ = value;
        else if (name == "value" && media_)
            media_->setParam(paramName_, value);
        return;
    case kNone:
        return;
    // Every media state.
    default:
        return mediaAttribute(name, value);
    }
}

void CVXLSmilParser::startRegion()
{
    state_ = kRegion;
    // A region inside a region replaces it unfinished.
    delete region_;
    // If new fails, region_ stays null and regionAttribute drops the region's attributes.
    region_ = new CVXLSmilRegion;
}

void CVXLSmilParser::startContainer(bool sequence)
{
    state_ = sequence ? kSeq : kPar;
    // Inside a slide, a nested "par" or "seq" only deepens it. In body>seq>par>par the seq returns
    // below, the first par opens slide_ at depth 1 and the second raises it to 2.
    if (slideDepth_ > 0) {
        ++slideDepth_;
        return;
    }
    // A "seq" in the sequence adds its own steps to it.
    if (sequence || bodyDepth_ == 0)
        return;
    // Short of heap the slide is read without a node, and its media dropped.
    slide_ = new CVXLSmilNode(false);
    // Set even without a node, so nested containers and the closing tag still count back down to
    // 0.
    slideDepth_ = 1;
}

void CVXLSmilParser::startMedia(State state, std::int32_t kind)
{
    state_ = state;
    // onElement has already ended any earlier medium, so media_ is null here and nothing is
    // overwritten.
    media_ = new CVXLSmilMedia(kind);
}

void CVXLSmilParser::endMedia()
{
    CVXLSmilMedia* medium = media_;
    media_ = nullptr;
    // The state is cleared before the medium is filed, so a later attribute reaches no medium.
    if (isMediaState(state_) || state_ == kParam)
        state_ = kNone;
    if (!medium)
        return;
    if (slideDepth_ > 0) {
        // Inside a slide the medium joins it; with no node, or when addMedia refuses, the medium
        // is deleted.
        if (!slide_ || !slide_->addMedia(medium))
            delete medium;
        return;
    }
    // A step of the body's sequence: a slide of its own.
    auto* alone = bodyDepth_ > 0 ? new CVXLSmilNode(false) : nullptr;
    // Outside a slide but inside the body, the medium becomes a one-medium slide; outside the body
    // alone is null and the medium is deleted.
    if (!alone || !alone->addMedia(medium)) {
        delete medium;
        delete alone;
        return;
    }
    appendSlide(alone);
}

void CVXLSmilParser::endContainer()
{
    state_ = kNone;
    // Only the end that takes slideDepth_ from 1 to 0 hands the slide over: 2 to 1 returns, and
    // with depth 0 (a seq, or a par outside the body) nothing changes.
    if (slideDepth_ == 0 || --slideDepth_ > 0)
        return;
    CVXLSmilNode* slide = slide_;
    slide_ = nullptr;
    if (slide)
        appendSlide(slide);
}

void CVXLSmilParser::appendSlide(CVXLSmilNode* slide)
{
    // The presentation numbers every slide it takes; visual ones are numbered again among
    // themselves. Slides image, text, video get visual numbers 1, none, 2. A refused slide is
    // deleted with its media.
    if (!target_ || !target_->appendSlide(slide, true)) {
        delete slide;
        return;
    }
    if (slide->isVisual())
        slide->visualNumber = ++visualCount_;
}

void CVXLSmilParser::endRegion()
{
    state_ = kNone;
    CVXLSmilRegion* region = region_;
    region_ = nullptr;
    // The presentation files the region under its id, replacing one with the same id; without a
    // target, or if refused, it is deleted.
    if (region && (!target_ || !target_->putRegion(region)))
        delete region;
}

void CVXLSmilParser::regionAttribute(const CVXLString& name, const CVXLString& value)
{
    if (!region_)
        return;
    // Unknown attributes are ignored; a pixel value puts top and left at 0 and width and height at
    // 100.
    if (name == "id")
        region_->id = value;
    else if (name == "top")
        region_->top = edgeOf(value, 0, patterns_);
    else if (name == "left")
        region_->left = edgeOf(value, 0, patterns_);
    else if (name == "width")
        region_->width = edgeOf(value, 100, patterns_);
    else if (name == "height")
        region_->height = edgeOf(value, 100, patterns_);
    else if (name == "fit")
        region_->fit = CVXLSmilRegion::fitOf(value);
}

void CVXLSmilParser::mediaAttribute(const CVXLString& name, const CVXLString& value)
{
    if (!media_)
        return;
    // begin and end are read as times, so a value with neither "ms" nor "s" gives 0.
    if (name == "src")
        media_->src = value;
    else if (name == "region")
        media_->region = value;
    else if (name == "id")
        media_->id = value;
    else if (name == "begin")
        media_->begin = timeOf(value, patterns_);
    else if (name == "end")
        media_->end = timeOf(value, patterns_);
}
