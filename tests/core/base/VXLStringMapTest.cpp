/*
 * Tests a string-keyed map of CVXLObject pointers that keeps pairs in insertion order and looks
 * keys up either exactly or ignoring case. Large maps find keys through a hash index, so several
 * tests compare every lookup against a plain model: a vector of key and id pairs, or a
 * front-to-back search over it. Expected order is read back through pairs(), which walks the map's
 * index iterator. MapItem values carry an id to recognize them by. They can also count their
 * destructions, which lets a test see which calls delete values and which leave them to the
 * caller.
 */
#include "engine/core/base/VXLStringMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <strings.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Value with an id to identify it and an optional counter that its destructor increments, so a
// test can see whether the map deleted it.
struct MapItem : CVXLObject {
    explicit MapItem(int id = 0, int* dtors = nullptr)
        : id(id)
        , dtors(dtors)
    {
    }
    ~MapItem() override
    {
        if (dtors)
            ++*dtors;
    }
    int id;
    int* dtors;
};

// Walks the map with its index iterator from begin to end and collects key and id pairs, so a
// whole expected order compares in one EXPECT_EQ; every value must be a MapItem.
std::vector<std::pair<std::string, int>> pairs(const CVXLStringMap& map)
{
    std::vector<std::pair<std::string, int>> out;
    for (CVXLIndexIterator it = map.begin(); it != map.end(); it.advance())
        out.emplace_back(it.key().c_str(), static_cast<MapItem*>(it.value())->id);
    return out;
}

TEST(VXLStringMap, LookupExactOrIgnoringCase)
{
    MapItem a(1);
    struct Case {
        bool ignoreCase;
        const char* key;
        bool found;
    };
    // A key must match as a whole: a shorter key or one with a trailing space misses even when
    // ignoring case, and the empty key never matches.
    const Case cases[] = {
        {false, "Content-Type", true},
        {false, "CONTENT-TYPE", false},
        {false, "content-type", false},
        {true, "CONTENT-TYPE", true},
        {true, "content-type", true},
        {true, "Content-Typ", false},
        {true, "Content-Type ", false},
        {false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.ignoreCase ? " ignoring case" : " exact"));
        CVXLStringMap map;
        map.set("Content-Type", &a);
        // The case rule is switched after the pair is in, so it must apply to keys already stored.
        map.setCaseInsensitive(c.ignoreCase);
        EXPECT_EQ(map.contains(c.key), c.found);
        EXPECT_EQ(map.find(c.key), c.found ? &a : nullptr);
    }
}

TEST(VXLStringMap, SetReplacesTheValueAndKeepsTheFirstKey)
{
    MapItem a(1), b(2), c(3);
    CVXLStringMap map(2);
    map.setCaseInsensitive(true);
    EXPECT_TRUE(map.set("Name", &a));
    EXPECT_TRUE(map.set("other", &b));
    // NAME matches Name when ignoring case, so the value is replaced in place: the count stays 2,
    // and the pair keeps the spelling Name and its first position.
    EXPECT_TRUE(map.set("NAME", &c));
    EXPECT_EQ(map.count(), 2u);
    EXPECT_EQ(pairs(map), (std::vector<std::pair<std::string, int>> {{"Name", 3}, {"other", 2}}));
    EXPECT_EQ(a.id, 1); // the old value is untouched
}

TEST(VXLStringMap, InsertionOrderSurvivesRemoval)
{
    MapItem items[4] = {MapItem(1), MapItem(2), MapItem(3), MapItem(4)};
    CVXLStringMap map;
    const char* keys[] = {"d", "b", "a", "c"};
    for (int i = 0; i < 4; ++i)
        map.set(keys[i], &items[i]);
    EXPECT_TRUE(map.remove("b"));
    // A second removal of the same key finds nothing and reports false.
    EXPECT_FALSE(map.remove("b"));
    EXPECT_EQ(pairs(map), (std::vector<std::pair<std::string, int>> {{"d", 1}, {"a", 3}, {"c", 4}}));
    // Removal closes the gap: c moves from position 3 to 2, so position 3 is now out of range and
    // gives null, as does -1.
    EXPECT_EQ(*map.keyAt(2), "c");
    EXPECT_EQ(map.keyAt(3), nullptr);
    EXPECT_EQ(map.valueAt(-1), nullptr);
}

