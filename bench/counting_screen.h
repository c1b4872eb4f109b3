#pragma once
#include <cstdint>

// The editor's screen on a terminal that only counts what it is sent: the
// real renderer, no terminal. The 50 ms timer never fires, so each step
// writes only at its own flush.

// Starts heap, text model, views, settings, screen and status line afresh
// on a counting terminal of rows x cols; the start-up screen is flushed.
void start_counting_screen(int16_t rows, int16_t cols);

// Bytes the terminal has been sent so far.
uint64_t counted_bytes();
