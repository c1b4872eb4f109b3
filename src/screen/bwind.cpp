/*
 * Keeps a stack of overlapping text windows and paints their visible parts into the screen's
 * cells. Each window has its own cells, and while it is on the stack also a mask with one bit for
 * each cell that a higher window covers. Drawing calls change the window's cells first, and most
 * then pass the changed rectangle to show_region, which hands cells and mask rows to copy_row. The
 * stack runs from screen.top_window down through next. Raising and hiding must keep the masks in
 * step with it, since show_region relies on the mask and does not look at the windows above.
 */
#include "screen/bwind.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "keyboard/key_store.h"
#include "platform/keys.h"
#include "platform/terminal.h"
#include "screen/wdisp.h"
#include "screen/winstart.h"
#include "settings/settings.h"

// The eight characters run clockwise from the top left corner, the order draw_frame reads them in:
// corner, top, corner, right side, corner, bottom, corner, left side.
const frame_set frame_single = {0xDA, 0xC4, 0xBF, 0xB3, 0xD9, 0xC4, 0xC0, 0xB3};
const frame_set frame_double = {0xC9, 0xCD, 0xBB, 0xBA, 0xBC, 0xCD, 0xC8, 0xBA};
const frame_set frame_outer_half = {0xDC, 0xDC, 0xDC, 0xDE, 0xDF, 0xDF, 0xDF, 0xDD};
const frame_set frame_inner_half = {0xDE, 0xDF, 0xDD, 0xDD, 0xDD, 0xDC, 0xDE, 0xDE};

namespace {

// What a window that is not shown (and so has no mask) is covered by.
constexpr uint16_t clear_mask_row[1] = {0};

// Where a hidden window showed, until a window below paints over it.
constexpr cell hidden_cell = 0x0F20;

bool is_shown(const window* w) { return (w->flags & window_shown) != 0; }

uint16_t mask_words(const window* w) { return static_cast<uint16_t>(w->mask_row_bytes / 2); }

// The mask is height rows of mask_row_bytes each, with no padding between them. The window must
// have a mask; mask_row_or_clear serves those that may not.
uint16_t* mask_row(const window* w, uint32_t y) {
    return static_cast<uint16_t*>(deref(w->mask)) + y * mask_words(w);
}

const uint16_t* mask_row_or_clear(const window* w, uint32_t y) {
    return w->mask ? mask_row(w, y) : clear_mask_row;
}

cell* cell_row(const window* w, uint32_t y) { return window_cells(w) + y * w->width; }

// Corners are inclusive, so boxes that share one column or row still meet. The result is built in
// r first, which lets out be one of the inputs, as show_rect_direct and fill_visible do; out is
// left alone when nothing is shared.
bool intersect(const box& a, const box& b, box* out) {
    box r{{std::max(a.ul.x, b.ul.x), std::max(a.ul.y, b.ul.y)},
          {std::min(a.lr.x, b.lr.x), std::min(a.lr.y, b.lr.y)}};
    if (r.ul.x > r.lr.x || r.ul.y > r.lr.y) return false;
    *out = r;
    return true;
}

// Bits lo .. hi (0-15, lo <= hi) of one mask word.
constexpr uint16_t bit_range(uint32_t lo, uint32_t hi) {
    // The left shift drops the bits below lo and the right shift those above hi. For lo 4 and hi
    // 7, 0xFFFF0 and 0x00FF leave 0x00F0.
    return static_cast<uint16_t>((0xFFFFu << lo) & (0xFFFFu >> (15 - hi)));
}

// Shows rows top..bottom, columns left..right of a window (window
// coordinates) when it is on the stack.
void show_written(mem_handle h, const window* w, uint32_t top, uint32_t bottom, uint32_t left, uint32_t right) {
    // Drawing into a window off the stack changes only its cells; raise_window paints them later.
    if (!is_shown(w)) return;
    box r{{static_cast<uint16_t>(w->box.ul.x + left), static_cast<uint16_t>(w->box.ul.y + top)},
          {static_cast<uint16_t>(w->box.ul.x + right), static_cast<uint16_t>(w->box.ul.y + bottom)}};
    show_region(h, r);
}

// Writes up to n characters of text into row, from col, cut at the
// window's edge; returns how many were written.
uint16_t write_text(window* w, uint16_t row, uint16_t col, const char* text, size_t n, bool line_ends_as_spaces) {
    // Text starting outside the window is dropped whole rather than moved inside. This also keeps
    // width - col below from going negative.
    if (row >= w->height || col >= w->width || text == nullptr) return 0;
    cell* c = cell_row(w, row) + col;
    size_t room = std::min<size_t>(n, w->width - col);
    size_t i = 0;
    for (; i < room && text[i] != '\0'; ++i) {
        uint8_t ch = static_cast<uint8_t>(text[i]);
        if (line_ends_as_spaces && (ch == 0x0D || ch == 0x0A)) ch = 0x20;
        // Only the low byte, the character, is replaced; the attribute already in the cell stays.
        c[i] = static_cast<cell>((c[i] & 0xFF00) | ch);
    }
    return static_cast<uint16_t>(i);
}

void put_text_shown(mem_handle h, uint16_t row, uint16_t col, const char* text, size_t n,
                    bool line_ends_as_spaces = false) {
    window* w = window_at(h);
    uint16_t written = write_text(w, row, col, text, n, line_ends_as_spaces);
    // The count really written sets the right edge, so the cells past the end of the text are not
    // repainted. The test for zero keeps col + written - 1 from falling before col.
    if (written) show_written(h, w, row, row, col, col + written - 1u);
}

// Walks down from the top to the window whose next is h. The result is 0 when h is the top window
// or not on the stack, so callers handle the top window and hidden windows before using it.
mem_handle predecessor(mem_handle h) {
    mem_handle p = screen.top_window;
    while (p && window_at(p)->next != h) p = window_at(p)->next;
    return p;
}

}  // namespace

