#pragma once
#include <cstdint>

#include "memory/page_heap.h"

// The one-line editor every prompt uses: it edits the caller's buffer in
// place inside a box, scrolls the text sideways when it is wider than the
// field, and knows insert and overwrite, left, right and centre
// justification, a quoting key for any character, and pasted text.

// Edit options, a bit set.
constexpr int16_t edit_capitals = 0x01;      // a-z typed are stored as A-Z
constexpr int16_t edit_insert = 0x02;        // start in insert mode (else overwrite)
constexpr int16_t edit_right = 0x04;         // right-justify the text
constexpr int16_t edit_centre = 0x08;        // centre it (when edit_right is absent)
constexpr int16_t edit_draw = 0x10;          // draw the whole field before the first key
constexpr int16_t edit_push_end_key = 0x20;  // the key that ended the edit is read again next
constexpr int16_t edit_replace = 0x40;       // the first typed character replaces the text
constexpr int16_t edit_numeric = 0x80;       // only 0-9, "+" and "-"; no quoting key

// Justification of edit_field.
constexpr int32_t justify_left = 0;
constexpr int32_t justify_right = 1;
constexpr int32_t justify_centre = 2;

// The state of the active edit; one at a time, so edits do not nest.
struct edit_field_state {
    char* text;              // the caller's buffer, at least max_length + 1 bytes
    mem_handle box;          // the window that holds the field
    int16_t max_length;
    int16_t length;
    int16_t cursor;          // 0 .. max_length - 1; may lie beyond the text
    int16_t width;           // cells of the field
    int16_t shift;           // field cell of text index 0: > 0 leading fill, < 0 scrolled left
    int16_t row;             // the field's place in the box
    int16_t column;
    int16_t insert;          // non-zero: typed characters are inserted
    int32_t justification;
    uint8_t fill;            // shown in the cells without text
    uint8_t cursor_attr;
};

extern edit_field_state edit_field;

// While set, the first typed character replaces the whole text; any first
// key clears it.
extern int16_t replace_pending;

// The character « that marks a text about to be replaced.
constexpr uint8_t replace_mark = 0xAE;

// Alt-A in a field: the ASCII box, opened on the character under the
// cursor (0 at or beyond the end of the text). It writes what to put into
// out (one character, or a character code written out) and returns how
// many characters that is, 0 when cancelled. Null until the ASCII box
// exists; Alt-A is then ignored.
using ascii_pick_fn = int16_t (*)(uint8_t under_cursor, char* out, int16_t out_size);
extern ascii_pick_fn ascii_pick;

// Edits text (zero-terminated, at most max_length characters) in the field
// at row, column of box, width cells wide, until Enter or Esc; the cursor
// shows in role B of colours. Pasted text (between key_paste_begin and
// key_paste_end) is put as typed characters, its line ends dropped; no
// pasted byte ends the edit. Returns the final length; the text is left
// terminated.
int16_t edit_line(mem_handle box, int16_t row, int16_t column, int16_t width, char* text, int16_t max_length,
                  const uint8_t* colours, int16_t options);
