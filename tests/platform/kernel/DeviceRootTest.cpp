/*
 * Tests device-root handling and the device configuration reader. One group checks how phone-style
 * paths (backslashes, any letter case) become host paths under the device root, and which paths
 * are refused. Another checks where that root comes from: an in-process setting first, then
 * TESSEL_ROOT, then a folder under HOME. It also checks that mapping fails quietly when the heap
 * is full. The last group checks how device.conf turns into DeviceFacts, and how damaged lines are
 * refused and reported in log/device.log. Each test makes its own TempDeviceRoot, so files and
 * logs start empty.
 */
#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/DeviceFacts.h"
#include "tests/support/ExhaustedHeap.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tessel::kernel {
namespace {

// Expects deviceFact to succeed even for an absent key, since it then hands back the fallback. A
// failed lookup therefore fails the test instead of quietly yielding an empty string.
std::string factOr(const char* key, const char* fallback)
{
    std::string value;
    EXPECT_TRUE(deviceFact(key, fallback, &value));
    return value;
}

TEST(PhonePathMap, MapsBackslashesAndMixedCaseToTheFilesThatExist)
{
    TempDeviceRoot root;
    root.writeFile("Windows/Tessel.EXE", "x");
    root.writeFile("My Documents/Tessel/_vxl.reg", "x");
    // Two folders differ only in letter case, and a third only by a suffix. The cases below pin
    // which folder each spelling reaches: "case" reaches case, "CASE" reaches Case, and "case2"
    // reaches CASE2.
    root.makeFolder("Storage Card/Case");
    root.makeFolder("Storage Card/case");
    root.makeFolder("Storage Card/CASE2");

    struct Case {
        const char* phone;
        const char* host; // below the root; null: refused
    } cases[] = {
        {"\\windows\\tessel.exe", "/Windows/Tessel.EXE"},
        {"\\MY DOCUMENTS\\tessel\\_VXL.REG", "/My Documents/Tessel/_vxl.reg"},
        {"My Documents\\Tessel", "/My Documents/Tessel"},
        {"\\\\My Documents\\\\Tessel\\", "/My Documents/Tessel"},
        {"\\My Documents\\New Folder\\Photo.JPG", "/My Documents/New Folder/Photo.JPG"},
        {"\\storage card\\case", "/Storage Card/case"},
        {"\\storage card\\CASE", "/Storage Card/Case"},
        {"\\storage card\\case2", "/Storage Card/CASE2"},
        {"", ""},
        {"\\", ""},
        {"\\..\\etc\\passwd", nullptr},
        {"\\My Documents\\..\\..\\x", nullptr},
        {"\\My Documents\\.\\x", nullptr},
        {"..", nullptr},
        {"/etc/passwd", nullptr},
        {"\\My Documents/x", nullptr},
    };
    // A name with no file behind it, such as New Folder/Photo.JPG, keeps the spelling it was
    // given. Doubled and trailing backslashes collapse, and both "" and "\" map to the root
    // itself. A "." or ".." part, a forward slash anywhere, or a path without a leading backslash
    // is refused, even when the result would stay inside the root.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phone);
        std::string host;
        bool mapped = mapPhonePath(c.phone, &host);
        // Asserted, not expected, so a wrong acceptance stops before the host path is compared
        // with a null expectation.
        ASSERT_EQ(mapped, c.host != nullptr);
        if (mapped) {
            EXPECT_EQ(host, root.path() + c.host);
        }
    }
    std::string host;
    // These are four bytes with a NUL inside. They are refused as a whole rather than cut at the
    // NUL into a different path.
    EXPECT_FALSE(mapPhonePath(std::string_view("\\a\0b", 4), &host));
}

TEST(PhonePathMap, RootComesFromTheEnvironmentUnlessSetInProcess)
{
    TempDeviceRoot root;
    EXPECT_EQ(deviceRoot(), root.path());
    // Clearing the in-process root falls back to the environment. A trailing slash on TESSEL_ROOT
    // is dropped, and with TESSEL_ROOT unset the root becomes HOME plus /.local/share/tessel.
    setDeviceRoot("");
    EXPECT_EQ(deviceRoot(), root.path()); // from TESSEL_ROOT
    ::setenv("TESSEL_ROOT", "/elsewhere/root/", 1);
    EXPECT_EQ(deviceRoot(), "/elsewhere/root");
    ::unsetenv("TESSEL_ROOT");
    const char* home = std::getenv("HOME");
    std::string savedHome = home ? home : "";
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(deviceRoot(), "/home/someone/.local/share/tessel");
    ::setenv("HOME", savedHome.c_str(), 1);
    // Puts the in-process root back so the rest of the test's scope uses the temporary root again.
    setDeviceRoot(root.path());
}

