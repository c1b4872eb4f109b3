#include "text/undo.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/terminal.h"
#include "text/line_store.h"
#include "text/marks.h"
#include "text/view.h"

// The log: records one after another in chunks, each chunk a heap block
// of a page of its own in the history's chain, linked both ways. A record
// starts and ends with its kind, so the log reads forwards (redo) and
// backwards (undo); no record spans two chunks, so lines go in pieces of
// at most lines_per_record. `now` is where the applied records end; the
// records after it are what redo does again.
//
// A step record links to the step before and after it, so that whole steps
// are dropped without reading their records, unless they hold lines.
//
// Who holds a line record the history names: lines_removed, done: the
// history; taken back: the sheet. lines_added, done: the sheet (the slots
// are written when it is taken back); taken back: the history.
// line_replaced: the record not in the sheet is the history's.

namespace {

constexpr uint16_t chunk_bytes = max_block_bytes;
constexpr uint16_t chunk_head = 10;  // prev, next, used
constexpr uint16_t small_bytes = undo_line_record_bytes;
constexpr uint16_t step_bytes = 40;
constexpr uint16_t replaced_bytes = 20;
constexpr uint32_t lines_per_record = 2000;
constexpr uint16_t lines_bytes(uint32_t n) { return uint16_t(12 + 4 * n); }
static_assert(chunk_head + lines_bytes(lines_per_record) <= chunk_bytes);

constexpr uint32_t no_id = 0xffffffffu;
// Step flags.
constexpr uint8_t step_typing = 1;  // made by typed characters only
constexpr uint8_t step_lines = 2;   // holds records of lines

uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

struct log_pos {
    mem_handle chunk = 0;
    uint16_t off = 0;
    bool operator==(const log_pos&) const = default;
};

struct history {
    mem_handle self;
    mem_handle next;  // the next history of the list of all
    uint16_t chain;
    mem_handle first_chunk;  // 0: the log is empty
    mem_handle last_chunk;
    uint16_t front_off;  // the oldest record in first_chunk, always a step
    log_pos now;
    log_pos top_step;   // the last applied step; chunk 0: none
    log_pos last_step;  // the last step of the log; chunk 0: none
    uint32_t now_id;    // the text as it is now: the id of its step
    uint32_t saved_id;  // the text as saved or loaded; no_id: not reachable
    uint32_t next_id;
    uint32_t open_serial;       // the command that may still add to the top step
    uint32_t suspended_serial;  // the command whose step was too big to keep
    uint32_t bytes;  // what it is charged; a heap holds less than 4 GiB
};
// The record is only 4-byte aligned in the heap.
static_assert(alignof(history) <= 4);

struct undo_state {
    uint32_t serial = 1;  // one for each command, from the step boundaries
    bool typing = false;  // the running command types a character
    // The cursor when the running command started.
    const sheet* snap_sheet = nullptr;
    int32_t snap_row = 0;
    int16_t snap_col = 0;
    uint32_t snap_serial = 0;
    // The history and chunk undo_tail writes into.
    history* tail_history = nullptr;
    mem_handle tail_chunk = 0;
    mem_handle first_history = 0;
    uint64_t total = 0;
    bool trim_pending = false;
};
undo_state us;

uint8_t* chunk_at(mem_handle c) { return static_cast<uint8_t*>(deref(c)); }
mem_handle chunk_prev(mem_handle c) { return load32(chunk_at(c)); }
mem_handle chunk_next(mem_handle c) { return load32(chunk_at(c) + 4); }
uint16_t chunk_used(mem_handle c) { return load16(chunk_at(c) + 8); }
void set_prev(mem_handle c, mem_handle p) { store32(chunk_at(c), p); }
void set_next(mem_handle c, mem_handle n) { store32(chunk_at(c) + 4, n); }
void set_used(mem_handle c, uint16_t u) { store16(chunk_at(c) + 8, u); }

uint8_t* at(log_pos p) { return chunk_at(p.chunk) + p.off; }

history* history_at(mem_handle h) { return static_cast<history*>(deref(h)); }
history* history_of(const sheet* s) { return s->history ? history_at(s->history) : nullptr; }

uint64_t heap_bytes() {
    return uint64_t(std::clamp<uint32_t>(heap_page_table_size, 9, 65535)) * page_bytes;
}

log_pos end_of(const history* h) {
    if (!h->last_chunk) return {};
    return {h->last_chunk, chunk_used(h->last_chunk)};
}
bool at_end(const history* h, log_pos p) { return p == end_of(h); }
log_pos front_of(const history* h) { return {h->first_chunk, h->front_off}; }

bool is_lines(uint8_t kind) {
    return kind == uint8_t(undo_kind::lines_added) || kind == uint8_t(undo_kind::lines_removed);
}

uint16_t size_from_start(const uint8_t* r) {
    const uint8_t kind = r[0];
    if (kind == uint8_t(undo_kind::step)) return step_bytes;
    if (kind == uint8_t(undo_kind::line_replaced)) return replaced_bytes;
    if (is_lines(kind)) return lines_bytes(load16(r + 2));
    return small_bytes;
}

uint16_t size_from_end(const uint8_t* end) {
    const uint8_t kind = end[-1];
    if (kind == uint8_t(undo_kind::step)) return step_bytes;
    if (kind == uint8_t(undo_kind::line_replaced)) return replaced_bytes;
    if (is_lines(kind)) return lines_bytes(load16(end - 4));
    return small_bytes;
}

// The record after the one at p; at a chunk's end, the next chunk's start.
log_pos next_record(log_pos p) {
    p.off = uint16_t(p.off + size_from_start(at(p)));
    if (p.off == chunk_used(p.chunk) && chunk_next(p.chunk) != 0) return {chunk_next(p.chunk), chunk_head};
    return p;
}

// The record that ends at p.
log_pos prev_record(log_pos p) {
    if (p.off == chunk_head) {
        p.chunk = chunk_prev(p.chunk);
        p.off = chunk_used(p.chunk);
    }
    p.off = uint16_t(p.off - size_from_end(at(p)));
    return p;
}

// Fields of a step record.
struct step_info {
    uint8_t flags = 0;
    int32_t before_row = 0;
    int16_t before_col = 0;
    int32_t after_row = 0;
    int16_t after_col = 0;
    uint32_t id = 0;
    uint32_t before_id = 0;
    log_pos prev;
    log_pos next;
};

step_info read_step(log_pos p) {
    const uint8_t* r = at(p);
    step_info st;
    st.flags = r[1];
    st.before_row = int32_t(load32(r + 4));
    st.before_col = int16_t(load16(r + 8));
    st.after_col = int16_t(load16(r + 10));
    st.after_row = int32_t(load32(r + 12));
    st.id = load32(r + 16);
    st.before_id = load32(r + 20);
    st.prev = {load32(r + 24), load16(r + 28)};
    st.next = {load32(r + 30), load16(r + 34)};
    return st;
}

void write_step(uint8_t* r, const step_info& st) {
    std::memset(r, 0, step_bytes);
    r[0] = r[step_bytes - 1] = uint8_t(undo_kind::step);
    r[1] = st.flags;
    store32(r + 4, uint32_t(st.before_row));
    store16(r + 8, uint16_t(st.before_col));
    store16(r + 10, uint16_t(st.after_col));
    store32(r + 12, uint32_t(st.after_row));
    store32(r + 16, st.id);
    store32(r + 20, st.before_id);
    store32(r + 24, st.prev.chunk);
    store16(r + 28, st.prev.off);
    store32(r + 30, st.next.chunk);
    store16(r + 34, st.next.off);
}

void set_step_next(log_pos p, log_pos next) {
    store32(at(p) + 30, next.chunk);
    store16(at(p) + 34, next.off);
}
void set_step_prev(log_pos p, log_pos prev) {
    store32(at(p) + 24, prev.chunk);
    store16(at(p) + 28, prev.off);
}
void set_step_after(log_pos p, int32_t row, int16_t col) {
    store16(at(p) + 10, uint16_t(col));
    store32(at(p) + 12, uint32_t(row));
}

void write_small(uint8_t* r, undo_kind kind, uint32_t row, int16_t col, char before, char after) {
    r[0] = r[small_bytes - 1] = uint8_t(kind);
    r[1] = uint8_t(before);
    r[2] = uint8_t(after);
    r[3] = 0;
    store32(r + 4, row);
    store16(r + 8, uint16_t(col));
    r[10] = 0;
}

uint32_t record_size(mem_handle h) {
    return uint32_t(sizeof(line)) + uint32_t(static_cast<const line*>(deref(h))->capacity);
}

void charge(history* h, int64_t delta) {
    h->bytes = uint32_t(int64_t(h->bytes) + delta);
    us.total = uint64_t(int64_t(us.total) + delta);
    if (delta > 0 && (h->bytes > undo_sheet_cap() || us.total > undo_total_cap())) us.trim_pending = true;
}

// What undo_tail wrote goes into the log's bookkeeping, and undo_tail
// stops, before anything else reads or changes a log.
void flush_fast() {
    undo_tail_state& t = undo_tail;
    if (!t.s) return;
    set_used(us.tail_chunk, uint16_t(t.tail - chunk_at(us.tail_chunk)));
    us.tail_history->now = end_of(us.tail_history);
    t = {};
}

// Room for a record at the log's end, in a new chunk when the last one is
// full.
uint8_t* reserve(history* h, uint16_t size) {
    if (h->last_chunk) {
        const uint16_t used = chunk_used(h->last_chunk);
        if (used + size <= chunk_bytes) {
            set_used(h->last_chunk, uint16_t(used + size));
            return chunk_at(h->last_chunk) + used;
        }
    }
    mem_handle c = 0;
    auto* p = static_cast<uint8_t*>(heap_alloc(h->chain, chunk_bytes, &c));
    store32(p, h->last_chunk);
    store32(p + 4, 0);
    store16(p + 8, uint16_t(chunk_head + size));
    if (h->last_chunk) {
        set_next(h->last_chunk, c);
    } else {
        h->first_chunk = c;
        h->front_off = chunk_head;
    }
    h->last_chunk = c;
    charge(h, page_bytes);
    return p + chunk_head;
}

log_pos pos_of(const history* h, const uint8_t* p) {
    return {h->last_chunk, uint16_t(p - chunk_at(h->last_chunk))};
}

void free_lines_of(history* h, const uint8_t* r, uint32_t n) {
    int64_t freed = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const mem_handle l = load32(r + 8 + 4 * i);
        if (!l) continue;
        freed += record_size(l);
        heap_free(l);
    }
    charge(h, -freed);
}

