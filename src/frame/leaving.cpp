#include "frame/leaving.h"

#include <cstdio>

#include "keyboard/key_store.h"
#include "memory/page_heap.h"
#include "platform/env.h"
#include "platform/signals.h"
#include "platform/terminal.h"

void (*emergency_save_hook)() = nullptr;

namespace {
void save_what_can_be_saved() {
    static bool saving = false;  // a failure inside the save must not start it again
    if (saving) return;
    saving = true;
    // A terminate signal from here on (the shell passing on the hang-up the
    // terminal already sent) must not cut the save short.
    signals_leaving();
    if (emergency_save_hook) emergency_save_hook();
}

void on_terminate(int signo) { end_on_signal(signo); }

void on_exhausted(bool out_of_memory) { end_on_heap_exhausted(out_of_memory); }
}  // namespace

void end_on_signal(int signo) {
    save_what_can_be_saved();
    term_restore();
    die_by_signal(signo);
}

void end_on_heap_exhausted(bool out_of_memory) {
    save_what_can_be_saved();
    term_restore();
    std::fprintf(stderr, "tov: %s\n",
                 out_of_memory ? "out of memory" : "the editor's memory is full (page limit reached)");
    std::fflush(stderr);
    exit_now(23);
}

void install_leaving_handlers() {
    on_terminate_request = on_terminate;
    heap_on_exhausted = on_exhausted;
    // A request also reaches the main thread inside a file call that waits
    // (a FIFO nobody opens, a pipe nobody writes).
    signals_serve_on_this_thread(on_terminate);
}
