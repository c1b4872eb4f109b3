/*
 * Changes the text of a sheet: whole lines are added, removed, copied, split and joined, and
 * characters are inserted, overwritten or deleted at a mark. Most functions work on the current
 * sheet and return 1 when done, 0 when nothing was changed. The mark functions first resolve their
 * mark through locate; the text versions check the full length and then go character by character
 * through insert_char and overwrite_char. Line additions pass through insert_lines, apart from
 * splitting and append_line_part, and marks and views are brought along with the text.
 */
#include "text/line_edit.h"

#include <algorithm>
#include <cstring>

#include "platform/terminal.h"
#include "text/line_store.h"
#include "text/marks.h"
#include "text/undo.h"
#include "text/view.h"
#include "text/view_changes.h"

// Every edit makes its checks, then records itself in the sheet's history
// (text/undo.h), then changes the text.

namespace {

// For edits that would pass the line or length limit. A bad position returns 0 without the beep.
int16_t refuse() {
    term_beep();
    return 0;
}

bool lines_fit(const sheet* s, uint64_t more) {
    // Added in 64 bits, so a huge count cannot wrap round and seem to fit.
    return uint64_t(s->line_count) + more <= max_lines;
}

// Where an edit at a mark of the current sheet works.
struct at_mark {
    sheet* s;
    mark* m;
    uint32_t row;
    int16_t col;
    line* l;
};

// False when the mark is not on one of the sheet's lines.
bool locate(uint16_t i, at_mark* a) {
    a->s = current_sheet();
    a->m = mark_of(a->s, i);
    // A column past the line's end is let through; each caller decides what it means there.
    if (a->m->row < 0 || uint32_t(a->m->row) >= a->s->line_count || a->m->col < 0) return false;
    a->row = uint32_t(a->m->row);
    a->col = a->m->col;
    a->l = line_record(a->s, a->row);
    return true;
}

}  // namespace

// Opens a gap of n cleared handles that the caller fills. at may equal the line count, which
// appends.
int16_t insert_lines(uint32_t at, uint32_t n) {
    sheet* s = current_sheet();
    if (at > s->line_count) return 0;
    if (n == 0) return 1;
    if (!lines_fit(s, n)) return refuse();
    undo_record_lines_added(s, at, n);
    const uint32_t count = s->line_count;
    take_blocks(s, count + n);
    // The table must have grown before the tail moves, and the tail must move before the gap is
    // cleared. With 5 lines, at 2 and n 3, handles 2-4 go to 5-7 and then 2-4 are cleared.
    move_handles(s, at, at + n, count - at);
    clear_handles(s, at, n);
    s->line_count = count + n;
    s->modified = 1;
    marks_insert(s, int32_t(at), int32_t(n));
    return 1;
}

int16_t insert_line(uint32_t at, mem_handle h) {
    if (!insert_lines(at, 1)) return 0;
    sheet* s = current_sheet();
    set_line_handle(s, at, h);
    line_inserted(s->first_view, at);
    return 1;
}

int16_t insert_empty_line(uint32_t at) {
    const sheet* s = current_sheet();
    if (at > s->line_count) return 0;
    // Checked here already, because the new line is made before insert_line is entered and a
    // refusal there would leave it belonging to no sheet.
    if (!lines_fit(s, 1)) return refuse();
    return insert_line(at, new_empty_line());
}

