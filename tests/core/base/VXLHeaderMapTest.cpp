#include "engine/core/base/VXLHeaderMap.h"
#include "tests/support/ExhaustedHeap.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cctype>
#include <cstdlib>
#include <optional>

#include <string>
#include <vector>

namespace {

std::vector<std::string> names(const CVXLHeaderMap& map)
{
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < map.nameCount(); ++i)
        out.emplace_back(map.nameAt(static_cast<int>(i)).c_str());
    return out;
}

std::vector<std::string> values(const CVXLHeaderMap& map, const char* name)
{
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < map.valueCount(name); ++i)
        out.emplace_back(map.value(name, static_cast<int>(i)).c_str());
    return out;
}

CVXLHeaderMap sample()
{
    CVXLHeaderMap map;
    EXPECT_TRUE(map.add("Content-Type", "text/plain"));
    EXPECT_TRUE(map.add("To", "a@example.org"));
    EXPECT_TRUE(map.add("Subject", "hi"));
    EXPECT_TRUE(map.add("To", "b@example.org"));
    EXPECT_TRUE(map.add("To", "a@example.org"));
    return map;
}

TEST(VXLHeaderMap, Lookups)
{
    const CVXLHeaderMap map = sample();
    struct Case {
        const char* name;
        int index;
        bool ignoreCase;
        bool present;
        const char* text;
    };
    const Case cases[] = {
        {"Content-Type", 0, false, true, "text/plain"},
        {"content-type", 0, false, false, ""},
        {"content-type", 0, true, true, "text/plain"},
        {"CONTENT-TYPE", 0, true, true, "text/plain"},
        {"To", 1, false, true, "b@example.org"},
        {"to", 2, true, true, "a@example.org"},
        {"To", 3, false, true, ""}, // name present, index absent
        {"To", -1, false, true, ""},
        {"Cc", 0, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            std::string(c.name) + "/" + std::to_string(c.index) + (c.ignoreCase ? " ignoring case" : ""));
        EXPECT_EQ(map.contains(c.name, c.ignoreCase), c.present);
        EXPECT_EQ(map.value(c.name, c.index, c.ignoreCase), c.text);
    }
    // The flag lasts for one lookup only.
    EXPECT_TRUE(map.contains("subject", true));
    EXPECT_FALSE(map.contains("subject"));
    EXPECT_EQ(map.valueCount("to"), 0u); // counts are exact-case
}

TEST(VXLHeaderMap, ValuesAndNamesKeepTheirOrder)
{
    CVXLHeaderMap map = sample();
    EXPECT_EQ(names(map), (std::vector<std::string> {"Content-Type", "To", "Subject"}));
    EXPECT_EQ(
        values(map, "To"), (std::vector<std::string> {"a@example.org", "b@example.org", "a@example.org"}));
    EXPECT_EQ(map.nameAt(3), "");
    EXPECT_EQ(map.nameAt(-1), "");

    EXPECT_TRUE(map.remove("To"));
    EXPECT_FALSE(map.remove("To"));
    EXPECT_FALSE(map.remove("subject")); // exact case
    EXPECT_TRUE(map.add("To", "c@example.org")); // a new name goes last
    EXPECT_EQ(names(map), (std::vector<std::string> {"Content-Type", "Subject", "To"}));
    EXPECT_EQ(values(map, "To"), std::vector<std::string> {"c@example.org"});
    EXPECT_TRUE(map.add("to", "d")); // names differing in case are distinct
    EXPECT_EQ(map.nameCount(), 4u);
}

