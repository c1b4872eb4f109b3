/*
 * Moves text between the current view's block and the scrap on top of the scrap stack. copy_block
 * fills that scrap and stores the block's mode with it; paste_scrap later reads the mode to decide
 * whether the text goes in as a stream, as whole lines or as a column. Commands that must leave
 * the user's scrap alone push one of their own, run the same copy and paste on it, then pop it.
 * Edits are made through marks, and room is checked ahead of the first edit wherever a half-done
 * change could result.
 */
#include "block/block_ops.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "block/block.h"
#include "filelist/name_prompt.h"
#include "filelist/paths.h"
#include "files/load.h"
#include "files/save.h"
#include "platform/terminal.h"
#include "screen/bwind.h"
#include "screen/status_line.h"
#include "text/line_edit.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/view.h"
#include "text/view_changes.h"
#include "ui/message_box.h"
#include "ui/prompt.h"

char block_file_name[block_name_bytes] = "";
char block_read_text[block_name_bytes] = "*.TXT";
int16_t adjust_amount = 0;

namespace {

// Returns false so that a failed check can ring the bell and leave its function in one statement.
bool refuse() {
    term_beep();
    return false;
}

int32_t length_of(uint32_t row) { return line_length(current_sheet(), row); }

// A line's record, 0 (an empty line) past the end.
mem_handle handle_of(const sheet* s, uint32_t row) { return row < s->line_count ? line_handle(s, row) : 0; }

// Nothing is checked here and the column is cut to 16 bits, so callers pass a position they have
// already bounded.
void put_mark(uint16_t m, int32_t row, int32_t col) {
    mark* k = mark_at(m);
    k->row = row;
    k->col = int16_t(col);
}

// A mark for the edits to work at; its absence has rung the bell.
struct temp_mark {
    // Freed by the destructor on early returns too. Test ok() before using the index, and don't
    // copy the struct, or the same mark would be freed twice.
    uint16_t index = new_mark();
    ~temp_mark() {
        if (index != no_mark) free_mark(index);
    }
    bool ok() const { return index != no_mark; }
};

// Characters [from, to) of the line, those that exist, from the last one
// back, so that nothing after them moves more than once.
void delete_range(uint16_t m, uint32_t row, int32_t from, int32_t to) {
    // Short lines need no special case: with 5 characters, [3, 9) deletes columns 4 and 3; with 2
    // characters the loop does not run.
    to = std::min(to, length_of(row));
    for (int32_t k = to - 1; k >= from; --k) {
        put_mark(m, int32_t(row), k);
        delete_char(m);
    }
}

// The join that ends a Stream block over several lines: what is left of
// its first line and of its last must make one line.
bool zap_fits(block_pos b, block_pos e, int32_t mode) {
    // Other blocks only shorten or remove lines, so they cannot make one too long.
    if (mode != block_stream || b.line == e.line) return true;
    const int32_t first = std::min<int32_t>(b.col, length_of(uint32_t(b.line)));
    const int32_t last = length_of(uint32_t(e.line));
    // With b.col 10, and a last line of 50 characters cut at e.col 20, the joined line has 10 + 30
    // = 40.
    const int32_t rest = last - std::min<int32_t>(e.col, last);
    return first + rest <= max_line_length;
}

void repaint_sheet_views() {
    for (mem_handle h = current_sheet()->first_view; h != 0;) {
        view* v = view_of(h);
        mark_view_dirty(v);
        h = v->sheet_next;
    }
}

std::string_view scrap_line(const sheet* s, uint32_t n) { return line_chars(line_at(s, n)); }

// Pasting X, Y, Z at the bar in "ab|cd" gives "abX", "Y", "Zcd": the first line goes in at the
// cursor, the split moves the tail down, the last line goes before the tail, and whole lines fill
// the gap.
bool paste_stream(const sheet* scrap, uint32_t n, uint16_t cursor) {
    const mark c = *mark_at(cursor);
    const uint32_t row = uint32_t(c.row);
    const std::string_view first = scrap_line(scrap, 0);
    if (n == 1) return first.empty() || insert_text(cursor, first);

    const std::string_view last = scrap_line(scrap, n - 1);
    const int32_t length = length_of(row);
    const int32_t tail = c.col < length ? length - c.col : 0;
    // The first part goes in before the split, while the tail is still on the line, so the unsplit
    // length counts. A cursor past the end pads the line: length 5, column 8 and 3 characters make
    // 11.
    if (!first.empty() && std::max<int32_t>(c.col, length) + int32_t(first.size()) > max_line_length) return refuse();
    if (!last.empty() && tail + int32_t(last.size()) > max_line_length) return refuse();
    // n scrap lines add n - 1 lines to the sheet; the sum is 64-bit so that it cannot wrap.
    if (uint64_t(current_sheet()->line_count) + (n - 1) > max_lines) return refuse();

    if (!first.empty()) insert_text(cursor, first);
    split_line(cursor);
    if (!last.empty()) insert_text(cursor, last);
    // The row is read from the mark again because the split has taken the cursor off its old line.
    // Of 5 scrap lines, 1 to 3 go in here.
    if (n > 2) copy_lines(current_scrap_sheet(), 1, uint32_t(mark_at(cursor)->row), n - 2);
    return true;
}

bool paste_columns(const sheet* scrap, uint32_t n, uint16_t cursor) {
    const mark c = *mark_at(cursor);
    const uint32_t row = uint32_t(c.row);
    const bool insert = view_of(cur_view)->flags & view_insert;
    const uint32_t count = current_sheet()->line_count;
    // Rows the sheet lacks are appended: 10 lines, row 8 and 5 scrap lines need 13 - 10 = 3 more.
    const uint32_t extra = row + n > count ? row + n - count : 0;
    if (uint64_t(count) + extra > max_lines) return refuse();
    for (uint32_t j = 0; j < n; ++j) {
        const int32_t size = int32_t(scrap_line(scrap, j).size());
        // An empty scrap line still uses up its row but changes nothing there, so it needs no
        // room.
        if (size == 0) continue;
        // Inserting lengthens the whole line, while overwriting reaches just past the new text.
        // For length 30, column 10 and size 5 the checks are 35 and 15.
        const int32_t start = insert ? std::max<int32_t>(c.col, length_of(row + j)) : c.col;
        if (start + size > max_line_length) return refuse();
    }
    // Taken before lines are appended, so that having no mark to use leaves the sheet unchanged.
    temp_mark m;
    if (!m.ok()) return false;

    for (uint32_t k = 0; k < extra; ++k) insert_empty_line(current_sheet()->line_count);
    for (uint32_t j = 0; j < n; ++j) {
        // The scrap is looked up again on each pass, so no pointer to it is kept across the edits.
        const std::string_view text = scrap_line(sheet_at(current_scrap_sheet()), j);
        if (text.empty()) continue;
        put_mark(m.index, int32_t(row + j), c.col);
        if (insert)
            insert_text(m.index, text);
        else
            overwrite_text(m.index, text);
    }
    // The cursor ends at the top left of the pasted column, whatever the edits did to its mark.
    put_mark(cursor, c.row, c.col);
    repaint_sheet_views();
    return true;
}

// The scrap a block command works with, or 0 after the box that says why
// there is none to use: no scrap at all, or the one the command would work
// on is the current sheet itself.
mem_handle usable_scrap() {
    const mem_handle scrap = current_scrap_sheet();
    if (!scrap) {
        show_message(msg_no_scrap, answer_abort, "");
        return 0;
    }
    // copy_block clears the scrap before reading the block, so using the current sheet as scrap
    // would wipe out the source.
    if (scrap == cur_sheet) {
        show_message(msg_block_on_scrap, answer_cancel, "");
        return 0;
    }
    return scrap;
}

}  // namespace

