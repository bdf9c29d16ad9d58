#include "engine/transport/mms/VXLMmsFieldTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One value as a caller adds it: a string, text bytes or a number.
struct Added {
    enum class How { kString, kText, kNumber, kNegative } how;
    std::int32_t code;
    std::string text;
    std::uint64_t number;
    std::string reads; // what value() answers
};

bool add(CVXLMmsFieldTable& table, const Added& value)
{
    switch (value.how) {
    case Added::How::kString:
        return table.add(value.code, CVXLString(value.text.c_str()));
    case Added::How::kText:
        return table.addText(value.code, value.text.data(), static_cast<std::uint32_t>(value.text.size()));
    case Added::How::kNumber:
        return table.addNumber(value.code, value.number);
    case Added::How::kNegative:
        return table.addNumber(value.code, value.number, true);
    }
    return false;
}

// Every value of every code, in code order then value order. Each is read
// in place (text) before and after it is read as a string (value); a read
// in place that differs is marked.
std::vector<std::string> contents(const CVXLMmsFieldTable& table)
{
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < table.codeCount(); ++i) {
        const std::int32_t code = table.codeAt(i);
        for (std::uint32_t n = 0; n < table.valueCount(code); ++n) {
            const std::string unread(table.text(code, static_cast<int>(n)));
            const CVXLString& value = table.value(code, static_cast<int>(n));
            std::string entry = std::to_string(code) + "=" + value.c_str();
            const std::string_view read = table.text(code, static_cast<int>(n));
            if (unread != std::string_view(value.c_str(), value.length()) || read != unread)
                entry += " (read in place as \"" + unread + "\", then \"" + std::string(read) + "\")";
            out.push_back(entry);
        }
        // Walked value by value, each read in place, the same texts in order.
        std::uint32_t n = 0;
        for (std::int32_t at = table.firstValue(code); at >= 0; at = table.nextValue(at), ++n) {
            const std::string walked(table.textAt(at));
            if (walked != table.text(code, static_cast<int>(n)))
                out.push_back(std::to_string(code) + " walked to \"" + walked + "\"");
        }
        if (n != table.valueCount(code))
            out.push_back(std::to_string(code) + " walked " + std::to_string(n) + " values");
    }
    return out;
}

const std::string kLongText(300, 'L'); // more than the pool's first block

const Added kValues[] = {
    {Added::How::kText, 24, "T-1", 0, "T-1"},
    {Added::How::kNumber, 12, "", 3, "3"},
    {Added::How::kText, 23, "+15550001111/TYPE=PLMN", 0, "+15550001111/TYPE=PLMN"},
    {Added::How::kString, 13, "1.2", 0, "1.2"},
    {Added::How::kNumber, 5, "", 1000000000, "1000000000"},
    {Added::How::kText, 23, "+15550002222/TYPE=PLMN", 0, "+15550002222/TYPE=PLMN"},
    {Added::How::kNegative, 16, "", 1, "-1"},
    {Added::How::kNegative, 17, "", 0, "0"},
    {Added::How::kNumber, 14, "", 255, "255"},
    {Added::How::kNumber, 15, "", 256, "256"},
    {Added::How::kNumber, 8, "", 18446744073709551615ull, "18446744073709551615"},
    {Added::How::kText, 22, kLongText, 0, kLongText},
    {Added::How::kText, 3, "", 0, ""},
    {Added::How::kText, 23, "+15550003333/TYPE=PLMN", 0, "+15550003333/TYPE=PLMN"},
};

std::vector<std::string> expectedContents(std::size_t repeats)
{
    // Codes keep the order of their first value.
    std::vector<std::int32_t> codes;
    for (const Added& v : kValues) {
        if (std::find(codes.begin(), codes.end(), v.code) == codes.end())
            codes.push_back(v.code);
    }
    std::vector<std::string> out;
    for (std::int32_t code : codes) {
        for (std::size_t r = 0; r < repeats; ++r) {
            for (const Added& v : kValues) {
                if (v.code == code)
                    out.push_back(std::to_string(code) + "=" + v.reads);
            }
        }
    }
    return out;
}

CVXLMmsFieldTable filled(std::size_t repeats)
{
    CVXLMmsFieldTable table;
    for (std::size_t r = 0; r < repeats; ++r) {
        for (const Added& v : kValues)
            EXPECT_TRUE(add(table, v));
    }
    return table;
}

