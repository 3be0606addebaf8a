#pragma once

// A listening TCP socket on a free port of the loopback interface, for tests
// and benchmarks that need a plain connection beside the client's own.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

// The listener (backlog 1), its address in `address`; -1 when it cannot be made.
inline int listenOnLoopback(sockaddr_in &address)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    return listener;
}
