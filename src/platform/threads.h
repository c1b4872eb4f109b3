#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

// Mutex semaphores, conditions that a holder of one sleeps on, the start of
// a thread, and the coarse clock that times the screen's flushes and the
// loader's progress.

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

// Starts fn on a thread of its own that runs until the process ends.
bool start_thread(void (*fn)());

// Blocks the calling thread for good: a thread with nothing left to do.
[[noreturn]] void park_thread();

// Milliseconds of the steady clock at a few milliseconds' grain: reading
// it is a few times cheaper than the exact clock, which matters to callers
// that read it in a loop, and the grain is nothing against the 50 ms they
// measure.
int64_t coarse_clock_ms();
