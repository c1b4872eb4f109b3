/*
 * Carries out text edits on a sheet's line records and on the paged index of their handles.
 * Character edits change one record in place, or first move it through regrow when its capacity is
 * too small, then report through line_text_changed. Edits that add or remove lines end in
 * attach_lines or detach_lines, which shift index entries in pieces that stay within one page and
 * bring line_count, marks and views into step. Splitting and joining rewrite the text around those
 * two calls, and the order of their mark adjustments matters.
 */
#include "text/line_store.h"

#include <algorithm>
#include <cstring>

#include "text/marks.h"
#include "text/view.h"
#include "text/view_changes.h"

namespace {

// The pointer serves only up to the end of n's page, because the next block is a separate page.
// Callers therefore copy in pieces bounded by room_after or room_before.
mem_handle* block_entries(sheet* s, uint32_t n) {
    return static_cast<mem_handle*>(deref(s->blocks[n / lines_per_block])) + n % lines_per_block;
}

// Entries still open in the block of n, from n on and before n + 1.
uint32_t room_after(uint32_t n) { return lines_per_block - n % lines_per_block; }
// The end is exclusive and at least 1. Subtracting 1 first makes a page boundary count as a full
// block: 2048 gives 2048 rather than 0, and 2050 gives 2.
uint32_t room_before(uint32_t end) { return (end - 1) % lines_per_block + 1; }

}  // namespace

line* new_record(uint16_t chain, int16_t capacity, mem_handle* h) {
    auto* l = static_cast<line*>(heap_alloc(chain, uint16_t(sizeof(line) + capacity), h));
    l->length = 0;
    l->capacity = capacity;
    return l;
}

// Pointers to the line's old record are dead afterwards, so callers go on with the one returned.
// The capacity must be at least the old length, since the text is copied whole.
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

line* extend_to(sheet* s, uint32_t n, int16_t k) {
    line* l = line_record(s, n);
    // Index k itself must fit, so k equal to the capacity already regrows: with capacity 8 and k =
    // 8 the new capacity is 16.
    if (k >= l->capacity) l = regrow(s, n, roomy(k));
    std::memset(line_text(l) + l->length, ' ', size_t(k - l->length));
    // The length already counts the character at k, although the blanks stop at k - 1.
    l->length = int16_t(k + 1);
    return l;
}

