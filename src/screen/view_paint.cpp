#include "screen/view_paint.h"

#include <algorithm>

#include "keyboard/key_store.h"
#include "screen/bwind.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/view.h"

namespace {

// A block column range that runs to the end of every line.
constexpr int32_t open_end = 32000;

// The two ends of a shown block, as (line, column).
struct block_ends {
    int64_t b_line, b_col, e_line, e_col;
};

bool shown_block(const view* v, block_ends* k) {
    if (v->block_state != 2) return false;
    const sheet* s = sheet_at(v->sheet);
    const mark b = *mark_of(s, v->block_begin);
    const mark e = *mark_of(s, v->block_end);
    *k = {b.row, b.col, e.row, e.col};
    return true;
}

// The lines the block covers, first .. last; false when it covers none
// (its begin lies after its end, or a Lines block ends where it begins).
bool block_lines(const block_ends& k, int32_t mode, int64_t* first, int64_t* last) {
    if (k.b_line > k.e_line || (k.b_line == k.e_line && k.b_col > k.e_col)) return false;
    *first = k.b_line;
    *last = mode == 1 ? k.e_line - 1 : k.e_line;  // a Lines block stops before its end line
    return *first <= *last;
}

// The columns [start, end) the block covers on one of its lines.
void block_columns(const block_ends& k, int32_t mode, int64_t line, int32_t* start, int32_t* end) {
    *start = 0;
    *end = open_end;
    if (mode == 1) return;
    if (mode == 2 || line == k.b_line) *start = int32_t(k.b_col);
    if (mode == 2 || line == k.e_line) *end = int32_t(k.e_col);
}

bool in_block(const block_ends& k, int32_t mode, int64_t line, int64_t col) {
    int64_t first = 0, last = 0;
    if (!block_lines(k, mode, &first, &last) || line < first || line > last) return false;
    int32_t start = 0, end = 0;
    block_columns(k, mode, line, &start, &end);
    return col >= start && col < end;
}

// Line columns to text cells of the view.
int32_t to_cell(const view* v, int32_t col) { return col >= open_end ? open_end : col - v->left_col; }

// Text row r's characters.
void paint_text(const view* v, uint32_t r) {
    const line* l = line_at(sheet_at(v->sheet), v->top_row + r);
    const int32_t n = std::max(0, l->length - v->left_col);
    paint_row_text(v->win, n > 0 ? line_text(l) + v->left_col : "", int16_t(n), uint16_t(v->text_top + r));
}

// Text row r's attributes from the block.
void paint_attrs(const view* v, uint32_t r, const block_ends& k) {
    const int64_t line = int64_t(v->top_row) + r;
    int32_t start = 0, end = 0;  // no block cell: all normal
    int64_t first = 0, last = 0;
    if (block_lines(k, v->block_mode, &first, &last) && line >= first && line <= last) {
        block_columns(k, v->block_mode, line, &start, &end);
        start = to_cell(v, start);
        end = to_cell(v, end);
    }
    paint_row_attrs(v->win, uint16_t(v->text_top + r), v->colours[role_normal], v->colours[role_block], start, end);
}

}  // namespace

void paint_row_text(mem_handle win, const char* text, int16_t n, uint16_t row) {
    window* w = window_at(win);
    if (row >= w->height) return;
    const int32_t left = w->margins[margin_left];
    const int32_t width = int32_t(w->width) - left - w->margins[margin_right];
    if (width <= 0) return;
    cell* c = window_cells(w) + row * w->width + left;
    auto put = [c](int32_t x, uint8_t ch) { c[x] = cell((c[x] & 0xff00) | ch); };

    const view* cv = cur_view ? view_of(cur_view) : nullptr;
    int32_t x = 0;
    if (!cv || !(cv->flags & view_use_tabs)) {
        for (const int32_t end = std::min<int32_t>(n, width); x < end; ++x) put(x, uint8_t(text[x]));
    } else {
        const int32_t tab = cv->tab_size > 0 ? cv->tab_size : 1;
        for (int32_t i = 0; i < n && x < width; ++i) {
            const uint8_t ch = uint8_t(text[i]);
            if (ch != '\t') {
                put(x++, ch);
                continue;
            }
            // Tab stops count from the text area's first cell.
            const int32_t stop = std::min((x / tab + 1) * tab, width);
            while (x < stop) put(x++, ' ');
        }
    }
    for (; x < width; ++x) put(x, ' ');
    show_rows(win, row, row);
}

