#include "platform/threads.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <climits>

#include <chrono>
#include <system_error>
#include <thread>

bool sem_request(mutex_sem& sem, int timeout_ms) {
    if (timeout_ms < 0) {
        sem.lock();
        return true;
    }
    // A free lock (the usual case) without reading the clock for a deadline.
    return sem.try_lock() || sem.try_lock_for(std::chrono::milliseconds(timeout_ms));
}

void sem_release(mutex_sem& sem) { sem.unlock(); }

void sem_wait(mutex_sem& held, sem_condition& c) { c.cv.wait(held); }

void sem_wake(sem_condition& c) { c.cv.notify_all(); }

// The kernel sleeps on the atomic's own 32 bits.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

void word_sleep(wake_word& w, uint32_t seen) {
    // The kernel compares the word with `seen` and sleeps in one step, so a
    // wake between the sleeper's look and its sleep is never missed.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&w.value), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void word_wake(wake_word& w) {
    w.value.fetch_add(1);
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&w.value), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

bool start_thread(void (*fn)()) {
    try {
        std::thread(fn).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void park_thread() {
    std::mutex m;
    std::condition_variable never;
    std::unique_lock<std::mutex> lock(m);
    for (;;) never.wait(lock);  // nobody wakes it; a spurious return sleeps again
}

int64_t coarse_clock_ms() {
    timespec t;
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &t) != 0) clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
