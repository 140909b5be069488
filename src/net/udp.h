// Non-blocking IPv4 UDP sockets, addresses and the race-server address
// text ("[kestrum:]host[:port]").
#pragma once
#include <cstdint>
#include <string>

struct NetAddress {
    uint32_t ip = 0;     // host byte order
    uint16_t port = 0;
};

bool operator==(const NetAddress& a, const NetAddress& b);
inline bool operator!=(const NetAddress& a, const NetAddress& b) { return !(a == b); }

// "a.b.c.d:port".
std::string net_address_text(const NetAddress& a);

// A connect target split into host and port: a leading "kestrum:" is
// removed; the last ":" splits off the port when the text after it is a
// decimal number of 0..65535, otherwise the whole text is the host and the
// port is 19800.
struct NetTarget {
    std::string host;
    int port;
};
NetTarget net_target_parse(const std::string& text);

// The host's first IPv4 address by name; false when it has none.
bool net_resolve(const NetTarget& target, NetAddress* out);

struct UdpSocket {
    int fd = -1;   // -1: closed
};

// Opens a non-blocking UDP socket bound to the port on the given address
// (0 and 0: any port the system picks, every interface). 0 on success,
// else the system's error code.
int udp_open(UdpSocket* s, uint32_t bind_ip = 0, int bind_port = 0);
void udp_close(UdpSocket* s);
// The port the socket is bound to (0 when closed or unbound).
int udp_local_port(const UdpSocket* s);
bool udp_is_open(const UdpSocket* s);

// 0 when sent (or when the system would block), else the error code.
int udp_send(UdpSocket* s, const NetAddress& to, const void* data, int length);

// Receives one datagram of at most `capacity` bytes (longer ones are cut).
// The length, or 0 when none waits; a negative error code on failure
// (interrupted calls and "would block" read as none waiting).
int udp_receive(UdpSocket* s, NetAddress* from, void* data, int capacity);

// The name a socket error is reported by.
const char* net_error_name(int code);
