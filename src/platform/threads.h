#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// Mutex semaphores, conditions that a holder of one sleeps on, a wake word
// for the hand-over that happens on every key, the start of a thread, and
// the coarse clock that times the screen's flushes and the loader's
// progress.

using mutex_sem = std::timed_mutex;
constexpr int sem_forever = -1;

// Takes the lock, waiting at most timeout_ms (sem_forever: as long as
// needed); false when the time ran out.
bool sem_request(mutex_sem& sem, int timeout_ms);
void sem_release(mutex_sem& sem);

// What a thread waits for under a semaphore: another thread changes it
// under the same semaphore (or takes and releases the semaphore after
// changing it) and then wakes the sleepers. The sleeper costs nothing
// until then.
struct sem_condition {
    std::condition_variable_any cv;
};

// Releases `held`, which the caller holds, sleeps until woken, and takes
// `held` again. May also return unwoken: callers look again at what they
// wait for and sleep again.
void sem_wait(mutex_sem& held, sem_condition& c);
// Wakes every thread asleep on c.
void sem_wake(sem_condition& c);

// A word to sleep on without a lock: a sleeper reads it, looks at what it
// waits for, and sleeps only while the word still holds what it read; a
// waker changes what the sleeper waits for, then the word. One system call
// on each side, where a condition under a lock may take three or four.
struct wake_word {
    std::atomic<uint32_t> value{0};
};

inline uint32_t word_read(const wake_word& w) { return w.value.load(); }
// Sleeps while the word holds `seen`; returns at once when it has changed
// already, and may return unwoken.
void word_sleep(wake_word& w, uint32_t seen);
// Changes the word and wakes every thread asleep on it.
void word_wake(wake_word& w);

// Starts fn on a thread of its own that runs until the process ends.
bool start_thread(void (*fn)());

// Blocks the calling thread for good: a thread with nothing left to do.
[[noreturn]] void park_thread();

// Milliseconds of the steady clock at a few milliseconds' grain: reading
// it is a few times cheaper than the exact clock, which matters to callers
// that read it in a loop, and the grain is nothing against the 50 ms they
// measure.
int64_t coarse_clock_ms();