TEST(VXLStringMap, ValuesAreDeletedOnlyWhenAsked)
{
    int dtors = 0;
    {
        CVXLStringMap map;
        auto* kept = new MapItem(1, &dtors);
        map.set("kept", kept);
        map.set("removed", new MapItem(2, &dtors));
        auto* removed = static_cast<MapItem*>(map.find("removed"));
        // Removing a pair hands its value back to the caller undeleted, so the test deletes it
        // itself.
        map.remove("removed");
        EXPECT_EQ(dtors, 0);
        delete removed;

        // removeAll(false) empties the map without deleting kept; the single count so far comes
        // from the manual delete above.
        map.removeAll(false);
        EXPECT_EQ(map.count(), 0u);
        EXPECT_EQ(dtors, 1);
        map.set("again", kept);
        // clear deletes the value it holds, raising the count to 2.
        map.clear(); // with values
        EXPECT_EQ(dtors, 2);

        map.set("left", new MapItem(3, &dtors));
        delete static_cast<MapItem*>(map.find("left")); // the destructor leaves values alone
    }
    EXPECT_EQ(dtors, 3);
}

TEST(VXLStringMap, IndexIteratorStopsAtTheCount)
{
    MapItem a(1), b(2);
    CVXLStringMap map;
    map.set("a", &a);
    map.set("b", &b);
    // Two pairs: the iterator starts on a, and two next calls reach the end.
    CVXLIndexIterator it = map.begin();
    EXPECT_FALSE(it.atEnd());
    it.next();
    EXPECT_EQ(it.key(), "b");
    it.next();
    EXPECT_TRUE(it.atEnd());
    // A next at the end is ignored: the index stays at the count, the value is null and the key is
    // empty.
    it.next();
    EXPECT_EQ(it.index(), 2u); // never past the count
    EXPECT_EQ(it.value(), nullptr);
    EXPECT_EQ(it.key(), "");
    EXPECT_FALSE(it != map.end());
    it.first();
    EXPECT_EQ(it.value(), &a);

    CVXLIndexIterator copy = map.end();
    // An iterator assigned from another compares equal to it.
    copy = it;
    EXPECT_FALSE(copy != it);

    map.remove("a");
    map.remove("b");
    // atEnd checks against the map's live count, so emptying the map ends an iterator that stood
    // on the first pair.
    EXPECT_TRUE(it.atEnd()); // the map shrank under the iterator
    EXPECT_EQ(it.value(), nullptr);
}

// Large maps find keys through an index; every lookup must still answer as
// a front-to-back search of the pairs in insertion order would.
// Pairs appended without a search are found, ordered and replaced as set
// ones are, on either side of the size where the hash index begins.
TEST(VXLStringMap, AppendedPairsAnswerAsSetOnes)
{
    // Odd keys go in by append and even ones by set, and after each insert every earlier key is
    // looked up, so lookups are checked at every size from 1 to 40.
    std::vector<MapItem> items(40);
    CVXLStringMap map;
    for (int i = 0; i < 40; ++i) {
        items[static_cast<std::size_t>(i)].id = i;
        const std::string key = "Key-" + std::to_string(i);
        ASSERT_TRUE(i % 2 ? map.append(key.c_str(), &items[static_cast<std::size_t>(i)])
                          : map.set(key.c_str(), &items[static_cast<std::size_t>(i)]));
        for (int k = 0; k <= i; ++k) {
            const auto* found = static_cast<MapItem*>(map.find(("Key-" + std::to_string(k)).c_str()));
            ASSERT_NE(found, nullptr) << k << " after " << i;
            EXPECT_EQ(found->id, k);
        }
    }
    MapItem replacement(99);
    // Setting an existing key replaces its value without adding a pair: the count stays 40.
    ASSERT_TRUE(map.set("Key-7", &replacement));
    EXPECT_EQ(map.count(), 40u);
    EXPECT_EQ(static_cast<MapItem*>(map.find("Key-7"))->id, 99);
    map.setCaseInsensitive(true);
    // The case rule switched on a map large enough to have an index must still hold for its
    // lookups.
    EXPECT_EQ(static_cast<MapItem*>(map.find("KEY-33"))->id, 33);
    map.setCaseInsensitive(false);
    ASSERT_TRUE(map.remove("Key-0"));
    // After Key-0 is removed the first pair is Key-1, and the last is still Key-39.
    EXPECT_EQ(pairs(map).front(), (std::pair<std::string, int>("Key-1", 1)));
    EXPECT_EQ(pairs(map).back(), (std::pair<std::string, int>("Key-39", 39)));
}

