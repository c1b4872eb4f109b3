#include "keyboard/key_store.h"

#include <csignal>
#include <thread>

#include "keyboard/macro.h"
#include "platform/backend.h"
#include "platform/env.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/video.h"

mutex_sem key_gate;
mutex_sem store_lock;
mutex_sem child_lock;
key_code pushback = 0;
std::atomic<int16_t> numlock_state{0};

namespace {

struct key_store_state {
    key_code keys[key_store_size];
    uint16_t head = 0;  // oldest key
    std::atomic<uint16_t> count{0};

    // The gate's hand-over. A main thread that found the store empty sleeps
    // on the gate the keyboard thread holds; when that thread lets go of the
    // gate after storing a key, it must not take the gate straight back
    // before the sleeper got through, which a mutex without a fair hand-over
    // would allow.
    std::atomic<bool> main_at_gate{false};
    std::atomic<uint32_t> gate_passes{0};

    // The child hand-over: the main thread asks, the keyboard thread lets go.
    std::atomic<bool> child_wanted{false};
    std::atomic<bool> child_running{false};
};

key_store_state ks;

void default_terminate(int signo) {
    term_restore();
    die_by_signal(signo);
}

// Stores the key after the waiting ones. A full store drops typed keys, but
// while a paste arrives it waits for room: pasted text is text, and losing
// part of it (or its end marker) would change what the user pasted.
bool store_key(key_code k, uint8_t shift, bool wait_for_room) {
    for (;;) {
        // The main thread holds the lock for one removal at most; a wait
        // that runs out is retried rather than losing the key.
        while (!sem_request(store_lock, 500)) {
        }
        bool stored = false;
        if (ks.count < key_store_size) {
            ks.keys[(ks.head + ks.count) % key_store_size] = k;
            ks.count.fetch_add(1);
            stored = true;
        }
        numlock_state = (shift & 0x20) ? 0x20 : 0;
        sem_release(store_lock);
        if (stored || !wait_for_room) return stored;
        sleep_ms(1);
    }
}

key_code take_key() {
    sem_request(store_lock, sem_forever);
    key_code k = ks.keys[ks.head];
    ks.head = static_cast<uint16_t>((ks.head + 1) % key_store_size);
    ks.count.fetch_sub(1);
    sem_release(store_lock);
    return k;
}

// Lets go of the gate; a main thread waiting at it gets through before the
// gate can be taken again, however long the system keeps it from running:
// otherwise the key (or the signal) it was woken for would wait for the
// next key, and a terminate request under load for ever.
void release_gate() {
    const uint32_t seen = ks.gate_passes;
    sem_release(key_gate);
    while (ks.main_at_gate && ks.gate_passes == seen) std::this_thread::yield();
}

// The main thread sleeps until the keyboard thread has stored a key (or
// was woken for a signal).
void pass_gate() {
    ks.main_at_gate = true;
    // Looked at after saying so: a key stored or a signal posted before the
    // keyboard thread could see the flag is not slept over.
    if (ks.count == 0 && !signal_pending()) {
        sem_request(key_gate, sem_forever);
        ++ks.gate_passes;
        sem_release(key_gate);
    }
    ks.main_at_gate = false;
}

// Lets the main thread have the terminal and waits until it gives it back.
void hand_over_to_child() {
    sem_release(child_lock);
    while (ks.child_wanted && !ks.child_running) sleep_ms(1);
    while (!sem_request(child_lock, 100)) {
    }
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
    sem_request(child_lock, sem_forever);
    bool have_gate = false;
    bool pasting = false;
    for (;;) {
        if (!have_gate) have_gate = sem_request(key_gate, 50);
        key_event e = backend().read_key();
        if (e.status == read_status::key) {
            if (e.code == 0) continue;  // not a key; the gate stays held
            if (e.code == key_paste_begin) pasting = true;
            store_key(e.code, e.shift, pasting);
            if (e.code == key_paste_end) pasting = false;
        } else if (e.status == read_status::closed) {
            // Nobody is there to type: the editor saves and ends.
            post_signal(signal_request::terminate, SIGHUP);
            if (have_gate) release_gate();
            for (;;) sleep_ms(1000);
        } else if (ks.child_wanted) {
            if (have_gate) release_gate();
            have_gate = false;
            hand_over_to_child();
            continue;
        }
        // Wake a main thread waiting at the gate.
        if (have_gate) release_gate();
        have_gate = false;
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
                // The keyboard thread has not taken the gate back yet.
                if (ks.count == 0) sleep_ms(1);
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
    do {
        backend().wake_reader();
    } while (!sem_request(child_lock, 100));
    ks.child_running = true;
}

void child_end() {
    ks.child_wanted = false;
    ks.child_running = false;
    sem_release(child_lock);
}
