/*
 * Tests of deviceFacts and deviceFact against a temporary device root: each test writes or plants
 * a device.conf, reads the facts back and checks what log/device.log holds. The first test runs a
 * table of single lines, each in a fresh root, and checks the OEM text and carrier proxy that
 * result and whether a refusal was logged. The second checks that repeated reads of an unchanged
 * file log a refused line only once, while a rewrite is seen at once. The third plants each kind
 * of non-plain file under device.conf's name.
 */
#include "platform/kernel/DeviceFacts.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tessel::kernel {
namespace {

TEST(DeviceFacts, OemTextAndCarrierProxyAreTakenWhenSoundAndRefusedAndLoggedOtherwise)
{
    // line is the whole file; oem and proxy are the facts expected from it; logged says whether a
    // refusal is expected.
    struct Case {
        const char* line;
        const char* oem;
        const char* proxy;
        bool logged;
    };
    // The bound is 255 bytes of OEM text: `fits` carries exactly that many and is taken, while
    // `tooLong` carries 256 and is refused.
    const std::string longest(255, 'x');
    const std::string tooLong = "oem.info = " + std::string(256, 'x');
    const std::string fits = "oem.info = " + longest;
    // An empty line leaves both defaults. A control byte, or a multibyte sequence cut at the end,
    // refuses the OEM text. A host name or dotted address is taken as the proxy; a scheme, an
    // empty label, a leading hyphen, a port or an empty value is refused.
    const Case cases[] = {
        {"", "Tessel Phone", "proxy.tessel.test", false},
        {"oem.info = SPH-i325", "SPH-i325", "proxy.tessel.test", false},
        {"oem.info = T\xc3\xa9l\xc3\xa9phone Halvard", "T\xc3\xa9l\xc3\xa9phone Halvard", "proxy.tessel.test",
            false},
        {fits.c_str(), longest.c_str(), "proxy.tessel.test", false},
        {tooLong.c_str(), "Tessel Phone", "proxy.tessel.test", true},
        {"oem.info = bad\x01text", "Tessel Phone", "proxy.tessel.test", true},
        {"oem.info = cut \xc3", "Tessel Phone", "proxy.tessel.test", true},
        {"carrier.proxy = wap.carrier.example", "Tessel Phone", "wap.carrier.example", false},
        {"carrier.proxy = 10.0.0.172", "Tessel Phone", "10.0.0.172", false},
        {"carrier.proxy = http://wap.example/", "Tessel Phone", "proxy.tessel.test", true},
        {"carrier.proxy = wap..example", "Tessel Phone", "proxy.tessel.test", true},
        {"carrier.proxy = -wap.example", "Tessel Phone", "proxy.tessel.test", true},
        {"carrier.proxy = wap.example:8080", "Tessel Phone", "proxy.tessel.test", true},
        {"carrier.proxy =", "Tessel Phone", "proxy.tessel.test", true},
    };
    for (const Case& c : cases) {
        // A fresh root for each case, so that one case's file and log cannot reach the next.
        TempDeviceRoot root;
        root.writeDeviceConf(std::string(c.line) + "\n");
        const DeviceFacts facts = deviceFacts();
        EXPECT_EQ(facts.oemInfo, c.oem) << c.line;
        EXPECT_EQ(facts.carrierProxy, c.proxy) << c.line;
        EXPECT_EQ(root.readFile("log/device.log").find("bad text for") != std::string::npos, c.logged)
            << c.line;
    }
}

// The facts are asked for often: the file is parsed again only when it
// changed, so a refused line is logged once, and a change made at once
// after a read is still seen.
TEST(DeviceFacts, TheFileIsParsedAgainOnlyWhenItChanged)
{
    TempDeviceRoot root;
    root.writeDeviceConf("oem.info = bad\x01text\n");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(deviceFacts().oemInfo, "Tessel Phone");
    // Finding the refusal just once after five reads shows the unchanged file was not parsed
    // again.
    const std::string log = root.readFile("log/device.log");
    const std::size_t first = log.find("bad text for");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("bad text for", first + 1), std::string::npos) << log;

    // Rewritten right after a read, so the change must be noticed even though little time has
    // passed.
    root.writeDeviceConf("oem.info = SPH-i325\n");
    EXPECT_EQ(deviceFacts().oemInfo, "SPH-i325");
    std::string oem;
    EXPECT_TRUE(deviceFact("oem.info", "", &oem));
    EXPECT_EQ(oem, "SPH-i325");
}

// Every process reads device.conf at start (the registry's phone state
// too): a pipe under its name would hold it until something wrote to it.
TEST(DeviceFacts, OnlyAPlainFileIsReadAsTheConfiguration)
{
    for (const PlantedRead& c : kPlantedReads) {
        SCOPED_TRACE(plantedName(c.what));
        TempDeviceRoot root;
        ASSERT_TRUE(root.writeFile("elsewhere.conf", "oem.info = SPH-i325\n"));
        ::unlink(root.hostPath("device.conf").c_str());
        ASSERT_TRUE(plant(c.what, root.hostPath("device.conf"), root.hostPath("elsewhere.conf")));
        EXPECT_EQ(deviceFacts().oemInfo, c.read ? "SPH-i325" : "Tessel Phone");
        // A refused file gives exactly one log line; a file that is read gives no log at all.
        EXPECT_EQ(root.exists("log/device.log") ? root.readFile("log/device.log") : "",
            c.read ? "" : "device.conf: no plain file; the defaults hold\n");
    }
}

} // namespace
} // namespace tessel::kernel