int16_t delete_lines(uint32_t at, uint32_t n) {
    sheet* s = current_sheet();
    const uint32_t count = s->line_count;
    // Compared by subtraction, as at + n could overflow.
    if (n == 0 || at >= count || n > count - at) return 0;
    // Lines the history takes stay alive in the sheet's chain; it gives
    // them back to the heap when it drops them.
    auto take_out = [s](uint32_t first, uint32_t k) {
        // The handles must be read while the lines are still in the table, so detaching comes
        // last.
        if (!undo_record_lines_removed(s, first, k))
            for (uint32_t i = first; i < first + k; ++i) heap_free(line_handle(s, i));
        detach_lines(s, first, k, nullptr);
    };

    if (n == count) {
        // One empty line stays in place of the first. The whole text going
        // is a change like any other, or quitting would not offer to save it.
        if (n > 1) take_out(1, n - 1);  // lines 1 .. n-1 onto (0, 0)
        const mem_handle fresh = new_empty_line(s);
        // Read before replace_line overwrites it; if the history does not take the old line, it
        // has to be freed here.
        const mem_handle old = line_handle(s, 0);
        if (!undo_record_line_replaced(s, 0, old, fresh)) heap_free(old);
        replace_line(s, 0, fresh);
        return 1;
    }
    take_out(at, n);
    return 1;
}

int16_t split_line(uint16_t i) {
    at_mark a;
    if (!locate(i, &a)) return 0;
    // Tested before anything is recorded, so the history does not get a split that is then
    // refused.
    if (!lines_fit(a.s, 1)) return refuse();
    const int16_t length = a.l->length;

    if (a.col == 0) return insert_empty_line(a.row);  // the marks go down with the text

    if (a.col >= length) {
        if (!insert_empty_line(a.row + 1)) return 0;
        // The new line lies below the mark's row, so the mark has to be moved to it by hand.
        a.m->row = int32_t(a.row + 1);
        a.m->col = 0;
        return 1;
    }

    undo_record(a.s, undo_kind::line_split, a.row, a.col);
    split_line_at(a.s, a.row, a.col);
    return 1;
}

int16_t join_line(uint16_t i) {
    at_mark a;
    if (!locate(i, &a) || a.row == 0) return 0;
    // The upper line's length is also the column where the texts meet, which the history gets: 30
    // and 12 characters join into 42, with the seam at 30.
    const int16_t p = line_length(a.s, a.row - 1), q = a.l->length;
    if (p + q > max_line_length) return refuse();
    undo_record(a.s, undo_kind::line_joined, a.row, p);
    join_line_at(a.s, a.row);
    return 1;
}

int16_t insert_char(uint16_t i, char c) {
    at_mark a;
    if (!locate(i, &a)) return 0;
    const int16_t length = a.l->length;
    // A column past the end counts too, since the gap is padded: at column 8 of a 5-character line
    // the result is 9 long.
    if (std::max(a.col, length) + 1 > max_line_length) return refuse();
    line* l = a.l;
    if (a.col >= length) {
        // The padding is a record of its own, made before the character's: 3 columns in the
        // example above.
        if (a.col > length) undo_record(a.s, undo_kind::line_padded, a.row, int16_t(a.col - length));
        undo_record(a.s, undo_kind::char_inserted, a.row, a.col, 0, c);
        l = extend_to(a.s, a.row, a.col);
    } else {
        undo_record(a.s, undo_kind::char_inserted, a.row, a.col, 0, c);
        // Growing can move the record, so l takes the result and a.l must not be used afterwards.
        if (length == l->capacity) l = regrow(a.s, a.row, roomy(length));
        char* t = line_text(l);
        std::memmove(t + a.col + 1, t + a.col, size_t(length - a.col));
        l->length = int16_t(length + 1);
    }
    line_text(l)[a.col] = c;
    line_text_changed(a.s, a.row);
    // Moves the caller's mark along as well, which insert_text relies on to put its characters in
    // order.
    marks_insert_char(a.s, int32_t(a.row), a.col);
    return 1;
}

int16_t overwrite_char(uint16_t i, char c) {
    at_mark a;
    if (!locate(i, &a)) return 0;
    line* l = a.l;
    // Only writing at or past the end lengthens the line, so only this case checks the limit.
    if (a.col >= l->length) {
        if (a.col + 1 > max_line_length) return refuse();
        undo_record(a.s, undo_kind::line_extended, a.row, int16_t(a.col - l->length), 0, c);
        l = extend_to(a.s, a.row, a.col);
    } else {
        undo_record(a.s, undo_kind::char_overwritten, a.row, a.col, line_text(l)[a.col], c);
    }
    line_text(l)[a.col] = c;
    line_text_changed(a.s, a.row);
    a.m->col = int16_t(a.col + 1);
    return 1;
}

