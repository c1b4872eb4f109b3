#pragma once
#include <cstdint>

#include "memory/page_heap.h"

// Writing sheets to files: the text writer, the save sequence with its
// backup and safe-save steps, the unsaved-changes questions, and the file
// copy and move that backups rely on. Every user-visible failure is
// reported here with a box; callers only test the result.

// Results of write_text_file.
constexpr int16_t write_done = 0;
constexpr int16_t write_cannot_open = 1;
constexpr int16_t write_failed = 2;

// Writes the sheet's lines with the sheet's line end between them (CR LF
// always for the printer, after the printer_setup field when that is set),
// and 0x1A after the text when write_eof is set. name null: the sheet's own
// name. A complete write clears the sheet's modified flag (not for the
// printer); a failed one deletes the file and leaves the flag. No box.
int16_t write_text_file(mem_handle sheet, const char* name, bool printer);

// write_text_file of the current sheet with its failures shown (2/200,
// 2/201, the name as extra text). 1 when written.
int16_t write_current_sheet(const char* name);

// Saves the current sheet under name with the backup and safe-save steps
// the settings ask for. A symbolic link is saved through, to its file; the
// file keeps its permission bits, owner, group and hard links. The
// temporary file, and the file a backup is copied into before it is
// renamed over the old backup, are new files: the pattern's name, or with
// 1, 2, ... added when that is taken; no other existing file is written.
// A file written in place (one with several names, or an owner a new file
// cannot be given) keeps a copy of its old text until the new one is on
// the disk, and gets it back when the write fails. A failed save never
// removes the file; one written over directly without a backup is said to
// be damaged. 1 when the text is in the file; otherwise the sheet stays
// modified.
int16_t save_file(const char* name);

// The File menu's Save: the current sheet under its own name.
int16_t save_current();
// The File menu's Save as.
int16_t save_as();

// Before a changed sheet is given up: asks whether to save the view's
// sheet. 1 to go on (saved, or the user said no), 0 to cancel (the user
// said so, or the save did not happen).
int16_t query_save(mem_handle view);
// query_save for every view, from the front view round the ring once; 0 at
// the first cancel.
int16_t query_save_all();

// Copies a file: the target gets the source's bytes and last-write time (a
// new target also its permission bits). With esc_allowed an Esc typed
// meanwhile stops it. A failed copy leaves no target behind. 1 when done.
int16_t copy_file(const char* source, const char* target, bool esc_allowed);
// copy_file, refusing (3/201) to copy a name onto itself.
int16_t copy_file_guarded(const char* source, const char* target);
// Renames, or copies and removes the source when the rename fails.
int16_t move_file(const char* source, const char* target);
// Removes a file, or a directory of that name.
int16_t remove_path(const char* name);
