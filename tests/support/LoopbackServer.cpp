/*
 * Listens on a loopback port with a backlog of 8 and serves one accepted peer at a time with
 * blocking and non-blocking reads and sends.
 */
#include "tests/support/LoopbackServer.h"

#include "tests/support/TestProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

LoopbackServer::LoopbackServer()
{
    // When binding fails fd_ stays negative and listen is skipped.
    fd_ = testBoundLoopbackSocket(&port_);
    if (fd_ >= 0)
        ::listen(fd_, 8);
}

LoopbackServer::~LoopbackServer()
{
    if (peer_ >= 0)
        ::close(peer_);
    if (fd_ >= 0)
        ::close(fd_);
}

void LoopbackServer::accept()
{
    if (peer_ >= 0)
        ::close(peer_);
    peer_ = acceptSocket();
}

int LoopbackServer::acceptSocket()
{
    return ::accept(fd_, nullptr, nullptr);
}

bool LoopbackServer::send(const std::string& bytes)
{
    return ::send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

std::string LoopbackServer::receive(std::size_t count)
{
    std::string bytes(count, '\0');
    std::size_t got = 0;
    // recv may return part of what was asked, so it loops; 0 or an error ends it with what
    // arrived.
    while (got < count) {
        ssize_t n = ::recv(peer_, bytes.data() + got, count - got, 0);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

std::string LoopbackServer::receiveNow()
{
    std::string bytes;
    char chunk[4096];
    for (;;) {
        // Stops at the first read that finds nothing waiting, the peer closed, or an error.
        ssize_t n = ::recv(peer_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n <= 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
}

void LoopbackServer::closePeer()
{
    ::close(peer_);
    peer_ = -1;
}
