// Reliable messages: an outgoing queue sent strictly in order, the head
// repeated every half second until the peer acknowledges its sequence
// number, and the incoming side that processes each sequence number once.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

constexpr int RELIABLE_QUEUE_MAX = 256;      // messages waiting at most; later ones are refused
constexpr double RELIABLE_RESEND_SECONDS = 0.5;

struct ReliableMessage {
    int32_t sequence;
    int subtype;
    std::vector<uint8_t> payload;
    double due;              // real-clock time the head is sent next; 0 at once
};

struct ReliableQueue {
    std::deque<ReliableMessage> messages;   // oldest first, at most RELIABLE_QUEUE_MAX
    int32_t next_sequence = 0;              // given to the next message queued
};

// Appends a message with the next sequence number; false (nothing queued)
// when the queue is full.
bool reliable_queue_add(ReliableQueue* q, int subtype, const uint8_t* payload, int n);

// The head when the clock has passed its send time, which then moves on by
// half a second; null when nothing is due.
const ReliableMessage* reliable_queue_due(ReliableQueue* q, double now);

// An acknowledgment: removes the head when its sequence matches. True when
// it did.
bool reliable_queue_ack(ReliableQueue* q, int32_t sequence);

// The receiving side: true when a message with this sequence number is the
// one expected (process it; the next is expected from now on). A repeat or
// one that came early is not processed; both are still acknowledged.
bool reliable_accept(int32_t* expected, int32_t sequence);
