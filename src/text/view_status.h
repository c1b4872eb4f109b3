#pragma once

// The status line's fields from the current view and its sheet.

// Every field.
void status_update();
// The current sheet's file name.
void status_file_name();
