#pragma once
#include <cstdint>

#include "platform/key_code.h"

// The main loop's input step: the current view brought up to date, the
// other views repainted while no key waits, the cursor cell shown in its
// colour until the next key, which is returned.
key_code wait_key_at_cursor();

// The key_paste_begin command: reads keys as the main loop does up to the
// end marker and applies the paste.
int16_t paste_from_keys();