// Window life.

mem_handle open_window(uint16_t height, uint16_t width, uint16_t top, uint16_t left) {
    mem_handle h = 0;
    auto* w = static_cast<window*>(heap_alloc_aligned(record_chain, sizeof(window), &h));
    if (!w) return 0;
    w->width = width;
    w->height = height;
    // One bit for each column plus the extra bit 0, rounded up to whole 16-bit words. Width 15
    // needs 16 bits and gets 2 bytes; width 16 needs 17 bits and gets 4.
    w->mask_row_bytes = static_cast<uint16_t>(((width + 16) / 16) * 2);
    // The lower right corner is inclusive: left 10 and width 60 give columns 10 to 69.
    w->box = {{left, top}, {static_cast<uint16_t>(left + width - 1), static_cast<uint16_t>(top + height - 1)}};
    w->flags = 0;
    for (uint16_t& m : w->margins) m = 1;
    w->mask = 0;
    w->next = 0;
    w->cell_bytes = static_cast<uint16_t>(2u * width * height);
    w->cells = 0;
    heap_alloc(buffer_chain, w->cell_bytes, &w->cells);
    return h;
}

// Puts the window on top, from the middle of the stack or from off it. Its own mask ends up all
// clear, and the windows it now lies over get its box marked in theirs.
void raise_window(mem_handle h) {
    if (h == 0 || h == screen.top_window) return;
    window* w = window_at(h);
    mem_handle stop = 0;
    uint16_t mask_bytes = static_cast<uint16_t>(w->height * w->mask_row_bytes);
    if (is_shown(w)) {
        // The window is shown and is not the top one, so there is a predecessor to link past it.
        window_at(predecessor(h))->next = w->next;
        std::memset(deref(w->mask), 0, mask_bytes);
        // The windows from the old next downwards were already under this one. Raising C in a
        // stack A, B, C, D marks only A and B; for a window that was hidden, stop stays 0 and the
        // whole stack is marked.
        stop = w->next;
    } else {
        w->flags |= window_shown;
        void* m = heap_alloc(record_chain, mask_bytes, &w->mask);
        std::memset(m, 0, mask_bytes);
    }
    mem_handle old_top = screen.top_window;
    w->next = old_top;
    // The mask is all zero at this point, so the whole box is painted, cut only to the screen.
    show_region(h, w->box);
    // Windows below the old place have this box recorded already.
    for (mem_handle u = old_top; u != stop; u = window_at(u)->next) cover_bits(u, w->box);
    screen.top_window = h;
}

