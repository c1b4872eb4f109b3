#pragma once
#include <cstdint>

#include "memory/page_heap.h"
#include "text/sheet.h"

// The undo history of a sheet. Every edit of the line store (line_edit.h)
// records, before it changes anything, what it takes to reverse it, so
// every command built on those edits can be undone and redone without
// code of its own. The records group into steps, one for each command that
// changed the sheet; a run of characters typed into one line, the cursor
// not moved between them, is one step.
//
// A sheet keeps a history while it has a view; closing its last view drops
// it, and loading into the sheet or clearing it starts it afresh. The
// history lives in a page chain of its own and holds the records of the
// lines it took out of the text. It is bounded by a fixed share of the
// heap, an eighth for a sheet (64 MiB of the whole heap) and a quarter for
// all sheets together, the oldest steps dropped first; a single step too
// large to keep is not kept, so that undo never fills the heap.

// What the records say; col and the characters as each kind uses them.
enum class undo_kind : uint8_t {
    step = 1,          // opens a step: where the cursor was before and after
    char_inserted,     // at (row, col): `after`
    char_deleted,      // at (row, col): `before`
    char_overwritten,  // at (row, col): `before` became `after`
    line_padded,       // col blanks added at the end of the row, no mark moved
    line_extended,     // col blanks, then `after`, added at the end, no mark moved
    line_split,        // row split at col
    line_joined,       // row appended to the row above, which was col long
    lines_added,
    lines_removed,
    line_replaced,
};

// Where the next record of one line goes while a step is open, so that a
// typed character costs a few stores; s is null when the next record must
// take the long way (a step to open, a chunk to take, another sheet).
struct undo_tail_state {
    sheet* s = nullptr;
    uint8_t* tail = nullptr;
    uint8_t* end = nullptr;
};
extern undo_tail_state undo_tail;
constexpr uint16_t undo_line_record_bytes = 12;

void undo_record_slow(sheet* s, undo_kind kind, uint32_t row, int16_t col, char before, char after);

// For the edits: a change of one line at (row, col) of sheet s. The record
// starts and ends with its kind, so the log reads both ways.
inline void undo_record(sheet* s, undo_kind kind, uint32_t row, int16_t col, char before = 0, char after = 0) {
    undo_tail_state& t = undo_tail;
    if (t.s != s || t.end - t.tail < undo_line_record_bytes) [[unlikely]] {
        undo_record_slow(s, kind, row, col, before, after);
        return;
    }
    uint8_t* r = t.tail;
    r[0] = uint8_t(kind);
    r[1] = uint8_t(before);
    r[2] = uint8_t(after);
    r[3] = 0;
    __builtin_memcpy(r + 4, &row, 4);
    __builtin_memcpy(r + 8, &col, 2);
    r[10] = 0;
    r[11] = uint8_t(kind);
    t.tail = r + undo_line_record_bytes;
}
// n lines are about to be inserted at `at`.
void undo_record_lines_added(sheet* s, uint32_t at, uint32_t n);
// Lines at .. at + n - 1 are about to leave the sheet. True when the
// history took their records, which the caller must then not free.
bool undo_record_lines_removed(sheet* s, uint32_t at, uint32_t n);
// Line row's record is about to become new_line; true when the history
// took the old record.
bool undo_record_line_replaced(sheet* s, uint32_t row, mem_handle old_line, mem_handle new_line);

// Between two commands (the main loop, before each): the step the last
// command made is closed with the cursor where the command left it, and
// the cursor is noted as where the next step starts.
void undo_step_boundary();
// The command now running types one character at the cursor of the
// current view; it joins the step of the characters typed just before it
// when they went into the same line and the cursor has not moved since.
void undo_note_typing();

// Takes back the last step of the sheet, or does again the step last taken
// back; the cursor mark goes where the cursor was before that step (after
// it, for redo), and the modified flag follows: clear exactly at the state
// the sheet was last saved or loaded in. With nothing to undo or redo, or
// when a step does not fit the sheet as it is (a limit, or text changed
// behind the history's back), the bell rings and nothing changes. 1 when
// done.
int16_t undo_step(mem_handle sheet, uint16_t cursor);
int16_t redo_step(mem_handle sheet, uint16_t cursor);

// The sheet's history goes, and the line records it held go back to the
// heap (a load into the sheet, its last view closed).
void undo_forget(sheet* s);
// The same when the sheet's own chain goes too (clear_sheet, free_sheet),
// which takes those records with it.
void undo_release(sheet* s);
// Forgets every history; for tests, after heap_start() (reset_text_model).
void undo_reset();

// What the histories are charged (pages, and the line records they hold)
// and the bounds, for tests and benchmarks.
uint64_t undo_history_bytes(const sheet* s);
uint64_t undo_total_bytes();
uint64_t undo_sheet_cap();
uint64_t undo_total_cap();
// Steps that undo and redo can take now.
struct undo_depth {
    uint32_t undo = 0;
    uint32_t redo = 0;
};
undo_depth undo_steps(const sheet* s);
