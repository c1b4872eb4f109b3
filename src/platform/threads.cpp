/*
 * Wraps a timed mutex and detached threads: a negative timeout blocks without limit, zero does not
 * wait, and a failed thread start becomes false.
 */
#include "platform/threads.h"

#include <chrono>
#include <system_error>
#include <thread>

bool sem_request(mutex_sem& sem, int timeout_ms) {
    if (timeout_ms < 0) {
        sem.lock();
        return true;
    }
    return sem.try_lock_for(std::chrono::milliseconds(timeout_ms));
}

void sem_release(mutex_sem& sem) { sem.unlock(); }

bool start_thread(void (*fn)()) {
    try {
        std::thread(fn).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}