TEST(VXLStringMap, LargeMapsAnswerAsALinearSearchWould)
{
    std::vector<MapItem> items(600);
    std::vector<std::string> keys; // the model: insertion order, minus removals
    CVXLStringMap map;
    // For example, i = 4 gives X-Header-4 and i = 5 gives x-Header-4, so the two keys are equal
    // ignoring case and differ exactly.
    auto key = [](int i) {
        // Every third key differs from an earlier one only in case.
        return (i % 3 == 2 ? "x-Header-" : "X-Header-") + std::to_string(i % 3 == 2 ? i - 1 : i);
    };
    for (int i = 0; i < 600; ++i) {
        items[static_cast<std::size_t>(i)].id = i;
        ASSERT_TRUE(map.set(key(i).c_str(), &items[static_cast<std::size_t>(i)]));
        keys.push_back(key(i));
    }
    // Removals from the front, the middle and the end renumber the pairs.
    for (int i : {0, 1, 299, 300, 301, 598, 599, 451}) {
        ASSERT_TRUE(map.remove(key(i).c_str()));
        keys.erase(std::find(keys.begin(), keys.end(), key(i)));
    }
    ASSERT_EQ(map.count(), keys.size());
    // Linear model: the id of the first key in insertion order that matches; an x-prefixed key
    // belongs to the number plus one, so x-Header-4 gives id 5, and -1 means no match.
    auto firstMatch = [&](const std::string& wanted, bool ignoreCase) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (ignoreCase ? strcasecmp(keys[i].c_str(), wanted.c_str()) == 0 : keys[i] == wanted)
                return std::stoi(keys[i].substr(keys[i].rfind('-') + 1)) + (keys[i][0] == 'x' ? 1 : 0);
        }
        return -1;
    };
    for (bool ignoreCase : {false, true}) {
        map.setCaseInsensitive(ignoreCase);
        // Values up to 601 include keys that were never inserted, which must miss.
        for (int i = 0; i < 602; ++i) {
            for (const std::string& wanted :
                {key(i), "X-HEADER-" + std::to_string(i), "x-header-" + std::to_string(i)}) {
                SCOPED_TRACE(wanted + (ignoreCase ? " ignoring case" : " exactly"));
                const auto* found = static_cast<MapItem*>(map.find(wanted.c_str()));
                EXPECT_EQ(found ? found->id : -1, firstMatch(wanted, ignoreCase));
            }
        }
    }
    map.setCaseInsensitive(false);
    // Positions after the removals must follow the model's order exactly.
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(keys[i], map.keyAt(static_cast<int>(i))->c_str());
}

// A swap trades whole maps: each finds the other's keys (through the index or
// linearly), in the other's order and under the other's case rule, and keeps
// working as its own afterwards.
TEST(VXLStringMap, SwappedMapsTradePairsIndexAndCaseRule)
{
    struct Side {
        int size;
        bool ignoreCase;
    };
    struct Case {
        Side first;
        Side second;
    };
    // The cases pair an indexed map with a small one, an empty map with either kind, and two maps
    // large enough for an index.
    const Case cases[] = {
        {{40, true}, {3, false}},
        {{0, false}, {40, true}},
        {{3, true}, {0, false}},
        {{100, false}, {17, true}},
    };
    std::vector<MapItem> items(300);
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i].id = static_cast<int>(i);
    // Keys in an order no hash keeps, each map's own.
    auto key = [](int map, int i) { return "M" + std::to_string(map) + "-" + std::to_string((i * 7) % 101); };
    // Fills a map by append with ids starting at which * 150, so the two maps never share an id,
    // and returns the model of what went in.
    auto fill = [&](CVXLStringMap& map, int which, const Side& side) {
        map.setCaseInsensitive(side.ignoreCase);
        std::vector<std::pair<std::string, int>> model;
        for (int i = 0; i < side.size; ++i) {
            const int id = which * 150 + i;
            EXPECT_TRUE(map.append(key(which, i).c_str(), &items[static_cast<std::size_t>(id)]));
            model.emplace_back(key(which, i), id);
        }
        return model;
    };
    // Checks the case rule, the order, each key's value, and that a key with its first letter's
    // case flipped is found only when ignoring case.
    auto check = [&](const CVXLStringMap& map, const std::vector<std::pair<std::string, int>>& model,
                     bool ignoreCase) {
        EXPECT_EQ(map.isCaseInsensitive(), ignoreCase);
        EXPECT_EQ(pairs(map), model);
        for (const auto& [k, id] : model) {
            const auto* found = static_cast<MapItem*>(map.find(k.c_str()));
            ASSERT_NE(found, nullptr) << k;
            EXPECT_EQ(found->id, id);
            std::string otherCase = k;
            otherCase[0] = static_cast<char>(otherCase[0] ^ 0x20); // every key starts with a letter
            EXPECT_EQ(map.find(otherCase.c_str()), ignoreCase ? found : nullptr) << otherCase;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first.size) + " with " + std::to_string(c.second.size));
        CVXLStringMap a;
        CVXLStringMap b;
        auto modelA = fill(a, 0, c.first);
        auto modelB = fill(b, 1, c.second);
        a.swap(b);
        check(a, modelB, c.second.ignoreCase);
        check(b, modelA, c.first.ignoreCase);
        // After the swap, a no longer finds the keys it was filled with, such as M0-7 for i = 1.
        EXPECT_EQ(a.find(key(0, 1).c_str()), nullptr);
        // Swapping a map with itself must leave it unchanged.
        a.swap(a);
        check(a, modelB, c.second.ignoreCase);

        // Growing past the index's size and removing after the swap keep
        // every lookup right in both maps.
        for (int i = 0; i < 40; ++i) {
            const std::string extra = "extra-" + std::to_string(i);
            // Forty extra keys take even an empty or three-pair side past the size where the index
            // begins, all sharing item 290.
            ASSERT_TRUE(a.set(extra.c_str(), &items[static_cast<std::size_t>(290)]));
            modelB.emplace_back(extra, 290);
        }
        if (!modelA.empty()) {
            ASSERT_TRUE(b.remove(modelA.front().first.c_str()));
            modelA.erase(modelA.begin());
        }
        check(a, modelB, c.second.ignoreCase);
        check(b, modelA, c.first.ignoreCase);
    }
}

