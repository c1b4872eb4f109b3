#pragma once
#include <cstdint>
#include <string_view>

#include "platform/key_code.h"

// The commands that change text at the cursor of the current view: typing
// in insert or overwrite mode, Enter with auto-indent, Tab, and deletion by
// character, word, part of a line and line. Each returns 1 when it changed
// something (or moved the cursor), 0 when it found nothing to do or was
// refused at the line store's limits; a refusal rings the bell and leaves
// text and cursor as they were.

// A character key: Enter splits the line (then auto_indent when that mode
// is on), Tab is tab_key, anything else is inserted or overwritten; past the
// end of the line the line is first padded with blanks.
int16_t type_char(uint8_t c);
// After Enter: the indentation of the nearest non-empty line above.
int16_t auto_indent();
int16_t tab_key();
// Tab without fixed stops: to where the next word starts in the nearest
// non-empty line above.
int16_t smart_tab();
void toggle_insert();
int16_t delete_under();  // Del
int16_t backspace();
int16_t delete_line();       // Ctrl-Y
int16_t delete_to_end();     // Ctrl-E
int16_t delete_to_start();   // Ctrl-B
int16_t delete_word_left();  // Ctrl-R
int16_t delete_word_right(); // Ctrl-T

// The text inserted at the cursor whatever the mode (the ASCII box).
int16_t type_text(std::string_view text);
// Characters as the typing command types them, in insert or overwrite mode,
// all or none; for text without line ends or tabs (the date, a key code).
int16_t type_chars(std::string_view text);

// Pasting. Between key_paste_begin and key_paste_end every key is a byte of
// text, never a command: 13 splits the line without auto-indent, a tab goes
// in as a tab character, every other byte goes in as that character (insert
// or overwrite mode applies). The text is applied at the end marker, all of
// it or (refused at a limit) none.

// True while a paste is being read.
bool paste_active();
// Starts collecting a paste (the key read gave key_paste_begin).
void paste_begin();
// One key of the paste; key_paste_end applies what was collected, and so
// does a key no paste can hold (its end marker was lost), which is then left
// for the next key read. False when no paste is being read.
bool paste_key(key_code key);
// Applies a whole paste at the cursor.
int16_t paste_text(std::string_view text);