// Takes the window off the stack but keeps its record and cells, so it can be raised again with
// the same contents. A window already hidden is left as it is.
void hide_window(mem_handle h) {
    if (h == 0) return;
    window* w = window_at(h);
    if (!is_shown(w)) return;
    mem_handle below = w->next;
    if (screen.top_window == h)
        screen.top_window = below;
    else
        window_at(predecessor(h))->next = below;
    w->flags &= static_cast<uint16_t>(~window_shown);
    // This needs the window's mask, so it comes before the mask is freed. Without the mask the
    // fill would also run over the parts where higher windows show.
    fill_visible(h, w->box, hidden_cell);
    heap_free(w->mask);
    w->mask = 0;
    w->next = 0;
    // Only the windows below can have bits set on account of this one, so the walk starts there.
    // The window must be unlinked by now, or expose_region would count it as covering them again.
    expose_region(w->box, below);
}

// Hiding comes first because it still reads the record and the mask to repair the screen. The
// handle is dead afterwards.
void close_window(mem_handle h) {
    if (h == 0) return;
    hide_window(h);
    window* w = window_at(h);
    if (w->cells) heap_free(w->cells);
    heap_free(h);
}

void get_window_pos(mem_handle h, uint16_t* top, uint16_t* left) {
    const window* w = window_at(h);
    *top = w->box.ul.y;
    *left = w->box.ul.x;
}

void get_window_size(mem_handle h, uint16_t* height, uint16_t* width) {
    const window* w = window_at(h);
    *height = w->height;
    *width = w->width;
}

// The margins are only stored here: nothing moves or is repainted. put_text_aligned and
// scroll_inner read them at their next call.
void set_margins(mem_handle h, uint16_t top, uint16_t bottom, uint16_t left, uint16_t right) {
    window* w = window_at(h);
    w->margins[margin_top] = top;
    w->margins[margin_bottom] = bottom;
    w->margins[margin_left] = left;
    w->margins[margin_right] = right;
}

// Drawing.

void fill_rect(mem_handle h, uint16_t top, uint16_t bottom, uint16_t left, uint16_t right, cell value) {
    window* w = window_at(h);
    // A rectangle that does not fit is refused whole, not cut to the window. All four edges are
    // inclusive.
    if (top > bottom || bottom >= w->height || left > right || right >= w->width) return;
    for (uint32_t y = top; y <= bottom; ++y) std::fill_n(cell_row(w, y) + left, right - left + 1, value);
    show_written(h, w, top, bottom, left, right);
}

void put_text(mem_handle h, uint16_t row, uint16_t col, const char* text) {
    put_text_shown(h, row, col, text, SIZE_MAX);
}

void put_text_n(mem_handle h, uint16_t row, uint16_t col, const char* text, uint16_t n) {
    put_text_shown(h, row, col, text, n);
}

// Alignment 0 centres over the full width, 1 sets the text against the right margin, and other
// values start it at the left margin. The text must not be null, as its length is taken first.
void put_text_aligned(mem_handle h, uint16_t row, int16_t alignment, const char* text) {
    const window* w = window_at(h);
    int32_t length = static_cast<int32_t>(std::strlen(text));
    int32_t col;
    if (alignment == 0)
        col = (w->width - length) / 2;
    else if (alignment == 1)
        col = w->width - length - w->margins[margin_right];
    else
        col = w->margins[margin_left];
    // Text too long for the row gives a negative column: 26 characters centred in width 20 give
    // -3. Column 0 is used then, and write_text cuts the tail.
    put_text(h, row, static_cast<uint16_t>(std::max(col, 0)), text);
}

void put_text_wrapped(mem_handle h, uint16_t row, uint16_t col, const char* text) {
    const window* w = window_at(h);
    size_t length = std::strlen(text);
    // The first row takes at most width - 3 characters and the second row the rest. With width 60,
    // 70 characters split into 57 and 13. The split is by count and may fall inside a word.
    size_t first = std::min<size_t>(length, w->width > 3 ? w->width - 3u : 0u);
    put_text_shown(h, row, col, text, first, true);
    if (first == length) return;
    // The second row is indented by 8 columns. The sum is checked in 32 bits because the cast
    // below would wrap a large column round to the left edge.
    uint32_t next_col = col + 8u;
    if (next_col > 0xFFFF) return;
    put_text_shown(h, static_cast<uint16_t>(row + 1), static_cast<uint16_t>(next_col), text + first, SIZE_MAX, true);
}