// The line records a record holds for the history go back to the heap;
// `done`: the record is applied.
void free_held(history* h, const uint8_t* r, bool done) {
    const auto kind = undo_kind(r[0]);
    if (kind == undo_kind::lines_removed && done) free_lines_of(h, r, load16(r + 2));
    if (kind == undo_kind::lines_added && !done) free_lines_of(h, r, load16(r + 2));
    if (kind == undo_kind::line_replaced) {
        const mem_handle l = load32(r + (done ? 8 : 12));
        charge(h, -int64_t(record_size(l)));
        heap_free(l);
    }
}

// Every record from p to stop gives back what it holds.
void free_held_between(history* h, log_pos p, log_pos stop, bool done) {
    while (p != stop) {
        free_held(h, at(p), done);
        p = next_record(p);
    }
}

void free_chunk(history* h, mem_handle c) {
    heap_free(c);
    charge(h, -int64_t(page_bytes));
}

void empty_log(history* h) {
    for (mem_handle c = h->first_chunk; c != 0;) {
        const mem_handle n = chunk_next(c);
        free_chunk(h, c);
        c = n;
    }
    h->first_chunk = h->last_chunk = 0;
    h->front_off = 0;
    h->now = h->top_step = h->last_step = {};
}

// Every record from p on goes; p is a step's start (or the end).
void cut_log_at(history* h, log_pos p) {
    if (p == front_of(h)) {
        empty_log(h);
        return;
    }
    for (mem_handle c = chunk_next(p.chunk); c != 0;) {
        const mem_handle n = chunk_next(c);
        free_chunk(h, c);
        c = n;
    }
    set_next(p.chunk, 0);
    set_used(p.chunk, p.off);
    h->last_chunk = p.chunk;
    // A chunk left empty goes too; the log's end is then the end of the
    // chunk before.
    if (p.off == chunk_head) {
        const mem_handle prev = chunk_prev(p.chunk);
        free_chunk(h, p.chunk);
        set_next(prev, 0);
        h->last_chunk = prev;
    }
}

