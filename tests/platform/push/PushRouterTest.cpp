#include "platform/push/PushRouter.h"
#include "platform/kernel/FolderLock.h"
#include "platform/push/WspPushReader.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace {

using tessel::push::PushRouter;

TEST(PushRouter, TheConfiguredPortIsAPortOrZeroOrNone)
{
    TempDeviceRoot root;
    struct Case {
        const char* conf;
        std::optional<std::uint16_t> port;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"push.port = 2948\n", 2948},
        {"push.port = 0\n", 0},
        {"push.port = 65535\n", 65535},
        {"push.port = 65536\n", std::nullopt},
        {"push.port = -1\n", std::nullopt},
        {"push.port = +7\n", std::nullopt},
        {"push.port = 12x\n", std::nullopt},
        {"push.port =\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conf);
        root.writeDeviceConf(c.conf);
        EXPECT_EQ(PushRouter::configuredPort(), c.port);
    }
}

// Two ports that were free a moment ago: the system picked them for two
// routers that closed since.
std::pair<std::uint16_t, std::uint16_t> portsJustFreed()
{
    PushRouter first;
    PushRouter second;
    if (!first.open(0) || !second.open(0))
        return {0, 0};
    return {first.port(), second.port()};
}

// The bound port, picked by the system or fixed by device.conf, is in
// run/push.port while the router is open; a router that closes removes only
// a file that still names its own port, so another router's port on the
// same root stays there for senders.
TEST(PushRouter, TheBoundPortIsWrittenForSendersWhileOpen)
{
    TempDeviceRoot root;
    const auto [freed, alsoFreed] = portsJustFreed();
    ASSERT_NE(freed, 0);
    ASSERT_NE(alsoFreed, 0);
    struct Case {
        const char* what;
        std::uint16_t first;
        std::uint16_t second;
    };
    const Case cases[] = {
        {"picked ports", 0, 0},
        {"fixed ports", freed, alsoFreed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PushRouter first;
        ASSERT_TRUE(first.open(c.first)) << first.error();
        ASSERT_NE(first.port(), 0);
        if (c.first != 0) {
            EXPECT_EQ(first.port(), c.first);
        }
        EXPECT_EQ(root.readFile(PushRouter::kBoundPortFile), std::to_string(first.port()) + "\n");
        const std::uint16_t firstPort = first.port();
        first.close();
        EXPECT_FALSE(root.exists(PushRouter::kBoundPortFile));

        ASSERT_TRUE(first.open(firstPort)) << first.error();
        PushRouter second;
        ASSERT_TRUE(second.open(c.second)) << second.error();
        ASSERT_NE(second.port(), first.port());
        first.close();
        EXPECT_EQ(root.readFile(PushRouter::kBoundPortFile), std::to_string(second.port()) + "\n");
        second.close();
        EXPECT_FALSE(root.exists(PushRouter::kBoundPortFile));
    }
}

// Whether some socket holds 127.0.0.1:port for UDP.
bool pushRouterTestPortHeld(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool held
        = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EADDRINUSE;
    ::close(fd);
    return held;
}

// A closing router used to free its port before taking its file away: a
// sender could learn a closed port, and a router that took the port in
// between lost its file to the first one's unlink. While another router
// holds the run folder (writing its own port), the closing one keeps both
// its port and its file; once free it takes the file away, then the port.
TEST(PushRouter, AClosingRouterKeepsItsPortUntilItsFileIsGone)
{
    TempDeviceRoot root;
    PushRouter router;
    ASSERT_TRUE(router.open(0)) << router.error();
    const std::uint16_t port = router.port();
    const std::string named = std::to_string(port) + "\n";
    std::future<void> closing;
    {
        tessel::kernel::FolderLock writer(root.hostPath("run"), true);
        ASSERT_TRUE(writer.held());
        closing = std::async(std::launch::async, [&router] { router.close(); });
        // The close must not run ahead while the folder is held: once it
        // waits for the lock, it has had its chance. The bound is against a
        // hang only.
        const std::string lockFile = root.hostPath("run/.lock");
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!testWaitsForFlock(lockFile) && std::chrono::steady_clock::now() < bound
            && closing.wait_for(std::chrono::milliseconds(1)) == std::future_status::timeout) { }
        EXPECT_EQ(closing.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        EXPECT_TRUE(pushRouterTestPortHeld(port));
        EXPECT_EQ(root.readFile(PushRouter::kBoundPortFile), named);
    }
    closing.get();
    EXPECT_FALSE(root.exists(PushRouter::kBoundPortFile));
    EXPECT_FALSE(pushRouterTestPortHeld(port));
}

// A closing router reads run/push.port to see whether it still names its
// port; a pipe put there must not hold the close (and the port) for good.
TEST(PushRouter, AClosingRouterDoesNotWaitOnAPipeInPlaceOfItsFile)
{
    TempDeviceRoot root;
    PushRouter router;
    ASSERT_TRUE(router.open(0)) << router.error();
    const std::uint16_t port = router.port();
    const std::string file = root.hostPath(PushRouter::kBoundPortFile);
    ASSERT_EQ(::unlink(file.c_str()), 0);
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    router.close();
    EXPECT_FALSE(router.isOpen());
    EXPECT_FALSE(pushRouterTestPortHeld(port));
    struct stat st { };
    EXPECT_TRUE(::stat(file.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "not its file: it stays";
}

// A picked port that no sender could learn is no port: the open fails and
// leaves nothing bound. A fixed port is known to senders without the file,
// and stays open.
TEST(PushRouter, APickedPortThatCannotBeWrittenIsNotKept)
{
    TempDeviceRoot root;
    const std::uint16_t freed = portsJustFreed().first;
    ASSERT_NE(freed, 0);
    ::unlink(root.hostPath("run/.lock").c_str()); // left by the routers that freed the port
    ASSERT_EQ(::rmdir(root.hostPath("run").c_str()), 0);
    ASSERT_TRUE(root.writeFile("run", "a file where the folder goes"));
    struct Case {
        const char* what;
        std::uint16_t port;
        bool open;
    };
    const Case cases[] = {
        {"a picked port", 0, false},
        {"a fixed port", freed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PushRouter router;
        EXPECT_EQ(router.open(c.port), c.open) << router.error();
        EXPECT_EQ(router.isOpen(), c.open);
        if (!c.open) {
            EXPECT_NE(router.error().find("run/push.port"), std::string::npos) << router.error();
        } else {
            EXPECT_EQ(router.port(), c.port);
        }
        EXPECT_EQ(root.readFile("run"), "a file where the folder goes");
    }
}

// Transaction 1, a Push PDU whose headers are only the content type, then
// two bytes of data.
std::string wspPushWithType(const std::string& contentType)
{
    return std::string("\x01\x06", 2) + static_cast<char>(contentType.size()) + contentType + "\x8c\x82";
}

TEST(WspPushReader, TheMmsTypeIsKnownByNumberOrByNameInAnyCase)
{
    struct Case {
        std::string contentType;
        bool mms;
    };
    const Case cases[] = {
        {"\xbe", true},
        {std::string("application/vnd.wap.mms-message\0", 32), true},
        {std::string("Application/VND.WAP.MMS-Message\0", 32), true},
        {std::string("application/vnd.wap.sic\0", 24), false},
        {"\xae", false},
    };
    for (const Case& c : cases) {
        const std::string datagram = wspPushWithType(c.contentType);
        tessel::push::WspPush push;
        ASSERT_EQ(tessel::push::readWspPush(
                      reinterpret_cast<const std::uint8_t*>(datagram.data()), datagram.size(), &push),
            tessel::push::WspPushStatus::Ok)
            << c.contentType;
        EXPECT_EQ(tessel::push::isMmsContentType(push.contentType), c.mms) << push.contentType;
        EXPECT_EQ(push.bodyLength, 2u) << c.contentType;
    }
}

// A value length, then the well-known type as a Long-integer (its length,
// then the number's bytes), as a gateway may write the MMS type.
TEST(WspPushReader, AWellKnownTypeWrittenAsALongIntegerIsReadByItsNumber)
{
    struct Case {
        const char* what;
        std::string contentType;
        tessel::push::WspPushStatus status;
        const char* type; // on Ok
    };
    using tessel::push::WspPushStatus;
    const Case cases[] = {
        {"one byte", std::string("\x02\x01\x3e", 3), WspPushStatus::Ok, "0x3e"},
        {"two bytes", std::string("\x03\x02\x00\x3e", 4), WspPushStatus::Ok, "0x3e"},
        {"with a charset", std::string("\x04\x01\x3e\x81\xea", 5), WspPushStatus::Ok, "0x3e"},
        {"another type", std::string("\x03\x02\x02\x01", 4), WspPushStatus::Ok, "0x201"},
        {"cut within the value", std::string("\x02\x02\x3e", 3), WspPushStatus::BadContentType, ""},
        {"wider than 32 bits", std::string("\x06\x05\x00\x00\x00\x00\x3e", 7), WspPushStatus::BadContentType,
            ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string datagram = wspPushWithType(c.contentType);
        tessel::push::WspPush push;
        const WspPushStatus status = tessel::push::readWspPush(
            reinterpret_cast<const std::uint8_t*>(datagram.data()), datagram.size(), &push);
        EXPECT_EQ(status, c.status);
        if (status != WspPushStatus::Ok || c.status != WspPushStatus::Ok)
            continue;
        EXPECT_EQ(push.contentType, c.type);
        EXPECT_EQ(tessel::push::isMmsContentType(push.contentType), push.contentType == "0x3e");
        EXPECT_EQ(push.bodyLength, 2u);
    }
}

} // namespace