// A few names live in the map's body, more in a string map: order, lookups,
// removal and copies behave alike on both sides of the switch.
TEST(VXLHeaderMap, ManyNamesBehaveAsFew)
{
    for (const int count : {1, 5, 6, 7, 12, 40}) {
        SCOPED_TRACE(std::to_string(count) + " names");
        const std::size_t live = CVXLString::liveCount();
        {
            CVXLHeaderMap map;
            std::vector<std::string> expected;
            for (int round = 0; round < 2; ++round) {
                for (int i = 0; i < count; ++i) {
                    const std::string name = "X-Name-" + std::to_string(i);
                    ASSERT_TRUE(map.add(name.c_str(), (name + "/" + std::to_string(round)).c_str()));
                    if (round == 0)
                        expected.push_back(name);
                }
            }
            EXPECT_EQ(names(map), expected);
            for (int i = 0; i < count; ++i) {
                const std::string name = "X-Name-" + std::to_string(i);
                EXPECT_EQ(values(map, name.c_str()), (std::vector<std::string> {name + "/0", name + "/1"}));
                std::string upper = name;
                for (char& ch : upper)
                    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                EXPECT_FALSE(map.contains(upper.c_str()));
                EXPECT_EQ(std::string(map.value(upper.c_str(), 1, true).c_str()), name + "/1");
            }

            // A copy changes privately; the original keeps every name.
            CVXLHeaderMap copy(map);
            const int middle = count / 2;
            const std::string removed = "X-Name-" + std::to_string(middle);
            ASSERT_TRUE(copy.remove(removed.c_str()));
            EXPECT_FALSE(copy.contains(removed.c_str()));
            EXPECT_EQ(names(map), expected);
            std::vector<std::string> left = expected;
            left.erase(left.begin() + middle);
            EXPECT_EQ(names(copy), left);

            // A name added after a removal goes last, and may be the one removed.
            ASSERT_TRUE(copy.add(removed.c_str(), "again"));
            left.push_back(removed);
            EXPECT_EQ(names(copy), left);
            EXPECT_EQ(values(copy, removed.c_str()), std::vector<std::string> {"again"});

            copy.clear();
            EXPECT_EQ(copy.nameCount(), 0u);
            ASSERT_TRUE(copy.add("Late", "1"));
            EXPECT_EQ(names(copy), std::vector<std::string> {"Late"});
            EXPECT_EQ(names(map), expected);
        }
        // Every name a map held is gone with it, kept in the body or its map.
        EXPECT_EQ(CVXLString::liveCount(), live);
    }
}

// Names given as lasting read as copied ones do, on both sides of the switch
// to a string map, after a removal and in a copy-on-write copy that outlives
// the map. The map borrows them (their owners gain no sharer); a copy that
// takes its own body copies them as any name.
TEST(VXLHeaderMap, LastingNamesReadAsCopiedOnes)
{
    for (const int count : {1, 6, 7, 12}) {
        SCOPED_TRACE(std::to_string(count) + " names");
        std::vector<CVXLString> lasting;
        std::vector<std::string> expected;
        for (int i = 0; i < count; ++i) {
            expected.push_back("X-Name-" + std::to_string(i));
            lasting.emplace_back(expected.back().c_str());
        }
        const std::size_t live = CVXLString::liveCount();
        const auto anyShared = [&] {
            for (const CVXLString& name : lasting) {
                if (name.buffer().isShared())
                    return true;
            }
            return false;
        };
        {
            CVXLHeaderMap copy;
            {
                CVXLHeaderMap map;
                for (int i = 0; i < count; ++i) {
                    const CVXLString& name = lasting[static_cast<std::size_t>(i)];
                    ASSERT_TRUE(map.add(name, "v0", CVXLHeaderMap::Name::kLasting));
                    ASSERT_TRUE(map.addText(name, "v1", 2, CVXLHeaderMap::Name::kLasting));
                }
                EXPECT_EQ(names(map), expected);
                for (const std::string& name : expected)
                    EXPECT_EQ(values(map, name.c_str()), (std::vector<std::string> {"v0", "v1"}));
                // Names past the body's slots are copied into its string map.
                if (count <= 6) {
                    EXPECT_FALSE(anyShared());
                }

                copy = map;
                const int middle = count / 2;
                const std::string removed = expected[static_cast<std::size_t>(middle)];
                ASSERT_TRUE(map.remove(removed.c_str()));
                std::vector<std::string> left = expected;
                left.erase(left.begin() + middle);
                EXPECT_EQ(names(map), left);
                for (const std::string& name : left)
                    EXPECT_EQ(values(map, name.c_str()), (std::vector<std::string> {"v0", "v1"}));
                EXPECT_EQ(names(copy), expected);
            }
            EXPECT_EQ(names(copy), expected);
            for (const std::string& name : expected)
                EXPECT_EQ(values(copy, name.c_str()), (std::vector<std::string> {"v0", "v1"}));
        }
        EXPECT_FALSE(anyShared());
        EXPECT_EQ(CVXLString::liveCount(), live);
    }
}

