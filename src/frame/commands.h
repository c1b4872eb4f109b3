#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// Small commands of the key loop. They act on the current view and its
// sheet; each returns 1 when it did its work, 0 when it did nothing.

// Alt-Q (and the File menu's Close): asks about unsaved changes and closes
// the current view; a view on an empty sheet takes its place when it was
// the last. 0 when the user cancelled.
int16_t close_current_view();

// Alt-T: the local date and time as 24 characters, "Tue Mar 05 09:07:02
// 1996", typed at the cursor (insert or overwrite mode applies).
int16_t insert_date_time();

// Alt-K: reads one more key and types its key code in decimal.
int16_t type_key_code();

// Alt-L: opens the file a compiler message on the cursor's line names, in a
// new view, at the line (and column) it gives. The message is either
// FILE:LINE: or FILE:LINE:COLUMN: at the start of the line, naming an
// existing file, or three words: a label, the file name and the line
// number (the number read up to its first non-digit, so "12:" is 12).
int16_t goto_error_line();

// Where a compiler message points; line and column count from 1, 0 when
// not given.
struct error_place {
    std::string_view file;
    uint32_t line = 0;
    uint32_t column = 0;
};
// FILE:LINE: or FILE:LINE:COLUMN: at the start of the text; false when the
// text does not start that way.
bool parse_compiler_form(std::string_view text, error_place* out);
// FILE:LINE or FILE:LINE:COLUMN as the whole word, the form a command line
// names a place in. The name ends at the first colon, from `from` on, that
// the numbers follow (so a name may hold colons); false when none does.
bool parse_file_place(std::string_view word, error_place* out, size_t from = 0);
// The label, file and line words; false when there are fewer than three.
bool parse_three_words(std::string_view text, error_place* out);
