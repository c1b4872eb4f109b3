#pragma once
#include <cstdint>

// Alt-U and Alt-R: the last change of the current view's sheet taken back,
// and what was taken back done again, a command's worth at a time (see
// text/undo.h). The cursor goes where the change was; the view follows it
// at the next key. 1 when done; with nothing to undo or redo the bell rings.
int16_t undo_command();
int16_t redo_command();
