#pragma once
#include <cstdint>

#include "memory/page_heap.h"

// The status line on the screen's last row: macro recording, block mode,
// auto-indent, unsaved changes, the file name, the key hint, the cursor's
// line and column, NumLock and insert mode. Each field has its own
// operation; the line, column, changed, block and NumLock fields touch the
// screen only when their value changed. A message line and a temporary line can be
// put over it.

// Created at start-up: the status window, also registered as the line kept
// above new views.
void status_open();
// The window kept on top of the views: the status line, or the temporary
// line while one is up.
mem_handle status_window_on_top();

// The file name field; null leaves it blank.
void status_name(const char* name);
// The fields that follow no value: NumLock, the key hint, the line's colour.
void status_refresh();
void status_row(uint32_t line);
void status_col(int16_t column);
void status_changed(int16_t flag);
// "+" beside the changed sign while the sheet holds only the first part of
// its file (its load stopped at the line limit).
void status_cut(int16_t flag);
void status_block_mode(int16_t mode);  // 0 stream, 1 lines, 2 columns, -1 none
void status_recording(int16_t flag);
void status_insert(int16_t flag);
void status_indent(int16_t flag);
void status_numlock();

// Shows the text until the next key; null removes it.
void show_message_line(const char* text);
// Puts up (or rewrites) a line over the status line; null removes it.
void show_temp_line(const char* text);