// Texts kept as bytes and numbers, shared or pooled as their digits, read as
// the strings they stand for, however the table is grown, copied or read.
TEST(MmsFieldTable, ValuesReadAsAddedWhateverTheirForm)
{
    for (const std::size_t repeats : {std::size_t {1}, std::size_t {5}}) {
        SCOPED_TRACE(std::to_string(repeats) + " rounds");
        const std::vector<std::string> expected = expectedContents(repeats);

        CVXLMmsFieldTable table = filled(repeats);
        EXPECT_EQ(table.valueCount(23), 3 * repeats);
        EXPECT_EQ(table.valueCount(99), 0u);
        EXPECT_EQ(table.value(23, static_cast<int>(3 * repeats)), "");
        EXPECT_EQ(table.text(23, static_cast<int>(3 * repeats)), "");
        EXPECT_EQ(table.text(99), "");
        EXPECT_EQ(table.text(-1), "");

        // Copies made before and after the first read.
        CVXLMmsFieldTable unread(table);
        EXPECT_EQ(contents(table), expected);
        EXPECT_EQ(contents(table), expected) << "a second read";
        CVXLMmsFieldTable read(table);
        CVXLMmsFieldTable assigned;
        assigned = unread;
        EXPECT_EQ(contents(unread), expected);
        EXPECT_EQ(contents(read), expected);
        EXPECT_EQ(contents(assigned), expected);

        // Values added to a copy stay its own; earlier values keep their text.
        ASSERT_TRUE(assigned.addText(24, "extra", 5));
        EXPECT_EQ(assigned.valueCount(24), repeats + 1);
        EXPECT_EQ(unread.valueCount(24), repeats);
        EXPECT_EQ(assigned.value(24, 0), "T-1");
        EXPECT_EQ(assigned.value(24, static_cast<int>(repeats)), "extra");

        table.clear();
        EXPECT_EQ(table.codeCount(), 0u);
        EXPECT_EQ(table.valueCount(24), 0u);
        EXPECT_EQ(contents(unread), expected);

        // Read while its values fit in the table itself, then grown past
        // that by the other rounds: what was read moves with the values.
        CVXLMmsFieldTable grown = filled(1);
        EXPECT_EQ(contents(grown), expectedContents(1));
        const CVXLMmsFieldTable readFirst(grown);
        for (std::size_t r = 1; r < repeats; ++r) {
            for (const Added& v : kValues)
                ASSERT_TRUE(add(grown, v));
        }
        EXPECT_EQ(contents(grown), expected);
        EXPECT_EQ(contents(readFirst), expectedContents(1));
    }
}

// Short texts lie in the table itself until a longer one moves them all
// to a block; a copy on either side of the move reads the same.
TEST(MmsFieldTable, TextsReadTheSameBeforeAndAfterTheyOutgrowTheTable)
{
    CVXLMmsFieldTable table;
    ASSERT_TRUE(table.addText(24, "a", 1));
    ASSERT_TRUE(table.addText(24, "bc", 2));
    CVXLMmsFieldTable before(table);
    ASSERT_TRUE(table.addText(22, kLongText.data(), static_cast<std::uint32_t>(kLongText.size())));
    ASSERT_TRUE(table.addText(24, "d", 1));
    ASSERT_TRUE(before.addText(24, "e", 1));
    const CVXLMmsFieldTable after(table);
    EXPECT_EQ(contents(table), (std::vector<std::string> {"24=a", "24=bc", "24=d", "22=" + kLongText}));
    EXPECT_EQ(contents(after), contents(table));
    EXPECT_EQ(contents(before), (std::vector<std::string> {"24=a", "24=bc", "24=e"}));
}

