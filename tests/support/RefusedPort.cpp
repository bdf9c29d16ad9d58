/*
 * Owns the descriptor from testBoundLoopbackSocket and closes it on destruction if one was
 * obtained.
 */
#include "tests/support/RefusedPort.h"

#include "tests/support/TestProcess.h"

#include <unistd.h>

RefusedPort::RefusedPort()
{
    fd_ = testBoundLoopbackSocket(&port_);
}

RefusedPort::~RefusedPort()
{
    if (fd_ >= 0)
        ::close(fd_);
}
