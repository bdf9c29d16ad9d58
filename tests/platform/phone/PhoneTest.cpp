/*
 * Tests the phone layer against a temporary device root: one cellular line whose number comes from
 * the device config, a call log read from a text file of tab-separated number and name lines, and
 * device control that reports flash-card presence and records reboot requests. Each test first
 * builds a TempDeviceRoot and writes the files the code under test reads. It then checks the
 * return values and the log files that code writes under log/. The call-log tests also plant
 * non-plain files and an oversized file, and expect the open to fail or the read to stop as shown.
 */
#include "platform/phone/CallLog.h"
#include "platform/phone/DeviceControl.h"
#include "platform/phone/TelephonyLine.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <string>

namespace tessel::phone {
namespace {

TEST(TelephonyLine, TheCellularLineAnswersTheConfiguredNumberOrNone)
{
    TempDeviceRoot root;
    // Each case pairs a device config with whether a number is expected and which one: an empty
    // config yields a default number, while an empty value yields none.
    struct Case {
        const char* conf;
        bool known;
        const char* number;
    };
    const Case cases[] = {
        {"", true, "4255550100"},
        {"phone.number = 12065550123\n", true, "12065550123"},
        {"phone.number =\n", false, ""},
    };
    // The same root is rewritten and lineInitialize called again on each pass, so every case
    // expects the config to be read anew.
    for (const Case& c : cases) {
        root.writeDeviceConf(c.conf);
        ASSERT_EQ(lineInitialize("ExTapi_Lib"), 1u);
        std::string name;
        ASSERT_TRUE(lineDeviceName(0, &name));
        EXPECT_EQ(name, "Cellular Line");
        // Only device 0 exists, and only address 0 on it, so index 1 fails for both.
        EXPECT_FALSE(lineDeviceName(1, &name));
        std::string number;
        EXPECT_EQ(lineAddressNumber(0, 0, &number), c.known) << c.conf;
        EXPECT_EQ(number, c.number) << c.conf;
        EXPECT_FALSE(lineAddressNumber(0, 1, &number));
    }
}

TEST(CallLog, EntriesAreReadNewestFirstAndSoughtByIndex)
{
    TempDeviceRoot root;
    CallLog log;
    ASSERT_TRUE(log.open());
    // A missing file is an empty log, not a failed open.
    EXPECT_EQ(log.count(), 0u) << "no file, no calls";
    root.writeFile("calllog.txt",
        "# newest first\n"
        "4255550100\tAnna Smith\n"
        "\n"
        "\tNo number\n"
        "+1 206 555 0199\r\n");
    ASSERT_TRUE(log.open());
    ASSERT_EQ(log.count(), 2u);
    CallLogEntry entry;
    // Indices run from 0 to count()-1: next reads at the sought index and fails once past the last
    // call, and seek(2) fails.
    ASSERT_TRUE(log.seek(1));
    ASSERT_TRUE(log.next(&entry));
    EXPECT_EQ(entry.number, "+1 206 555 0199");
    // A line with no tab gives an empty name.
    EXPECT_EQ(entry.name, "");
    EXPECT_FALSE(log.next(&entry));
    ASSERT_TRUE(log.seek(0));
    ASSERT_TRUE(log.next(&entry));
    EXPECT_EQ(entry.number, "4255550100");
    EXPECT_EQ(entry.name, "Anna Smith");
    EXPECT_FALSE(log.seek(2));
    EXPECT_EQ(root.readFile("log/phone.log"), "calllog.txt line 4: no number; skipped\n");
}

// The log keeps its first kMaxCallLogEntries calls and reads no further: a
// file grown past them (here by 256 MB that a damaged disk left as zeros)
// costs nothing.
TEST(CallLog, TheFileIsReadNoFurtherThanTheLastCallKept)
{
    TempDeviceRoot root;
    std::string calls;
    // One call more than is kept, with numbers counting up from 4255550000.
    for (std::size_t i = 0; i < kMaxCallLogEntries + 1; ++i)
        calls += std::to_string(4255550000 + i) + "\tCaller\n";
    ASSERT_TRUE(root.writeFile("calllog.txt", calls));
    // truncate extends the file past its last line with 256 << 20 = 268435456 zero bytes.
    ASSERT_EQ(
        ::truncate(root.hostPath("calllog.txt").c_str(), static_cast<off_t>(calls.size() + (256 << 20))), 0);
    ::malloc_trim(0);
    ASSERT_TRUE(testResetHighWater());
    const long before = testResidentKilobytes();
    CallLog log;
    ASSERT_TRUE(log.open());
    // Peak resident growth during open must stay under 16 MiB, far below the 256 MiB the zeros
    // would need if read.
    EXPECT_LT(testHighWaterKilobytes() - before, 16 * 1024);
    EXPECT_EQ(log.count(), kMaxCallLogEntries);
    CallLogEntry entry;
    ASSERT_TRUE(log.seek(kMaxCallLogEntries - 1));
    ASSERT_TRUE(log.next(&entry));
    EXPECT_EQ(entry.number, std::to_string(4255550000 + kMaxCallLogEntries - 1));
    // No log file at all: neither the extra call nor the zeros is reported as a bad line.
    EXPECT_FALSE(root.exists("log/phone.log"));
}

TEST(CallLog, AByteOrderMarkOpeningTheFileIsNoPartOfItsFirstLine)
{
    TempDeviceRoot root;
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"before the first call",
            "\xEF\xBB\xBF"
            "4255550100\tAnna Smith\n2065550199\n"},
        {"before a comment", "\xEF\xBB\xBF# newest first\n4255550100\tAnna Smith\n2065550199\n"},
    };
    // A fresh CallLog per case reads from the start without a seek.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root.writeFile("calllog.txt", c.text);
        CallLog log;
        ASSERT_TRUE(log.open());
        ASSERT_EQ(log.count(), 2u);
        CallLogEntry entry;
        ASSERT_TRUE(log.next(&entry));
        EXPECT_EQ(entry.number, "4255550100");
        EXPECT_EQ(entry.name, "Anna Smith");
        ASSERT_TRUE(log.next(&entry));
        EXPECT_EQ(entry.number, "2065550199");
    }
}