#if !defined(TESSEL_ASAN)
// The engine calls these with no handler for an exception (the outbound
// queue's sweep of its folder, a file's open): with the heap full they
// refuse instead of throwing std::bad_alloc into it.
TEST(PhonePathMapDeathTest, AFullHeapIsARefusalNotAnException)
{
    TempDeviceRoot root;
    root.makeFolder("My Documents/Tessel");
    // EXPECT_EXIT runs the block in a child process, so filling the heap never affects the test
    // runner. The child reserves room for the held pointers before filling the heap. It leaves
    // through std::_Exit, which skips destructors and exit handlers, and reports 0 only when the
    // mapping and the folder lookup both refused.
    EXPECT_EXIT(
        {
            std::vector<void*> held;
            held.reserve(1u << 20);
            testExhaustTheHeap(held);
            std::string host;
            const bool mapped = mapPhonePath("\\My Documents\\Tessel\\state.oq", &host);
            const bool folder = !deviceFolder("log").empty();
            std::_Exit(!mapped && !folder ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
#endif

TEST(DeviceConf, DefaultsAndValuesWithCommentsAndBlanks)
{
    TempDeviceRoot root;
    // With no device.conf, every fact has its default: not a Pocket PC, a memory card present,
    // cellular available, connection "up" and some phone number.
    DeviceFacts defaults = deviceFacts();
    EXPECT_FALSE(defaults.pocketPc);
    EXPECT_TRUE(defaults.memoryCardPresent);
    EXPECT_TRUE(defaults.cellularAvailable);
    EXPECT_EQ(defaults.connection, "up");
    EXPECT_FALSE(defaults.phoneNumber.empty());

    root.writeDeviceConf("# a test phone\n"
                         "platform = pocketpc\n"
                         "screen.width=480   # wide\n"
                         "  phone.operator =  Big Carrier  \n"
                         "card.present = 0\n"
                         "cellular.available = 0\n"
                         "connection = refuse\n"
                         "no equals sign here\n"
                         "custom.key = kept\n");
    // A "#" starts a comment both at the start of a line and after a value, so "480   # wide"
    // reads as 480. Spaces around keys and values are trimmed while inner ones stay ("Big
    // Carrier"). A line without "=" is skipped, and unknown keys stay readable through deviceFact.
    // A size that is not given keeps its default.
    DeviceFacts facts = deviceFacts();
    EXPECT_TRUE(facts.pocketPc);
    EXPECT_EQ(facts.screenWidth, 480);
    EXPECT_EQ(facts.screenHeight, defaults.screenHeight);
    EXPECT_EQ(facts.operatorName, "Big Carrier");
    EXPECT_FALSE(facts.memoryCardPresent);
    EXPECT_FALSE(facts.cellularAvailable);
    EXPECT_EQ(facts.connection, "refuse");
    EXPECT_EQ(factOr("custom.key", "none"), "kept");
    EXPECT_EQ(factOr("missing.key", "none"), "none");
}

// Each damaged line: what is read, and the line in log/device.log.
TEST(DeviceConf, DamagedLinesAreRefusedWholeAndLogged)
{
    // Puts "custom.key=tail" just past the first 1,023 bytes.
    const std::string longValue(1023 - 17, 'n');
    // The expected width is 240 or the card flag true whenever a bad value must leave the default
    // untouched. The line over the limit is 70 * 1024 = 71,680 bytes. It is dropped whole and the
    // next line still applies. A bad flag keeps 1, and the lines after it are still read.
    struct Case {
        const char* what;
        std::string conf;
        int width;
        bool cardPresent;
        const char* customKey; // deviceFact("custom.key")
        const char* log; // empty: nothing logged
    } cases[] = {
        {"a long line stays one line",
            "phone.operator = " + longValue + "custom.key=tail\nscreen.width=200\n", 200, true, "none", ""},
        {"a line over the limit is dropped whole",
            "custom.key = " + std::string(70 * 1024, 'x') + "\nscreen.width = 300\n", 300, true, "none",
            "line 1 longer than 65536 bytes ignored"},
        {"a number with letters", "screen.width = 12abc\n", 240, true, "none",
            "bad number for screen.width: \"12abc\"; kept 240"},
        {"a negative size", "screen.width = -1\n", 240, true, "none", "bad number for screen.width"},
        {"a number too large", "screen.width = 99999999999\n", 240, true, "none",
            "bad number for screen.width"},
        {"a flag that is not 0 or 1", "card.present = yes\ncustom.key = kept\n", 240, true, "kept",
            "bad number for card.present: \"yes\"; kept 1"},
        {"no newline at the end", "card.present = 0", 240, false, "none", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new root per case, so each case's log holds only that case's lines.
        TempDeviceRoot root;
        root.writeDeviceConf(c.conf);
        const DeviceFacts facts = deviceFacts();
        EXPECT_EQ(facts.screenWidth, c.width);
        EXPECT_EQ(facts.memoryCardPresent, c.cardPresent);
        EXPECT_EQ(factOr("custom.key", "none"), c.customKey);
        const std::string log = root.readFile("log/device.log");
        // An empty expected log string means the log must stay empty, not merely lack some text.
        if (*c.log) {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
    }
}

} // namespace
} // namespace tessel::kernel
