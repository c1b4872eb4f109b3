/*
 * Plays the terminal behind the platform backend: output is drawn into a term_model, and key reads
 * are served from a queue the test fills. install_test_terminal creates the shared state in tt and
 * registers the functions, so it has to come before the other calls, which use tt unchecked. After
 * that, the feed, the model and the counters are used under one mutex. One condition variable
 * serves both directions: feeding, waking and closing rouse a blocked reader, while writes and
 * threads going to sleep rouse a test that waits.
 */
#include "support/test_terminal.h"

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "keyboard/key_store.h"
#include "platform/backend.h"
#include "platform/key_decode.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace {

// Holds either one key_code or a run of raw bytes; is_key says which of the two members counts.
struct feed_item {
    bool is_key;
    key_code key;
    std::string bytes;
};

struct test_terminal {
    std::mutex m;
    // Shared by waiters with different conditions, so signals use notify_all and each waiter
    // checks its own condition again.
    std::condition_variable cv;
    test_terminal_options options;
    term_model model;
    uint64_t writes = 0;
    std::deque<feed_item> feed;
    key_decoder decoder;
    // Remembers a wake that arrives while no read is blocked, so the next read still sees it.
    // Several wakes before that read merge into one.
    bool woken = false;
    bool closed = false;
    bool reader_blocked = false;
    uint64_t reads_ended = 0;  // calls of read_key that returned (wakes.reads counts the calls)
    bool main_waiting = false;
    bool raw = false;
    bool numlock = false;
    terminal_wakes wakes;
};

test_terminal* tt = nullptr;

void wake_reader();

int open_output() {
    if (tt->options.not_a_terminal) return ENOTTY;
    if (tt->options.signal_handlers) signals_install(term_restore_async, wake_reader);
    return 0;
}

bool screen_size(int16_t* rows, int16_t* cols) {
    if (tt->options.rows <= 0 || tt->options.cols <= 0) {
        // Leaves no stale error from an earlier call beside the false result.
        errno = 0;
        return false;
    }
    *rows = tt->options.rows;
    *cols = tt->options.cols;
    return true;
}

void write_output(const char* data, size_t len) {
    std::lock_guard<std::mutex> lock(tt->m);
    // Drawn under the lock, so a snapshot never shows half of one write.
    model_feed(tt->model, data, len);
    ++tt->writes;
    tt->cv.notify_all();
}

bool open_input() {
    std::lock_guard<std::mutex> lock(tt->m);
    if (tt->options.keyboard_fails) return false;
    decoder_options d;
    d.utf8 = tt->options.utf8_input;
    decoder_init(tt->decoder, d);
    tt->raw = true;
    return true;
}

// The caller holds the lock, and only the wait releases it. Decoded keys come first, then the
// feed, then a wake, then the close, so input already queued is delivered before either of the
// last two.
key_event next_event(std::unique_lock<std::mutex>& lock) {
    bool slept = false;
    for (;;) {
        key_code k = 0;
        if (decoder_next(tt->decoder, &k)) return {read_status::key, k, static_cast<uint8_t>(tt->numlock ? 0x20 : 0)};
        if (!tt->feed.empty()) {
            feed_item item = std::move(tt->feed.front());
            tt->feed.pop_front();
            if (item.is_key) return {read_status::key, item.key, static_cast<uint8_t>(tt->numlock ? 0x20 : 0)};
            decoder_feed(tt->decoder, reinterpret_cast<const uint8_t*>(item.bytes.data()), item.bytes.size());
            // Held bytes are settled only when nothing else is queued, because the next item may
            // complete them: an ESC followed by a queued "[A" should stay one sequence.
            if (tt->feed.empty() && decoder_waiting(tt->decoder)) decoder_timeout(tt->decoder);
            continue;
        }
        // A wake is used up by the read that reports it, whereas closed stays set and ends each
        // later read that finds no input or wake.
        if (tt->woken) {
            tt->woken = false;
            return {read_status::woken, 0, 0};
        }
        if (tt->closed) return {read_status::closed, 0, 0};
        tt->reader_blocked = true;
        // Output also signals cv and sends this loop round again, so slept keeps one read from
        // being counted as several sleeps.
        if (!slept) ++tt->wakes.reader_sleeps;
        slept = true;
        // Tells waiting tests that the reader is about to block. They can look only once the wait
        // has released the lock.
        tt->cv.notify_all();
        tt->cv.wait(lock);
        // Cleared only after the reader has the lock back. Until then it still reads true although
        // input may have come, which is why the idle checks look at the feed as well.
        tt->reader_blocked = false;
    }
}

key_event read_key() {
    std::unique_lock<std::mutex> lock(tt->m);
    // reads goes up on entry and reads_ended on return; between them the two differ, and
    // terminal_reading uses that to see a call in progress.
    ++tt->wakes.reads;
    key_event e = next_event(lock);
    ++tt->reads_ended;
    return e;
}