// In the order that never overwrites what is still to be moved, one
// block-sized piece at a time.
void move_handles(sheet* s, uint32_t from, uint32_t to, uint32_t count) {
    if (to > from) {
        while (count > 0) {
            const uint32_t src_end = from + count, dst_end = to + count;
            // Pieces are taken from the top end down. Moving 10 entries from 2040 to 2050 first
            // moves 2 (2048 and 2049, all that the source's last page holds), then the 8 below
            // them.
            const uint32_t piece = std::min({count, room_before(src_end), room_before(dst_end)});
            std::memmove(block_entries(s, dst_end - piece), block_entries(s, src_end - piece),
                         piece * sizeof(mem_handle));
            count -= piece;
        }
    } else {
        while (count > 0) {
            // Moving 5 entries from 2050 down to 2046 takes 2 first, which fill the target's page,
            // then 3 at the start of the next.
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

void take_blocks(sheet* s, uint32_t count) {
    // A count of 2049 needs blocks 0 and 1. Pages already there keep their entries.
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

void insert_char_at(sheet* s, uint32_t row, int16_t col, char c) {
    line* l = line_record(s, row);
    const int16_t length = l->length;
    // A full record must grow before the tail shifts; one of capacity 0 gets 8. The length has to
    // be below max_line_length, because roomy goes no higher.
    if (length == l->capacity) l = regrow(s, row, roomy(length));
    char* t = line_text(l);
    std::memmove(t + col + 1, t + col, size_t(length - col));
    t[col] = c;
    l->length = int16_t(length + 1);
    line_text_changed(s, row);
    marks_insert_char(s, int32_t(row), col);
}

void delete_char_at(sheet* s, uint32_t row, int16_t col) {
    line* l = line_record(s, row);
    char* t = line_text(l);
    std::memmove(t + col, t + col + 1, size_t(l->length - col - 1));
    l->length = int16_t(l->length - 1);
    line_text_changed(s, row);
    marks_delete_char(s, int32_t(row), col);
}

void put_char_at(sheet* s, uint32_t row, int16_t col, char c) {
    line_text(line_record(s, row))[col] = c;
    line_text_changed(s, row);
}

void pad_line(sheet* s, uint32_t row, int16_t n) {
    line* l = line_record(s, row);
    const int32_t length = l->length + n;
    if (length > l->capacity) l = regrow(s, row, roomy(length));
    std::memset(line_text(l) + l->length, ' ', size_t(n));
    l->length = int16_t(length);
    line_text_changed(s, row);
}

void cut_line_end(sheet* s, uint32_t row, int16_t n) {
    line* l = line_record(s, row);
    // Only the length shrinks; the capacity stays, so later typing can reuse the room.
    l->length = int16_t(l->length - n);
    line_text_changed(s, row);
}

void split_line_at(sheet* s, uint32_t row, int16_t col) {
    line* l = line_record(s, row);
    // Splitting at the end of the line gives a tail of 0 and so an empty new line.
    const int16_t tail = int16_t(l->length - col);
    mem_handle h = 0;
    line* rest = new_record(s->chain, roomy(tail), &h);
    std::memcpy(line_text(rest), line_text(l) + col, size_t(tail));
    rest->length = tail;
    l->length = col;
    line_text_changed(s, row);
    uint8_t handle[sizeof h];
    std::memcpy(handle, &h, sizeof h);
    attach_lines(s, row + 1, 1, handle);
    // attach_lines has already moved the marks of the lines below. Splitting the marks first would
    // let it push those just sent to row + 1 on to row + 2.
    marks_split(s, int32_t(row), col);
}

void join_line_at(sheet* s, uint32_t row) {
    line* above = line_record(s, row - 1);
    const line* l = line_record(s, row);
    const int16_t p = above->length, q = l->length;
    if (p + q > above->capacity) above = regrow(s, row - 1, roomy(p + q));
    std::memcpy(line_text(above) + p, line_text(l), size_t(q));
    above->length = int16_t(p + q);
    // This must come before detach_lines, whose marks_delete would send marks still on this row to
    // column 0 of another line.
    marks_join(s, int32_t(row), p);
    line_text_changed(s, row - 1);
    // detach_lines drops the handle without freeing the record, so the record is freed here, once
    // its text is copied.
    heap_free(line_handle(s, row));
    detach_lines(s, row, 1, nullptr);
}

void attach_lines(sheet* s, uint32_t at, uint32_t n, const uint8_t* handles) {
    const uint32_t count = s->line_count;
    // The shifted entries may land in a block that has no page yet, so pages come before the move.
    take_blocks(s, count + n);
    move_handles(s, at, at + n, count - at);
    for (uint32_t done = 0; done < n;) {
        const uint32_t piece = std::min(n - done, room_after(at + done));
        std::memcpy(block_entries(s, at + done), handles + size_t(done) * sizeof(mem_handle),
                    piece * sizeof(mem_handle));
        done += piece;
    }
    s->line_count = count + n;
    s->modified = 1;
    marks_insert(s, int32_t(at), int32_t(n));
    line_inserted(s->first_view, at, n);
}

void detach_lines(sheet* s, uint32_t at, uint32_t n, uint8_t* out) {
    const uint32_t count = s->line_count;
    // The handles are saved before the gap closes, because the move below overwrites their
    // entries.
    for (uint32_t done = 0; out && done < n;) {
        const uint32_t piece = std::min(n - done, room_after(at + done));
        std::memcpy(out + size_t(done) * sizeof(mem_handle), block_entries(s, at + done),
                    piece * sizeof(mem_handle));
        done += piece;
    }
    move_handles(s, at + n, at, count - at - n);
    release_line_blocks(s, count - n);
    s->modified = 1;
    line_deleted(s->first_view, at, n);
    // marks_delete reads line_count to find the new last line, so the count drops first.
    s->line_count = count - n;
    marks_delete(s, int32_t(at), int32_t(n));
}

// The old record is not freed; its handle passes to the caller. Marks keep their columns even if
// the new text is shorter.
mem_handle replace_line(sheet* s, uint32_t row, mem_handle h) {
    const mem_handle old = line_handle(s, row);
    set_line_handle(s, row, h);
    line_text_changed(s, row);
    return old;
}
