/*
 * Checks that the compact entity and the multipart body answer every header read the same way a
 * plain CVXLMimeEntity does after the same header adds. addAll applies one list of adds to any
 * entity, naming each header either by a lasting shared name or by a name that is freed as soon as
 * the call returns. readAll renders all reads into strings so whole results can be compared: four
 * names, the content accessors, and the full header map walked by name and index. Further tests
 * check that references taken early stay readable as the entity grows, and that a header map set
 * whole replaces those already added.
 */
#include "engine/transport/mime/VXLCompactEntity.h"

#include "engine/transport/mime/VXLMultipartBody.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Names that live as long as the process, as the decoder's shared names do.
const CVXLString kType("Content-Type");
// Like kType, these names outlive every entity in the file, so they can be passed as kLasting.
const CVXLString kId("Content-ID");
const CVXLString kLocation("Content-Location");
const CVXLString kCharset("charset");

// One header add, either by a lasting name or by one of the caller's own, and through either of
// the entity's two add calls.
struct HeaderAdd {
    const CVXLString* lasting; // or null for a name of the caller's own
    const char* ownName;
    std::string value;
    bool asText; // addHeaderText rather than addHeader
};

// Works on any CVXLMimeEntity, so the same list is applied alike to plain, compact and multipart
// entities.
void addAll(CVXLMimeEntity& entity, const std::vector<HeaderAdd>& adds)
{
    for (const HeaderAdd& add : adds) {
        // The caller's own name goes when the call returns.
        CVXLString own(add.ownName ? add.ownName : "");
        const CVXLString& name = add.lasting ? *add.lasting : own;
        // A lasting name may be kept by reference. The caller's own name must be copied, since
        // `own` is destroyed at the end of each pass of the loop.
        const auto kept = add.lasting ? CVXLHeaderMap::Name::kLasting : CVXLHeaderMap::Name::kCopied;
        const bool added = add.asText
            ? entity.addHeaderText(name, add.value.data(), static_cast<std::uint32_t>(add.value.size()), kept)
            : entity.addHeader(name, CVXLString(add.value.c_str()), kept);
        // In this void helper ASSERT_TRUE ends only addAll on a failed add, and the test goes on
        // to compare.
        ASSERT_TRUE(added) << add.value;
    }
}

std::string text(const CVXLString& value)
{
    return std::string(value.c_str(), value.length());
}

// Every name's values and the map as a whole, as read from the entity.
std::vector<std::string> readAll(const CVXLMimeEntity& entity)
{
    std::vector<std::string> seen;
    // Names never added are read as well, so an absent header is compared too, rendered as an
    // empty value.
    for (const CVXLString* name : {&kType, &kId, &kLocation, &kCharset})
        seen.push_back(text(*name) + "=" + text(entity.header(*name)));
    seen.push_back("type " + text(entity.contentType()) + ", id " + text(entity.contentId()) + ", location "
        + text(entity.contentLocation()));
    const CVXLHeaderMap& map = entity.mimeHeaders();
    // The map is walked in its own name order and value index, so a match with the plain entity
    // shows the same order as well as the same contents.
    for (std::uint32_t i = 0; i < map.nameCount(); ++i) {
        const CVXLString name = map.nameAt(static_cast<int>(i));
        for (std::uint32_t n = 0; n < map.valueCount(name); ++n)
            seen.push_back(
                text(name) + "[" + std::to_string(n) + "]=" + text(map.value(name, static_cast<int>(n))));
    }
    return seen;
}

TEST(VXLCompactEntity, ReadsAsAnEntityWithAHeaderMap)
{
    const std::string longValue(150, 'x');
    const struct {
        const char* name;
        std::vector<HeaderAdd> adds;
    } cases[] = {
        {"none", {}},
        {"a type", {{&kType, nullptr, "image/jpeg", false}}},
        {"a type as text and its charset",
            {{&kType, nullptr, "text/plain", true}, {&kCharset, nullptr, "utf-8", false}}},
        {"a name of its own", {{&kType, nullptr, "image/gif", false}, {nullptr, "X-Own", "1", true}}},
        {"the same name twice, values in order",
            {{&kId, nullptr, "<a>", true}, {&kType, nullptr, "text/plain", false},
                {&kId, nullptr, "<b>", true}}},
        {"an empty value", {{&kType, nullptr, "", true}, {&kLocation, nullptr, "x.txt", true}}},
        {"more headers than it keeps in place",
            {{&kType, nullptr, "text/plain", false}, {&kCharset, nullptr, "us-ascii", false},
                {nullptr, "name", "a.txt", true}, {&kId, nullptr, "<1>", true},
                {&kLocation, nullptr, "a.txt", true}, {nullptr, "X-More", "y", true}}},
        {"a value longer than its room",
            {{&kType, nullptr, "text/plain", false}, {&kId, nullptr, longValue, true}}},
        {"room used up by a later header",
            {{&kType, nullptr, "text/plain", false}, {&kLocation, nullptr, std::string(60, 'a'), true},
                {&kId, nullptr, std::string(60, 'b'), true}}},
    };
    // Each case builds the three kinds side by side from the same adds, and the plain entity's
    // reads are the expected ones.
    for (const auto& c : cases) {
        CVXLMimeEntity plain;
        CVXLCompactEntity compact;
        CVXLMultipartBody body;
        addAll(plain, c.adds);
        addAll(compact, c.adds);
        addAll(body, c.adds);
        const std::vector<std::string> expected = readAll(plain);
        EXPECT_EQ(readAll(compact), expected) << c.name;
        EXPECT_EQ(readAll(body), expected) << c.name;
        // Read as a map, it goes on as one.
        addAll(compact, {{&kId, nullptr, "<later>", true}});
        addAll(plain, {{&kId, nullptr, "<later>", true}});
        EXPECT_EQ(readAll(compact), readAll(plain)) << c.name << ", added after";
    }
}

TEST(VXLCompactEntity, AValueReadBeforeTheMapIsMadeStaysReadable)
{
    CVXLCompactEntity part;
    addAll(part, {{&kType, nullptr, "application/smil", false}, {&kId, nullptr, "<smil>", true}});
    // These are references into the entity, taken while it still holds only two headers.
    const CVXLString& type = part.contentType();
    const CVXLString& absent = part.header(kCharset);
    // Asking for the map, then outgrowing it, must leave both as they read.
    EXPECT_EQ(part.mimeHeaders().valueCount(kType), 1u);
    addAll(part,
        {{nullptr, "a", "1", true}, {nullptr, "b", "2", true}, {nullptr, "c", "3", true},
            {nullptr, "d", "4", true}});
    EXPECT_EQ(text(type), "application/smil");
    EXPECT_EQ(text(absent), "");
    EXPECT_EQ(text(part.contentType()), "application/smil");
    EXPECT_EQ(text(part.header(CVXLString("d"))), "4");
}

TEST(VXLCompactEntity, HeadersSetWholeReplaceThoseKeptInPlace)
{
    CVXLMimeEntity source;
    addAll(source, {{&kType, nullptr, "text/plain", false}});
    CVXLCompactEntity part;
    addAll(part, {{&kType, nullptr, "image/png", false}, {&kId, nullptr, "<p>", true}});
    part.setHeaders(source.mimeHeaders());
    EXPECT_EQ(text(part.contentType()), "text/plain");
    EXPECT_EQ(text(part.contentId()), "");
    // After setHeaders the entity's map shares its body with the source's map.
    EXPECT_TRUE(part.mimeHeaders().sharesBodyWith(source.mimeHeaders()));
}

} // namespace
