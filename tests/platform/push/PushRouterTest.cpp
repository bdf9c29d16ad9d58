#include "platform/push/PushRouter.h"
#include "platform/kernel/FolderLock.h"
#include "platform/push/WspPushReader.h"
#include "tests/support/HeapGate.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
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
#include <thread>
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
        std::optional<std::uint16_t> port = 1;
        EXPECT_TRUE(PushRouter::configuredPort(&port));
        EXPECT_EQ(port, c.port);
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

// Where the heap refuses, the port's setting, the router's open, a
// datagram's room and a push's content type are each refused and told
// apart, and nothing is thrown. A datagram refused room is taken off the
// socket, so the next one is read.
TEST(PushRouter, EachStepTheHeapRefusesIsRefusedAndTold)
{
    if (!kHeapGated)
        GTEST_SKIP() << "the sanitizer's allocator is not gated";
    TempDeviceRoot root;
    root.writeDeviceConf("# a comment long enough to need a block of its own\n"
                         "phone.operator = an operator with a long name\npush.port = 2948\n");
    for (std::uint64_t refused = 0;; ++refused) {
        std::optional<std::uint16_t> port = 1;
        bool read = false;
        bool anyRefused = false;
        {
            HeapGate gate(refused);
            read = PushRouter::configuredPort(&port);
            anyRefused = gate.refused;
        }
        EXPECT_EQ(port, read ? std::optional<std::uint16_t>(2948) : std::optional<std::uint16_t>(1))
            << refused;
        // The file is read again each time until its stamp settles.
        ::utimensat(AT_FDCWD, root.hostPath("device.conf").c_str(), nullptr, 0);
        if (!anyRefused) {
            EXPECT_TRUE(read);
            break;
        }
    }

    for (std::uint64_t refused = 0;; ++refused) {
        PushRouter router;
        bool opened = false;
        bool anyRefused = false;
        {
            HeapGate gate(refused);
            opened = router.open(0);
            anyRefused = gate.refused;
        }
        if (opened) {
            EXPECT_EQ(root.readFile(PushRouter::kBoundPortFile), std::to_string(router.port()) + "\n")
                << refused;
        } else {
            EXPECT_FALSE(router.isOpen()) << refused;
            EXPECT_EQ(router.error(), "no memory") << refused;
        }
        if (!anyRefused) {
            EXPECT_TRUE(opened);
            break;
        }
    }

    PushRouter router;
    ASSERT_TRUE(router.open(0)) << router.error();
    const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(router.port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto send = [&](const std::string& bytes) {
        ASSERT_EQ(
            ::sendto(sender, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(bytes.size()));
    };
    send("first");
    send("second");
    std::string datagram;
    PushRouter::Received received = PushRouter::Received::Nothing;
    {
        HeapGate gate(0);
        for (int i = 0; i < 200 && received == PushRouter::Received::Nothing; ++i)
            received = router.receive(&datagram);
    }
    EXPECT_EQ(received, PushRouter::Received::NoMemory);
    EXPECT_TRUE(datagram.empty());
    for (int i = 0; i < 200 && (received = router.receive(&datagram)) == PushRouter::Received::Nothing; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(received, PushRouter::Received::Datagram);
    EXPECT_EQ(datagram, "second");
    ::close(sender);

    const std::string push = wspPushWithType(std::string("application/vnd.wap.mms-message\0", 32));
    for (std::uint64_t refused = 0;; ++refused) {
        tessel::push::WspPush read;
        tessel::push::WspPushStatus status;
        bool anyRefused = false;
        {
            HeapGate gate(refused);
            status = tessel::push::readWspPush(
                reinterpret_cast<const std::uint8_t*>(push.data()), push.size(), &read);
            anyRefused = gate.refused;
        }
        if (status == tessel::push::WspPushStatus::Ok) {
            EXPECT_TRUE(tessel::push::isMmsContentType(read.contentType)) << refused;
        } else {
            EXPECT_EQ(status, tessel::push::WspPushStatus::NoMemory) << refused;
        }
        if (!anyRefused) {
            EXPECT_EQ(status, tessel::push::WspPushStatus::Ok);
            break;
        }
    }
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
