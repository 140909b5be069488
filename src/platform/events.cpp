/*
 * Holds the program's one event queue as a fixed ring that stays sorted by time as events are
 * inserted. Reading from it first lets an installed pump turn pending window messages into events.
 * Each push, pop and clear takes the queue's lock, so a message side can feed the ring while the
 * game reads. Reads only ever take the front, so the time ordering rests entirely on the insertion
 * in event_queue_push.
 */
#include "platform/events.h"

namespace {

EventQueue main_queue;
void (*pump_messages)(Window*) = nullptr;

bool later(const ClockTime& a, const ClockTime& b)
{
    return clock_compare(a, b) > 0;
}

}  // namespace

bool event_queue_push(EventQueue* q, const InputEvent& event)
{
    std::lock_guard<std::mutex> guard(q->lock);
    if (q->count >= EVENT_QUEUE_SIZE)
        return false;
    // Append, then move back past every later event.
    int slot = q->count;
    // Insertion step: each event with a later time moves one slot toward the tail, and an equal
    // time stops the walk, so events with the same time keep their arrival order. Example: queued
    // times 1, 3, 4 and then 2 arrives; 4 and 3 move back and 2 lands second.
    while (slot > 0) {
        const InputEvent& before = q->ring[(q->head + slot - 1) % EVENT_QUEUE_SIZE];
        if (!later(before.time, event.time))
            break;
        q->ring[(q->head + slot) % EVENT_QUEUE_SIZE] = before;
        slot--;
    }
    q->ring[(q->head + slot) % EVENT_QUEUE_SIZE] = event;
    q->count++;
    return true;
}

static bool pop_front(EventQueue* q, const ClockTime* limit, InputEvent* out)
{
    std::lock_guard<std::mutex> guard(q->lock);
    if (q->count == 0)
        return false;
    const InputEvent& front = q->ring[q->head];
    // An event later than the limit stays for a later tick; since the ring is sorted, nothing
    // behind it qualifies either.
    if (limit && later(front.time, *limit))
        return false;
    *out = front;
    // The head wraps modulo EVENT_QUEUE_SIZE; count alone tells an empty ring from a full one.
    q->head = (q->head + 1) % EVENT_QUEUE_SIZE;
    q->count--;
    return true;
}

bool event_queue_pop_before(EventQueue* q, ClockTime limit, InputEvent* out)
{
    return pop_front(q, &limit, out);
}

bool event_queue_pop(EventQueue* q, InputEvent* out)
{
    return pop_front(q, nullptr, out);
}

void event_queue_clear(EventQueue* q)
{
    std::lock_guard<std::mutex> guard(q->lock);
    q->head = 0;
    q->count = 0;
}

EventQueue* event_queue_main()
{
    return &main_queue;
}

bool event_push(int code, bool pressed, ClockTime time)
{
    return event_queue_push(&main_queue, InputEvent{code, pressed, time});
}

void event_set_pump(void (*pump)(Window*))
{
    pump_messages = pump;
}

void event_pump(Window* window)
{
    if (window && pump_messages)
        pump_messages(window);
}

// Pumps, then pops. When nothing qualifies, a second pump picks up messages that arrived in
// between. Without a window or a pump, only the pop is done.
static bool next_event(Window* window, const ClockTime* limit, InputEvent* out)
{
    bool can_pump = window && pump_messages;
    if (can_pump)
        pump_messages(window);
    if (pop_front(&main_queue, limit, out))
        return true;
    if (!can_pump)
        return false;
    pump_messages(window);  // the devices, polled once more
    return pop_front(&main_queue, limit, out);
}

bool event_next_before(Window* window, ClockTime limit, InputEvent* out)
{
    return next_event(window, &limit, out);
}

bool event_next(Window* window, InputEvent* out)
{
    return next_event(window, nullptr, out);
}