// The whole log goes, what it holds with it; the text stays as it is.
void clear_log(history* h) {
    if (h->first_chunk) {
        bool done = h->top_step.chunk != 0;
        for (log_pos p = front_of(h), e = end_of(h); p != e; p = next_record(p)) {
            if (p == h->now) done = false;
            free_held(h, at(p), done);
        }
    }
    empty_log(h);
    h->open_serial = 0;
}

void drop_front_step(history* h) {
    const log_pos p = front_of(h);
    const step_info st = read_step(p);
    const log_pos stop = st.next.chunk ? st.next : end_of(h);
    if (st.flags & step_lines) free_held_between(h, next_record(p), stop, h->top_step.chunk != 0);
    if (h->top_step == p) h->top_step = {};
    if (!st.next.chunk) {
        empty_log(h);
        return;
    }
    for (mem_handle c = h->first_chunk; c != st.next.chunk;) {
        const mem_handle n = chunk_next(c);
        free_chunk(h, c);
        c = n;
    }
    h->first_chunk = st.next.chunk;
    set_prev(h->first_chunk, 0);
    h->front_off = st.next.off;
    set_step_prev(st.next, {});
}

void drop_back_step(history* h) {
    const log_pos p = h->last_step;
    const step_info st = read_step(p);
    if (st.flags & step_lines) free_held_between(h, next_record(p), end_of(h), false);
    const bool now_here = h->now == p;
    cut_log_at(h, p);
    h->last_step = st.prev;
    if (st.prev.chunk) set_step_next(st.prev, {});
    if (now_here) h->now = end_of(h);
}

