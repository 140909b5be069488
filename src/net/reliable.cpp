/*
 * Implements the reliable channel. reliable_queue_add numbers each message from next_sequence and
 * appends it, reliable_queue_due hands out only the head on a half-second schedule, and
 * reliable_queue_ack removes it, so one message is in flight at a time. reliable_accept advances
 * the receiver's expected number.
 */
#include "net/reliable.h"

bool reliable_queue_add(ReliableQueue* q, int subtype, const uint8_t* payload, int n)
{
    if ((int)q->messages.size() >= RELIABLE_QUEUE_MAX)
        return false;
    ReliableMessage m;
    m.sequence = q->next_sequence++;
    m.subtype = subtype;
    if (n > 0)
        m.payload.assign(payload, payload + n);
    // A due time of 0 makes a new head due at its first check.
    m.due = 0;
    q->messages.push_back(std::move(m));
    return true;
}

const ReliableMessage* reliable_queue_due(ReliableQueue* q, double now)
{
    if (q->messages.empty())
        return nullptr;
    ReliableMessage& head = q->messages.front();
    if (now < head.due)
        return nullptr;
    head.due = now + RELIABLE_RESEND_SECONDS;
    return &head;
}

bool reliable_queue_ack(ReliableQueue* q, int32_t sequence)
{
    // Only the head can be acknowledged; an ack for any other sequence changes nothing.
    if (q->messages.empty() || q->messages.front().sequence != sequence)
        return false;
    q->messages.pop_front();
    return true;
}

bool reliable_accept(int32_t* expected, int32_t sequence)
{
    if (sequence != *expected)
        return false;
    *expected = (int32_t)((uint32_t)*expected + 1u);
    return true;
}
