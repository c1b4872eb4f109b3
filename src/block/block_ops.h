#pragma once
#include <cstdint>

// What the Block menu and Alt-P do with the current view's block and the
// current scrap. Every command that changes text checks first that all of
// it fits (no line past max_line_length, no sheet past max_lines) and
// otherwise refuses with the bell before anything changes.

// Copy (delete false) and Delete (delete true): the block's text into the
// current scrap, which takes the view's block mode. false after 4/1 when no
// block is shown, after 4/202 when the current sheet is the scrap, and with
// the bell when Delete could not take the text out.
bool copy_block(bool do_delete);
// Takes the block's text out of the sheet and hides the block; nothing
// when no block is shown.
void zap_block();
// Puts the current scrap's text in at the cursor, by the scrap's mode.
// false after 4/201 (no scrap) or 4/202 (the current sheet is the scrap),
// or with the bell when the text would not fit.
bool paste_scrap();
// Shifts the block's lines right by n blanks, or left by -n characters
// (n from -256 to 256); nothing when no block is shown.
void adjust_block(int16_t n);

// Alt-P: the shown block copied to the cursor through a scrap of its own,
// or without a shown block the current scrap pasted there.
void copy_block_here();

// The Block menu's commands that ask first.
// "Adjust:" from the last amount given, when a block is shown.
void adjust_command();
// "Load:" a file whose lines go in before the cursor's line.
void read_block_file();
// "Save:" a file that gets the shown block, or else the current scrap.
void write_block_file();

// Read and Write name their file here; the Read prompt keeps what was
// typed into it; Adjust keeps its last amount.
constexpr uint16_t block_name_bytes = 256;
extern char block_file_name[block_name_bytes];
extern char block_read_text[block_name_bytes];
extern int16_t adjust_amount;
