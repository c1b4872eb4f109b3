#include "platform/signals.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <initializer_list>

int terminate_repeat_grace_ms = 2000;

namespace {

// Signals whose default would end the process without the emergency save.
constexpr std::array fixed_terminate_signals = {SIGHUP,  SIGTERM, SIGINT,  SIGQUIT,   SIGUSR1,
                                                SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                                SIGSYS,  SIGTRAP, SIGPWR,  SIGSTKFLT, SIGIO};

// Interrupts the serving thread's system call; its handler does nothing.
constexpr int kick_signal = SIGURG;
constexpr long kick_interval_ns = 100'000'000;

struct signals_state {
    std::atomic<int> terminate_signo{0};
    std::atomic<int64_t> terminate_posted_ms{0};  // 0 until the first request's time is in
    std::atomic<bool> leaving{false};
    volatile sig_atomic_t resumed_flag = 0;
    volatile sig_atomic_t resized_flag = 0;

    void (*restore_fn)() = nullptr;
    void (*wake_fn)() = nullptr;

    // The thread that takes up terminate requests, and how.
    void (*serve_fn)(int) = nullptr;
    pthread_t serving_thread{};
    std::atomic<bool> serving_known{false};
    timer_t kick_timer{};
    std::atomic<bool> kick_timer_made{false};
};

signals_state ss;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "handlers use these atomics");

void set_handler(int signo, void (*handler)(int), int flags = SA_RESTART) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(signo, &sa, nullptr);
}

// The fixed ones and the real-time signals, whose default ends the process too.
template <typename F>
void for_each_terminate_signal(F f) {
    for (int signo : fixed_terminate_signals) f(signo);
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) f(signo);
}

int64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

void raise_default(int signo) {
    set_handler(signo, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signo);
}

// A write past the file size limit fails with EFBIG and one to a closed
// pipe (a printer command that died) with EPIPE: the writer's own error
// path runs, instead of the process ending with the file half written.
void ignore_write_signals() {
    set_handler(SIGPIPE, SIG_IGN);
    set_handler(SIGXFSZ, SIG_IGN);
}

// Now and every kick_interval_ns after: a request that came just before the
// serving thread entered a wait still interrupts it.
void start_kicking() {
    if (!ss.kick_timer_made) return;
    itimerspec every{};
    every.it_value.tv_nsec = 1;
    every.it_interval.tv_nsec = kick_interval_ns;
    timer_settime(ss.kick_timer, 0, &every, nullptr);
}

// True when this was the first request.
bool post_terminate(int signo) {
    int none = 0;
    if (!ss.terminate_signo.compare_exchange_strong(none, signo)) return false;
    ss.terminate_posted_ms = now_ms();
    start_kicking();
    if (ss.wake_fn) ss.wake_fn();
    return true;
}

void on_kick(int) {}

// A crash: the user's terminal first, then the default action, so the
// parent sees the right status (and a core dump where enabled).
void on_fatal(int signo) {
    if (ss.restore_fn) ss.restore_fn();
    raise_default(signo);
}

// The main thread has not taken up the request it was given long ago.
bool request_stuck() {
    const int64_t posted = ss.terminate_posted_ms;
    return posted != 0 && now_ms() - posted >= terminate_repeat_grace_ms;
}

void on_terminate(int signo) {
    int saved_errno = errno;
    if (!ss.leaving && !post_terminate(signo) && request_stuck()) {
        // Asked again, and the main thread never got to the first: end now.
        if (ss.restore_fn) ss.restore_fn();
        raise_default(signo);
    }
    errno = saved_errno;
}

void on_continue(int) {
    ss.resumed_flag = 1;
    if (ss.wake_fn) ss.wake_fn();
}

void on_resize(int) {
    ss.resized_flag = 1;
    if (ss.wake_fn) ss.wake_fn();
}

// A stop from outside (kill -TSTP; Ctrl-Z itself is a key in raw mode):
// give the terminal back before stopping, take it again on SIGCONT.
void on_stop(int signo) {
    int saved_errno = errno;
    if (ss.restore_fn) ss.restore_fn();
    raise_default(signo);  // stops here until SIGCONT
    set_handler(SIGTSTP, on_stop);
    ss.resumed_flag = 1;
    if (ss.wake_fn) ss.wake_fn();
    errno = saved_errno;
}

}  // namespace

void signals_install(void (*restore_async)(), void (*wake)()) {
    ss.restore_fn = restore_async;
    ss.wake_fn = wake;
    for (int signo : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) set_handler(signo, on_fatal);
    // Without SA_RESTART: a wait the signal lands in returns, so the thread
    // gets to the request.
    for_each_terminate_signal([](int signo) { set_handler(signo, on_terminate, 0); });
    set_handler(SIGCONT, on_continue);
    set_handler(SIGWINCH, on_resize);
    set_handler(SIGTSTP, on_stop);
    ignore_write_signals();
}

void signals_set_wake(void (*wake)()) { ss.wake_fn = wake; }

void signals_serve_on_this_thread(void (*serve)(int signo)) {
    ss.serve_fn = serve;
    ss.serving_thread = pthread_self();
    ss.serving_known = true;
    ignore_write_signals();
    set_handler(kick_signal, on_kick, 0);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, kick_signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    if (!ss.kick_timer_made) {
        sigevent ev{};
        ev.sigev_notify = SIGEV_THREAD_ID;
        ev.sigev_signo = kick_signal;
        // This thread, not the process.
#ifdef sigev_notify_thread_id
        ev.sigev_notify_thread_id = gettid();
#else
        ev._sigev_un._tid = gettid();
#endif
        if (timer_create(CLOCK_MONOTONIC, &ev, &ss.kick_timer) == 0) ss.kick_timer_made = true;
    }
    // A request that came during start-up.
    if (ss.terminate_signo != 0) start_kicking();
}

void serve_terminate_request() {
    if (ss.leaving || !ss.serve_fn || ss.terminate_signo == 0) return;
    if (!ss.serving_known || !pthread_equal(pthread_self(), ss.serving_thread)) return;
    ss.serve_fn(ss.terminate_signo);
}

void signals_leaving() { ss.leaving = true; }

signal_request take_signal(int* signo) {
    if (ss.terminate_signo != 0) {
        *signo = ss.terminate_signo;
        return signal_request::terminate;
    }
    if (ss.resumed_flag) {
        ss.resumed_flag = 0;
        *signo = SIGCONT;
        return signal_request::resumed;
    }
    if (ss.resized_flag) {
        ss.resized_flag = 0;
        *signo = SIGWINCH;
        return signal_request::resized;
    }
    *signo = 0;
    return signal_request::none;
}

bool terminate_pending() { return ss.terminate_signo != 0; }

bool signal_pending() { return ss.terminate_signo != 0 || ss.resumed_flag != 0 || ss.resized_flag != 0; }

void post_signal(signal_request request, int signo) {
    switch (request) {
    case signal_request::terminate: post_terminate(signo); break;
    case signal_request::resumed: ss.resumed_flag = 1; break;
    case signal_request::resized: ss.resized_flag = 1; break;
    case signal_request::none: break;
    }
    if (ss.wake_fn) ss.wake_fn();
}

void die_by_signal(int signo) {
    raise_default(signo);
    _exit(128 + signo);
}
