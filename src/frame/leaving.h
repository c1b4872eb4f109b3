#pragma once

// The ways out that are not the quit path: a signal asking the editor to
// end, and the page heap running out. Both save what can be saved first.

// Writes every modified sheet to a safe place without touching the
// originals; installed by the file code, null until then.
extern void (*emergency_save_hook)();

// SIGHUP, SIGTERM and the like, taken up by the main thread.
[[noreturn]] void end_on_signal(int signo);

// The page heap cannot give another page.
[[noreturn]] void end_on_heap_exhausted(bool out_of_memory);

// Installs both with the keyboard, the heap and the signals; on the main
// thread, which then takes up terminate requests wherever it waits.
void install_leaving_handlers();
