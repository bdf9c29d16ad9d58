/*
 * Checks a multipart body's positional part list against a plain vector model. The main test
 * builds six parts, then runs each scripted change: it first reads one part so the body's walk is
 * parked at the end or in the middle, applies the change to both body and model, and compares
 * every part read in several orders. The other tests check that positions past the end are
 * refused, that an insert at partCount appends, and that parts read from the body can be put back
 * into it and outlive it through a copied reference.
 */
#include "engine/transport/mime/VXLMultipartBody.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// One scripted change; `at` is the position for insert, remove and replace, and the append case
// ignores it.
struct BodyChange {
    enum Kind { kAppend, kInsert, kRemove, kReplace } kind;
    std::uint32_t at;
};

// A named script of changes, applied in order to a body that starts with six parts.
struct BodyCase {
    const char* name;
    std::vector<BodyChange> steps;
};

// Every part in the orders a reader may take, each read checked against the
// model. The first read is at `parked`, where the body's walk was left before
// the change: a position reached before a change must not be trusted after it.
void expectPartsAsModelled(const CVXLMultipartBody& body, const std::vector<CVXLMimeEntity*>& model,
    std::uint32_t parked, const std::string& where)
{
    // ASSERT returns on a count mismatch, so the indexing into the model below never goes out of
    // range.
    ASSERT_EQ(body.partCount(), model.size()) << where;
    const std::uint32_t count = body.partCount();
    // `parked` can equal count after a removal takes the last part (parked 5 in six parts, remove
    // 5, five remain), so that read is skipped.
    if (parked < count) {
        EXPECT_EQ(body.partAt(parked).get(), model[parked]) << where << ", parked " << parked;
    }
    for (std::uint32_t i = 0; i < count; ++i)
        EXPECT_EQ(body.partAt(i).get(), model[i]) << where << ", forward " << i;
    // `i-- > 0` counts down from count - 1 to 0 without unsigned wraparound, and it never runs on
    // an empty body.
    for (std::uint32_t i = count; i-- > 0;)
        EXPECT_EQ(body.partAt(i).get(), model[i]) << where << ", backward " << i;
    for (std::uint32_t i = 0; i < count; i += 3)
        EXPECT_EQ(body.partAt(i).get(), model[i]) << where << ", every third " << i;
    // One past the last part must read as an empty reference.
    EXPECT_EQ(body.partAt(count).get(), nullptr) << where;
}

TEST(VXLMultipartBody, EveryPositionReadsItsPartAcrossEveryChange)
{
    const BodyCase cases[] = {
        {"appends", {{BodyChange::kAppend, 0}, {BodyChange::kAppend, 0}, {BodyChange::kAppend, 0}}},
        {"insert before the last read",
            {{BodyChange::kInsert, 0}, {BodyChange::kInsert, 3}, {BodyChange::kInsert, 1}}},
        {"insert at the end", {{BodyChange::kInsert, 6}, {BodyChange::kInsert, 7}}},
        {"remove the first", {{BodyChange::kRemove, 0}, {BodyChange::kRemove, 0}}},
        {"remove the last read",
            {{BodyChange::kRemove, 5}, {BodyChange::kRemove, 4}, {BodyChange::kRemove, 3}}},
        {"remove the tail", {{BodyChange::kRemove, 5}, {BodyChange::kAppend, 0}, {BodyChange::kRemove, 5}}},
        {"remove in the middle",
            {{BodyChange::kRemove, 2}, {BodyChange::kInsert, 2}, {BodyChange::kRemove, 3}}},
        {"replace", {{BodyChange::kReplace, 0}, {BodyChange::kReplace, 5}, {BodyChange::kReplace, 3}}},
        {"empty it",
            {{BodyChange::kRemove, 0}, {BodyChange::kRemove, 0}, {BodyChange::kRemove, 0},
                {BodyChange::kRemove, 0}, {BodyChange::kRemove, 0}, {BodyChange::kRemove, 0},
                {BodyChange::kAppend, 0}}},
        // The nodes the body keeps in place are reused, then the heap again.
        {"empty it and fill it again",
            {{BodyChange::kRemove, 3}, {BodyChange::kRemove, 0}, {BodyChange::kRemove, 0},
                {BodyChange::kRemove, 0}, {BodyChange::kRemove, 0}, {BodyChange::kRemove, 0},
                {BodyChange::kAppend, 0}, {BodyChange::kInsert, 0}, {BodyChange::kAppend, 0},
                {BodyChange::kInsert, 1}, {BodyChange::kAppend, 0}, {BodyChange::kInsert, 5},
                {BodyChange::kRemove, 2}, {BodyChange::kAppend, 0}}},
    };
    // Each script runs twice, once parked at the end and once parked in the middle, so a stale
    // walk position is met from both sides.
    for (const BodyCase& c : cases)
        for (const bool atTheEnd : {true, false}) {
            CVXLMultipartBody body;
            // Every part made stays referenced here, so the raw pointers in `model` stay valid
            // after the body drops or replaces a part.
            std::vector<CVXLEntityRef> kept;
            std::vector<CVXLMimeEntity*> model;
            const auto make = [&] {
                kept.emplace_back(new CVXLMimeEntity());
                return kept.back();
            };
            for (int i = 0; i < 6; ++i) {
                const CVXLEntityRef part = make();
                ASSERT_TRUE(body.appendPart(part));
                model.push_back(part.get());
            }
            expectPartsAsModelled(body, model, 0, std::string(c.name) + ", before");
            for (std::size_t s = 0; s < c.steps.size(); ++s) {
                const BodyChange& step = c.steps[s];
                const std::string where = std::string(c.name)
                    + (atTheEnd ? ", parked at the end" : ", parked in the middle") + ", step "
                    + std::to_string(s);
                const std::uint32_t count = body.partCount();
                // With six parts, parking at the end reads position 5 and parking in the middle
                // reads 3; an empty body parks at 0.
                const std::uint32_t parked = atTheEnd ? (count ? count - 1 : 0) : count / 2;
                // The result is discarded: the read only leaves the body's walk at `parked` before
                // the change.
                body.partAt(parked);
                switch (step.kind) {
                case BodyChange::kAppend: {
                    const CVXLEntityRef part = make();
                    ASSERT_TRUE(body.appendPart(part)) << where;
                    model.push_back(part.get());
                    break;
                }
                case BodyChange::kInsert: {
                    const CVXLEntityRef part = make();
                    ASSERT_TRUE(body.insertPart(step.at, part)) << where;
                    // The model mirrors each change with the matching std::vector operation, so
                    // the body is held to vector semantics.
                    model.insert(model.begin() + step.at, part.get());
                    break;
                }
                case BodyChange::kRemove:
                    ASSERT_TRUE(body.removePart(step.at)) << where;
                    model.erase(model.begin() + step.at);
                    break;
                case BodyChange::kReplace: {
                    const CVXLEntityRef part = make();
                    ASSERT_TRUE(body.replacePart(step.at, part)) << where;
                    model[step.at] = part.get();
                    break;
                }
                }
                // The first read after the change is at the position reached before it.
                expectPartsAsModelled(body, model, parked, where);
            }
        }
}

