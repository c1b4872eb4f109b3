#pragma once
#include <cstdint>

// The File menu's commands that ask for a file by name. (Save and Save As
// are save_current and save_as of save.h.)

// Load: after the unsaved-changes question, the file named at the "Load:"
// prompt replaces the current view's text. 1 when loaded (a name that does
// not exist gives a new, empty file), 0 when cancelled or failed.
int16_t load_command();

// Open: a new sheet in a new view (layout 1), loaded as Load does; when
// nothing is loaded the new view closes again. 1 when the view is there.
int16_t open_command();