// A text read from the table is read where the table keeps it: what was
// read still reads right after the texts move to a block and that block
// grows, and copies of it (or of the table) outlive the table. A number past
// the shared ones is pooled as its digits and read the same way.
TEST(MmsFieldTable, ReadTextsFollowTheirPoolAndTheirCopiesOutliveIt)
{
    auto* table = new CVXLMmsFieldTable;
    ASSERT_TRUE(table->addText(24, "T-1", 3));
    ASSERT_TRUE(table->addText(23, "+15550001111/TYPE=PLMN", 22));
    ASSERT_TRUE(table->addNumber(14, 1765497600));
    ASSERT_TRUE(table->addNumber(16, 86400, true));
    const CVXLString& id = table->value(24);
    const CVXLString& from = table->value(23);
    const CVXLString& date = table->value(14);
    const CVXLString& offset = table->value(16);
    const CVXLString idCopy(id);
    const CVXLString fromBorrower = CVXLString::borrowing(from);
    const CVXLString dateCopy(date);
    // Each long text moves the texts on: to a block, then to larger ones.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(table->addText(22, kLongText.data(), static_cast<std::uint32_t>(kLongText.size())));
        EXPECT_EQ(id, "T-1") << i;
        EXPECT_EQ(from, "+15550001111/TYPE=PLMN") << i;
        EXPECT_EQ(date, "1765497600") << i;
        EXPECT_EQ(offset, "-86400") << i;
        EXPECT_EQ(table->value(22, i), kLongText.c_str());
    }
    const CVXLString& lastLong = table->value(22, 3);
    // Refused texts leave what was read where it was.
    EXPECT_FALSE(table->addText(CVXLMmsFieldTable::kMaxCode + 1, "x", 1));
    EXPECT_EQ(lastLong, kLongText.c_str());
    auto* copy = new CVXLMmsFieldTable(*table);
    const CVXLString longCopy(lastLong);
    delete table;
    EXPECT_EQ(copy->value(24), "T-1");
    EXPECT_EQ(copy->value(22, 3), kLongText.c_str());
    const CVXLString fromCopy(copy->value(23));
    const CVXLString offsetCopy(copy->value(16));
    delete copy;
    EXPECT_EQ(idCopy, "T-1");
    EXPECT_EQ(dateCopy, "1765497600");
    EXPECT_EQ(offsetCopy, "-86400");
    EXPECT_EQ(fromBorrower, "+15550001111/TYPE=PLMN");
    EXPECT_EQ(longCopy, kLongText.c_str());
    EXPECT_EQ(fromCopy, "+15550001111/TYPE=PLMN");
}

// A value added from a read of the same table keeps its text, though the
// add grows the table's slots (a string) or moves its pool (bytes).
TEST(MmsFieldTable, AValueAddedFromItsOwnTableKeepsItsText)
{
    // The sixteenth value fills the table's own slots; the add is the
    // seventeenth. A pooled text and a number are read as different strings.
    for (const std::int32_t code : {24, 5}) {
        CVXLMmsFieldTable slots;
        for (int i = 0; i < 14; ++i)
            ASSERT_TRUE(slots.addText(40, "v", 1));
        ASSERT_TRUE(slots.addText(24, "T-1", 3));
        ASSERT_TRUE(slots.addNumber(5, 1000000000));
        const std::string text = slots.value(code).c_str();
        ASSERT_TRUE(slots.add(25, slots.value(code)));
        EXPECT_EQ(slots.value(25), text.c_str()) << code;
        EXPECT_EQ(slots.value(code), text.c_str()) << code;
    }

    CVXLMmsFieldTable pool;
    ASSERT_TRUE(pool.addText(22, kLongText.data(), static_cast<std::uint32_t>(kLongText.size())));
    for (int i = 0; i < 3; ++i) {
        const CVXLString& read = pool.value(22, i);
        ASSERT_TRUE(pool.addText(22, read.c_str(), read.length()));
    }
    EXPECT_EQ(pool.valueCount(22), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pool.value(22, i), kLongText.c_str()) << i;
}

