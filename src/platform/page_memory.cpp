#include "platform/page_memory.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Backing fresh memory is mostly the kernel clearing it, a good third of
// a large file's load: a thread of its own does it for the pages ahead
// while the loader fills the ones before them. The caller maps the memory
// and only hands over ranges inside it.
struct populate_job {
    uint8_t* first;
    size_t bytes;
};

struct populator {
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable idle;
    std::vector<populate_job> jobs;
    bool busy = false;  // a job taken and not yet done
};
populator* pop = nullptr;

void populate_now(const populate_job& j) {
#ifdef MADV_POPULATE_WRITE
    madvise(j.first, j.bytes, MADV_POPULATE_WRITE);
#else
    (void)j;
#endif
}

void populator_loop(populator* p) {
    std::unique_lock<std::mutex> hold(p->lock);
    for (;;) {
        p->wake.wait(hold, [p] { return !p->jobs.empty(); });
        const populate_job j = p->jobs.front();
        p->jobs.erase(p->jobs.begin());
        p->busy = true;
        hold.unlock();
        populate_now(j);
        hold.lock();
        p->busy = false;
        if (p->jobs.empty()) p->idle.notify_all();
    }
}

// A child of fork has no populator thread, and a lock the thread held at the
// fork would never be released there: the child starts afresh, leaking the
// parent's record on purpose.
void forget_populator() { pop = nullptr; }

bool start_populator() {
    static const bool registered = pthread_atfork(nullptr, nullptr, forget_populator) == 0;
    if (!registered) return false;
    auto* p = new (std::nothrow) populator;
    if (!p) return false;
    try {
        std::thread(populator_loop, p).detach();
    } catch (...) {
        delete p;
        return false;
    }
    pop = p;
    return true;
}

// False when the job could not be handed over: the caller then does it.
bool hand_over(const populate_job& j) {
    if (!pop && !start_populator()) return false;
    try {
        std::lock_guard<std::mutex> hold(pop->lock);
        pop->jobs.push_back(j);
    } catch (...) {
        return false;
    }
    pop->wake.notify_one();
    return true;
}

}  // namespace

uint8_t* page_memory_map(size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

// A region more than asked for is mapped and the ends trimmed.
uint8_t* page_memory_map_regions(uint32_t count) {
    constexpr size_t region = page_memory_region_bytes;
    const size_t bytes = size_t(count) * region;
    uint8_t* p = page_memory_map(bytes + region);
    if (!p) return nullptr;
    const size_t head = (region - reinterpret_cast<uintptr_t>(p) % region) % region;
    if (head != 0) munmap(p, head);
    munmap(p + head + bytes, region - head);
    return p + head;
}

void page_memory_unmap(void* first, size_t bytes) {
    munmap(first, bytes);
}

void page_memory_want_huge(uint8_t* first, size_t bytes) {
    madvise(first, bytes, MADV_HUGEPAGE);
}

void page_memory_populate(uint8_t* first, size_t bytes) {
    const populate_job j{first, bytes};
    if (!hand_over(j)) populate_now(j);
}

void page_memory_wait_populated() {
    if (!pop) return;
    std::unique_lock<std::mutex> hold(pop->lock);
    pop->idle.wait(hold, [] { return pop->jobs.empty() && !pop->busy; });
}

void page_memory_exit(int status) {
    _exit(status);
}