void repeat_char(mem_handle h, uint16_t row, uint16_t col, uint8_t ch, uint16_t n) {
    window* w = window_at(h);
    if (row >= w->height || col >= w->width) return;
    n = static_cast<uint16_t>(std::min<uint32_t>(n, w->width - col));
    // With n at 0, the last column passed to show_written would lie before the first.
    if (n == 0) return;
    cell* c = cell_row(w, row) + col;
    for (uint32_t i = 0; i < n; ++i) c[i] = static_cast<cell>((c[i] & 0xFF00) | ch);
    show_written(h, w, row, row, col, col + n - 1u);
}

void set_attrs(mem_handle h, uint16_t row, uint16_t col, uint8_t attr, uint16_t n) {
    window* w = window_at(h);
    if (row >= w->height || col >= w->width) return;
    n = static_cast<uint16_t>(std::min<uint32_t>(n, w->width - col));
    if (n == 0) return;
    cell* c = cell_row(w, row) + col;
    for (uint32_t i = 0; i < n; ++i) c[i] = static_cast<cell>((c[i] & 0x00FF) | attr << 8);
    show_written(h, w, row, row, col, col + n - 1u);
}

// Cuts the rectangle to the window and changes attributes only in the window's cells. Unlike
// set_attrs it shows nothing, so the caller has to follow it with a call such as show_rows.
void set_attr_rect(mem_handle win, uint16_t row, uint16_t col, uint16_t rows, uint16_t cols, uint8_t attr) {
    window* w = window_at(win);
    if (row >= w->height || col >= w->width) return;
    const uint32_t last_row = std::min<uint32_t>(uint32_t(row) + rows, w->height);
    const uint32_t n = std::min<uint32_t>(cols, uint32_t(w->width - col));
    for (uint32_t y = row; y < last_row; ++y) {
        cell* c = window_cells(w) + y * w->width + col;
        for (uint32_t i = 0; i < n; ++i) c[i] = cell((c[i] & 0x00ff) | attr << 8);
    }
}

// The window must be at least 2 columns wide. In a window one row high the bottom edge is drawn
// over the top one, so the bottom characters remain.
void draw_frame(mem_handle h, const frame_set& set, uint8_t attr) {
    window* w = window_at(h);
    const uint32_t wd = w->width;
    const uint32_t ht = w->height;
    if (wd < 2 || ht < 1) return;
    auto put = [&](uint32_t y, uint32_t x, uint8_t ch) { cell_row(w, y)[x] = static_cast<cell>(ch | attr << 8); };
    put(0, 0, set[0]);
    for (uint32_t x = 1; x + 1 < wd; ++x) put(0, x, set[1]);
    put(0, wd - 1, set[2]);
    for (uint32_t y = 1; y + 1 < ht; ++y) put(y, wd - 1, set[3]);
    put(ht - 1, wd - 1, set[4]);
    for (uint32_t x = 1; x + 1 < wd; ++x) put(ht - 1, x, set[5]);
    put(ht - 1, 0, set[6]);
    for (uint32_t y = 1; y + 1 < ht; ++y) put(y, 0, set[7]);
    // The four edges are shown as separate strips, so the inside of the window is not repainted.
    show_written(h, w, 0, 0, 0, wd - 1);
    if (ht > 2) {
        show_written(h, w, 1, ht - 2, 0, 0);
        show_written(h, w, 1, ht - 2, wd - 1, wd - 1);
    }
    if (ht > 1) show_written(h, w, ht - 1, ht - 1, 0, wd - 1);
}

// Goes past the mask and the shown flag, so the caller must know that the window is on the stack
// and that nothing covers this stretch of it.
void put_text_fast(mem_handle h, uint16_t row, uint16_t col, const char* text) {
    window* w = window_at(h);
    uint16_t written = write_text(w, row, col, text, SIZE_MAX, false);
    if (written == 0) return;
    uint16_t x = static_cast<uint16_t>(w->box.ul.x + col);
    uint16_t y = static_cast<uint16_t>(w->box.ul.y + row);
    show_rect_direct(h, {{x, y}, {static_cast<uint16_t>(x + written - 1), y}});
}