// One step less: the oldest applied one, or when none is applied the
// newest taken back. The step still open for the running command cannot
// be kept in part: the whole history goes and that command records no
// more. False when there was nothing to drop.
bool drop_one(history* h) {
    if (h->top_step.chunk) {
        if (h->top_step == front_of(h) && h->open_serial == us.serial) {
            clear_log(h);
            h->suspended_serial = us.serial;
            return true;
        }
        drop_front_step(h);
        return true;
    }
    if (h->last_step.chunk) {
        drop_back_step(h);
        return true;
    }
    return false;
}

// At a point where every record made is applied: the histories back
// within their bounds.
void trim() {
    if (!us.trim_pending) return;
    us.trim_pending = false;
    flush_fast();
    for (mem_handle g = us.first_history; g != 0; g = history_at(g)->next) {
        history* h = history_at(g);
        while (h->bytes > undo_sheet_cap() && drop_one(h)) {
        }
    }
    for (bool dropped = true; dropped && us.total > undo_total_cap();) {
        dropped = false;
        for (mem_handle g = us.first_history; g != 0 && us.total > undo_total_cap(); g = history_at(g)->next)
            if (drop_one(history_at(g))) dropped = true;
    }
}

history* new_history(sheet* s) {
    const uint16_t chain = new_chain();
    mem_handle self = 0;
    auto* h = new (heap_alloc_aligned(chain, sizeof(history), &self)) history{};
    h->self = self;
    h->chain = chain;
    h->next_id = 1;
    h->next = us.first_history;
    us.first_history = self;
    s->history = self;
    charge(h, page_bytes);
    return h;
}

void drop_history(sheet* s) {
    history* h = history_of(s);
    if (us.first_history == h->self) {
        us.first_history = h->next;
    } else {
        for (mem_handle g = us.first_history; g != 0; g = history_at(g)->next) {
            if (history_at(g)->next == h->self) {
                history_at(g)->next = h->next;
                break;
            }
        }
    }
    us.total -= h->bytes;
    release_chain(h->chain);
    s->history = 0;
    if (us.snap_sheet == s) us.snap_sheet = nullptr;
}

// The saved state as the modified flag tells it: clear means the text is
// as saved now; set where the saved state was means it never was saved.
void note_saved_state(history* h, const sheet* s) {
    if (!s->modified)
        h->saved_id = h->now_id;
    else if (h->saved_id == h->now_id)
        h->saved_id = no_id;
}

