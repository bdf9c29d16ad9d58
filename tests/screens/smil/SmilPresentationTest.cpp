/*
 * Tests the SMIL reader, the slide navigator and the slide media item. The parser reads SMIL text
 * into a presentation, and smilDump renders that presentation as text. For the corpus files and
 * the built cases, that text must match, byte for byte, what an independent Python checker prints
 * for the same files, and xmllint must accept each file first. The remaining tests call the
 * parser's value helpers and callbacks directly, build slides by hand for the navigator, and drive
 * a media item through its locks and its video preview.
 */
#include "engine/media/VXLMediaRef.h"
#include "engine/screens/smil/VXLSlideMediaItem.h"
#include "engine/screens/smil/VXLSlideNavigator.h"
#include "engine/screens/smil/VXLSlideView.h"
#include "engine/screens/smil/VXLSmilParser.h"
#include "engine/screens/smil/VXLSmilPresentation.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/SmilDump.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// TESSEL_SOURCE_DIR comes from the build, so the corpus is read from the source tree wherever the
// test binary runs.
const std::string kCorpus = std::string(TESSEL_SOURCE_DIR) + "/tests/screens/data/smil";

// Returns the full paths of the corpus's ".smil" files. A directory that cannot be opened gives an
// empty list, which the first test refuses through its minimum count.
std::vector<std::string> corpusFiles()
{
    std::vector<std::string> files;
    if (DIR* dir = ::opendir(kCorpus.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // The length check means a file named only ".smil" is skipped, and the substr call
            // never starts before the name.
            if (name.size() > 5 && name.substr(name.size() - 5) == ".smil")
                files.push_back(kCorpus + "/" + name);
        }
        ::closedir(dir);
    }
    // readdir gives no fixed order. Sorting keeps the checker's arguments and the expected text in
    // the same order on every run.
    std::sort(files.begin(), files.end());
    return files;
}

std::string fileText(const std::string& path)
{
    // Binary mode hands the parser exactly the bytes the checker and xmllint read, with no
    // line-ending translation.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Parses text into a fresh presentation and returns its dump. EXPECT rather than ASSERT lets a
// failed parse still return a dump, so the comparison with the checker shows the difference.
std::string parsed(const std::string& text)
{
    CVXLSmilPresentation presentation;
    CVXLSmilParser parser;
    EXPECT_EQ(parser.parse(text.data(), static_cast<std::uint32_t>(text.size()), presentation), 1);
    return smilDump(presentation);
}

} // namespace

// All corpus files go to one run of the checker script. Its stdout must equal the concatenation,
// for each file, of a "== path" line and this parser's dump.
TEST(SmilParser, EveryCorpusFileIsValidXmlAndReadsAsTheIndependentCheckerReadsIt)
{
    TESSEL_REQUIRE_TOOL(testToolXmllint());
    const std::vector<std::string> files = corpusFiles();
    // Eight or more files guard against an empty or misplaced corpus turning every loop below into
    // a pass.
    ASSERT_GE(files.size(), 8u);
    // Each path is wrapped in single quotes so that the shell passes it as one argument.
    std::string command = testPython() + " '" + TESSEL_SOURCE_DIR + "/tests/screens/smil/smil_check.py'";
    std::string expected;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        // --nonet keeps xmllint from fetching anything named in the file, and 2>&1 puts its
        // complaints into the output shown on failure.
        const TestCommandResult lint = testRunCommand("xmllint --noout --nonet '" + file + "' 2>&1");
        EXPECT_EQ(lint.status, 0) << lint.output;
        command += " '" + file + "'";
        // Built in the same order and with the same header format the checker prints, so one
        // string comparison covers every file.
        expected += "== " + file + "\n" + parsed(fileText(file));
    }
    const TestCommandResult checker = testRunCommand(command);
    ASSERT_EQ(checker.status, 0) << checker.output;
    EXPECT_EQ(expected, checker.output);
}

