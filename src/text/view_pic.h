#pragma once
#include <cstdint>

#include "memory/page_heap.h"

// The view list as the picker reads it: the n-th view from the front of
// the ring and its line of text. The list is read row by row in order, so
// view_at keeps its place in the ring and walks from there.

// The n-th view from the front (0-based), or 0 when n >= view_count.
mem_handle view_at(uint16_t n);
// "<colour index>\x07<file name>" of view_at(n), or null when there is no
// such view. The text lives in one static buffer until the next call.
const char* view_label(uint16_t n);
// The walk starts again from the front; the ring calls it whenever views
// come, go or move.
void reset_view_walk();
