/*
 * Wraps POSIX IPv4 UDP sockets in non-blocking form, converts between the host-byte-order
 * NetAddress and socket addresses, splits connect text into host and port, and resolves host
 * names. A UdpSocket must be opened with udp_open before sending or receiving; on a closed socket
 * both calls report EBADF. udp_open and udp_send return 0 or a positive errno, udp_receive returns
 * a length or a negated errno, and net_error_name turns such a code into text for log lines.
 */
#include "net/udp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

bool operator==(const NetAddress& a, const NetAddress& b) { return a.ip == b.ip && a.port == b.port; }

std::string net_address_text(const NetAddress& a)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u:%u", (a.ip >> 24) & 255, (a.ip >> 16) & 255, (a.ip >> 8) & 255,
                  a.ip & 255, a.port);
    return buf;
}

NetTarget net_target_parse(const std::string& text)
{
    static const char prefix[] = "kestrum:";
    std::string t = text;
    // Text shorter than the prefix compares unequal and is kept whole.
    if (t.compare(0, sizeof prefix - 1, prefix) == 0)
        t.erase(0, sizeof prefix - 1);
    NetTarget target{t, 19800};
    // The last colon is the one used, so "a:b:5000" gives host "a:b" and port 5000, while "a:b"
    // keeps the whole text as host with the default port.
    size_t colon = t.rfind(':');
    if (colon == std::string::npos)
        return target;
    std::string port = t.substr(colon + 1);
    // Limiting the port to five digits keeps strtol from overflowing; "65536" still passes this
    // check and is rejected by the range test below.
    if (port.empty() || port.size() > 5)
        return target;
    for (char c : port)
        if (c < '0' || c > '9')
            return target;
    long v = std::strtol(port.c_str(), nullptr, 10);
    if (v > 65535)
        return target;
    target.host = t.substr(0, colon);
    target.port = (int)v;
    return target;
}

bool net_resolve(const NetTarget& target, NetAddress* out)
{
    if (target.host.empty())
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    // Only IPv4 results are asked for, so the first entry can be read as a sockaddr_in; the port
    // comes from the target, not from the lookup.
    if (getaddrinfo(target.host.c_str(), nullptr, &hints, &result) != 0 || !result)
        return false;
    const sockaddr_in* sin = (const sockaddr_in*)result->ai_addr;
    out->ip = ntohl(sin->sin_addr.s_addr);
    out->port = (uint16_t)target.port;
    freeaddrinfo(result);
    return true;
}

int udp_open(UdpSocket* s, uint32_t bind_ip, int bind_port)
{
    // Any socket already held is closed first, so reopening the same UdpSocket does not leak a
    // descriptor.
    udp_close(s);
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return errno;
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        int e = errno;
        close(fd);
        return e;
    }
    // With both values 0 no bind is made, and the system picks a port on the first send.
    if (bind_ip != 0 || bind_port != 0) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(bind_ip);
        a.sin_port = htons((uint16_t)bind_port);
        if (bind(fd, (const sockaddr*)&a, sizeof a) < 0) {
            int e = errno;
            close(fd);
            return e;
        }
    }
    s->fd = fd;
    return 0;
}

void udp_close(UdpSocket* s)
{
    if (s->fd >= 0)
        close(s->fd);
    s->fd = -1;
}

int udp_local_port(const UdpSocket* s)
{
    if (s->fd < 0)
        return 0;
    sockaddr_in a{};
    socklen_t alen = sizeof a;
    if (getsockname(s->fd, (sockaddr*)&a, &alen) < 0)
        return 0;
    return ntohs(a.sin_port);
}

bool udp_is_open(const UdpSocket* s) { return s->fd >= 0; }

int udp_send(UdpSocket* s, const NetAddress& to, const void* data, int length)
{
    if (s->fd < 0)
        return EBADF;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(to.ip);
    a.sin_port = htons(to.port);
    if (sendto(s->fd, data, (size_t)length, 0, (const sockaddr*)&a, sizeof a) >= 0)
        return 0;
    // Transient conditions count as sent, so the datagram is simply dropped, as UDP may drop it
    // anyway.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return 0;
    return errno;
}

int udp_receive(UdpSocket* s, NetAddress* from, void* data, int capacity)
{
    if (s->fd < 0)
        return -EBADF;
    // Empty datagrams and refusals left by earlier sends are skipped, so one call returns either a
    // real datagram, nothing waiting, or a hard error.
    for (;;) {
        sockaddr_in a{};
        socklen_t alen = sizeof a;
        ssize_t n = recvfrom(s->fd, data, (size_t)capacity, 0, (sockaddr*)&a, &alen);
        if (n >= 0) {
            from->ip = ntohl(a.sin_addr.s_addr);
            from->port = ntohs(a.sin_port);
            if (n == 0)
                continue;  // an empty datagram carries nothing: read on
            return (int)n;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return 0;
        // A refused earlier send shows up here; it says nothing about the
        // datagrams still waiting.
        if (errno == ECONNREFUSED)
            continue;
        return -errno;
    }
}

const char* net_error_name(int code)
{
    switch (code) {
    case EFAULT: return "EFAULT";
    case EINVAL: return "EINVAL";
    case EINPROGRESS: return "EINPROGRESS";
    case ENOTSOCK: return "ENOTSOCK";
    case EMSGSIZE: return "EMSGSIZE";
    case EOPNOTSUPP: return "EOPNOTSUPP";
    case ENETDOWN: return "ENETDOWN";
    case ENETRESET: return "ENETRESET";
    case ECONNRESET: return "ECONNRESET";
    case EISCONN: return "EISCONN";
    case ESHUTDOWN: return "ESHUTDOWN";
    case ETIMEDOUT: return "ETIMEDOUT";
    case ENETUNREACH: return "ENETUNREACH";
    case EHOSTUNREACH: return "EHOSTUNREACH";
    case EBADF: return "EBADF";
    case EACCES: return "EACCES";
    case ENOBUFS: return "ENOBUFS";
    // Codes not listed here all share this one text.
    default: return "Programmer too lazy error";
    }
}
