#include "engine/messaging/threads/VXLThreadMessageIndex.h"
#include "engine/messaging/threads/VXLThreadEntry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each step lists message n ("+n"), takes it out ("-n"), or makes room for n
// ("r n"); after every step the index must find exactly the messages a plain
// list holds, and give them in the order they were listed. Enough messages
// to fill the table past its first size, and removals from the middle of
// probe runs, so a hole left behind would hide a later message.
TEST(VXLThreadMessageIndex, FindsWhatAListHoldsInItsOrderThroughGrowthAndRemovals)
{
    struct Case {
        const char* fact;
        std::vector<std::string> steps;
    };
    std::vector<std::string> many, manyThenEveryThirdOut, reservedThenFilled {"r 300"};
    for (int n = 0; n < 300; ++n) {
        many.push_back("+" + std::to_string(n));
        reservedThenFilled.push_back("+" + std::to_string(n));
    }
    manyThenEveryThirdOut = many;
    for (int n = 0; n < 300; n += 3)
        manyThenEveryThirdOut.push_back("-" + std::to_string(n));
    for (int n = 0; n < 300; n += 3)
        manyThenEveryThirdOut.push_back("+" + std::to_string(n));
    const std::vector<Case> cases = {
        {"empty", {}},
        {"one listed then taken out", {"+1", "-1"}},
        {"an absent one takes nothing out", {"+1", "-2"}},
        {"taken out and listed again goes last", {"+1", "+2", "+3", "-1", "+1"}},
        {"past the first table", many},
        {"every third out and back", manyThenEveryThirdOut},
        {"room made first", reservedThenFilled},
    };
    std::vector<std::unique_ptr<CVXLThreadMessageEntry>> entries;
    for (int n = 0; n < 300; ++n) {
        entries.push_back(std::make_unique<CVXLThreadMessageEntry>());
        entries.back()->messageId = ("i" + std::to_string(1699000000 + n) + "_0").c_str();
    }
    for (const Case& c : cases) {
        CVXLThreadMessageIndex index;
        std::vector<CVXLThreadMessageEntry*> model;
        for (const std::string& step : c.steps) {
            CVXLThreadMessageEntry* entry = entries[std::stoi(step.substr(step[0] == 'r' ? 2 : 1))].get();
            if (step[0] == 'r') {
                EXPECT_TRUE(index.reserve(static_cast<std::uint32_t>(std::stoi(step.substr(2))))) << c.fact;
            } else if (step[0] == '-') {
                const auto found = std::find(model.begin(), model.end(), entry);
                EXPECT_EQ(index.remove(entry), found != model.end()) << c.fact << " " << step;
                if (found != model.end())
                    model.erase(found);
            } else {
                EXPECT_TRUE(index.append(entry)) << c.fact;
                model.push_back(entry);
            }
        }
        ASSERT_EQ(index.count(), model.size()) << c.fact;
        for (std::size_t i = 0; i < model.size(); ++i)
            EXPECT_EQ(index.at(static_cast<int>(i)), model[i]) << c.fact << " at " << i;
        EXPECT_EQ(index.at(static_cast<int>(model.size())), nullptr) << c.fact;
        for (const auto& entry : entries) {
            const bool listed = std::find(model.begin(), model.end(), entry.get()) != model.end();
            // A copy of the id, as a caller asks with.
            const CVXLString id(entry->messageId.c_str());
            EXPECT_EQ(index.find(id), listed ? entry.get() : nullptr) << c.fact << " " << id.c_str();
        }
        EXPECT_EQ(index.find("i1"), nullptr) << c.fact;
    }
}

TEST(VXLThreadMessageIndex, SwapTradesEverythingAndRemoveAllCanDeleteTheMessages)
{
    auto* first = new CVXLThreadMessageEntry();
    first->messageId = "a";
    CVXLThreadMessageEntry second;
    second.messageId = "b";
    CVXLThreadMessageIndex one;
    CVXLThreadMessageIndex other;
    ASSERT_TRUE(one.append(first));
    ASSERT_TRUE(other.append(&second));
    one.swap(other);
    EXPECT_EQ(one.find("b"), &second);
    EXPECT_EQ(one.find("a"), nullptr);
    EXPECT_EQ(other.find("a"), first);
    EXPECT_EQ(other.count(), 1u);
    other.removeAll(true);
    EXPECT_EQ(other.count(), 0u);
    EXPECT_EQ(other.find("a"), nullptr);
    one.removeAll(false);
    EXPECT_EQ(second.messageId, "b");
}

} // namespace
