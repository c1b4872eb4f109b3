#include "keyboard/key_store.h"

#include <csignal>

#include "keyboard/macro.h"
#include "platform/backend.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/video.h"

wake_word key_gate;
mutex_sem store_lock;
mutex_sem child_lock;
key_code pushback = 0;
std::atomic<int16_t> numlock_state{0};

namespace {

// How store_key went.
enum class store_result : uint8_t {
    stored,
    dropped,      // the store was full
    child_first,  // a paste waits for room, but a child program is to run first
};

struct key_store_state {
    key_code keys[key_store_size];
    uint16_t head = 0;  // oldest key
    std::atomic<uint16_t> count{0};

    // A paste that found the store full sleeps here (under store_lock)
    // until the main thread has taken a good part of it.
    sem_condition room;
    bool room_wanted = false;

    // A main thread that found the store empty sleeps on key_gate until a
    // key is stored or a signal is posted. It says so in main_at_gate, so
    // that the keyboard thread leaves the gate alone while nobody sleeps
    // there.
    std::atomic<bool> main_at_gate{false};

    // The child hand-over (under child_lock): the main thread asks, the
    // keyboard thread parks until the child program has ended.
    sem_condition child_turn;
    std::atomic<bool> child_wanted{false};
    bool reader_parked = false;
    bool reader_gone = false;  // the terminal closed; no key will be read again
};

key_store_state ks;

// A waiting paste is woken once the main thread has made this much room,
// not for every key it takes.
constexpr uint16_t room_enough = key_store_size / 4;

void default_terminate(int signo) {
    term_restore();
    die_by_signal(signo);
}

// Stores the key after the waiting ones. A full store drops typed keys, but
// while a paste arrives it waits for room: pasted text is text, and losing
// part of it (or its end marker) would change what the user pasted. That
// wait gives way to a child program, which must not wait for the main
// thread to read the rest of the paste.
store_result store_key(key_code k, uint8_t shift, bool wait_for_room) {
    // The main thread holds the lock for one removal at most; a wait
    // that runs out is retried rather than losing the key.
    while (!sem_request(store_lock, 500)) {
    }
    numlock_state = (shift & 0x20) ? 0x20 : 0;
    while (wait_for_room && ks.count == key_store_size && !ks.child_wanted) {
        ks.room_wanted = true;
        sem_wait(store_lock, ks.room);
    }
    ks.room_wanted = false;
    store_result result = wait_for_room ? store_result::child_first : store_result::dropped;
    if (ks.count < key_store_size) {
        ks.keys[(ks.head + ks.count) % key_store_size] = k;
        ks.count.fetch_add(1);
        result = store_result::stored;
    }
    sem_release(store_lock);
    return result;
}

key_code take_key() {
    sem_request(store_lock, sem_forever);
    key_code k = ks.keys[ks.head];
    ks.head = static_cast<uint16_t>((ks.head + 1) % key_store_size);
    ks.count.fetch_sub(1);
    if (ks.room_wanted && ks.count <= key_store_size - room_enough) sem_wake(ks.room);
    sem_release(store_lock);
    return k;
}

// Wakes a main thread asleep at the gate. The keyboard thread never holds
// the gate: a main thread it wakes gets through at once, and nothing it was
// woken for (a key, a signal, a terminate request under load) waits behind
// the keyboard thread's next key, nor does the keyboard thread wait for the
// main thread to run.
void open_gate() { word_wake(key_gate); }

// After a key was stored: the main thread says it is at the gate before it
// looks at the store, and this looks at the gate after storing, so one of
// the two sees the other.
void key_stored() {
    if (ks.main_at_gate) open_gate();
}

// The main thread sleeps until the keyboard thread has stored a key or
// was woken for a signal.
void pass_gate() {
    for (;;) {
        const uint32_t seen = word_read(key_gate);
        ks.main_at_gate = true;
        // Looked at after reading the gate: a key stored or a signal posted
        // since has opened it, and the sleep returns at once.
        if (ks.count != 0 || signal_pending()) break;
        word_sleep(key_gate, seen);
    }
    ks.main_at_gate = false;
}

// Leaves the terminal to a child program until child_end().
void hand_over_to_child() {
    sem_request(child_lock, sem_forever);
    ks.reader_parked = true;
    sem_wake(ks.child_turn);
    while (ks.child_wanted) sem_wait(child_lock, ks.child_turn);
    ks.reader_parked = false;
    sem_release(child_lock);
}

// The terminal is gone: a child hand-over goes on without this thread.
void reader_gone() {
    sem_request(child_lock, sem_forever);
    ks.reader_gone = true;
    sem_wake(ks.child_turn);
    sem_release(child_lock);
}

// Takes up what signals asked for; runs on the main thread between keys.
void serve_signals() {
    int signo = 0;
    for (;;) {
        switch (take_signal(&signo)) {
        case signal_request::none: return;
        case signal_request::terminate: on_terminate_request(signo); return;
        case signal_request::resumed: term_resume(); break;
        case signal_request::resized:
            video_invalidate();
            video_flush();
            break;
        }
    }
}

}  // namespace

