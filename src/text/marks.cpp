/*
 * Keeps a sheet's marks in one growable table and moves them along with the text. Slots are handed
 * out by index and reused once freed, so an index stays good while the table itself moves to a
 * bigger block. The stepping functions change one mark and leave it as it was when they refuse.
 * The adjustment passes scan all slots up to mark_count and rely on row -1 to pass over free ones.
 */
#include "text/marks.h"

#include <cstring>

#include "platform/terminal.h"

namespace {

mark* table(sheet* s) { return static_cast<mark*>(deref(s->marks)); }

// Capacity after c: half as much again, e.g. 10, 15, 22, 33, 49.
constexpr uint16_t grown_capacity(uint16_t c) { return uint16_t(c + c / 2); }

// Together these two checks pin max_mark_capacity to the last growth step that fits in a block, so
// grow_table needs only one comparison to stop.
static_assert(grown_capacity(max_mark_capacity) * sizeof(mark) > max_block_bytes);
static_assert(max_mark_capacity * sizeof(mark) <= max_block_bytes);

int16_t grow_table(sheet* s) {
    const uint16_t capacity = grown_capacity(s->mark_capacity);
    if (s->mark_capacity >= max_mark_capacity) return 0;
    mem_handle h = 0;
    void* to = heap_alloc(s->chain, uint16_t(capacity * sizeof(mark)), &h);
    // Only slots handed out so far are copied; the rest hold nothing until new_mark sets them. The
    // old table is freed after the copy, which leaves earlier mark pointers dead.
    std::memcpy(to, deref(s->marks), s->mark_count * sizeof(mark));
    heap_free(s->marks);
    s->marks = h;
    s->mark_capacity = capacity;
    return 1;
}

}  // namespace

uint16_t new_mark(sheet* s) {
    mark* m = table(s);
    uint16_t i = 0;
    while (i < s->mark_count && m[i].row != free_mark_row) ++i;
    // No free slot was found, so mark_count must rise. With capacity 10 and 9 slots in use the
    // table grows to 15 before the tenth is taken.
    if (i == s->mark_count) {
        // Taking the last slot grows the table first.
        if (s->mark_count + 1 >= s->mark_capacity && !grow_table(s)) {
            term_beep();
            return no_mark;
        }
        ++s->mark_count;
        // grow_table may have replaced the table, so the pointer is fetched again.
        m = table(s);
    }
    m[i].row = 0;
    m[i].col = 0;
    return i;
}

uint16_t new_mark() { return new_mark(current_sheet()); }

// The slot stays in the table, so the other marks keep their indices; new_mark finds it by this
// row.
void free_mark(sheet* s, uint16_t i) { mark_of(s, i)->row = free_mark_row; }

void free_mark(uint16_t i) { free_mark(current_sheet(), i); }

int16_t mark_move(uint16_t i, int16_t direction, int32_t n) {
    const sheet* s = current_sheet();
    mark* m = mark_of(current_sheet(), i);
    if (n < 0) return 0;
    // Held in 64 bits so that row + n cannot overflow for a large n.
    const int64_t row = m->row;
    const int32_t col = m->col;
    switch (direction) {
    case mark_up:
        if (row < n) return 0;
        m->row = int32_t(row - n);
        return 1;
    case mark_down:
        // In a sheet of 100 lines, row 95 can go down 4 to row 99, but 5 is refused. The column is
        // kept even if the new line is shorter.
        if (row + n >= int64_t(s->line_count)) return 0;
        m->row = int32_t(row + n);
        return 1;
    case mark_left:
        if (col < n) return 0;
        m->col = int16_t(col - n);
        return 1;
    case mark_right:
        if (int64_t(col) + n >= max_mark_col) return 0;
        m->col = int16_t(col + n);
        return 1;
    default:
        return 0;
    }
}

int16_t mark_step(sheet* s, uint16_t i, int16_t direction) {
    mark* m = mark_of(s, i);
    // Signed, so that a sheet without lines gives -1 and downward steps are refused.
    const int64_t last = int64_t(s->line_count) - 1;
    switch (direction) {
    case mark_up:
        if (m->row <= 0) return 0;
        m->row = m->row - 1;
        return 1;
    case mark_down:
        if (m->row >= last) return 0;
        m->row = m->row + 1;
        return 1;
    case mark_left:
        if (m->col > 0) {
            m->col = int16_t(m->col - 1);
            return 1;
        }
        if (m->row <= 0) return 0;
        m->row = m->row - 1;
        m->col = line_length(s, uint32_t(m->row));
        return 1;
    case mark_right:
        // A mark at or past the end of its line goes to the start of the next one instead.
        if (m->col < line_length(s, uint32_t(m->row))) {
            m->col = int16_t(m->col + 1);
            return 1;
        }
        if (m->row >= last) return 0;
        m->row = m->row + 1;
        m->col = 0;
        return 1;
    default:
        return 0;
    }
}

void copy_mark(uint16_t i, uint16_t j) {
    mark* m = table(current_sheet());
    m[i].row = m[j].row;
    m[i].col = m[j].col;
}

// The arguments read backwards: the result is about j standing before i. Equal positions give 0.
int16_t mark_before(uint16_t i, uint16_t j) {
    const mark* m = table(current_sheet());
    const int32_t ri = m[i].row, rj = m[j].row;
    return rj < ri || (rj == ri && m[j].col < m[i].col);
}

// Free slots have row -1, which no line number matches, and no pass below
// moves a mark of row -1.

void marks_insert_char(sheet* s, int32_t r, int16_t k) {
    mark* m = table(s);
    for (uint16_t i = 0; i < s->mark_count; ++i)
        if (m[i].row == r && m[i].col >= k) m[i].col = int16_t(m[i].col + 1);
}

// A mark at k stays and then stands on the character that followed the deleted one.
void marks_delete_char(sheet* s, int32_t r, int16_t k) {
    mark* m = table(s);
    for (uint16_t i = 0; i < s->mark_count; ++i)
        if (m[i].row == r && m[i].col > k) m[i].col = int16_t(m[i].col - 1);
}

void marks_split(sheet* s, int32_t r, int16_t k) {
    mark* m = table(s);
    for (uint16_t i = 0; i < s->mark_count; ++i) {
        if (m[i].row == r && m[i].col >= k) {
            m[i].row = r + 1;
            m[i].col = int16_t(m[i].col - k);
        }
    }
}

// With p = 5, a mark at column 2 of line a lands at column 7 of the line above.
void marks_join(sheet* s, int32_t a, int16_t p) {
    mark* m = table(s);
    for (uint16_t i = 0; i < s->mark_count; ++i) {
        if (m[i].row == a) {
            m[i].row = a - 1;
            m[i].col = int16_t(m[i].col + p);
        }
    }
}

void marks_insert(sheet* s, int32_t a, int32_t n) {
    mark* m = table(s);
    for (uint16_t i = 0; i < s->mark_count; ++i)
        if (m[i].row >= a) m[i].row = m[i].row + n;
}

void marks_delete(sheet* s, int32_t a, int32_t n) {
    mark* m = table(s);
    const int32_t count = int32_t(s->line_count);
    for (uint16_t i = 0; i < s->mark_count; ++i) {
        const int32_t row = m[i].row;
        if (row >= a + n) {
            m[i].row = row - n;
        } else if (row >= a) {
            // Onto the line that follows the deleted ones, or the new last
            // line when none follows.
            m[i].row = a < count ? a : count - 1;
            m[i].col = 0;
        }
    }
}
