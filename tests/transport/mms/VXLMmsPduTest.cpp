#include "engine/transport/mms/VXLMmsPdu.h"

#include "engine/transport/mms/VXLPduRef.h"
#include "engine/transport/mms/VXLReceivedPdu.h"
#include "engine/transport/mms/VXLSimpleRequestPdu.h"
#include "engine/transport/mms/VXLWspTables.h"

#include "tests/support/ExhaustedHeap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Counts its destructions, to see when a handle deletes its PDU.
struct CountedPdu : CVXLMmsPdu {
    explicit CountedPdu(int& deaths)
        : deaths_(deaths)
    {
    }
    ~CountedPdu() override { ++deaths_; }
    int& deaths_;
};

TEST(MmsPdu, RequiredHeaders)
{
    CVXLSimpleRequestPdu typed(kMmsNotifyRespInd, "N1");
    EXPECT_FALSE(typed.hasRequiredHeaders()); // X-Mms-Status is mandatory
    typed.setHeader(kMmsFieldStatus, "");
    EXPECT_FALSE(typed.hasRequiredHeaders()); // an empty value is stored but not present
    EXPECT_EQ(typed.fieldCount(kMmsFieldStatus), 1u);
    typed.setStatus(2);
    EXPECT_TRUE(typed.hasRequiredHeaders());

    CVXLMmsPdu untyped;
    EXPECT_TRUE(untyped.hasRequiredHeaders());
}

TEST(MmsPdu, NotificationFromDecodedWithoutExpiry)
{
    CVXLPduRef decoded(new CVXLMmsPdu());
    for (std::int32_t code : {12, 24, 13, 10, 14, 3})
        decoded->setHeader(code, "1");
    CVXLReceivedPdu notification(kMmsNotificationInd, decoded);
    EXPECT_FALSE(notification.hasRequiredHeaders());
    notification.setHeader(kMmsFieldExpiry, "100", kMmsParamToken, "1");
    EXPECT_TRUE(notification.hasRequiredHeaders());
}

TEST(MmsPdu, GettersAndParameters)
{
    CVXLMmsPdu pdu;
    EXPECT_EQ(pdu.priority(), 0);
    pdu.setFrom("+15550001111/type=PLMN", 2);
    EXPECT_EQ(pdu.fromAddress(), "+15550001111");
    pdu.addTo("a");
    pdu.addTo("b");
    pdu.addTo("c");
    EXPECT_EQ(pdu.lastHeaderValue(CVXLMmsPdu::fieldKey(kMmsFieldTo)), "c");
    EXPECT_EQ(pdu.lastHeaderValue(CVXLString("99")), "");
    // A parameter lands on the value it belongs to, not on value 0.
    pdu.setHeader(kMmsFieldCc, "x");
    pdu.setHeader(kMmsFieldCc, "y", kMmsParamCharset, "utf-8");
    EXPECT_EQ(pdu.fieldParameter(kMmsFieldCc, kMmsParamCharset, 0), nullptr);
    ASSERT_NE(pdu.fieldParameter(kMmsFieldCc, kMmsParamCharset, 1), nullptr);
    EXPECT_EQ(*pdu.fieldParameter(kMmsFieldCc, kMmsParamCharset, 1), "utf-8");
    EXPECT_EQ(pdu.contentType(), "application/vnd.wap.mms-message");
}

// Names are read in place: fields under their codes first, then the
// message's own headers; a name read stays as it was while every value and
// parameter is read (values of a decoded PDU are made on their first read).
TEST(MmsPdu, HeaderNamesReadInPlaceAtEveryPosition)
{
    CVXLMmsPdu pdu;
    pdu.setHeaderText(kMmsFieldSubject, "hello", 5);
    pdu.setHeaderNumber(kMmsFieldDate, 1234567);
    pdu.setFrom("+15550001111/TYPE=PLMN", 2);
    pdu.CVXLMessage::addHeader("X-Own", "one");
    pdu.CVXLMessage::addHeader("X-Own", "two");
    pdu.CVXLMessage::addHeader("X-Other", "three");
    struct Row {
        int position;
        const char* name;
        std::uint32_t values;
    };
    const Row rows[] = {{-1, "", 0}, {0, "22", 1}, {1, "5", 1}, {2, "9", 1}, {3, "X-Own", 2},
        {4, "X-Other", 1}, {5, "", 0}, {1000, "", 0}};
    ASSERT_EQ(pdu.headerCount(), 5u);
    for (const Row& row : rows) {
        const CVXLString& name = pdu.headerName(row.position);
        EXPECT_EQ(name, row.name) << row.position;
        EXPECT_EQ(pdu.valueCount(name), row.values) << row.position;
        for (std::uint32_t n = 0; n < row.values; ++n) {
            EXPECT_NE(pdu.headerValue(name, static_cast<int>(n)).length(), 0u) << row.position;
            for (std::uint32_t k = 0; k < pdu.parameterCount(name, static_cast<int>(n)); ++k)
                pdu.parameter(name, pdu.parameterName(name, static_cast<int>(n), static_cast<int>(k)),
                    static_cast<int>(n));
        }
        EXPECT_EQ(name, row.name) << row.position;
        EXPECT_EQ(&pdu.headerName(row.position), &name) << row.position;
    }
    // A copy taken from a name outlives the PDU.
    CVXLString kept;
    {
        CVXLMmsPdu brief;
        brief.setHeaderText(kMmsFieldSubject, "x", 1);
        brief.CVXLMessage::addHeader("X-Own", "one");
        kept = brief.headerName(1);
        CVXLString field = brief.headerName(0);
        kept += field;
    }
    EXPECT_EQ(kept, "X-Own22");
}