// Changes past the end are refused, on an empty body too; an insert at
// partCount appends.
TEST(VXLMultipartBody, Positions)
{
    CVXLMultipartBody body;
    // On an empty body, remove and replace at 0 are refused, and insert at 1 is refused because 1
    // exceeds partCount 0.
    EXPECT_FALSE(body.removePart(0));
    EXPECT_FALSE(body.replacePart(0, CVXLEntityRef(new CVXLMimeEntity())));
    EXPECT_FALSE(body.insertPart(1, CVXLEntityRef(new CVXLMimeEntity())));
    CVXLEntityRef a(new CVXLMimeEntity()), b(new CVXLMimeEntity()), c(new CVXLMimeEntity());
    EXPECT_TRUE(body.insertPart(0, a)); // into the empty body
    EXPECT_EQ(body.partCount(), 1u);
    EXPECT_EQ(body.partAt(1).get(), nullptr);
    EXPECT_TRUE(body.insertPart(1, b)); // at partCount: an append
    EXPECT_TRUE(body.insertPart(0, c));
    // 4 is past partCount 3, so the insert is refused and the count stays 3.
    EXPECT_FALSE(body.insertPart(4, c));
    ASSERT_EQ(body.partCount(), 3u);
    EXPECT_EQ(body.partAt(0).get(), c.get());
    EXPECT_EQ(body.partAt(2).get(), b.get());
    // isEmpty agrees with the null get() seen for a read past the end.
    EXPECT_TRUE(body.partAt(3).isEmpty());
    EXPECT_FALSE(body.replacePart(3, a));
    EXPECT_TRUE(body.removePart(2));
    EXPECT_TRUE(body.removePart(0));
    EXPECT_TRUE(body.removePart(0));
    EXPECT_FALSE(body.removePart(0));
    EXPECT_EQ(body.partCount(), 0u);
    EXPECT_TRUE(body.appendPart(a)); // the tail was reset with the last removal
    EXPECT_EQ(body.partAt(0).get(), a.get());
}

// partAt answers the body's own reference: a part read from the body can be
// put back into it, and a copy keeps its part alive past the body.
TEST(VXLMultipartBody, PartsReadInPlaceKeepTheirEntities)
{
    // Declared outside the body's scope so they can be checked after the body is destroyed.
    CVXLEntityRef kept, none;
    {
        CVXLMultipartBody body;
        ASSERT_TRUE(body.adoptPart(new CVXLMimeEntity()));
        ASSERT_TRUE(body.adoptPart(new CVXLMimeEntity()));
        CVXLMimeEntity* first = body.partAt(0).get();
        CVXLMimeEntity* second = body.partAt(1).get();
        // Each change passes the body's own reference: [first, second] becomes [first, second,
        // first], then [second, first, second, first]; the two replaces put each part back at a
        // position that already holds it.
        EXPECT_TRUE(body.appendPart(body.partAt(0)));
        EXPECT_TRUE(body.insertPart(0, body.partAt(1)));
        EXPECT_TRUE(body.replacePart(2, body.partAt(2)));
        EXPECT_TRUE(body.replacePart(1, body.partAt(3)));
        ASSERT_EQ(body.partCount(), 4u);
        EXPECT_EQ(body.partAt(0).get(), second);
        EXPECT_EQ(body.partAt(1).get(), first);
        EXPECT_EQ(body.partAt(2).get(), second);
        EXPECT_EQ(body.partAt(3).get(), first);
        // A read at 4 is an empty reference, and replacing at 4 is refused as past the end.
        EXPECT_FALSE(body.replacePart(4, body.partAt(4)));
        none = body.partAt(4);
        kept = body.partAt(1);
        body.partAt(0)->setContentType("text/plain");
        // Removing 1 then 2 turns [second, first, second, first] into [second, second], while
        // `kept` still holds `first`.
        EXPECT_TRUE(body.removePart(1));
        EXPECT_TRUE(body.removePart(2));
        EXPECT_EQ(kept.get(), first);
        EXPECT_EQ(body.partAt(1).get(), second);
    }
    // Both copies outlive the body: the empty one stays empty and `kept` still reaches a live
    // entity.
    EXPECT_TRUE(none.isEmpty());
    ASSERT_FALSE(kept.isEmpty());
    kept->setContentType("image/png");
    EXPECT_EQ(kept->contentType(), "image/png");
}

} // namespace