void open_step(history* h, sheet* s, uint32_t row, int16_t col) {
    note_saved_state(h, s);
    if (!at_end(h, h->now)) {
        // A new change: what redo could do again goes.
        free_held_between(h, h->now, end_of(h), false);
        const log_pos here = h->now;
        cut_log_at(h, here);
        h->last_step = h->top_step;
        if (h->top_step.chunk) set_step_next(h->top_step, {});
    }
    uint8_t* r = reserve(h, step_bytes);
    const log_pos here = pos_of(h, r);
    step_info st;
    st.flags = us.typing ? step_typing : 0;
    if (us.snap_sheet == s && us.snap_serial == us.serial) {
        st.before_row = us.snap_row;
        st.before_col = us.snap_col;
    } else {
        st.before_row = int32_t(row);
        st.before_col = col;
    }
    st.after_row = st.before_row;
    st.after_col = st.before_col;
    st.id = h->next_id++;
    st.before_id = h->now_id;
    st.prev = h->last_step;
    write_step(r, st);
    if (h->last_step.chunk) set_step_next(h->last_step, here);
    h->last_step = h->top_step = here;
    h->now_id = st.id;
    h->open_serial = us.serial;
}

// The history a record of sheet s goes to, with its step open; null when
// nothing is recorded. Only the first record of an edit may trim: the
// records of one edit stand together until the edit is done.
history* recording(sheet* s, uint32_t row, int16_t col, bool first_of_edit) {
    flush_fast();
    if (s->first_view == 0) return nullptr;
    history* h = history_of(s);
    if (!h) h = new_history(s);
    if (first_of_edit) trim();
    if (h->suspended_serial == us.serial) return nullptr;
    if (h->open_serial != us.serial) open_step(h, s, row, col);
    return h;
}

void mark_lines(history* h) { at(h->top_step)[1] |= step_lines; }

void write_lines(uint8_t* r, undo_kind kind, uint32_t at_line, uint32_t n) {
    r[0] = uint8_t(kind);
    r[1] = 0;
    store16(r + 2, uint16_t(n));
    store32(r + 4, at_line);
    uint8_t* tail = r + lines_bytes(n) - 4;
    store16(tail, uint16_t(n));
    tail[2] = 0;
    tail[3] = uint8_t(kind);
}

// Replaying records. Each checks that it fits the sheet as it is before it
// changes anything; false when it does not.

struct small_fields {
    uint32_t row;
    int16_t col;
    char before, after;
};

small_fields small_of(const uint8_t* r) {
    return {load32(r + 4), int16_t(load16(r + 8)), char(r[1]), char(r[2])};
}

bool char_is(const sheet* s, uint32_t row, int16_t col, char c) {
    const line* l = line_at(s, row);
    return col >= 0 && col < l->length && line_text(l)[col] == c;
}

int64_t sizes_of(const uint8_t* handles, uint32_t n) {
    int64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum += record_size(load32(handles + 4 * i));
    return sum;
}

bool lines_in(sheet* s, history* h, uint8_t* r) {
    const uint32_t n = load16(r + 2), first = load32(r + 4);
    if (first > s->line_count || uint64_t(s->line_count) + n > max_lines) return false;
    attach_lines(s, first, n, r + 8);
    charge(h, -sizes_of(r + 8, n));
    return true;
}

bool lines_out(sheet* s, history* h, uint8_t* r) {
    const uint32_t n = load16(r + 2), first = load32(r + 4);
    if (uint64_t(first) + n > s->line_count || n >= s->line_count) return false;
    detach_lines(s, first, n, r + 8);
    charge(h, sizes_of(r + 8, n));
    return true;
}

bool swap_line(sheet* s, history* h, uint8_t* r, bool undo) {
    const uint32_t row = load32(r + 4);
    const mem_handle old_line = load32(r + 8), new_line = load32(r + 12);
    const mem_handle from = undo ? new_line : old_line, to = undo ? old_line : new_line;
    if (row >= s->line_count || line_handle(s, row) != from) return false;
    replace_line(s, row, to);
    charge(h, int64_t(record_size(from)) - int64_t(record_size(to)));
    return true;
}