void paint_row_attrs(mem_handle win, uint16_t row, uint8_t normal, uint8_t block, int32_t start, int32_t end) {
    window* w = window_at(win);
    if (row >= w->height) return;
    const int32_t left = w->margins[margin_left];
    const int32_t width = std::max(0, int32_t(w->width) - left - w->margins[margin_right]);
    start = std::clamp(start, 0, width);
    end = std::clamp(end, 0, width);
    cell* c = window_cells(w) + row * w->width + left;
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t attr = x >= start && x < end ? block : normal;
        c[x] = cell((c[x] & 0x00ff) | attr << 8);
    }
}

void repaint_view(mem_handle h) {
    view* v = view_of(h);
    if (!(v->flags & view_repaint)) return;
    const std::array<uint16_t, 4> dirty = v->dirty_rows;
    v->dirty_rows.fill(0);
    v->flags &= uint16_t(~view_repaint);
    block_ends k{};
    const bool block = shown_block(v, &k);
    const uint32_t rows = view_text_rows(v);
    for (uint32_t r = 0; r < rows; ++r) {
        if (!(dirty[r / 16] >> (r % 16) & 1u)) continue;
        // Rows outside a shown block are put back to normal too: an edit
        // may have moved the block off them.
        if (block) paint_attrs(v, r, k);
        paint_text(v, r);
    }
}

void repaint_views() {
    for (mem_handle h = front_view; h != 0;) {
        if (key_pending()) return;
        const view* v = view_of(h);
        repaint_view(h);
        if (h == back_view) return;
        h = v->next;
    }
}

void repaint_rows(mem_handle h, int32_t first, int32_t count) {
    const view* v = view_of(h);
    if (first < 0) {
        count += first;
        first = 0;
    }
    count = std::min(count, int32_t(view_text_rows(v)) - first);
    if (count <= 0) return;
    // The attributes first, so that showing each row's text shows them too.
    if (v->block_state == 2) paint_block(h, false, v->text_top + first, v->text_top + first + count - 1);
    for (int32_t r = first; r < first + count; ++r) paint_text(v, uint32_t(r));
}

void paint_block(mem_handle h, bool whole, int32_t first, int32_t last) {
    const view* v = view_of(h);
    const uint8_t normal = v->colours[role_normal];
    const int32_t top = v->text_top;
    const int32_t bottom = top + int32_t(view_text_rows(v)) - 1;
    const uint16_t cols = uint16_t(std::max<int16_t>(v->cols, 0));

    block_ends k{};
    int64_t first_line = 0, last_line = 0;
    const bool any = shown_block(v, &k) && block_lines(k, v->block_mode, &first_line, &last_line);
    // The block's rows as window rows.
    const int64_t block_top = first_line - int64_t(v->top_row) + top;
    const int64_t block_bottom = last_line - int64_t(v->top_row) + top;

    if (!whole && (!any || last < block_top || first > block_bottom)) {
        first = std::max(first, top);
        last = std::min(last, bottom);
        if (first <= last) set_attr_rect(v->win, uint16_t(first), 1, uint16_t(last - first + 1), cols, normal);
        return;
    }
    set_attr_rect(v->win, uint16_t(top), 1, uint16_t(bottom - top + 1), cols, normal);
    if (any) {
        const int64_t y0 = std::max<int64_t>(block_top, top);
        const int64_t y1 = std::min<int64_t>(block_bottom, bottom);
        for (int64_t y = y0; y <= y1; ++y) paint_attrs(v, uint32_t(y - top), k);
    }
    if (whole) show_rows(v->win, 0, window_at(v->win)->height - 1u);
}

bool block_shows_at(const view* v, uint32_t line, int16_t col) {
    block_ends k{};
    return shown_block(v, &k) && in_block(k, v->block_mode, line, col);
}
