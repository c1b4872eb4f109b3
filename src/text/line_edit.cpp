#include "text/line_edit.h"

#include <algorithm>
#include <cstring>

#include "platform/terminal.h"
#include "text/marks.h"
#include "text/view.h"
#include "text/view_changes.h"

namespace {

int16_t refuse() {
    term_beep();
    return 0;
}

bool lines_fit(const sheet* s, uint64_t more) {
    return uint64_t(s->line_count) + more <= max_lines;
}

// Capacity of a record that must hold `length` characters now and leaves
// room for a few more, within one heap block.
int16_t roomy(int32_t length) {
    return int16_t(std::min<int32_t>(length + line_growth, max_line_length));
}

line* line_record(sheet* s, uint32_t n) {
    return static_cast<line*>(deref(line_handle(s, n)));
}

line* new_record(uint16_t chain, int16_t capacity, mem_handle* h) {
    auto* l = static_cast<line*>(heap_alloc(chain, uint16_t(sizeof(line) + capacity), h));
    l->length = 0;
    l->capacity = capacity;
    return l;
}

// Line n moves to a record of the given capacity; the old block is freed.
line* regrow(sheet* s, uint32_t n, int16_t capacity) {
    const mem_handle old_h = line_handle(s, n);
    const line* old = static_cast<const line*>(deref(old_h));
    mem_handle h = 0;
    line* l = new_record(s->chain, capacity, &h);
    l->length = old->length;
    std::memcpy(line_text(l), line_text(old), size_t(old->length));
    heap_free(old_h);
    set_line_handle(s, n, h);
    return l;
}

// Pads line n with blanks up to column k and makes room for a character
// there; the caller stores it. k >= the line's length.
line* extend_to(sheet* s, uint32_t n, int16_t k) {
    line* l = line_record(s, n);
    if (k >= l->capacity) l = regrow(s, n, roomy(k));
    std::memset(line_text(l) + l->length, ' ', size_t(k - l->length));
    l->length = int16_t(k + 1);
    return l;
}

mem_handle* block_entries(sheet* s, uint32_t n) {
    return static_cast<mem_handle*>(deref(s->blocks[n / lines_per_block])) + n % lines_per_block;
}

// Entries still open in the block of n, from n on and before n + 1.
uint32_t room_after(uint32_t n) { return lines_per_block - n % lines_per_block; }
uint32_t room_before(uint32_t end) { return (end - 1) % lines_per_block + 1; }

// Handles [from, from + count) to [to, to + count), one block-sized piece at
// a time, in the order that never overwrites what is still to be moved.
void move_handles(sheet* s, uint32_t from, uint32_t to, uint32_t count) {
    if (to > from) {
        while (count > 0) {
            const uint32_t src_end = from + count, dst_end = to + count;
            const uint32_t piece = std::min({count, room_before(src_end), room_before(dst_end)});
            std::memmove(block_entries(s, dst_end - piece), block_entries(s, src_end - piece),
                         piece * sizeof(mem_handle));
            count -= piece;
        }
    } else {
        while (count > 0) {
            const uint32_t piece = std::min({count, room_after(from), room_after(to)});
            std::memmove(block_entries(s, to), block_entries(s, from), piece * sizeof(mem_handle));
            from += piece;
            to += piece;
            count -= piece;
        }
    }
}

void clear_handles(sheet* s, uint32_t at, uint32_t count) {
    while (count > 0) {
        const uint32_t piece = std::min(count, room_after(at));
        std::memset(block_entries(s, at), 0, piece * sizeof(mem_handle));
        at += piece;
        count -= piece;
    }
}

// Blocks for entries below `count`.
void take_blocks(sheet* s, uint32_t count) {
    for (uint32_t b = 0; b * lines_per_block < count; ++b)
        if (s->blocks[b] == 0) s->blocks[b] = get_page();
}

void repaint_all_views(const sheet* s) {
    for (mem_handle h = s->first_view; h != 0;) {
        view* v = view_of(h);
        mark_view_dirty(v);
        h = v->sheet_next;
    }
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
    if (a->m->row < 0 || uint32_t(a->m->row) >= a->s->line_count || a->m->col < 0) return false;
    a->row = uint32_t(a->m->row);
    a->col = a->m->col;
    a->l = line_record(a->s, a->row);
    return true;
}

void changed(sheet* s, uint32_t row) {
    s->modified = 1;
    line_changed(s->first_view, row);
}

}  // namespace

int16_t insert_lines(uint32_t at, uint32_t n) {
    sheet* s = current_sheet();
    if (at > s->line_count) return 0;
    if (n == 0) return 1;
    if (!lines_fit(s, n)) return refuse();
    const uint32_t count = s->line_count;
    take_blocks(s, count + n);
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
    if (!lines_fit(s, 1)) return refuse();
    return insert_line(at, new_empty_line());
}