int16_t delete_char(uint16_t i) {
    at_mark a;
    // At the line's end nothing happens; the next line is not pulled up.
    if (!locate(i, &a) || a.col >= a.l->length) return 0;
    char* t = line_text(a.l);
    undo_record(a.s, undo_kind::char_deleted, a.row, a.col, t[a.col]);
    // The mark keeps its column while the text closes up, so repeated calls at one mark eat the
    // text to its right.
    std::memmove(t + a.col, t + a.col + 1, size_t(a.l->length - a.col - 1));
    a.l->length = int16_t(a.l->length - 1);
    line_text_changed(a.s, a.row);
    marks_delete_char(a.s, int32_t(a.row), a.col);
    return 1;
}

int16_t insert_text(uint16_t i, std::string_view text) {
    at_mark a;
    if (!locate(i, &a)) return 0;
    // The whole text is checked first, so it goes in completely or not at all. Each character then
    // makes its own history record.
    if (std::max<size_t>(size_t(a.col), size_t(a.l->length)) + text.size() > size_t(max_line_length))
        return refuse();
    for (char c : text) insert_char(i, c);
    return 1;
}

int16_t overwrite_text(uint16_t i, std::string_view text) {
    at_mark a;
    if (!locate(i, &a)) return 0;
    // Overwriting reaches only from the mark to the text's end, so the line's present length does
    // not matter.
    if (!text.empty() && size_t(a.col) + text.size() > size_t(max_line_length)) return refuse();
    for (char c : text) overwrite_char(i, c);
    return 1;
}

int16_t copy_lines(mem_handle source, uint32_t first, uint32_t at, uint32_t n) {
    sheet* s = current_sheet();
    // Room for the copies first: insert_lines makes the checks and refuses.
    if (!insert_lines(at, n)) return 0;
    if (n == 0) return 1;
    const sheet* from = sheet_at(source);
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t j = uint64_t(first) + i;
        // Copying within the sheet: the source lines from `at` on moved down.
        if (source == cur_sheet && j >= at) j += n;
        const line* src = j < from->line_count ? line_at(from, uint32_t(j)) : &empty_line;
        mem_handle h = 0;
        line* l = new_record(s->chain, src->length, &h);
        l->length = src->length;
        std::memcpy(line_text(l), line_text(src), size_t(src->length));
        set_line_handle(s, at + i, h);
    }
    repaint_all_views(s);
    return 1;
}

// Adds characters from up to but not including to as a new last line of the target sheet, which
// need not be the current one. A negative or too large to means the line's end, and from at or
// past to gives an empty line: 4 to 9 of a 6-character line yields 2 characters.
int16_t append_line_part(mem_handle target, mem_handle h, int16_t from, int16_t to) {
    sheet* s = sheet_at(target);
    if (!lines_fit(s, 1)) return refuse();
    const line* src = h != 0 ? static_cast<const line*>(deref(h)) : &empty_line;
    if (to < 0 || to > src->length) to = src->length;
    from = std::max<int16_t>(from, 0);
    const int16_t length = from < to ? int16_t(to - from) : int16_t(0);
    undo_record_lines_added(s, s->line_count, 1);
    mem_handle part = 0;
    line* l = new_record(s->chain, length, &part);
    l->length = length;
    if (length > 0) std::memcpy(line_text(l), line_text(src) + from, size_t(length));
    const uint32_t n = s->line_count;
    set_line_handle(s, n, part);
    s->line_count = n + 1;
    s->modified = 1;
    line_inserted(s->first_view, n);
    return 1;
}