// New PDUs start from one set of MIME headers: a change to one PDU's
// headers must stay its own.
TEST(MmsPdu, MimeHeadersOfNewPdusChangePrivately)
{
    CVXLMmsPdu first;
    auto* second = new CVXLMmsPdu(kMmsSendReq);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first.CVXLMimeEntity::addHeader("Content-Location", "here"));
    EXPECT_TRUE(second->CVXLMimeEntity::addHeader("Content-ID", "<a>"));
    second->setContentType("text/plain");
    EXPECT_EQ(first.contentId(), "");
    EXPECT_EQ(first.CVXLMimeEntity::contentLocation(), "here");
    EXPECT_EQ(second->CVXLMimeEntity::contentLocation(), "");
    EXPECT_EQ(first.mimeHeaders().valueCount("Content-Type"), 1u);
    EXPECT_EQ(second->contentId(), "<a>");
    EXPECT_EQ(second->mimeHeaders().valueCount("Content-Type"), 2u);
    delete second;

    CVXLMmsPdu third;
    EXPECT_EQ(third.mimeHeaders().nameCount(), 1u);
    EXPECT_EQ(third.contentType(), "application/vnd.wap.mms-message");
    EXPECT_EQ(third.pduContentType(), "application/vnd.wap.mms-message");
    EXPECT_EQ(third.contentId(), "");
    EXPECT_EQ(third.CVXLMimeEntity::contentLocation(), "");
}

// A copy reads the headers its original reads, the starting set or a
// changed one, and a change to either stays its own.
TEST(MmsPdu, CopiesKeepTheirMimeHeadersApart)
{
    CVXLMmsPdu fresh;
    CVXLMmsPdu changed;
    ASSERT_TRUE(changed.CVXLMimeEntity::addHeader("Content-ID", "<c>"));
    for (const CVXLMmsPdu* original : {&fresh, &changed}) {
        const CVXLString id = original->contentId();
        CVXLMmsPdu copy(*original);
        EXPECT_EQ(copy.contentType(), "application/vnd.wap.mms-message");
        EXPECT_EQ(copy.contentId(), id);
        ASSERT_TRUE(copy.CVXLMimeEntity::addHeader("Content-Location", "copy"));
        EXPECT_EQ(copy.CVXLMimeEntity::contentLocation(), "copy");
        EXPECT_EQ(original->CVXLMimeEntity::contentLocation(), "");
        EXPECT_EQ(original->mimeHeaders().nameCount(), id.length() ? 2u : 1u);
    }
    EXPECT_EQ(CVXLMmsPdu().mimeHeaders().nameCount(), 1u);
}

TEST(MmsPdu, HandlesDeleteWithTheirLastUser)
{
    int deaths = 0;
    {
        CVXLPduRef first(new CountedPdu(deaths));
        {
            CVXLPduRef second(first);
        }
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);

    // A PDU no handle adopted survives all its handles.
    CountedPdu* embeddedLike = new CountedPdu(deaths);
    {
        CVXLPduRef owner(embeddedLike);
        CVXLPduRef another(embeddedLike); // already adopted: does not own
        another.reset();
        EXPECT_EQ(deaths, 1);
    }
    EXPECT_EQ(deaths, 2);
}

#if !defined(TESSEL_ASAN)
// A copy made while the heap refuses the share counter must not count as
// alone: letting go of it would delete the PDU the original still holds.
TEST(MmsPduDeathTest, ACopyWithoutAShareCounterLeavesThePduToTheOriginal)
{
    for (const bool assigned : {false, true}) {
        SCOPED_TRACE(assigned ? "assigned" : "copy-constructed");
        EXPECT_EXIT(
            {
                int deaths = 0;
                CVXLPduRef original(new CountedPdu(deaths));
                testCopyWithTheHeapExhausted(original, assigned);
                std::_Exit(deaths == 0 && !original.isEmpty() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}
#endif

} // namespace