// Reading a name and its first value in place gives what nameAt and value
// give, in the body and in the string map, after a removal and on a copy.
TEST(VXLHeaderMap, EntriesReadInPlaceMatchTheLookups)
{
    struct Case {
        const char* fact;
        int names;
        int removed; // -1: none
        bool copied;
    } cases[] = {
        {"empty", 0, -1, false},
        {"a few names in the body", 3, -1, false},
        {"the body full", 6, -1, false},
        {"a string map", 12, -1, false},
        {"a name removed from the body", 5, 2, false},
        {"a name removed from a string map", 12, 0, false},
        {"a shared copy", 8, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fact);
        CVXLHeaderMap map;
        for (int i = 0; i < c.names; ++i) {
            const std::string name = "N" + std::to_string(i);
            ASSERT_TRUE(map.add(name.c_str(), ("first " + name).c_str()));
            ASSERT_TRUE(map.add(name.c_str(), "second"));
        }
        if (c.removed >= 0) {
            ASSERT_TRUE(map.remove(("N" + std::to_string(c.removed)).c_str()));
        }
        const CVXLHeaderMap read = c.copied ? CVXLHeaderMap(map) : map;
        const int count = static_cast<int>(read.nameCount());
        for (int i = -1; i <= count; ++i) {
            const CVXLHeaderMap::NameAndValue entry = read.entryAt(i);
            if (i < 0 || i == count) {
                EXPECT_EQ(entry.name, nullptr) << i;
                EXPECT_EQ(entry.firstValue, nullptr) << i;
                continue;
            }
            ASSERT_NE(entry.name, nullptr) << i;
            ASSERT_NE(entry.firstValue, nullptr) << i;
            EXPECT_EQ(*entry.name, read.nameAt(i)) << i;
            EXPECT_EQ(entry.firstValue, &read.value(read.nameAt(i))) << i;
        }
    }
}

TEST(VXLHeaderMap, EveryValueOfALongListIsReachedByPosition)
{
    // Around the length from which values are kept by position, and past
    // several growths of that index.
    for (const int count : {1, 7, 8, 9, 16, 17, 33, 1000}) {
        SCOPED_TRACE(count);
        CVXLHeaderMap map;
        std::vector<std::string> expected;
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(map.add("To", ("v" + std::to_string(i)).c_str()));
            ASSERT_TRUE(map.add("Cc", "c"));
            expected.push_back("v" + std::to_string(i));
            // The newest value is reachable at once.
            EXPECT_EQ(std::string(map.value("to", i, true).c_str()), expected.back());
        }
        EXPECT_EQ(values(map, "To"), expected);
        EXPECT_EQ(std::string(map.value("To", count).c_str()), "");
        EXPECT_EQ(std::string(map.value("To", -1).c_str()), "");
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(map.setValueObject("To", i, new CVXLHeaderMap));
        EXPECT_FALSE(map.setValueObject("To", count, nullptr));
        map.valueObject("To", count - 1)->add("name", "last");

        // A private copy and a removed and re-added name reach theirs as well.
        CVXLHeaderMap copy(map);
        ASSERT_TRUE(copy.add("X", "1"));
        EXPECT_EQ(values(copy, "To"), expected);
        EXPECT_EQ(std::string(copy.valueObject("To", count - 1)->value("name").c_str()), "last");
        ASSERT_TRUE(copy.remove("To"));
        ASSERT_TRUE(copy.add("To", "again"));
        EXPECT_EQ(values(copy, "To"), std::vector<std::string> {"again"});
        EXPECT_EQ(values(map, "To"), expected);
    }
}

