#pragma once
#include <cstdint>

#include "memory/page_heap.h"

// Reading text files into sheets, and showing files in views.
//
// Lines end at CR LF, at a lone CR and at a lone LF (LF CR is two line
// ends); with write_eof set the first 0x1A ends the file. Every other byte
// goes into its line unchanged. The text after the last line end is one
// more line, so a file ending in a line end gives a last empty line.

// The most the loader reads at a time.
constexpr uint32_t load_buffer_bytes = 65536;

// Appends the lines of file `name` to the sheet (an empty last line of the
// sheet is dropped first, so the file's first line follows its text). With
// set_name the sheet takes the name before the file is opened. Lines longer
// than a line record holds are cut into several (2/102), a sheet stops at
// max_lines (2/101), and line ends of more than one kind are told (2/103),
// each once, after the file is read (not after a failed read). When the
// sheet had no text before, it takes the file's line-end style: CR LF when
// its first line end is CR LF, else LF. 0 when the file could not be
// opened, or a read failed and the user gave up (the lines read so far
// stay); the file-system layer has told the user, unless the file was not
// found.
int16_t load_text_file(mem_handle sheet, const char* name, bool set_name);

// Loads a file into the current view's sheet after asking about its
// unsaved changes; the name is completed against cur_dir. A name that does
// not exist gives an empty sheet under that name (a new file); a file that
// exists but cannot be read fails (hard_error) and leaves an empty, unnamed
// sheet. With no name (null) the "Load:" prompt asks, starting at "*.*";
// a given name with wildcards fails for now, since the filelist would
// ask. 0 on failure or cancel.
int16_t load_into_view(const char* name);

// Shows a file in a view: the view already showing it is made current and
// brought to the front (and with reload the file is read again), else a
// new sheet in a new view from layout 0 gets it. A new view whose load
// failed is closed again. 0 on failure.
int16_t open_file_view(const char* name, bool reload);

// The "-" argument: standard input read into a new unnamed sheet in a new
// view, marked modified since no file holds that text. 1 when the view is
// there.
int16_t load_stdin_sheet();

// What a load shows, through these so that tests can watch it: the
// progress line number, called every tenth line (by default shown with
// status_row at most every 50 ms), and the warnings (show_message_plain).
extern void (*load_progress)(uint32_t line);
extern int16_t (*load_warning)(int16_t group, int16_t code, int16_t answers);
