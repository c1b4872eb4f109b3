#pragma once
#include <cstdint>

// The terminal as a whole, for the screen driver and the ways out: opening
// it, the editor's screen modes, and putting everything back.

// 0 when the terminal can be drawn on; otherwise the code of the failure,
// *size_failed telling whether the output was a terminal of unknown size.
int term_open(int16_t* rows, int16_t* cols, bool* size_failed);

// Switches to the editor's screen (alternate screen and its modes).
void term_enter_screen();
// Shows the user's own screen again, keeping the keyboard as it is.
void term_leave_screen();
// Every way out: the user's screen, the terminal's own input modes.
void term_restore();
// The same from a signal handler.
void term_restore_async();
// After a stop or a child program: raw input, the editor's screen, repainted.
void term_resume();

// True while the editor's screen is shown.
bool term_screen_active();

// True when glyphs are sent as UTF-8.
bool term_utf8();

// Gives up: the terminal put back first (the report would vanish with the
// alternate screen), the text on standard error, the process ended at once
// with the status.
[[noreturn]] void term_abandon(int status, const char* text);

// The bell, on the editor's own screen only.
void term_beep();