TEST(MmsFieldTable, ParametersStayWithTheirValue)
{
    CVXLMmsFieldTable table;
    ASSERT_TRUE(table.addText(23, "a", 1));
    ASSERT_TRUE(table.setParameter(23, 0, CVXLMmsFieldTable::kToken, "2"));
    ASSERT_TRUE(table.addNumber(8, 86400));
    ASSERT_TRUE(table.setParameter(8, 0, CVXLMmsFieldTable::kToken, "1"));
    ASSERT_TRUE(table.addText(23, "b", 1));
    ASSERT_TRUE(table.setParameter(23, 1, CVXLMmsFieldTable::kCharset, "utf-8"));
    EXPECT_FALSE(table.setParameter(23, 2, CVXLMmsFieldTable::kToken, "x")) << "no third value";
    // Enough values to grow the table's entries more than once.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(table.addNumber(40, static_cast<std::uint64_t>(i)));

    const CVXLMmsFieldTable copy(table);
    for (const CVXLMmsFieldTable* t : {static_cast<const CVXLMmsFieldTable*>(&table), &copy}) {
        ASSERT_NE(t->parameter(23, 0, CVXLMmsFieldTable::kToken), nullptr);
        EXPECT_EQ(*t->parameter(23, 0, CVXLMmsFieldTable::kToken), "2");
        EXPECT_EQ(t->parameter(23, 0, CVXLMmsFieldTable::kCharset), nullptr);
        ASSERT_NE(t->parameter(23, 1, CVXLMmsFieldTable::kCharset), nullptr);
        EXPECT_EQ(*t->parameter(23, 1, CVXLMmsFieldTable::kCharset), "utf-8");
        ASSERT_NE(t->parameter(8, 0, CVXLMmsFieldTable::kToken), nullptr);
        EXPECT_EQ(*t->parameter(8, 0, CVXLMmsFieldTable::kToken), "1");
        EXPECT_EQ(t->value(8), "86400");
        EXPECT_EQ(t->value(23, 1), "b");
        EXPECT_EQ(t->value(40, 39), "39");
        EXPECT_EQ(t->parameterCount(23, 1), 1u);
        // The same walked value by value.
        const std::int32_t a = t->firstValue(23);
        ASSERT_GE(a, 0);
        const std::int32_t b = t->nextValue(a);
        ASSERT_GE(b, 0);
        EXPECT_EQ(t->nextValue(b), -1);
        ASSERT_NE(t->valueParameter(a, 0), nullptr);
        EXPECT_EQ(*t->valueParameter(a, 0), "2");
        EXPECT_EQ(t->valueParameter(a, 1), nullptr);
        ASSERT_NE(t->valueParameter(b, 0), nullptr);
        EXPECT_EQ(*t->valueParameter(b, 0), "utf-8");
        EXPECT_EQ(t->valueParameter(b, 1), nullptr);
        EXPECT_EQ(t->firstValue(99), -1);
        EXPECT_EQ(t->firstValue(-1), -1);
    }
}