namespace {

// The slides by their media's sources: "|" between slides, "-" for an empty one.
std::string slideSources(const CVXLSmilPresentation& presentation)
{
    std::string out;
    // Walks the slide list node by node, reading each node's object as a CVXLSmilNode. For
    // example, slides holding [a t], nothing, and [s] give "a t | - | s".
    for (const CVXLList::Node* at = presentation.slides().head(); at; at = at->next) {
        const auto* slide = static_cast<const CVXLSmilNode*>(at->object);
        std::string sources;
        for (const CVXLList::Node* m = slide->media.head(); m; m = m->next)
            sources += std::string(sources.empty() ? "" : " ")
                + static_cast<const CVXLSmilMedia*>(m->object)->src.c_str();
        out += std::string(out.empty() ? "" : " | ") + (sources.empty() ? "-" : sources);
    }
    return out;
}

std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

} // namespace

// The body is a sequence: a par, wherever a seq holds it, is one slide with
// everything under it; a medium that a sequence holds is a slide of its own.
TEST(SmilParser, TheBodyPlaysAsASequenceOfSlides)
{
    // Every case is also run through xmllint and the checker, so the expected slides are known to
    // be what a well-formed reading yields.
    TESSEL_REQUIRE_TOOL(testToolXmllint());
    // Sixty seq deep, a par sixty seq-and-par deep in it: within the reader's depth.
    const std::string deep = "<smil><body>" + repeated("<seq>", 60) + "<img src='a'/><par>"
        + repeated("<seq><par>", 60) + "<img src='b'/>" + repeated("</par></seq>", 60)
        + "<text src='c'/></par>" + "<img src='d'/>" + repeated("</seq>", 60) + "</body></smil>";
    struct Case {
        const char* what;
        std::string text;
        const char* slides;
    };
    // Each case names a document and its expected slideSources string. Media sit in the same
    // slide, separated by spaces, and slides are separated by " | ".
    const Case cases[] = {
        {"a picture directly in the body", "<smil><body><img src='cid:a' region='Image'/></body></smil>",
            "cid:a"},
        {"media directly in the body around a par",
            "<smil><body><text src='t1'/><par dur='2s'><img src='a'/><text src='t2'/></par><audio src='s'/>"
            "</body></smil>",
            "t1 | a t2 | s"},
        {"a seq of pars",
            "<smil><body><seq dur='9s'><par dur='4s'><img src='a'/></par><par><img src='b'/><text "
            "src='t'/></par>"
            "</seq><par><img src='c'/></par></body></smil>",
            "a | b t | c"},
        {"media directly in a seq",
            "<smil><body><seq><img src='a'/><par><text src='t'/></par><video src='v'/></seq>"
            "</body></smil>",
            "a | t | v"},
        {"nested seq and par",
            "<smil><body><seq><seq><par><img src='a'/></par><img src='b'/></seq><par><text src='t'/><seq>"
            "<img src='c'/><img src='d'/></seq></par></seq><text src='e'/></body></smil>",
            "a | b | t c d | e"},
        {"a par in a par adds its media to the outer slide",
            "<smil><body><par dur='3s'><img src='a'/><par dur='9s'><text src='t'/><par><audio src='s'/></par>"
            "</par><video src='v'/></par></body></smil>",
            "a t s v"},
        {"empty time containers",
            "<smil><body><seq></seq><par dur='1s'/><seq><par/></seq><img src='a'/></body></smil>",
            "- | - | a"},
        {"media with params and elements the model does not know",
            "<smil><body><switch><img src='a'><param name='n' value='v'/></img><text src='t'/></switch>"
            "<a href='http://x'><par><img src='b'/></par></a><prefetch src='p'/></body></smil>",
            "a | t | b"},
        {"a medium written inside another follows it",
            "<smil><body><img src='a'><text src='t'/></img><par><img src='b'><audio src='s'/></img></par>"
            "</body></smil>",
            "a | t | b s"},
        {"media and pars outside the body play in no slide",
            "<smil><head><img src='h'/><par><img src='hp'/></par></head><body><par><img "
            "src='a'/></par></body>"
            "</smil>",
            "a"},
        {"hostile depth within the reader's bound", deep, "a | b c | d"},
    };
    // The case texts are written here as files, because xmllint and the checker read paths rather
    // than strings.
    TempDeviceRoot root;
    std::string command = testPython() + " '" + TESSEL_SOURCE_DIR + "/tests/screens/smil/smil_check.py'";
    std::string expected;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Names run case1.smil, case2.smil and so on, so each checker header lines up with one
        // case.
        const std::string name = "case" + std::to_string(++n) + ".smil";
        ASSERT_TRUE(root.writeFile(name, c.text));
        const TestCommandResult lint
            = testRunCommand("xmllint --noout --nonet '" + root.hostPath(name) + "' 2>&1");
        EXPECT_EQ(lint.status, 0) << lint.output;
        CVXLSmilPresentation presentation;
        CVXLSmilParser parser;
        // The parse result is not checked here. The slide string and the checker's agreement carry
        // the test.
        parser.parse(c.text.data(), static_cast<std::uint32_t>(c.text.size()), presentation);
        EXPECT_EQ(slideSources(presentation), c.slides);
        command += " '" + root.hostPath(name) + "'";
        // Uses the same "== path" header and dump format as the corpus test, so one checker run
        // covers all cases.
        expected += "== " + root.hostPath(name) + "\n" + smilDump(presentation);
    }
    const TestCommandResult checker = testRunCommand(command);
    ASSERT_EQ(checker.status, 0) << checker.output;
    EXPECT_EQ(expected, checker.output);
}

