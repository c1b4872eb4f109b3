#include "platform/signals.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>

namespace {

volatile sig_atomic_t terminate_signo = 0;
volatile sig_atomic_t resumed_flag = 0;
volatile sig_atomic_t resized_flag = 0;

void (*restore_fn)() = nullptr;
void (*wake_fn)() = nullptr;

void set_handler(int signo, void (*handler)(int)) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(signo, &sa, nullptr);
}

void raise_default(int signo) {
    set_handler(signo, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signo);
}

// A crash: the user's terminal first, then the default action, so the
// parent sees the right status (and a core dump where enabled).
void on_fatal(int signo) {
    if (restore_fn) restore_fn();
    raise_default(signo);
}

void on_terminate(int signo) {
    if (terminate_signo != 0) {
        // Asked twice: the main thread did not get to it; end now.
        if (restore_fn) restore_fn();
        raise_default(signo);
        return;
    }
    terminate_signo = signo;
    if (wake_fn) wake_fn();
}

void on_continue(int) {
    resumed_flag = 1;
    if (wake_fn) wake_fn();
}

void on_resize(int) {
    resized_flag = 1;
    if (wake_fn) wake_fn();
}

// A stop from outside (kill -TSTP; Ctrl-Z itself is a key in raw mode):
// give the terminal back before stopping, take it again on SIGCONT.
void on_stop(int signo) {
    int saved_errno = errno;
    if (restore_fn) restore_fn();
    raise_default(signo);  // stops here until SIGCONT
    set_handler(SIGTSTP, on_stop);
    resumed_flag = 1;
    if (wake_fn) wake_fn();
    errno = saved_errno;
}

}  // namespace

void signals_install(void (*restore_async)(), void (*wake)()) {
    restore_fn = restore_async;
    wake_fn = wake;
    for (int signo : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) set_handler(signo, on_fatal);
    for (int signo : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) set_handler(signo, on_terminate);
    set_handler(SIGCONT, on_continue);
    set_handler(SIGWINCH, on_resize);
    set_handler(SIGTSTP, on_stop);
    // A write to a closed pipe (a printer command that died) must fail
    // with EPIPE, not end the editor.
    set_handler(SIGPIPE, SIG_IGN);
}

void signals_set_wake(void (*wake)()) { wake_fn = wake; }

signal_request take_signal(int* signo) {
    if (terminate_signo != 0) {
        *signo = terminate_signo;
        return signal_request::terminate;
    }
    if (resumed_flag) {
        resumed_flag = 0;
        *signo = SIGCONT;
        return signal_request::resumed;
    }
    if (resized_flag) {
        resized_flag = 0;
        *signo = SIGWINCH;
        return signal_request::resized;
    }
    *signo = 0;
    return signal_request::none;
}

bool terminate_pending() { return terminate_signo != 0; }

bool signal_pending() { return terminate_signo != 0 || resumed_flag != 0 || resized_flag != 0; }

void post_signal(signal_request request, int signo) {
    switch (request) {
    case signal_request::terminate:
        if (terminate_signo == 0) terminate_signo = signo;
        break;
    case signal_request::resumed: resumed_flag = 1; break;
    case signal_request::resized: resized_flag = 1; break;
    case signal_request::none: break;
    }
    if (wake_fn) wake_fn();
}

void die_by_signal(int signo) {
    raise_default(signo);
    _exit(128 + signo);
}