// A parameter set as a lasting text reads as one set as a string of its
// own: the last set of either kind wins, the order of first sets stays, and
// copies read the same.
TEST(MmsFieldTable, LastingParametersReadAsOwnedOnes)
{
    static const CVXLString kLastingTwo("2");
    static const CVXLString kLastingUtf8("utf-8");
    struct Set {
        CVXLMmsFieldTable::Parameter which;
        const CVXLString* lasting; // null: the owned text
        const char* owned;
    };
    struct Case {
        const char* name;
        std::vector<Set> sets;
        const char* token; // null: none
        const char* charset; // null: none
        CVXLMmsFieldTable::Parameter first;
    };
    const Case cases[] = {
        {"lasting token", {{CVXLMmsFieldTable::kToken, &kLastingTwo, nullptr}}, "2", nullptr,
            CVXLMmsFieldTable::kToken},
        {"lasting charset after an owned token",
            {{CVXLMmsFieldTable::kToken, nullptr, "7"},
                {CVXLMmsFieldTable::kCharset, &kLastingUtf8, nullptr}},
            "7", "utf-8", CVXLMmsFieldTable::kToken},
        {"owned token replaces a lasting one",
            {{CVXLMmsFieldTable::kToken, &kLastingTwo, nullptr}, {CVXLMmsFieldTable::kToken, nullptr, "9"}},
            "9", nullptr, CVXLMmsFieldTable::kToken},
        {"lasting charset replaces an owned one",
            {{CVXLMmsFieldTable::kCharset, nullptr, "us-ascii"},
                {CVXLMmsFieldTable::kToken, &kLastingTwo, nullptr},
                {CVXLMmsFieldTable::kCharset, &kLastingUtf8, nullptr}},
            "2", "utf-8", CVXLMmsFieldTable::kCharset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVXLMmsFieldTable table;
        ASSERT_TRUE(table.addText(23, "a", 1));
        ASSERT_TRUE(table.addText(23, "b", 1));
        for (const Set& set : c.sets) {
            ASSERT_TRUE(set.lasting ? table.setParameterShared(23, 1, set.which, *set.lasting)
                                    : table.setParameter(23, 1, set.which, CVXLString(set.owned)));
        }
        EXPECT_FALSE(table.setParameterShared(23, 2, CVXLMmsFieldTable::kToken, kLastingTwo))
            << "no third value";
        // Grown past its first entries after the sets.
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(table.addNumber(40, static_cast<std::uint64_t>(i)));
        CVXLMmsFieldTable assigned;
        assigned = table;
        const CVXLMmsFieldTable copy(table);
        for (const CVXLMmsFieldTable* t : {static_cast<const CVXLMmsFieldTable*>(&table), &copy,
                 static_cast<const CVXLMmsFieldTable*>(&assigned)}) {
            EXPECT_EQ(t->parameterCount(23, 0), 0u);
            EXPECT_EQ(t->parameter(23, 0, CVXLMmsFieldTable::kToken), nullptr);
            const CVXLString* token = t->parameter(23, 1, CVXLMmsFieldTable::kToken);
            const CVXLString* charset = t->parameter(23, 1, CVXLMmsFieldTable::kCharset);
            EXPECT_EQ(token ? token->c_str() : "(none)", std::string(c.token ? c.token : "(none)"));
            EXPECT_EQ(charset ? charset->c_str() : "(none)", std::string(c.charset ? c.charset : "(none)"));
            EXPECT_EQ(t->parameterCount(23, 1), (c.token ? 1u : 0u) + (c.charset ? 1u : 0u));
            CVXLMmsFieldTable::Parameter first = CVXLMmsFieldTable::kToken;
            ASSERT_TRUE(t->parameterAt(23, 1, 0, first));
            EXPECT_EQ(first, c.first);
            // Walked to, the value's parameters come in the order first set.
            const std::int32_t at = t->nextValue(t->firstValue(23));
            ASSERT_GE(at, 0);
            const CVXLString* firstSet = t->valueParameter(at, 0);
            ASSERT_NE(firstSet, nullptr);
            EXPECT_EQ(firstSet, t->parameter(23, 1, c.first));
            EXPECT_EQ(t->valueParameter(at, 1) != nullptr, c.token && c.charset);
            EXPECT_EQ(t->valueParameter(at, 2), nullptr);
            EXPECT_EQ(t->value(23, 1), "b");
        }
    }
}

TEST(MmsFieldTable, RefusesCodesOutsideTheTable)
{
    CVXLMmsFieldTable table;
    EXPECT_FALSE(table.addText(-1, "a", 1));
    EXPECT_FALSE(table.addText(CVXLMmsFieldTable::kMaxCode + 1, "a", 1));
    EXPECT_FALSE(table.addNumber(CVXLMmsFieldTable::kMaxCode + 1, 1));
    EXPECT_EQ(table.codeCount(), 0u);
    ASSERT_TRUE(table.addText(CVXLMmsFieldTable::kMaxCode, "a", 1));
    EXPECT_EQ(table.value(CVXLMmsFieldTable::kMaxCode), "a");
}

TEST(MmsFieldTable, OnlyPlainDecimalNamesOfACodeNameAField)
{
    struct Case {
        const char* name;
        std::int32_t code; // -1: not a field
    };
    const Case cases[] = {
        {"0", 0},
        {"7", 7},
        {"12", 12},
        {"99", 99},
        {"100", 100},
        {"127", 127},
        {"128", -1},
        {"999", -1},
        {"1000", -1},
        {"07", -1},
        {"00", -1},
        {"", -1},
        {"1a", -1},
        {"a1", -1},
        {"-1", -1},
        {" 1", -1},
        {"1/", -1},
        {"1:", -1},
    };
    for (const Case& c : cases) {
        std::int32_t code = -7;
        const bool field = CVXLMmsFieldTable::codeOfName(CVXLString(c.name), code);
        EXPECT_EQ(field, c.code >= 0) << '"' << c.name << '"';
        EXPECT_EQ(code, field ? c.code : -7) << '"' << c.name << '"';
    }
    // The shared texts of the numbers, known by where they lie, name the
    // same fields as the same texts anywhere else.
    for (std::uint64_t n = 0; n < 256; ++n) {
        const CVXLString* shared = CVXLMmsFieldTable::sharedDecimal(n);
        ASSERT_NE(shared, nullptr);
        const CVXLString elsewhere(shared->c_str());
        std::int32_t byPlace = -7, byText = -7;
        EXPECT_EQ(
            CVXLMmsFieldTable::codeOfName(*shared, byPlace), CVXLMmsFieldTable::codeOfName(elsewhere, byText))
            << n;
        EXPECT_EQ(byPlace, byText) << n;
        EXPECT_EQ(byPlace, n <= 127 ? static_cast<std::int32_t>(n) : -7) << n;
    }

    // A NUL inside the text does not end the name early.
    CVXLString withNul;
    ASSERT_TRUE(withNul.assign("1\0", 2));
    std::int32_t code = -7;
    EXPECT_FALSE(CVXLMmsFieldTable::codeOfName(withNul, code));
}

} // namespace
