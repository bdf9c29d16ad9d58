#include "engine/core/base/VXLTextPool.h"
#include "engine/core/base/VXLString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Texts of every kind kept one after another: each string that views one
// reads it whole, through new blocks and one larger than the largest block;
// a copy has its own text and outlives the pool.
TEST(VXLTextPool, EveryStringReadsItsTextAndACopyOutlivesThePool)
{
    std::vector<std::string> texts = {"", "a", "i1699000000_0", std::string(300, 'x'),
        std::string(CVXLTextPool::kLargestBlock + 5, 'y'), "after the large one"};
    for (int n = 0; n < 5000; ++n)
        texts.push_back("id" + std::to_string(n));
    CVXLString copy;
    {
        CVXLTextPool pool;
        std::vector<CVXLString> views(texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const std::uint8_t* view
                = pool.keep(texts[i].data(), static_cast<std::uint32_t>(texts[i].size()));
            ASSERT_NE(view, nullptr) << i;
            views[i].viewText(view);
        }
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(std::string(views[i].c_str()), texts[i]) << i;
            EXPECT_EQ(views[i].length(), texts[i].size()) << i;
        }
        copy = views[2];
        views[3] += "!";
        EXPECT_EQ(std::string(views[3].c_str()), texts[3] + "!");
        EXPECT_EQ(std::string(views[4].c_str()), texts[4]);
    }
    EXPECT_EQ(copy, "i1699000000_0");
}

} // namespace