// Each text goes through timeOf, percentOf and edgeOf. edgeOf is called with 0 and with 100 as its
// second argument, and the two results differ only where that argument is what comes back. For
// example, "176px" and "7px%" give 0 and 100, while "10%px" gives 10 both times.
TEST(SmilParser, TimesAndPercentagesFollowTheirRules)
{
    struct Case {
        const char* text;
        std::int32_t time;
        std::int32_t percent;
        std::int32_t edge; // top or left
        std::int32_t size; // width or height
    };
    const Case cases[] = {
        {"5000ms", 5000, 5000, 5000, 5000},
        {"5s", 5000, 5, 5, 5},
        {"2.5s", 5000, 2, 2, 2},
        {"250ms", 250, 250, 250, 250},
        {"1s500ms", 500, 1, 1, 1},
        {"indefinite", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
        {"50%", 0, 50, 50, 50},
        {"12.5%", 0, 5, 5, 5},
        {"80", 0, 80, 80, 80},
        {" 80", 0, 0, 0, 0},
        {"176px", 0, 176, 0, 100},
        {"10%px", 0, 10, 10, 10},
        {"7px%", 0, 7, 0, 100},
        {"-20", 0, 0, 0, 0},
        // Past the largest int every value stays there.
        {"99999999999ms", 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
        {"3000000s", 0x7FFFFFFF, 3000000, 3000000, 3000000},
        {"99999999999%", 0, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
    };
    // SCOPED_TRACE prints the input text, so a failing row shows which string broke which helper.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CVXLSmilParser::timeOf(c.text), c.time);
        EXPECT_EQ(CVXLSmilParser::percentOf(c.text), c.percent);
        EXPECT_EQ(CVXLSmilParser::edgeOf(c.text, 0), c.edge);
        EXPECT_EQ(CVXLSmilParser::edgeOf(c.text, 100), c.size);
    }
}

// Cut, mismatched, repeated and very deep input is parsed, and the whole dump is compared. This
// shows what the reader keeps and what it drops.
TEST(SmilParser, HostileTextKeepsWhatFitsAndDropsTheRest)
{
    // 100,000 par openings, then the image, then 100,000 closings. The dump shows this depth keeps
    // nothing at all.
    const std::string nested = [] {
        std::string text = "<smil><body>";
        for (int i = 0; i < 100000; ++i)
            text += "<par>";
        text += "<img src='deep'/>";
        for (int i = 0; i < 100000; ++i)
            text += "</par>";
        return text + "</body></smil>";
    }();
    // A complete par slide comes before 100,000 seq openings. The expected dump keeps that first
    // slide only.
    const std::string deepSeq = "<smil><body><par><img src='a'/></par>" + repeated("<seq>", 100000)
        + "<img src='b'/>" + repeated("</seq>", 100000) + "</body></smil>";
    struct Case {
        const char* what;
        std::string text;
        const char* dump;
    };
    const Case cases[] = {
        {"a document cut after two media of the body keeps both",
            "<smil><body><img src='a'/><text src='t'/><par><img src='b'/>",
            "slides 2\nslide 1 visual 1 par dur 0 children 0\n"
            "media img src \"a\" region \"\" id \"\" begin 0 end 0\n"
            "slide 2 visual 0 par dur 0 children 0\n"
            "media text src \"t\" region \"\" id \"\" begin 0 end 0\n"},
        {"100,000 nested seq: the reader stops at its depth limit, keeping the slide before it", deepSeq,
            "slides 1\nslide 1 visual 1 par dur 0 children 0\n"
            "media img src \"a\" region \"\" id \"\" begin 0 end 0\n"},
        {"an end tag that matches nothing stops the reader, keeping the slide before it",
            "<smil><body><par><img src='a'/></par></par><par><img src='b'/></par></body></smil>",
            "slides 1\nslide 1 visual 1 par dur 0 children 0\n"
            "media img src \"a\" region \"\" id \"\" begin 0 end 0\n"},
        {"a later region of the same id replaces the earlier one",
            "<smil><head><layout><region id='R' top='1'/><region id='S'/><region id='R' top='2'/>"
            "</layout></head></smil>",
            "slides 0\nregion R top 2 left 0 width 0 height 0 fit 0\n"
            "region S top 0 left 0 width 0 height 0 fit 0\n"},
        {"attributes with no object of their kind",
            "<smil dur='5s' src='x'><param name='n' value='v'/><body top='5'><par><param value='w'/>"
            "<img src='i'/></par></body></smil>",
            "slides 1\nslide 1 visual 1 par dur 0 children 0\n"
            "media img src \"i\" region \"\" id \"\" begin 0 end 0\n"},
        {"a document cut inside a slide keeps no part of it",
            "<smil><body><par dur='1s'><img src='a'/><par><text src='t'/>", "slides 0\n"},
        {"100,000 nested par: the reader stops at its depth limit and nothing is kept", nested, "slides 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The full dump is compared, so regions, slide counts and media fields all have to match,
        // not just the sources.
        EXPECT_EQ(parsed(c.text), c.dump);
    }
}

// The callbacks directly, past what a well-formed document can say.
TEST(SmilParser, CallbacksOutOfOrderAreHarmless)
{
    // The presentation is declared outside the inner block, so it outlives the parser. The
    // parser's destructor then runs with elements still open, before the slide count is read.
    CVXLSmilPresentation presentation;
    {
        CVXLSmilParser parser;
        // Parsing empty text first, and then calling the callbacks by hand, drives the parser into
        // orders that no well-formed document could produce.
        parser.parse("", 0, presentation);
        parser.onElement("par", false);
        parser.onElement("seq", false);
        parser.onElement("region", false);
        parser.onElement("img", false);
        parser.onAttribute("src", "nowhere");
        parser.onElement("img", true);
        parser.onElement("video", true); // ends the picture: outside the body, dropped
        parser.onAttribute("src", "v");
        parser.onElement("video", false); // outside the body: dropped
        parser.onElement("body", false);
        parser.onElement("body", true);
        parser.onElement("par", false);
        parser.onElement("img", true); // a step of the body, and no presentation to take it
        parser.onElement("region", true);
        parser.onElement("region", true); // replaces the unfinished region
        parser.onAttribute("id", "kept");
        parser.onElement("par", true);
        parser.onElement("img", true);
        // Left open: the parser deletes them.
    }
    // Nothing from the out-of-order calls ends up as a slide.
    EXPECT_EQ(presentation.slideCount(), 0u);

    // A presentation 100,000 nodes deep is freed without recursion.
    auto* top = new CVXLSmilNode(true);
    // Builds a chain of 100,000 nested non-par nodes under a par node, with one image at the
    // bottom. This is far deeper than the reader accepts.
    CVXLSmilNode* inner = top;
    for (int i = 0; i < 100000; ++i) {
        auto* child = new CVXLSmilNode(false);
        inner->addChild(child);
        inner = child;
    }
    inner->addMedia(new CVXLSmilMedia(kSmilImage));
    ASSERT_TRUE(presentation.appendSlide(top, true));
    // clear must free the whole chain. Recursive deletion at this depth is what the check above
    // rules out.
    presentation.clear();
    EXPECT_EQ(presentation.slides().count(), 0u);
}

// Every prefix length from 0 to the whole file is parsed, with one parser reused across runs and a
// fresh presentation for each.
TEST(SmilParser, EveryPrefixOfACorpusFileParsesSafely)
{
    for (const std::string& file : corpusFiles()) {
        SCOPED_TRACE(file);
        const std::string text = fileText(file);
        CVXLSmilParser parser;
        for (std::size_t n = 0; n <= text.size(); ++n) {
            CVXLSmilPresentation presentation;
            parser.parse(text.data(), static_cast<std::uint32_t>(n), presentation);
            // Four slides is the bound this test places on any corpus prefix.
            ASSERT_LE(presentation.slideCount(), 4u);
        }
    }
}

namespace {

// Slides by what they hold: 'v' visual, 't' text only.
void buildSlides(CVXLSmilPresentation& presentation, const char* kinds)
{
    // Each kind letter becomes one slide with a single medium. Durations grow by 1000 per
    // position, so "vtv" gives 1000, 2000 and 3000. Only visual slides get a visualNumber, counted
    // from 1.
    presentation.clear();
    std::int32_t visual = 0;
    for (const char* k = kinds; *k; ++k) {
        auto* slide = new CVXLSmilNode(false);
        slide->addMedia(new CVXLSmilMedia(*k == 'v' ? kSmilImage : kSmilText));
        slide->dur = 1000 * static_cast<std::int32_t>(k - kinds + 1);
        presentation.appendSlide(slide, true);
        if (*k == 'v')
            slide->visualNumber = ++visual;
    }
}

} // namespace

// The navigator either walks all slides or only the visual ones. The view's position is checked,
// and in visual mode the expected position is the visual number. For example, "tv" gives position
// 1 with the second slide's 2000.
TEST(SlideNavigator, WalksAllOrVisualSlidesAndWrapsBothWays)
{
    enum Step { kFirst, kNext, kPrevious };
    struct Case {
        const char* what;
        const char* slides;
        bool all;
        std::vector<Step> steps;
        std::int32_t position; // of the view after the steps: 0 for none
        std::int32_t duration;
        std::uint32_t count;
        bool further;
    };
    const Case cases[] = {
        {"all: first", "vtv", true, {kFirst}, 1, 1000, 3, true},
        {"all: next", "vtv", true, {kFirst, kNext}, 2, 2000, 3, true},
        {"all: next from the last wraps", "vtv", true, {kFirst, kNext, kNext, kNext}, 1, 1000, 3, true},
        {"all: previous from the first wraps", "vtv", true, {kFirst, kPrevious}, 3, 3000, 3, false},
        {"visual: first skips a text slide", "tv", false, {kFirst}, 1, 2000, 1, false},
        {"visual: next of the only visual wraps to it", "tv", false, {kFirst, kNext}, 1, 2000, 1, false},
        {"visual: previous wraps to the last visual", "vtvt", false, {kFirst, kPrevious}, 2, 3000, 2, false},
        {"visual: a visual slide further on", "vtvt", false, {kFirst}, 1, 1000, 2, true},
        {"visual: no visual slide", "tt", false, {kFirst, kNext, kPrevious}, 0, 0, 0, false},
        {"no slides at all", "", true, {kFirst, kNext, kPrevious}, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVXLSmilPresentation presentation;
        buildSlides(presentation, c.slides);
        CVXLSlideNavigator navigator(c.all);
        navigator.attach(&presentation);
        for (Step step : c.steps) {
            if (step == kFirst)
                navigator.first();
            else if (step == kNext)
                navigator.next();
            else
                navigator.previous();
        }
        // A view exists even with no slide. In that case the expected position is 0, and it holds
        // no media.
        CVXLSlideView* view = navigator.currentView();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->position, c.position);
        EXPECT_EQ(view->duration, c.duration);
        // buildSlides gives every slide exactly one medium, so a shown slide has one item and
        // "none" has zero.
        EXPECT_EQ(view->media.count(), c.position ? 1u : 0u);
        EXPECT_EQ(navigator.count(), c.count);
        EXPECT_EQ(navigator.hasFurther(), c.further);
        // A second view replaces the first.
        EXPECT_NE(navigator.currentView(), nullptr);
    }

    // A navigator that was never attached still answers every call and returns an empty view.
    CVXLSlideNavigator unattached;
    unattached.first();
    unattached.next();
    unattached.previous();
    EXPECT_EQ(unattached.count(), 0u);
    EXPECT_FALSE(unattached.hasFurther());
    ASSERT_NE(unattached.currentView(), nullptr);
    EXPECT_EQ(unattached.currentView()->media.count(), 0u);
}

// The item starts unchanged. setValues marks it changed and commit clears that again. Setting the
// save lock also reports the assign lock as set, even after the assign lock was cleared.
TEST(SlideMediaItem, LocksValuesAndVideoPreview)
{
    CVXLSlideMediaItem item;
    EXPECT_EQ(item.elementType(), 10u);
    EXPECT_FALSE(item.changed());
    item.setValues(100, 100, 0, 0);
    EXPECT_TRUE(item.changed());
    item.commit();
    EXPECT_FALSE(item.changed());
    EXPECT_EQ(item.value(0), 100);

    item.setAssignLocked(true);
    EXPECT_TRUE(item.assignLocked());
    EXPECT_FALSE(item.saveLocked());
    item.setAssignLocked(false);
    item.setSaveLocked(true);
    EXPECT_TRUE(item.saveLocked());
    EXPECT_TRUE(item.assignLocked());

    CVXLEventHandler source;
    CVXLMediaRefHandle picture;
    picture.setMimeType("image/png");
    picture.addEntry("p", "image/png", &source, -1, -1, 10, true);
    // A picture medium marks the item changed but makes no preview.
    item.setMedium(picture);
    EXPECT_TRUE(item.changed());
    EXPECT_FALSE(item.preview());

    CVXLMediaRefHandle video;
    video.setMimeType("video/3gpp");
    video.addEntry("clip", "video/3gpp", &source, -1, -1, 1000, true);
    // A video medium gets a preview whose first rendition is image/jpeg, located at the clip's
    // entry name, with value 1.
    item.setMedium(video);
    ASSERT_TRUE(item.preview());
    EXPECT_STREQ(item.preview().get()->rendition(0).mimeType.c_str(), "image/jpeg");
    EXPECT_STREQ(item.preview().get()->rendition(0).location.c_str(), "clip");
    EXPECT_EQ(item.preview().get()->value(), 1);
}
