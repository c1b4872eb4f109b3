#pragma once
#include <mutex>

// Mutex semaphores and the start of a thread.

using mutex_sem = std::timed_mutex;
constexpr int sem_forever = -1;

// Takes the lock, waiting at most timeout_ms (sem_forever: as long as
// needed); false when the time ran out.
bool sem_request(mutex_sem& sem, int timeout_ms);
void sem_release(mutex_sem& sem);

// Starts fn on a thread of its own that runs until the process ends.
bool start_thread(void (*fn)());
