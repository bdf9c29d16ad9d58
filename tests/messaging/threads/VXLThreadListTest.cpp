/*
 * Drives CVXLThreadList through scripted steps of appends, removals and reserves, and mirrors each
 * step in a plain vector of pointers. It then checks the list's order, its end sentinel and its
 * membership answers against that vector. Threads are six array entries named by letters, so a
 * listed pointer turns back into its letter by subtracting the array's base.
 */
#include "engine/messaging/threads/VXLThreadList.h"
#include "engine/messaging/threads/VXLThreadEntry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Each step appends a thread (a letter), removes one ("-a"), or makes room
// ("+5"); the list must then read as the threads kept in order.
TEST(VXLThreadList, ReadsAsTheThreadsKeptInOrderInPlaceAndInItsBlock)
{
    struct Case {
        const char* fact;
        std::vector<std::string> steps;
        const char* kept;
    };
    const std::vector<Case> cases = {
        {"one and two stay in place", {"a", "b"}, "ab"},
        {"a third moves them to a block", {"a", "b", "c"}, "abc"},
        {"growing again keeps the order", {"a", "b", "c", "d", "e", "f"}, "abcdef"},
        {"removing the first in place", {"a", "b", "-a"}, "b"},
        {"removing the last in place, then appending", {"a", "b", "-b", "c"}, "ac"},
        {"removing from the middle of the block", {"a", "b", "c", "d", "-b"}, "acd"},
        {"removing everything, then appending", {"a", "b", "c", "-a", "-c", "-b", "d"}, "d"},
        {"an absent thread removes nothing", {"a", "-c"}, "a"},
        {"a thread listed twice goes once per removal", {"a", "b", "a", "-a"}, "ba"},
        {"room made first, then filled past it", {"+4", "a", "b", "c", "d", "e"}, "abcde"},
        {"room below the count changes nothing", {"a", "b", "c", "+1"}, "abc"},
    };
    // Six entries cover the letters 'a' to 'f', and threadOf maps a letter to its entry by its
    // offset from 'a'.
    CVXLThreadEntry threads[6];
    auto threadOf = [&](char name) { return &threads[name - 'a']; };
    for (const Case& c : cases) {
        CVXLThreadList list;
        std::vector<CVXLThreadEntry*> model;
        for (const std::string& step : c.steps) {
            if (step[0] == '+') {
                EXPECT_TRUE(list.reserve(static_cast<std::uint32_t>(std::stoi(step.substr(1))))) << c.fact;
            } else if (step[0] == '-') {
                const auto found = std::find(model.begin(), model.end(), threadOf(step[1]));
                // remove must report true exactly when the model held the thread. With duplicates
                // std::find takes the first, so {"a","b","a","-a"} leaves "ba", which shows that
                // the list drops the earliest copy too.
                EXPECT_EQ(list.remove(threadOf(step[1])), found != model.end()) << c.fact << " " << step;
                if (found != model.end())
                    model.erase(found);
            } else {
                EXPECT_TRUE(list.append(threadOf(step[0]))) << c.fact;
                model.push_back(threadOf(step[0]));
            }
        }
        std::string kept;
        for (std::uint32_t i = 0; i < list.count(); ++i)
            kept += static_cast<char>('a' + (list.at(i) - threads));
        EXPECT_EQ(kept, c.kept) << c.fact;
        // Asking one past the count must give null; this holds for the empty list as well, where
        // at(0) is asked.
        EXPECT_EQ(list.at(list.count()), nullptr) << c.fact;
        for (char name = 'a'; name <= 'f'; ++name) {
            const bool listed = std::find(model.begin(), model.end(), threadOf(name)) != model.end();
            EXPECT_EQ(list.contains(threadOf(name)), listed) << c.fact << " " << name;
        }
    }
}

} // namespace