bool copy_block(bool do_delete) {
    if (!block_defined()) {
        show_message(msg_no_block, answer_cancel, "");
        return false;
    }
    view* v = view_of(cur_view);
    // Copied out now, because hide_block may run before the text is read.
    const block_pos b = block_begin_pos(), e = block_end_pos();
    const int32_t mode = v->block_mode;
    // Tested before the scrap is cleared, so a refused Delete keeps both the text and the old
    // scrap.
    if (do_delete && !zap_fits(b, e, mode)) return refuse();
    if (!do_delete) hide_block();  // a refused Copy leaves it hidden too

    const mem_handle scrap = usable_scrap();
    if (!scrap) return false;
    status_block_mode(-1);
    clear_sheet(scrap);
    // paste_scrap goes by this value, not by the view's mode at the time of pasting.
    scrap_stack->mode = uint32_t(mode);
    // Written to a file, the block keeps the line ends of its text.
    sheet_at(scrap)->line_end = current_sheet()->line_end;
    assert_box(b.line <= e.line, "m1.row <= m2.row", "block", __LINE__);

    const sheet* s = current_sheet();
    switch (mode) {
    case block_stream:
        if (b.line == e.line) {
            append_line_part(scrap, handle_of(s, uint32_t(b.line)), b.col, e.col);
            break;
        }
        append_line_part(scrap, handle_of(s, uint32_t(b.line)), b.col, -1);
        for (int32_t r = b.line + 1; r < e.line; ++r) append_line_part(scrap, handle_of(s, uint32_t(r)), 0, -1);
        append_line_part(scrap, handle_of(s, uint32_t(e.line)), 0, e.col);
        break;
    case block_lines:
        // Here the end line is not part of the block: 3 to 6 copies 3, 4 and 5. The column case
        // below includes it.
        for (int32_t r = b.line; r < e.line; ++r) append_line_part(scrap, handle_of(s, uint32_t(r)), 0, -1);
        break;
    default:
        if (b.col >= e.col) break;
        for (int32_t r = b.line; r <= e.line; ++r) append_line_part(scrap, handle_of(s, uint32_t(r)), b.col, e.col);
        break;
    }
    // zap_block reads the block's position afresh and does nothing without a shown block, which is
    // why the block was not hidden above for Delete.
    if (do_delete) zap_block();
    return true;
}