bool undo_record_at(sheet* s, history* h, uint8_t* r) {
    const auto kind = undo_kind(r[0]);
    if (kind == undo_kind::lines_added) return lines_out(s, h, r);
    if (kind == undo_kind::lines_removed) return lines_in(s, h, r);
    if (kind == undo_kind::line_replaced) return swap_line(s, h, r, true);
    const small_fields f = small_of(r);
    if (kind == undo_kind::line_joined) {
        // The row joined is gone: the line above it is split again.
        if (f.row == 0 || f.row > s->line_count || s->line_count >= max_lines) return false;
        if (f.col < 0 || f.col > line_length(s, f.row - 1)) return false;
        split_line_at(s, f.row - 1, f.col);
        return true;
    }
    if (f.row >= s->line_count) return false;
    const int32_t length = line_length(s, f.row);
    switch (kind) {
    case undo_kind::char_inserted:
        if (!char_is(s, f.row, f.col, f.after)) return false;
        delete_char_at(s, f.row, f.col);
        return true;
    case undo_kind::char_deleted:
        if (f.col < 0 || f.col > length || length + 1 > max_line_length) return false;
        insert_char_at(s, f.row, f.col, f.before);
        return true;
    case undo_kind::char_overwritten:
        if (!char_is(s, f.row, f.col, f.after)) return false;
        put_char_at(s, f.row, f.col, f.before);
        return true;
    case undo_kind::line_padded:
        if (f.col < 0 || length < f.col) return false;
        for (int32_t k = length - f.col; k < length; ++k)
            if (!char_is(s, f.row, int16_t(k), ' ')) return false;
        cut_line_end(s, f.row, f.col);
        return true;
    case undo_kind::line_extended:
        if (f.col < 0 || !char_is(s, f.row, int16_t(length - 1), f.after) || length < f.col + 1) return false;
        cut_line_end(s, f.row, int16_t(f.col + 1));
        return true;
    case undo_kind::line_split:
        if (f.row + 1 >= s->line_count || length != f.col ||
            length + line_length(s, f.row + 1) > max_line_length)
            return false;
        join_line_at(s, f.row + 1);
        return true;
    default:
        return false;
    }
}

bool redo_record_at(sheet* s, history* h, uint8_t* r) {
    const auto kind = undo_kind(r[0]);
    if (kind == undo_kind::lines_added) return lines_in(s, h, r);
    if (kind == undo_kind::lines_removed) return lines_out(s, h, r);
    if (kind == undo_kind::line_replaced) return swap_line(s, h, r, false);
    const small_fields f = small_of(r);
    if (f.row >= s->line_count) return false;
    const int32_t length = line_length(s, f.row);
    switch (kind) {
    case undo_kind::char_inserted:
        if (f.col < 0 || f.col > length || length + 1 > max_line_length) return false;
        insert_char_at(s, f.row, f.col, f.after);
        return true;
    case undo_kind::char_deleted:
        if (!char_is(s, f.row, f.col, f.before)) return false;
        delete_char_at(s, f.row, f.col);
        return true;
    case undo_kind::char_overwritten:
        if (!char_is(s, f.row, f.col, f.before)) return false;
        put_char_at(s, f.row, f.col, f.after);
        return true;
    case undo_kind::line_padded:
        if (f.col < 0 || length + f.col > max_line_length) return false;
        pad_line(s, f.row, f.col);
        return true;
    case undo_kind::line_extended:
        if (f.col < 0 || length + f.col + 1 > max_line_length) return false;
        pad_line(s, f.row, int16_t(f.col + 1));
        put_char_at(s, f.row, int16_t(length + f.col), f.after);
        return true;
    case undo_kind::line_split:
        if (f.col < 0 || f.col > length || s->line_count >= max_lines) return false;
        split_line_at(s, f.row, f.col);
        return true;
    case undo_kind::line_joined:
        if (f.row == 0 || line_length(s, f.row - 1) != f.col || f.col + length > max_line_length) return false;
        join_line_at(s, f.row);
        return true;
    default:
        return false;
    }
}

int16_t refuse() {
    term_beep();
    return 0;
}