TEST(CallLog, AFileThatCannotBeReadIsNotTakenForAnEmptyLog)
{
    for (const Planted what : {Planted::Folder, Planted::LinkToUnreadable}) {
        SCOPED_TRACE(plantedName(what));
        TempDeviceRoot root;
        root.writeFile("calllog.txt", "4255550100\tAnna Smith\n");
        CallLog log;
        ASSERT_TRUE(log.open());
        ASSERT_EQ(log.count(), 1u);
        ::unlink(root.hostPath("calllog.txt").c_str());
        ASSERT_TRUE(plant(what, root.hostPath("calllog.txt")));
        // The failed reopen also drops the call loaded before, so count is 0 rather than the old
        // contents.
        EXPECT_FALSE(log.open());
        EXPECT_EQ(log.count(), 0u);
        EXPECT_EQ(root.readFile("log/phone.log"), "calllog.txt cannot be read\n");
    }
}

// Only a plain file is read as the log: a pipe in its place would hold the
// open until something wrote to it, a device could be read without end.
TEST(CallLog, OnlyAPlainFileIsReadAsTheLog)
{
    // Each kPlantedReads entry names a kind of entry to plant in the log's place and whether it is
    // expected to be read; the target elsewhere.txt holds one call.
    for (const PlantedRead& c : kPlantedReads) {
        SCOPED_TRACE(plantedName(c.what));
        TempDeviceRoot root;
        ASSERT_TRUE(root.writeFile("elsewhere.txt", "4255550100\tAnna Smith\n"));
        ASSERT_TRUE(plant(c.what, root.hostPath("calllog.txt"), root.hostPath("elsewhere.txt")));
        CallLog log;
        EXPECT_EQ(log.open(), c.read);
        EXPECT_EQ(log.count(), c.read ? 1u : 0u);
        // When the open succeeds no log file need exist, so it is read only if present.
        EXPECT_EQ(root.exists("log/phone.log") ? root.readFile("log/phone.log") : "",
            c.read ? "" : "calllog.txt cannot be read\n");
    }
}

TEST(DeviceControl, TheCardIsThereWhileItIsInAndARebootIsOnlyRecorded)
{
    TempDeviceRoot root;
    std::string card;
    root.writeDeviceConf("card.present = 0\n");
    // With no card, the output is set to empty and the call fails.
    EXPECT_FALSE(firstFlashCard(&card));
    EXPECT_EQ(card, "");
    root.writeDeviceConf("card.present = 1\n");
    ASSERT_TRUE(firstFlashCard(&card));
    // The card path is in device notation, and a matching folder exists under the root.
    EXPECT_EQ(card, "\\Storage Card");
    EXPECT_TRUE(root.exists("Storage Card"));

    // Only 0x0101003C is recorded as a reboot; another code returns false and leaves the reboot
    // log empty.
    EXPECT_FALSE(kernelIoControl(0x01010040));
    EXPECT_EQ(root.readFile("log/reboot.log"), "");
    EXPECT_TRUE(kernelIoControl(0x0101003C));
    EXPECT_EQ(root.readFile("log/reboot.log"), "reboot\n");
}

} // namespace
} // namespace tessel::phone