// Shows one cell in another attribute until a key arrives, and returns that key. A position
// outside the window still waits for a key, so callers get one either way.
key_code flash_cell(mem_handle h, uint16_t row, uint16_t col, uint8_t attr) {
    window* w = window_at(h);
    box box{{static_cast<uint16_t>(w->box.ul.x + col), static_cast<uint16_t>(w->box.ul.y + row)},
            {static_cast<uint16_t>(w->box.ul.x + col), static_cast<uint16_t>(w->box.ul.y + row)}};
    if (row >= w->height || col >= w->width) return read_key();
    cell* c = cell_row(w, row) + col;
    cell old = *c;
    *c = static_cast<cell>((old & 0x00FF) | attr << 8);
    if (is_shown(w)) show_region(h, box);
    // After the wait only the attribute is put back, so a character written to the cell in the
    // meantime survives.
    key_code key = read_key();
    *c = static_cast<cell>((*c & 0x00FF) | (old & 0xFF00));
    if (is_shown(w)) show_region(h, box);
    return key;
}

void move_rect(mem_handle h, uint16_t dest_row, uint16_t dest_col, uint16_t rows, uint16_t cols, uint16_t src_row,
               uint16_t src_col) {
    window* w = window_at(h);
    if (src_row >= w->height || dest_row >= w->height || src_col >= w->width || dest_col >= w->width) return;
    // The size is cut so that both the source and the destination stay inside the window.
    uint32_t n_rows = std::min<uint32_t>({rows, uint32_t(w->height - src_row), uint32_t(w->height - dest_row)});
    uint32_t n_cols = std::min<uint32_t>({cols, uint32_t(w->width - src_col), uint32_t(w->width - dest_col)});
    if (n_rows == 0 || n_cols == 0) return;
    // Rows in the order that reads each source row before it is written.
    for (uint32_t i = 0; i < n_rows; ++i) {
        // Moving down goes from the last row up: rows 0-2 moved to 1-3 are copied as 2, 1, 0.
        // Overlap within a single row is left to memmove.
        uint32_t r = dest_row <= src_row ? i : n_rows - 1 - i;
        std::memmove(cell_row(w, dest_row + r) + dest_col, cell_row(w, src_row + r) + src_col, n_cols * sizeof(cell));
    }
    show_written(h, w, dest_row, dest_row + n_rows - 1, dest_col, dest_col + n_cols - 1);
}

// Direction 0 moves the contents up, 1 down, 2 left and 3 right, inside the margins; other values
// move nothing.
void scroll_inner(mem_handle h, int16_t direction, uint16_t n) {
    const window* w = window_at(h);
    const uint16_t t = w->margins[margin_top];
    const uint16_t l = w->margins[margin_left];
    const int32_t rows = w->height - t - w->margins[margin_bottom];
    const int32_t cols = w->width - l - w->margins[margin_right];
    if (n == 0 || rows <= 0 || cols <= 0) return;
    // Only what stays inside the area moves; the far n rows or columns keep
    // their cells for the caller.
    const bool vertical = direction == 0 || direction == 1;
    // At this distance nothing would stay inside the area, so the cells are left for the caller to
    // overwrite.
    if (n >= (vertical ? rows : cols)) return;
    const auto kept_rows = static_cast<uint16_t>(vertical ? rows - n : rows);
    const auto kept_cols = static_cast<uint16_t>(vertical ? cols : cols - n);
    const auto t_n = static_cast<uint16_t>(t + n);
    const auto l_n = static_cast<uint16_t>(l + n);
    switch (direction) {
    // Height 10 with margins of 1 and n 2 gives 8 rows, 6 of them kept: rows 3-8 go to 1-6, and
    // rows 7 and 8 keep their old cells.
    case 0: move_rect(h, t, l, kept_rows, kept_cols, t_n, l); break;
    case 1: move_rect(h, t_n, l, kept_rows, kept_cols, t, l); break;
    case 2: move_rect(h, t, l, kept_rows, kept_cols, t, l_n); break;
    case 3: move_rect(h, t, l_n, kept_rows, kept_cols, t, l); break;
    default: break;
    }
}

