#include "engine/screens/smil/VXLMessageParts.h"

#include "engine/screens/smil/VXLSmilMedia.h"
#include "engine/screens/smil/VXLSmilPresentation.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using PartHeader = std::pair<const char*, const char*>;
using PartHeaders = std::vector<PartHeader>;

void fillParts(CVXLMessageParts& parts, const std::vector<PartHeaders>& headers)
{
    parts.reset(static_cast<std::uint32_t>(headers.size()));
    for (std::size_t i = 0; i < headers.size(); ++i)
        for (const PartHeader& h : headers[i])
            ASSERT_TRUE(parts.data()[i].add(CVXLString(h.first), CVXLString(h.second)));
}

// Names written as encoders write them: "Content-ID" on the wire, "Content-Id"
// in the part's own spelling.
const std::vector<PartHeaders> kPartsOfAMessage = {
    {{"Content-Type", "application/smil"}, {"Content-Location", "pres.smil"}},
    {{"Content-Type", "image/jpeg"}, {"Content-ID", "<img1@x>"}, {"Content-Location", "photo.jpg"}},
    {{"Content-Type", "text/plain"}, {"Content-Id", "txt"}, {"Content-Location", "photo.jpg"}},
    {{"Content-Type", "image/png"}, {"X-QV-DRM-Content-ID", "<drm1>"},
        {"X-QV-DRM-Content-Location", "drm.png"}},
    {{"Content-Type", "image/gif"}, {"Content-ID", "<dup>"}},
    {{"Content-Type", "image/gif"}, {"Content-ID", "dup"}},
};

TEST(MessageParts, ASourceFindsTheFirstPartThatAnswersToIt)
{
    struct Case {
        const char* source;
        int part;
    };
    const Case cases[] = {
        {"cid:img1@x", 1},
        {"cid:<img1@x>", 1},
        {"cid:txt", 2},
        {"pres.smil", 0},
        // Two parts at one location, and two ids equal without brackets.
        {"photo.jpg", 1},
        {"cid:dup", 4},
        {"cid:drm1", 3},
        {"drm.png", 3},
        // The scheme in any case; the id itself as written.
        {"CID:img1@x", 1},
        {"Cid:txt", 2},
        {"cid:IMG1@x", -1},
        {"cid:missing", -1},
        {"missing.jpg", -1},
        // An id is no location, and an empty id or source names no part,
        // though parts 3 to 5 have no location.
        {"img1@x", -1},
        {"cid:", -1},
        {"", -1},
    };
    CVXLMessageParts parts;
    fillParts(parts, kPartsOfAMessage);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(parts.findPart(CVXLString(c.source)), c.part);
    }
    parts.clear();
    EXPECT_EQ(parts.findPart(CVXLString("cid:img1@x")), -1);
}

TEST(MessageParts, TheSmilPartIsTheFirstOfThatMediaType)
{
    struct Case {
        const char* name;
        std::vector<const char*> types;
        int part;
    };
    const Case cases[] = {
        {"after a picture", {"image/jpeg", "application/smil"}, 1},
        {"with a parameter, in capitals", {"text/plain", "Application/SMIL; charset=utf-8"}, 1},
        {"with blanks", {" application/smil\t;x=1"}, 0},
        {"two of them", {"application/smil", "application/smil"}, 0},
        {"a longer type", {"application/smil-x", "text/smil"}, -1},
        {"no parts", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PartHeaders> headers;
        for (const char* type : c.types)
            headers.push_back({{"Content-Type", type}});
        CVXLMessageParts parts;
        fillParts(parts, headers);
        EXPECT_EQ(parts.smilPart(), c.part);
    }
}

// A message without SMIL gets one slide; each medium's source finds its own
// part again, whether the part is known by id or only by location.
TEST(MessageParts, TheSingleSlidesSourcesFindTheirOwnParts)
{
    CVXLMessageParts parts;
    fillParts(parts,
        {
            {{"Content-Type", "image/jpeg"}, {"Content-ID", "<a@x>"}, {"Content-Location", "a.jpg"}},
            {{"Content-Type", "audio/amr"}, {"Content-Location", "memo.amr"}},
            {{"Content-Type", "text/plain; charset=utf-8"}, {"Content-Location", "t.txt"}},
            {{"Content-Type", "video/3gpp"}, {"Content-Id", "v"}},
        });
    CVXLSmilPresentation presentation;
    std::vector<std::pair<const CVXLSmilMedia*, int>> own;
    parts.buildSingleSlide(presentation, own);
    EXPECT_EQ(presentation.slideCount(), 1u);

    struct Expected {
        std::int32_t kind;
        std::string src;
        int part;
    };
    const std::vector<Expected> expected = {
        {kSmilImage, "cid:a@x", 0},
        {kSmilText, "t.txt", 2},
        {kSmilVideo, "cid:v", 3},
    };
    ASSERT_EQ(own.size(), expected.size());
    for (std::size_t i = 0; i < own.size(); ++i) {
        SCOPED_TRACE(expected[i].src);
        EXPECT_EQ(own[i].first->kind, expected[i].kind);
        EXPECT_EQ(std::string(own[i].first->src.c_str()), expected[i].src);
        EXPECT_EQ(own[i].second, expected[i].part);
        EXPECT_EQ(parts.findPart(own[i].first->src), expected[i].part);
    }
}

// Media types compare without case, as the SMIL part's own type does: a part
// typed in capitals is on the single slide, in its region, not left out.
TEST(MessageParts, TheSingleSlideTakesMediaTypesInAnyCase)
{
    struct Case {
        const char* type;
        std::int32_t kind; // -1: not on the slide
    };
    const Case cases[] = {
        {"image/jpeg", kSmilImage},
        {"IMAGE/JPEG", kSmilImage},
        {"Video/3GPP", kSmilVideo},
        {" Text/Plain; charset=utf-8", kSmilText},
        {"Audio/AMR", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CVXLMessageParts parts;
        fillParts(parts, {{{"Content-Type", c.type}, {"Content-Location", "part"}}});
        CVXLSmilPresentation presentation;
        std::vector<std::pair<const CVXLSmilMedia*, int>> own;
        parts.buildSingleSlide(presentation, own);
        const bool visual = c.kind == kSmilImage || c.kind == kSmilVideo;
        EXPECT_EQ(presentation.regions().count(), visual ? 1u : 0u);
        EXPECT_EQ(own.size(), c.kind < 0 ? 0u : 1u);
        if (own.size() != 1)
            continue;
        EXPECT_EQ(own[0].first->kind, c.kind);
        EXPECT_EQ(std::string(own[0].first->region.c_str()), visual ? "0" : "");
    }
}

} // namespace