// Room reserved ahead, before or after pairs are in, on either side of the
// size where the index begins: every key is found, in insertion order, while
// the map fills to the reservation and past it, and removal still works.
TEST(VXLStringMap, AReservedMapAnswersAsAGrownOne)
{
    struct Case {
        int before; // pairs in before the reservation
        std::uint32_t reserved;
        int after; // pairs added after it
    };
    // Rows reserve less than, equal to and more than the pairs finally added, before any pair or
    // after some; in row {100, 50, 10} the reservation is smaller than the map already is.
    const Case cases[] = {
        {0, 0, 20},
        {0, 5, 10},
        {0, 16, 16},
        {0, 40, 100},
        {3, 2, 30},
        {10, 300, 290},
        {30, 31, 5},
        {100, 50, 10},
    };
    std::vector<MapItem> items(400);
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i].id = static_cast<int>(i);
    // Because 37 and 401 have no common factor, the keys are distinct for every i below 401 and
    // come in an order unlike their numbers.
    auto key = [](int i) { return "Id-" + std::to_string((i * 37) % 401); };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " then " + std::to_string(c.reserved) + " reserved then "
            + std::to_string(c.after));
        CVXLStringMap map;
        std::vector<std::pair<std::string, int>> model;
        auto add = [&](int i) {
            // Every third pair goes in by set and the others by append, so both paths fill the
            // reserved room.
            ASSERT_TRUE(i % 3 ? map.append(key(i).c_str(), &items[static_cast<std::size_t>(i)])
                              : map.set(key(i).c_str(), &items[static_cast<std::size_t>(i)]));
            model.emplace_back(key(i), i);
        };
        for (int i = 0; i < c.before; ++i)
            add(i);
        // Reserving must not change the pairs already in or their order.
        ASSERT_TRUE(map.reserve(c.reserved));
        EXPECT_EQ(pairs(map), model);
        for (int i = c.before; i < c.before + c.after; ++i) {
            add(i);
            // The key for i / 2 is already in by this point, so each step looks up an earlier
            // pair.
            ASSERT_NE(map.find(key(i / 2).c_str()), nullptr) << i;
            EXPECT_EQ(static_cast<MapItem*>(map.find(key(i / 2).c_str()))->id, i / 2);
            // Numbers from 401 up are never produced by key, so these lookups must miss.
            EXPECT_EQ(map.find(("Id-" + std::to_string(401 + i)).c_str()), nullptr);
        }
        EXPECT_EQ(pairs(map), model);
        if (!model.empty()) {
            // Removing the first pair renumbers every pair after it, and each must still be found.
            ASSERT_TRUE(map.remove(model.front().first.c_str()));
            model.erase(model.begin());
        }
        for (const auto& [k, id] : model)
            EXPECT_EQ(static_cast<MapItem*>(map.find(k.c_str()))->id, id) << k;
        EXPECT_EQ(pairs(map), model);
    }
}

} // namespace