// Showing.

void show_region(mem_handle h, const box& rect) {
    const window* w = window_at(h);
    if (screen.cols <= 0 || screen.rows <= 0) return;
    const uint16_t x0 = std::max(rect.ul.x, w->box.ul.x);
    const uint16_t y0 = std::max(rect.ul.y, w->box.ul.y);
    const uint16_t x1 = std::min({rect.lr.x, w->box.lr.x, static_cast<uint16_t>(screen.cols - 1)});
    const uint16_t y1 = std::min({rect.lr.y, w->box.lr.y, static_cast<uint16_t>(screen.rows - 1)});
    if (x0 > x1 || y0 > y1) return;
    // The column within the window, counted from 0. The mask bit for it is one higher, because bit
    // 0 is not a cell.
    const auto k0 = static_cast<uint16_t>(x0 - w->box.ul.x);
    const auto n = static_cast<uint16_t>(x1 - x0 + 1);
    for (uint32_t y = y0; y <= y1; ++y) {
        uint32_t wy = y - w->box.ul.y;
        copy_row(y * static_cast<uint32_t>(screen.cols) + x0, cell_row(w, wy), mask_row_or_clear(w, wy), k0, n);
    }
}

void show_rect_direct(mem_handle h, const box& rect) {
    const window* w = window_at(h);
    // Kept inside the window and the lvb, so a caller that breaks the rule
    // draws in the wrong place rather than outside the buffers.
    box r;
    if (!intersect(rect, w->box, &r) || !intersect(r, screen.screen_box, &r)) return;
    const uint32_t n = r.lr.x - r.ul.x + 1u;
    for (uint32_t y = r.ul.y; y <= r.lr.y; ++y) {
        uint32_t at = y * static_cast<uint32_t>(screen.cols) + r.ul.x;
        std::memcpy(screen.lvb + at, cell_row(w, y - w->box.ul.y) + (r.ul.x - w->box.ul.x), n * sizeof(cell));
        // show_span is given the position and length in bytes, two per cell.
        show_span(at * 2, n * 2);
    }
}

// Paints one value where the window shows, leaving the window's own cells untouched. The mask has
// to be up to date.
void fill_visible(mem_handle h, const box& rect, cell value) {
    const window* w = window_at(h);
    // The mask rows describe the window's own cells only.
    box r;
    if (!intersect(rect, screen.screen_box, &r) || !intersect(r, w->box, &r)) return;
    const auto k0 = static_cast<uint16_t>(r.ul.x - w->box.ul.x);
    const auto n = static_cast<uint16_t>(r.lr.x - r.ul.x + 1);
    for (uint32_t y = r.ul.y; y <= r.lr.y; ++y)
        fill_row(y * static_cast<uint32_t>(screen.cols) + r.ul.x, value, mask_row_or_clear(w, y - w->box.ul.y), k0,
                 n);
}

void refresh_screen(const box& rect) {
    box r;
    if (!intersect(rect, screen.screen_box, &r)) return;
    const cell bg = background_cell();
    const uint32_t n = r.lr.x - r.ul.x + 1u;
    for (uint32_t y = r.ul.y; y <= r.lr.y; ++y) {
        uint32_t at = y * static_cast<uint32_t>(screen.cols) + r.ul.x;
        // The background goes in first and the windows over it. The masks keep windows off each
        // other's cells, so the order of the walk below does not matter.
        std::fill_n(screen.lvb + at, n, bg);
        show_span(at * 2, n * 2);
    }
    for (mem_handle v = screen.top_window; v; v = window_at(v)->next) show_region(v, r);
}

// Repairs the windows from first downwards after something above them has gone. Each has its bits
// in the region cleared and then worked out afresh from the windows still above it.
void expose_region(const box& region, mem_handle first) {
    for (mem_handle v = first; v; v = window_at(v)->next) {
        const window* vw = window_at(v);
        box r;
        if (!intersect(vw->box, region, &r)) continue;
        uncover_bits(v, r);
        // A mask bit does not say which window set it, so clearing may drop cover that still
        // holds. Each window above v that meets the region therefore marks its part again.
        for (mem_handle u = screen.top_window; u && u != v; u = window_at(u)->next) {
            box c;
            if (intersect(window_at(u)->box, r, &c)) cover_bits(v, c);
        }
        // Showing waits until the mask is right again; earlier, v would paint over windows that
        // still cover it.
        show_region(v, r);
    }
}