int16_t delete_lines(uint32_t at, uint32_t n) {
    sheet* s = current_sheet();
    const uint32_t count = s->line_count;
    if (n == 0 || at >= count || n > count - at) return 0;
    for (uint32_t i = at; i < at + n; ++i) heap_free(line_handle(s, i));

    if (n == count) {
        // One empty line stays. The whole text going is a change like any
        // other, or quitting would not offer to save it.
        if (n > 1) line_deleted(s->first_view, 1, n - 1);
        give_empty_line(s);
        release_line_blocks(s, 1);
        s->modified = 1;
        marks_delete(s, 1, int32_t(n - 1));  // lines 1 .. n-1 onto (0, 0)
        line_changed(s->first_view, 0);
        return 1;
    }

    move_handles(s, at + n, at, count - at - n);
    release_line_blocks(s, count - n);
    s->modified = 1;
    line_deleted(s->first_view, at, n);
    s->line_count = count - n;
    marks_delete(s, int32_t(at), int32_t(n));
    return 1;
}

int16_t split_line(uint16_t i) {
    at_mark a;
    if (!locate(i, &a)) return 0;
    if (!lines_fit(a.s, 1)) return refuse();
    const int16_t length = a.l->length;

    if (a.col == 0) return insert_empty_line(a.row);  // the marks go down with the text

    if (a.col >= length) {
        if (!insert_empty_line(a.row + 1)) return 0;
        a.m->row = int32_t(a.row + 1);
        a.m->col = 0;
        return 1;
    }

    const int16_t tail = int16_t(length - a.col);
    mem_handle h = 0;
    line* rest = new_record(a.s->chain, roomy(tail), &h);
    std::memcpy(line_text(rest), line_text(a.l) + a.col, size_t(tail));
    rest->length = tail;
    a.l->length = a.col;
    changed(a.s, a.row);
    insert_line(a.row + 1, h);
    marks_split(a.s, int32_t(a.row), a.col);
    return 1;
}

int16_t join_line(uint16_t i) {
    at_mark a;
    if (!locate(i, &a) || a.row == 0) return 0;
    line* above = line_record(a.s, a.row - 1);
    const int16_t p = above->length, q = a.l->length;
    if (p + q > max_line_length) return refuse();
    if (p + q > above->capacity) above = regrow(a.s, a.row - 1, roomy(p + q));
    std::memcpy(line_text(above) + p, line_text(a.l), size_t(q));
    above->length = int16_t(p + q);
    marks_join(a.s, int32_t(a.row), p);
    changed(a.s, a.row - 1);
    return delete_lines(a.row, 1);
}

int16_t insert_char(uint16_t i, char c) {
    at_mark a;
    if (!locate(i, &a)) return 0;
    const int16_t length = a.l->length;
    if (std::max(a.col, length) + 1 > max_line_length) return refuse();
    line* l = a.l;
    if (a.col >= length) {
        l = extend_to(a.s, a.row, a.col);
    } else {
        if (length == l->capacity) l = regrow(a.s, a.row, roomy(length));
        char* t = line_text(l);
        std::memmove(t + a.col + 1, t + a.col, size_t(length - a.col));
        l->length = int16_t(length + 1);
    }
    line_text(l)[a.col] = c;
    changed(a.s, a.row);
    marks_insert_char(a.s, int32_t(a.row), a.col);
    return 1;
}

int16_t overwrite_char(uint16_t i, char c) {
    at_mark a;
    if (!locate(i, &a)) return 0;
    line* l = a.l;
    if (a.col >= l->length) {
        if (a.col + 1 > max_line_length) return refuse();
        l = extend_to(a.s, a.row, a.col);
    }
    line_text(l)[a.col] = c;
    changed(a.s, a.row);
    a.m->col = int16_t(a.col + 1);
    return 1;
}

int16_t delete_char(uint16_t i) {
    at_mark a;
    if (!locate(i, &a) || a.col >= a.l->length) return 0;
    char* t = line_text(a.l);
    std::memmove(t + a.col, t + a.col + 1, size_t(a.l->length - a.col - 1));
    a.l->length = int16_t(a.l->length - 1);
    changed(a.s, a.row);
    marks_delete_char(a.s, int32_t(a.row), a.col);
    return 1;
}

int16_t insert_text(uint16_t i, std::string_view text) {
    at_mark a;
    if (!locate(i, &a)) return 0;
    if (std::max<size_t>(size_t(a.col), size_t(a.l->length)) + text.size() > size_t(max_line_length))
        return refuse();
    for (char c : text) insert_char(i, c);
    return 1;
}

int16_t overwrite_text(uint16_t i, std::string_view text) {
    at_mark a;
    if (!locate(i, &a)) return 0;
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

int16_t append_line_part(mem_handle target, mem_handle h, int16_t from, int16_t to) {
    sheet* s = sheet_at(target);
    if (!lines_fit(s, 1)) return refuse();
    const line* src = h != 0 ? static_cast<const line*>(deref(h)) : &empty_line;
    if (to < 0 || to > src->length) to = src->length;
    from = std::max<int16_t>(from, 0);
    const int16_t length = from < to ? int16_t(to - from) : int16_t(0);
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
