// Datagrams from a server as a client reads them: the decoder, every
// entry of a states packet, and the rider-information texts. Whatever is
// accepted must point only inside the datagram, and keep its slots and
// counts in range.
#include "net/packet.h"
#include "net/rider_info.h"

#include <cstdint>

namespace {

void check_payload(const ServerPacket& p, const uint8_t* data, int length)
{
    if (!p.payload)
        return;
    if (p.payload < data || p.payload_length < 0 || p.payload + p.payload_length > data + length)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int length = int(size > size_t(NET_DATAGRAM_MAX) + 1 ? size_t(NET_DATAGRAM_MAX) + 1 : size);
    ServerPacket p;
    if (!packet_read_server(data, length, &p))
        return 0;
    check_payload(p, data, length);
    switch (p.type) {
    case SPKT_WELCOME:
        if (p.slot < 0 || p.slot >= NET_SLOTS)
            __builtin_trap();
        break;
    case SPKT_STATES:
        if (p.count < 0 || p.count > NET_SLOTS)
            __builtin_trap();
        for (int i = 0; i < p.count; i++) {
            StateEntry e;
            if (!packet_state_entry(data, length, i, &e))
                break;
            if (e.slot < 0 || e.slot >= NET_SLOTS || e.ping < 0)
                __builtin_trap();
        }
        break;
    case SPKT_OTHER_RIDER:
    case SPKT_SLOT: {
        RiderInfo info = rider_info_parse(reinterpret_cast<const char*>(p.payload), p.payload_length);
        if (info.number.size() > 3 || info.name.find('\n') != std::string::npos)
            __builtin_trap();
        break;
    }
    default:
        break;
    }
    return 0;
}