void put_cursor(sheet* s, uint16_t cursor, int32_t row, int16_t col) {
    mark* m = mark_of(s, cursor);
    m->row = std::clamp<int32_t>(row, 0, std::max<int32_t>(int32_t(s->line_count) - 1, 0));
    m->col = std::clamp<int16_t>(col, 0, int16_t(max_mark_col - 1));
}

// The step open for the running command ends here; nothing joins it after
// an undo or redo.
void close_step(history* h, sheet* s, uint16_t cursor) {
    if (h->open_serial == us.serial && h->top_step.chunk) {
        const mark m = *mark_of(s, cursor);
        set_step_after(h->top_step, m.row, m.col);
    }
    h->open_serial = 0;
}

// What a failed replay restores besides the text.
struct before_replay {
    std::vector<uint8_t> marks;
    int16_t modified;

    explicit before_replay(const sheet* s)
        : marks(static_cast<const uint8_t*>(deref(s->marks)),
                static_cast<const uint8_t*>(deref(s->marks)) + s->mark_count * sizeof(mark)),
          modified(s->modified) {}
    void restore(sheet* s) const {
        std::memcpy(deref(s->marks), marks.data(), marks.size());
        s->modified = modified;
        repaint_all_views(s);
    }
};

}  // namespace

undo_tail_state undo_tail;

void undo_record_slow(sheet* s, undo_kind kind, uint32_t row, int16_t col, char before, char after) {
    history* h = recording(s, row, col, true);
    if (!h) return;
    write_small(reserve(h, small_bytes), kind, row, col, before, after);
    h->now = end_of(h);
    if (!us.trim_pending) {
        const mem_handle c = h->last_chunk;
        undo_tail = {s, chunk_at(c) + chunk_used(c), chunk_at(c) + chunk_bytes};
        us.tail_history = h;
        us.tail_chunk = c;
    }
}

void undo_record_lines_added(sheet* s, uint32_t first, uint32_t n) {
    for (uint32_t done = 0; done < n;) {
        const uint32_t piece = std::min(n - done, lines_per_record);
        history* h = recording(s, first + done, 0, done == 0);
        if (!h) return;
        uint8_t* r = reserve(h, lines_bytes(piece));
        write_lines(r, undo_kind::lines_added, first + done, piece);
        std::memset(r + 8, 0, size_t(piece) * 4);
        h->now = end_of(h);
        mark_lines(h);
        done += piece;
    }
}

bool undo_record_lines_removed(sheet* s, uint32_t first, uint32_t n) {
    for (uint32_t done = 0; done < n;) {
        const uint32_t piece = std::min(n - done, lines_per_record);
        history* h = recording(s, first, 0, done == 0);
        if (!h) return false;  // only ever on the first piece
        uint8_t* r = reserve(h, lines_bytes(piece));
        write_lines(r, undo_kind::lines_removed, first, piece);
        int64_t held = 0;
        for (uint32_t i = 0; i < piece; ++i) {
            const mem_handle l = line_handle(s, first + done + i);
            store32(r + 8 + 4 * i, l);
            held += record_size(l);
        }
        h->now = end_of(h);
        mark_lines(h);
        charge(h, held);
        done += piece;
    }
    return n > 0;
}

bool undo_record_line_replaced(sheet* s, uint32_t row, mem_handle old_line, mem_handle new_line) {
    history* h = recording(s, row, 0, true);
    if (!h) return false;
    uint8_t* r = reserve(h, replaced_bytes);
    std::memset(r, 0, replaced_bytes);
    r[0] = r[replaced_bytes - 1] = uint8_t(undo_kind::line_replaced);
    store32(r + 4, row);
    store32(r + 8, old_line);
    store32(r + 12, new_line);
    h->now = end_of(h);
    mark_lines(h);
    charge(h, record_size(old_line));
    return true;
}