void zap_block() {
    if (!block_defined()) return;
    const view* v = view_of(cur_view);
    const block_pos b = block_begin_pos(), e = block_end_pos();
    const int32_t mode = v->block_mode;
    // Repeated here because zap_block can be called without copy_block's check before it.
    if (!zap_fits(b, e, mode)) {
        term_beep();
        return;
    }
    temp_mark m;
    if (!m.ok()) return;
    const uint32_t first = uint32_t(b.line), last = uint32_t(e.line);
    switch (mode) {
    case block_stream:
        if (first == last) {
            delete_range(m.index, first, b.col, e.col);
            break;
        }
        // The rest of the first line and the start of the last go, then
        // the lines between, and what is left of the two becomes one line.
        delete_range(m.index, first, b.col, length_of(first));
        delete_range(m.index, last, 0, e.col);
        if (last - first > 1) delete_lines(first + 1, last - first - 1);
        put_mark(m.index, int32_t(first + 1), 0);
        join_line(m.index);
        break;
    case block_lines:
        if (last > first) delete_lines(first, last - first);
        break;
    default:
        if (b.col >= e.col) break;
        for (uint32_t r = first; r <= last; ++r) delete_range(m.index, r, b.col, e.col);
        break;
    }
    // Comes last, since the block's ends no longer enclose the text they were set around.
    hide_block();
}

bool paste_scrap() {
    if (!cur_view) return false;
    const mem_handle scrap = usable_scrap();
    if (!scrap) return false;
    const sheet* sc = sheet_at(scrap);
    const uint32_t n = sc->line_count;
    if (n == 0) return true;
    const uint16_t cursor = view_of(cur_view)->cursor_mark;
    switch (scrap_stack->mode) {
    case uint32_t(block_stream): return paste_stream(sc, n, cursor);
    // Whole lines go in at the cursor's row; its column plays no part.
    case uint32_t(block_lines): return copy_lines(scrap, 0, uint32_t(mark_at(cursor)->row), n) != 0;
    default: return paste_columns(sc, n, cursor);
    }
}

void adjust_block(int16_t n) {
    if (!block_defined() || n == 0) return;
    const view* v = view_of(cur_view);
    const block_pos b = block_begin_pos(), e = block_end_pos();
    const int32_t last = v->block_mode == block_lines || e.col == 0 ? e.line - 1 : e.line;
    // Measures the lines in a pass of their own, so that a refusal cannot leave some shifted and
    // others not.
    if (n > 0)
        for (int32_t r = b.line; r <= last; ++r)
            if (length_of(uint32_t(r)) + n > max_line_length) {
                term_beep();
                return;
            }
    temp_mark m;
    if (!m.ok()) return;
    // The lower bound of 0 keeps a negative n from turning into a huge size_t.
    const std::string blanks(size_t(std::max<int16_t>(n, 0)), ' ');
    for (int32_t r = b.line; r <= last; ++r) {
        put_mark(m.index, r, 0);
        if (n > 0) {
            insert_text(m.index, blanks);
        } else {
            // The mark stays at column 0 while the text closes up to it. Whatever characters stand
            // there go, not just blanks; a line of 3 with n = -5 loses 3.
            for (int32_t k = std::min<int32_t>(-n, length_of(uint32_t(r))); k > 0; --k) delete_char(m.index);
        }
    }
}

void copy_block_here() {
    if (!block_defined()) {
        paste_scrap();
        return;
    }
    // The copy goes to a pushed scrap, so the text the user had cut or copied is still there after
    // the pop.
    if (!push_scrap()) return;
    if (copy_block(false)) paste_scrap();
    // Reached whether or not the copy worked, because each successful push needs its pop.
    pop_scrap();
}

void adjust_command() {
    if (!block_defined()) return;
    if (ask(prompt_adjust, &adjust_amount)) adjust_block(adjust_amount);
}

void read_block_file() {
    // The prompt keeps its own text; the name taken from it is completed
    // like any name given to load.
    for (;;) {
        if (!ask(prompt_load, block_read_text)) return;
        // The name and its terminating zero must fit the buffer copied to; a longer one is asked
        // for again.
        if (std::strlen(block_read_text) >= sizeof block_file_name) continue;
        std::strcpy(block_file_name, block_read_text);
        if (prompt_load_name(nullptr, block_file_name, sizeof block_file_name, cur_dir)) break;
    }
    if (!push_scrap()) return;
    if (load_text_file(current_scrap_sheet(), block_file_name, false)) paste_scrap();
    pop_scrap();
}

void write_block_file() {
    if (!prompt_save_name(block_file_name, sizeof block_file_name, cur_dir)) return;
    if (block_defined()) {
        if (!push_scrap()) return;
        if (copy_block(false)) write_text_file(current_scrap_sheet(), block_file_name, false);
        pop_scrap();
        return;
    }
    // The current sheet may itself be the scrap here, since writing it out copies nothing into it.
    const mem_handle scrap = current_scrap_sheet();
    if (!scrap) {
        show_message(msg_no_scrap, answer_abort, "");
        return;
    }
    write_text_file(scrap, block_file_name, false);
}