namespace {

// Sets (cover) or clears the mask bits of rect's cells in window h, rect
// cut to the window; `row_done` runs on each mask row afterwards. Bit 0 of
// a row's first word is not a cell: it says the row is partly covered.
template <typename F>
void change_bits(mem_handle h, const box& rect, bool cover, F row_done) {
    const window* w = window_at(h);
    box r;
    if (w->mask == 0 || !intersect(rect, w->box, &r)) return;
    // Column k of the window is bit k + 1 of its mask row. Window columns 4 to 19 give bits 5 to
    // 20: bits 5-15 of word 0 and bits 0-4 of word 1.
    const uint32_t b0 = r.ul.x - w->box.ul.x + 1u;
    const uint32_t b1 = r.lr.x - w->box.ul.x + 1u;
    const uint32_t w0 = b0 / 16;
    const uint32_t w1 = b1 / 16;
    auto apply = [cover](uint16_t& word, uint16_t bits) {
        word = cover ? uint16_t(word | bits) : uint16_t(word & ~bits);
    };
    for (uint32_t y = r.ul.y - w->box.ul.y; y <= uint32_t(r.lr.y - w->box.ul.y); ++y) {
        uint16_t* m = mask_row(w, y);
        // A row with any cell bit set also has bit 0 set, so when uncovering, a row without it can
        // be passed over. Cell bits start at 1, so the steps below leave bit 0 alone.
        if (cover)
            m[0] |= 1u;
        else if (!(m[0] & 1u))
            continue;  // nothing of this row is covered
        if (w0 == w1) {
            apply(m[w0], bit_range(b0 % 16, b1 % 16));
        } else {
            apply(m[w0], bit_range(b0 % 16, 15));
            for (uint32_t i = w0 + 1; i < w1; ++i) m[i] = cover ? 0xFFFF : 0;
            apply(m[w1], bit_range(0, b1 % 16));
        }
        row_done(w, m);
    }
}

}  // namespace

// Both rows are window rows, and last is included.
void show_rows(mem_handle h, uint32_t first, uint32_t last) {
    const window* w = window_at(h);
    show_written(h, w, first, last, 0, w->width - 1u);
}

// A window without a mask, which is one not on the stack, is left alone, as is one the rectangle
// misses.
void cover_bits(mem_handle h, const box& rect) {
    change_bits(h, rect, true, [](const window*, uint16_t*) {});
}

void uncover_bits(mem_handle h, const box& rect) {
    change_bits(h, rect, false, [](const window* w, uint16_t* m) {
        // A row nothing covers any more goes back to the block move.
        const uint16_t words = mask_words(w);
        // The value 1 means that only the marker is left in the first word; the other words must
        // be zero too before the marker may go.
        if (m[0] == 1u && std::all_of(m + 1, m + words, [](uint16_t v) { return v == 0; })) m[0] = 0;
    });
}

// Shows the failed condition in a window and waits for a key. Esc calls term_abandon; another key
// closes the window, and the caller carries on.
void assert_box(bool condition, const char* expression, const char* source, int line) {
    if (condition) return;
    const uint8_t* colours = settings.colour_table[colours_redbox];
    mem_handle w = open_window(4, 60, 10, 10);
    fill_rect(w, 0, 3, 0, 59, static_cast<cell>(0x20 | colours[role_normal] << 8));
    draw_frame(w, frame_outer_half, colours[role_border]);
    // The fill and the frame are drawn before this, so the box appears complete; the texts after
    // it are shown as they are written.
    raise_window(w);
    put_text(w, 0, 2, "Assert Fails!");
    put_text(w, 1, 1, source ? source : "");
    char number[16];
    std::snprintf(number, sizeof number, "%d", line);
    put_text(w, 1, 15, number);
    // 58 characters from column 1 end at column 58, which leaves the right edge of the frame in
    // column 59 intact.
    put_text_n(w, 2, 1, expression ? expression : "", 58);
    if (read_key() == key_esc) {
        term_abandon(3, "\r\nAbnormal program termination\r\n");
    }
    close_window(w);
}