void (*on_terminate_request)(int signo) = default_terminate;

void keyboard_thread() {
    bool pasting = false;
    for (;;) {
        key_event e = backend().read_key();
        if (e.status == read_status::key) {
            if (e.code == 0) continue;  // not a key
            if (e.code == key_paste_begin) pasting = true;
            while (store_key(e.code, e.shift, pasting) == store_result::child_first) hand_over_to_child();
            if (e.code == key_paste_end) pasting = false;
            key_stored();
        } else if (e.status == read_status::closed) {
            // Nobody is there to type: the editor saves and ends.
            post_signal(signal_request::terminate, SIGHUP);
            open_gate();
            reader_gone();
            park_thread();
        } else if (ks.child_wanted) {
            hand_over_to_child();
        } else {
            open_gate();  // a signal, which the main thread takes up
        }
    }
}

bool start_keyboard() {
    // Keys typed before the editor was ready are not its. Dropped here, not
    // on the new thread, so that nothing typed once this returns (once the
    // screen can show) is lost to a thread that starts late.
    backend().flush_input();
    return start_thread(keyboard_thread);
}

key_code read_key() {
    for (;;) {
        if (terminate_pending()) serve_signals();
        key_code k = 0;
        if (pushback != 0) {
            k = pushback;
            pushback = 0;
        } else if (playback_next(&k)) {
            return k;  // played keys pass neither the hook nor the recorder
        } else {
            while (ks.count == 0) {
                serve_signals();
                video_flush();  // the screen is complete before the editor sleeps
                if (backend().main_waiting) backend().main_waiting(true);
                pass_gate();
                if (backend().main_waiting) backend().main_waiting(false);
            }
            k = take_key();
        }
        if (key_hook && key_hook(k) == 0) continue;
        if (k != 0 && record_key(k)) continue;
        return k;
    }
}

int16_t key_pending() {
    if (pushback != 0) return 1;
    if (terminate_pending()) return 1;
    return ks.count > 0 ? 1 : 0;
}

uint16_t key_count() { return ks.count; }

int16_t set_numlock(int16_t on) {
    if (!backend().open_input()) return 0;
    if (!backend().set_numlock(on != 0)) return 0;
    numlock_state = on ? 0x20 : 0;
    return 1;
}

void child_begin() {
    ks.child_wanted = true;
    // The keyboard thread parks wherever it is: in the terminal read, which
    // is woken, or waiting for room for a paste, which gives way.
    sem_request(store_lock, sem_forever);
    sem_release(store_lock);
    sem_wake(ks.room);
    backend().wake_reader();
    sem_request(child_lock, sem_forever);
    while (!ks.reader_parked && !ks.reader_gone) sem_wait(child_lock, ks.child_turn);
}

void child_end() {
    ks.child_wanted = false;
    sem_wake(ks.child_turn);
    sem_release(child_lock);
}
