#pragma once

// Signals reach the editor as requests that the main thread takes up at its
// next key read; handlers themselves only set flags, wake the key reader and,
// for the signals that end the process at once, put the terminal back.

enum class signal_request {
    none,
    terminate,  // SIGHUP, SIGTERM, SIGINT, SIGQUIT and the other signals that
                // would end the process: save what can be saved, then end
    resumed,    // SIGCONT: the terminal was given back after a stop
    resized,    // SIGWINCH
};

// Installs the handlers. restore_async puts the terminal back from inside a
// handler (async-signal-safe calls only); wake makes the key reader return.
void signals_install(void (*restore_async)(), void (*wake)());

// Only the wake-up, without handlers (the in-process test terminal).
void signals_set_wake(void (*wake)());

// Makes the calling thread (the main thread) the one that takes up terminate
// requests, through serve, which does not return. From then on a request
// also interrupts the system call that thread waits in, and again every
// tenth of a second until it is taken up, so that no wait in the kernel
// keeps it from serving the request. Writes past the file size limit and to
// a closed pipe fail with an error instead of ending the process.
void signals_serve_on_this_thread(void (*serve)(int signo));

// A system call of the serving thread was interrupted: a terminate request
// that waits is taken up here and this does not return. Otherwise (another
// thread, no request, already leaving) it returns and the call is made again.
void serve_terminate_request();

// The process is on its way out (the emergency save runs): terminate
// signals from now on are ignored, so the save is never cut short; the
// process ends when it is done.
void signals_leaving();

// A terminate signal that comes again while the first still waits to be
// taken up ends the process at once (the terminal put back) when the first
// came longer ago than this: the main thread is stuck. A second signal
// sooner is the same request (the shell passing on the hang-up that the
// terminal already sent). Tests lower it.
extern int terminate_repeat_grace_ms;

// The most urgent request not yet taken (terminate first), and clears it;
// *signo is the signal's number.
signal_request take_signal(int* signo);

// True while a terminate request waits; long operations stop for it.
bool terminate_pending();
// True while any request waits to be taken.
bool signal_pending();

// Posts a request as if a signal had come (the terminal hung up under the
// key reader; tests).
void post_signal(signal_request request, int signo);

// Ends the process by the signal's default action, as the parent expects.
[[noreturn]] void die_by_signal(int signo);