TEST(VXLHeaderMap, HandlesShareTheBodyUntilOneChangesIt)
{
    struct Case {
        const char* what;
        bool (*change)(CVXLHeaderMap&);
        std::vector<std::string> changedNames;
    };
    const Case cases[] = {
        {"add", [](CVXLHeaderMap& m) { return m.add("X-New", "1"); },
            {"Content-Type", "To", "Subject", "X-New"}},
        {"remove", [](CVXLHeaderMap& m) { return m.remove("To"); }, {"Content-Type", "Subject"}},
        {"setValueObject", [](CVXLHeaderMap& m) { return m.setValueObject("Subject", 0, new CVXLHeaderMap); },
            {"Content-Type", "To", "Subject"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVXLHeaderMap original = sample();
        CVXLHeaderMap copy(original);
        CVXLHeaderMap assigned;
        assigned = original;
        EXPECT_TRUE(copy.sharesBodyWith(original));
        EXPECT_TRUE(assigned.sharesBodyWith(original));

        EXPECT_TRUE(c.change(copy));
        EXPECT_FALSE(copy.sharesBodyWith(original));
        EXPECT_TRUE(assigned.sharesBodyWith(original));
        EXPECT_EQ(names(copy), c.changedNames);
        EXPECT_EQ(names(original), (std::vector<std::string> {"Content-Type", "To", "Subject"}));
        EXPECT_EQ(values(copy, "Subject"), std::vector<std::string> {"hi"});
        EXPECT_EQ(original.valueObject("Subject", 0), nullptr);

        // The two that still share a body change privately as well.
        EXPECT_TRUE(assigned.add("X-Late", "2"));
        EXPECT_EQ(original.valueCount("X-Late"), 0u);
    }
}

// Texts added as bytes read as the same texts added as strings, however
// many there are (past the body's own room, and longer than a block), and
// whatever follows: a copy-on-write copy, a removal, a clear. Copies of the
// values outlive the map.
TEST(VXLHeaderMap, TextsAddedAsBytesReadAsStringsAndTheirCopiesOutliveTheMap)
{
    const std::string longText(700, 'x');
    std::vector<std::pair<std::string, std::string>> added;
    for (int i = 0; i < 40; ++i)
        added.emplace_back(i % 3 ? "Content-ID" : "X-Part", "<part" + std::to_string(i) + ">");
    added.emplace_back("X-Long", longText);
    added.emplace_back("X-Empty", "");
    added.emplace_back("Content-ID", "<last>");

    auto* map = new CVXLHeaderMap;
    CVXLHeaderMap asStrings;
    for (const auto& [name, text] : added) {
        ASSERT_TRUE(map->addText(name.c_str(), text.data(), static_cast<std::uint32_t>(text.size())));
        ASSERT_TRUE(asStrings.add(name.c_str(), text.c_str()));
    }
    const auto sameAsStrings = [&](const CVXLHeaderMap& m) {
        EXPECT_EQ(names(m), names(asStrings));
        for (const char* name : {"Content-ID", "X-Part", "X-Long", "X-Empty"})
            EXPECT_EQ(values(m, name), values(asStrings, name)) << name;
    };
    sameAsStrings(*map);

    // A handle that changes gets its own body with the texts in it.
    CVXLHeaderMap shared(*map);
    ASSERT_TRUE(shared.add("X-New", "1"));
    EXPECT_FALSE(shared.sharesBodyWith(*map));
    ASSERT_TRUE(shared.remove("X-New"));
    const CVXLString kept(map->value("Content-ID", 5));
    const CVXLString longKept(map->value("X-Long"));
    ASSERT_TRUE(map->remove("X-Part"));
    ASSERT_TRUE(asStrings.remove("X-Part"));
    sameAsStrings(*map);
    delete map;
    EXPECT_EQ(values(shared, "X-Part").front(), "<part0>");
    EXPECT_EQ(values(shared, "X-Long"), std::vector<std::string> {longText});
    EXPECT_EQ(std::string(kept.c_str()), "<part8>");
    EXPECT_EQ(std::string(longKept.c_str()), longText);

    // Cleared, the body takes texts again from its start.
    shared.clear();
    ASSERT_TRUE(shared.addText("Content-ID", "<again>", 7));
    EXPECT_EQ(values(shared, "Content-ID"), std::vector<std::string> {"<again>"});
}

TEST(VXLHeaderMap, ClearEmptiesEverySharer)
{
    CVXLHeaderMap a = sample();
    CVXLHeaderMap b(a);
    b.clear();
    EXPECT_EQ(a.nameCount(), 0u);
    EXPECT_EQ(b.nameCount(), 0u);
    EXPECT_TRUE(a.sharesBodyWith(b));
    EXPECT_EQ(a.value("To"), "");
    EXPECT_TRUE(a.add("To", "x"));
    EXPECT_EQ(b.nameCount(), 0u);
}

TEST(VXLHeaderMap, MapsThatWereNeverWrittenStayApart)
{
    CVXLHeaderMap empty;
    CVXLHeaderMap copy(empty);
    CVXLHeaderMap assigned;
    assigned = empty;
    for (const CVXLHeaderMap* map : {&empty, &copy, &assigned}) {
        EXPECT_EQ(map->nameCount(), 0u);
        EXPECT_EQ(map->nameAt(0), "");
        EXPECT_FALSE(map->contains("To"));
        EXPECT_EQ(map->value("To"), "");
        EXPECT_EQ(map->valueObject("To", 0), nullptr);
    }
    EXPECT_TRUE(empty.add("To", "x"));
    EXPECT_TRUE(copy.add("Cc", "y"));
    EXPECT_EQ(names(empty), std::vector<std::string> {"To"});
    EXPECT_EQ(names(copy), std::vector<std::string> {"Cc"});
    EXPECT_EQ(assigned.nameCount(), 0u);

    // Taking an empty map lets go of the body: its other sharers keep it.
    CVXLHeaderMap full = sample();
    CVXLHeaderMap sharer(full);
    full = CVXLHeaderMap();
    EXPECT_EQ(full.nameCount(), 0u);
    EXPECT_EQ(values(sharer, "To").size(), 3u);
    EXPECT_TRUE(full.add("X", "1"));
    EXPECT_FALSE(full.sharesBodyWith(sharer));
    EXPECT_EQ(sharer.valueCount("X"), 0u);
    sharer = full;
    EXPECT_TRUE(sharer.sharesBodyWith(full));
    full.clear();
    EXPECT_EQ(sharer.nameCount(), 0u);
}

TEST(VXLHeaderMap, ParameterObjectsAreOwnedAndSharedOnCopy)
{
    CVXLHeaderMap map;
    map.add("Content-Type", "multipart/related");
    auto* params = new CVXLHeaderMap;
    params->add("boundary", "xyz");
    EXPECT_TRUE(map.setValueObject("Content-Type", 0, params));
    EXPECT_TRUE(map.setValueObject("Content-Type", 0, params)); // the same object again: kept, not freed
    EXPECT_EQ(map.valueObject("Content-Type", 0), params);
    EXPECT_EQ(map.valueObject("content-type", 0), nullptr); // exact case

    auto* stray = new CVXLHeaderMap;
    EXPECT_FALSE(map.setValueObject("Content-Type", 1, stray));
    EXPECT_FALSE(map.setValueObject("Accept", 0, stray));
    delete stray; // refused objects stay the caller's

    // A private copy shares each parameter body rather than copying it.
    CVXLHeaderMap copy(map);
    copy.add("X", "1");
    CVXLHeaderMap* copied = copy.valueObject("Content-Type", 0);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, params);
    EXPECT_TRUE(copied->sharesBodyWith(*params));
    copied->add("charset", "utf-8");
    EXPECT_EQ(params->valueCount("charset"), 0u);
    EXPECT_EQ(copied->value("boundary"), "xyz");

    // Replacing deletes the old parameters; the sanitizer build sees leaks.
    EXPECT_TRUE(map.setValueObject("Content-Type", 0, new CVXLHeaderMap));
    EXPECT_TRUE(copy.remove("Content-Type"));
}

TEST(VXLHeaderMap, AssignmentWithinOneBodyKeepsIt)
{
    // Which handle of the two left the shared body, if any: a map never
    // copied, or one that left by a change of its own, holds no counter.
    enum class Left { NeverCopied, Other, Itself, Neither };
    struct Case {
        const char* what;
        Left left;
        bool self;
    };
    const Case cases[] = {
        {"never copied, to itself", Left::NeverCopied, true},
        {"alone after the other's change, to itself", Left::Other, true},
        {"alone after its own change, to itself", Left::Itself, true},
        {"shared, to itself", Left::Neither, true},
        {"to a sharer", Left::Neither, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVXLHeaderMap map = sample();
        CVXLHeaderMap other;
        if (c.left != Left::NeverCopied)
            other = map;
        if (c.left == Left::Other)
            other.add("Detach", "1");
        if (c.left == Left::Itself)
            map.add("Detach", "1");
        const CVXLHeaderMap& source = c.self ? map : other;
        map = source;
        EXPECT_EQ(values(map, "To").size(), 3u);
        EXPECT_TRUE(map.add("Y", "1"));
    }

    CVXLHeaderMap a = sample();
    CVXLHeaderMap b;
    b.add("Only", "b");
    a = b; // a's body goes; a now shares b's
    EXPECT_TRUE(a.sharesBodyWith(b));
    EXPECT_EQ(names(a), std::vector<std::string> {"Only"});
}

#if !defined(TESSEL_ASAN)
// The heap refuses a long list's larger position index while the values still
// go in; the index made again later must hold every value, not the first 16.
TEST(VXLHeaderMapDeathTest, AnIndexRefusedByTheHeapIsMadeAgainLargeEnough)
{
    EXPECT_EXIT(
        {
            // The next index is 8 MiB: no block that large is left free in
            // the heap once new mappings fail, while small ones still are.
            constexpr std::uint32_t kValues = 1u << 19;
            constexpr std::uint32_t kMore = 64;
            CVXLHeaderMap map;
            const CVXLString name("To");
            const CVXLString filler("v");
            for (std::uint32_t i = 0; i < kValues; ++i) {
                if (!map.add(name, filler))
                    std::_Exit(2);
            }
            std::vector<CVXLString> more;
            for (std::uint32_t i = 0; i < kMore; ++i)
                more.emplace_back(CVXLString(static_cast<int>(i)));
            rlimit cap {};
            getrlimit(RLIMIT_AS, &cap);
            cap.rlim_cur = 0; // every new mapping now fails
            setrlimit(RLIMIT_AS, &cap);
            std::uint32_t added = 0;
            for (const CVXLString& text : more)
                added += map.add(name, text) ? 1 : 0;
            bool ok = added > 1 && map.valueCount(name) == kValues + added;
            for (std::uint32_t i = 0; ok && i < added; ++i)
                ok = map.value(name, static_cast<int>(kValues + i)) == more[i];
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A name of a map of many names that the heap refuses to take out stays
// with its values, and the map says so.
TEST(VXLHeaderMapDeathTest, ANameTheHeapRefusesToRemoveKeepsItsValues)
{
    CVXLHeaderMap map;
    const CVXLString names[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
    const CVXLString value("v");
    for (const CVXLString& name : names) {
        ASSERT_TRUE(map.add(name, value));
        ASSERT_TRUE(map.add(name, value));
    }
    EXPECT_EXIT(
        {
            std::vector<void*> held;
            held.reserve(1u << 20);
            testExhaustTheHeap(held);
            const bool removed = map.remove(names[2]);
            const bool gone = !map.contains(names[2]) && map.nameCount() == 7;
            const bool kept
                = map.valueCount(names[2]) == 2 && map.value(names[2], 1) == value && map.nameCount() == 8;
            const bool ok = removed ? gone : kept;
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A copy made while the heap refuses the share counter must not take the
// body without it: it would change the original's values in place and
// delete the body the original still reads.
TEST(VXLHeaderMapDeathTest, ACopyWithoutAShareCounterLeavesTheOriginalAlone)
{
    for (const bool assigned : {false, true}) {
        SCOPED_TRACE(assigned ? "assigned" : "copy-constructed");
        // Made before the heap is exhausted, as a string from a literal takes a block.
        const CVXLString to("To");
        const CVXLString cc("Cc");
        CVXLHeaderMap map;
        ASSERT_TRUE(map.add(to, "a"));
        EXPECT_EXIT(
            {
                std::vector<void*> held;
                held.reserve(1u << 20);
                testExhaustTheHeap(held);
                bool ok = true;
                {
                    std::optional<CVXLHeaderMap> copy;
                    if (assigned)
                        copy.emplace() = map;
                    else
                        copy.emplace(map);
                    copy->add(cc, to);
                    ok = !map.contains(cc);
                }
                ok = ok && map.nameCount() == 1 && map.value(to) == "a";
                std::_Exit(ok ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}
// The same when the copy is a value's parameters, made while another handle
// is given a private body: that body must not take an empty collection for
// the parameters.
TEST(VXLHeaderMapDeathTest, AChangeThatCannotShareAValuesParametersLeavesTheMapAsItWas)
{
    const CVXLString type("Content-Type");
    const CVXLString charset("charset");
    const CVXLString utf8("utf-8");
    CVXLHeaderMap map;
    ASSERT_TRUE(map.add(type, "text/plain"));
    auto* parameters = new CVXLHeaderMap;
    ASSERT_TRUE(parameters->add(charset, utf8));
    ASSERT_TRUE(map.setValueObject(type, 0, parameters));
    EXPECT_EXIT(
        {
            CVXLHeaderMap handle(map);
            // Blocks for a private body, whatever its size, and for the
            // parameters' handle, but none for a share counter. The C library
            // keeps a few freed blocks of a size for its plain allocations
            // only; the handle's zero-filled one takes one from behind them.
            std::vector<void*> spare;
            for (std::uint32_t size = 512; size <= 1008; size += 16)
                spare.push_back(vxlAlloc(size));
            for (int i = 0; i < 8; ++i)
                spare.push_back(vxlAlloc(sizeof(CVXLHeaderMap)));
            std::vector<void*> held;
            held.reserve(1u << 20);
            testExhaustTheHeap(held);
            for (void* block : spare)
                vxlFree(block);
            handle.add(charset, utf8);
            const CVXLHeaderMap* kept = handle.valueObject(type, 0);
            std::_Exit(kept && kept->value(charset) == utf8 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
#endif

} // namespace
