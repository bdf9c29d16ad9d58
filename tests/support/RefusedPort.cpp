#include "tests/support/RefusedPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

RefusedPort::RefusedPort()
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0
        && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &length) == 0)
        port_ = ntohs(at.sin_port);
}

RefusedPort::~RefusedPort()
{
    if (fd_ >= 0)
        ::close(fd_);
}