void wake_reader() {
    std::lock_guard<std::mutex> lock(tt->m);
    tt->woken = true;
    tt->cv.notify_all();
}

void flush_input() {
    std::lock_guard<std::mutex> lock(tt->m);
    tt->feed.clear();
}

bool set_numlock(bool on) {
    std::lock_guard<std::mutex> lock(tt->m);
    tt->numlock = on;
    return true;
}

void restore_input() {
    std::lock_guard<std::mutex> lock(tt->m);
    tt->raw = false;
    // Names the screen showing at this moment, so the report tells whether the normal screen was
    // already back when the input modes were restored.
    if (tt->options.report_restore)
        std::fprintf(stderr, "restored: %s screen, cooked input\n", tt->model.alt_screen ? "alternate" : "normal");
}

void resume_input() {
    std::lock_guard<std::mutex> lock(tt->m);
    tt->raw = true;
}

bool is_linux_console() { return false; }

void on_main_waiting(bool waiting) {
    std::lock_guard<std::mutex> lock(tt->m);
    tt->main_waiting = waiting;
    if (waiting) ++tt->wakes.main_sleeps;
    tt->cv.notify_all();
}

// Needs the lock held. Two sleeping threads are not enough: a queued item, a pending wake or a key
// still in the key store means that work is about to go on.
bool idle_locked() {
    return tt->main_waiting && tt->reader_blocked && tt->feed.empty() && !tt->woken && key_count() == 0;
}

}  // namespace

void install_test_terminal(const test_terminal_options& options) {
    // The terminal lives as long as the process, like the editor's threads
    // that read it. Tests that run in one process one after the other each
    // install their own, when no thread uses the one before any more.
    delete tt;
    tt = new test_terminal;
    tt->options = options;
    // The model needs at least one cell, but options keeps the size as given, so screen_size still
    // fails for a size of zero or less.
    model_init(tt->model, options.rows > 0 ? options.rows : 1, options.cols > 0 ? options.cols : 1);
    platform_backend b{};
    b.open_output = open_output;
    b.screen_size = screen_size;
    b.write_output = write_output;
    b.open_input = open_input;
    b.read_key = read_key;
    b.wake_reader = wake_reader;
    b.flush_input = flush_input;
    b.set_numlock = set_numlock;
    b.restore_input = restore_input;
    b.resume_input = resume_input;
    b.is_linux_console = is_linux_console;
    b.main_waiting = on_main_waiting;
    use_backend(b);
    signals_set_wake(wake_reader);
}

void feed_keys(const key_code* keys, size_t n) {
    std::lock_guard<std::mutex> lock(tt->m);
    // The whole batch goes in under one lock, so the reader cannot run dry between two of its
    // keys.
    for (size_t i = 0; i < n; ++i) tt->feed.push_back({true, keys[i], {}});
    tt->cv.notify_all();
}

void feed_bytes(std::string_view bytes) {
    std::lock_guard<std::mutex> lock(tt->m);
    // Each call makes one item. If the reader drains it before the next call, a sequence split
    // over the two is settled as incomplete.
    tt->feed.push_back({false, 0, std::string(bytes)});
    tt->cv.notify_all();
}

void feed_close() {
    std::lock_guard<std::mutex> lock(tt->m);
    // Items queued earlier are still read before the close is reported.
    tt->closed = true;
    tt->cv.notify_all();
}

bool wait_terminal_idle(int timeout_ms) {
    std::unique_lock<std::mutex> lock(tt->m);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // key_count() is read without the terminal's lock, so poll a little too.
    while (!idle_locked()) {
        // Waits in slices of at most 5 ms, because a change in key_count() alone need not signal
        // cv. The end of a slice only leads to another check; past the deadline, one last check
        // gives the result.
        if (tt->cv.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline)
            return idle_locked();
    }
    return true;
}

term_model terminal_snapshot() {
    std::lock_guard<std::mutex> lock(tt->m);
    // Returned by value, so the test can examine it without the lock while the editor goes on
    // drawing.
    return tt->model;
}

uint64_t terminal_writes() {
    std::lock_guard<std::mutex> lock(tt->m);
    return tt->writes;
}

bool terminal_raw() {
    std::lock_guard<std::mutex> lock(tt->m);
    return tt->raw;
}

bool terminal_reading() {
    std::lock_guard<std::mutex> lock(tt->m);
    return tt->reads_ended != tt->wakes.reads;
}

terminal_wakes terminal_wake_counts() {
    std::lock_guard<std::mutex> lock(tt->m);
    return tt->wakes;
}

size_t terminal_feed_size() {
    std::lock_guard<std::mutex> lock(tt->m);
    return tt->feed.size();
}

// Weaker than wait_terminal_idle: it ignores the main thread, which may still be working on keys
// already read.
bool wait_reader_blocked(int timeout_ms) {
    std::unique_lock<std::mutex> lock(tt->m);
    return tt->cv.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [] { return tt->reader_blocked && tt->feed.empty(); });
}