void undo_step_boundary() {
    flush_fast();
    mark m{0, 0};
    if (cur_view) {
        const view* v = view_of(cur_view);
        sheet* s = sheet_at(v->sheet);
        m = *mark_of(s, v->cursor_mark);
        history* h = history_of(s);
        if (h && h->open_serial == us.serial && h->top_step.chunk) set_step_after(h->top_step, m.row, m.col);
    }
    trim();
    ++us.serial;
    us.typing = false;
    us.snap_sheet = cur_view ? sheet_at(view_of(cur_view)->sheet) : nullptr;
    us.snap_row = m.row;
    us.snap_col = m.col;
    us.snap_serial = us.serial;
}

void undo_note_typing() {
    us.typing = true;
    if (!cur_view) return;
    flush_fast();
    const view* v = view_of(cur_view);
    const sheet* s = sheet_at(v->sheet);
    history* h = history_of(s);
    if (!h || h->open_serial == 0 || h->open_serial + 1 != us.serial || !h->top_step.chunk || !at_end(h, h->now))
        return;
    const step_info st = read_step(h->top_step);
    const mark m = *mark_of(s, v->cursor_mark);
    if ((st.flags & step_typing) && st.after_row == m.row && st.after_col == m.col && st.before_row == m.row)
        h->open_serial = us.serial;
}

int16_t undo_step(mem_handle sh, uint16_t cursor) {
    flush_fast();
    sheet* s = sheet_at(sh);
    history* h = history_of(s);
    if (!h || !h->top_step.chunk) return refuse();
    close_step(h, s, cursor);
    note_saved_state(h, s);
    const before_replay before(s);
    const log_pos from = h->now;
    log_pos p = from, q;
    for (;;) {
        q = prev_record(p);
        uint8_t* r = at(q);
        if (r[0] == uint8_t(undo_kind::step)) break;
        if (!undo_record_at(s, h, r)) {
            for (log_pos t = next_record(q); t != from; t = next_record(t)) redo_record_at(s, h, at(t));
            before.restore(s);
            return refuse();
        }
        p = q;
    }
    const step_info st = read_step(q);
    h->now = q;
    h->top_step = st.prev;
    h->now_id = st.before_id;
    s->modified = h->now_id != h->saved_id ? 1 : 0;
    put_cursor(s, cursor, st.before_row, st.before_col);
    trim();
    return 1;
}

int16_t redo_step(mem_handle sh, uint16_t cursor) {
    flush_fast();
    sheet* s = sheet_at(sh);
    history* h = history_of(s);
    if (!h || !h->first_chunk || at_end(h, h->now)) return refuse();
    close_step(h, s, cursor);
    note_saved_state(h, s);
    const before_replay before(s);
    const log_pos p = h->now;
    const step_info st = read_step(p);
    const log_pos stop = st.next.chunk ? st.next : end_of(h);
    for (log_pos r = next_record(p); r != stop; r = next_record(r)) {
        if (!redo_record_at(s, h, at(r))) {
            for (log_pos t = r; (t = prev_record(t)) != p;) undo_record_at(s, h, at(t));
            before.restore(s);
            return refuse();
        }
    }
    h->now = stop;
    h->top_step = p;
    h->now_id = st.id;
    s->modified = h->now_id != h->saved_id ? 1 : 0;
    put_cursor(s, cursor, st.after_row, st.after_col);
    trim();
    return 1;
}

void undo_forget(sheet* s) {
    if (!s->history) return;
    flush_fast();
    clear_log(history_of(s));
    drop_history(s);
}

void undo_release(sheet* s) {
    if (!s->history) return;
    if (undo_tail.s == s) undo_tail = {};
    drop_history(s);
}

void undo_reset() {
    us = {};
    undo_tail = {};
}

uint64_t undo_history_bytes(const sheet* s) {
    flush_fast();
    const history* h = history_of(s);
    return h ? h->bytes : 0;
}

uint64_t undo_total_bytes() { return us.total; }
uint64_t undo_sheet_cap() { return heap_bytes() / 8; }
uint64_t undo_total_cap() { return heap_bytes() / 4; }

undo_depth undo_steps(const sheet* s) {
    flush_fast();
    undo_depth d;
    const history* h = history_of(s);
    if (!h) return d;
    for (log_pos p = h->top_step; p.chunk; p = read_step(p).prev) ++d.undo;
    if (!at_end(h, h->now))
        for (log_pos p = h->now; p.chunk; p = read_step(p).next) ++d.redo;
    return d;
}
