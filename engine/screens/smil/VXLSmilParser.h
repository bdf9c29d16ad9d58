#pragma once

#include "engine/core/base/VXLString.h"
#include "engine/core/text/VXLRegex.h"
#include "engine/core/xml/VXLXmlReader.h"

#include <cstdint>

class CVXLSmilMedia;
class CVXLSmilNode;
class CVXLSmilPresentation;
class CVXLSmilRegion;

// Reads a message's SMIL part into a presentation, keeping only what the
// message view shows: regions, the slides with their durations, the media
// elements with their params. Element names compare exactly; every other
// element and attribute is passed over.
//
// The body plays as a sequence, as phones write it: a "par" that a "seq"
// or the body holds is a slide with every medium under it, nested "par" and
// "seq" included; a medium that a "seq" or the body holds is a slide of its
// own. What lies outside the body plays in no slide.
//
// The text comes from the network. What does not fit the model is dropped
// rather than trusted: an end tag or attribute with nothing open for it
// changes nothing, a medium ends where another medium, a region, a body or a
// time container begins, and a slide still open when the text ends
// (malformed, or cut short) is deleted with the parser. A document that is
// not well formed keeps what was read before the reader stopped. Nesting
// costs two counters, not memory.
class CVXLSmilParser : public CVXLXmlReader {
public:
    enum State : std::uint8_t {
        kNone = 0,
        kRegion = 1,
        kPar = 2,
        kSeq = 3,
        kAudio = 4,
        kImg = 5,
        kVideo = 6,
        kText = 7,
        kAnimation = 8,
        kTextStream = 9,
        kRef = 10,
        kParam = 11,
    };

    CVXLSmilParser();
    ~CVXLSmilParser() override;

    // Reads the whole text into the presentation, which the caller cleared;
    // answers 1. The presentation has slides when the text held any.
    int parse(const CVXLString& text, CVXLSmilPresentation& presentation);
    int parse(const char* text, std::uint32_t length, CVXLSmilPresentation& presentation);

    void reset() override;
    void onElement(const CVXLString& name, bool start) override;
    void onAttribute(const CVXLString& name, const CVXLString& value) override;
    void onText(const CVXLString&) override { }

    // The value rules: a time in milliseconds ("5000ms", "5s"; 0 without
    // digits), a percentage ("50%", or the leading digits), and a region's
    // edge, which a value in pixels sets to `pixelValue`.
    static std::int32_t timeOf(const CVXLString& text);
    static std::int32_t percentOf(const CVXLString& text);
    static std::int32_t edgeOf(const CVXLString& text, std::int32_t pixelValue);

    State state() const { return state_; }

private:
    struct Patterns {
        Patterns();
        CVXLRegex milliseconds;
        CVXLRegex seconds;
        CVXLRegex percent;
        CVXLRegex pixels;
    };
    static std::int32_t timeOf(const CVXLString& text, Patterns& patterns);
    static std::int32_t percentOf(const CVXLString& text, Patterns& patterns);
    static std::int32_t edgeOf(const CVXLString& text, std::int32_t pixelValue, Patterns& patterns);

    void startRegion();
    void startContainer(bool sequence);
    void startMedia(State state, std::int32_t kind);
    void endMedia();
    void endContainer();
    void endRegion();
    // Numbers the slide among the slides and hands it to the presentation.
    void appendSlide(CVXLSmilNode* slide);
    void regionAttribute(const CVXLString& name, const CVXLString& value);
    void mediaAttribute(const CVXLString& name, const CVXLString& value);
    // Deletes whatever was opened and not finished.
    void dropOpen();

    CVXLSmilPresentation* target_ = nullptr;
    CVXLSmilRegion* region_ = nullptr;
    CVXLSmilMedia* media_ = nullptr;
    // The slide being read: the outermost open "par" in the body.
    CVXLSmilNode* slide_ = nullptr;
    // The "par" and "seq" open in the slide, its own included.
    std::uint32_t slideDepth_ = 0;
    std::uint32_t bodyDepth_ = 0;
    CVXLString paramName_;
    Patterns patterns_;
    std::int32_t visualCount_ = 0;
    State state_ = kNone;
};
