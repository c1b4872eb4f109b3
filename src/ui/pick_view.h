#pragma once
#include "memory/page_heap.h"

// The view list (F10): every view from the front of the ring, by colour
// set and file name, at most 15 rows at a time. The view chosen, or 0 when
// the list was left with Esc.
mem_handle pick_view();
