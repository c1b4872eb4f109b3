// View painting through the whole screen stack down to the bytes a
// terminal gets: a typed character, a one-line scroll and a full repaint.

#include <benchmark/benchmark.h>

#include "bench_util.h"
#include "counting_screen.h"
#include "memory/page_heap.h"
#include "platform/video.h"
#include "screen/bwind.h"
#include "screen/status_line.h"
#include "screen/view_paint.h"
#include "text/line_edit.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/text_test_util.h"
#include "text/view.h"

namespace {

// The current sheet with `count` such lines.
mem_handle text_sheet(uint32_t count) {
    const mem_handle sh = new_current_sheet();
    sheet* s = sheet_at(sh);
    heap_free(line_handle(s, 0));
    for (uint32_t i = 0; i < count; ++i) set_line_handle(s, i, text_test::make_line(s->chain, text_line(i)));
    s->line_count = count;
    return sh;
}

void set_all_dirty(mem_handle v) {
    view_of(v)->dirty_rows.fill(0xffff);
    view_of(v)->flags |= view_repaint;
}

// (a) One typed character in a full-screen view: the cursor cell gets its
// colour back when the key comes, the character goes in, its row is
// repainted, the column field changes and the cursor shows one cell on.
void BM_screen_typed_character(benchmark::State& state) {
    start_counting_screen(25, 80);
    const mem_handle sh = text_sheet(200);
    const mem_handle v = new_view(0);
    repaint_views();
    video_flush();
    view* r = view_of(v);
    const uint32_t line = 10;
    const int16_t first_col = line_length(sh, line);
    mark* m = mark_of(sheet_at(sh), r->cursor_mark);
    m->row = int32_t(line);
    m->col = first_col;
    const mem_handle win = r->win;
    const uint16_t row = uint16_t(r->text_top + line);
    set_attrs(win, row, uint16_t(first_col + 1), r->colours[role_cursor], 1);
    video_flush();

    uint64_t counted = 0;
    int k = 0;
    for (auto _ : state) {
        const uint64_t before = counted_bytes();
        const uint16_t cursor_col = uint16_t(mark_of(sheet_at(sh), r->cursor_mark)->col);
        set_attrs(win, row, uint16_t(cursor_col + 1), r->colours[role_normal], 1);
        insert_char(r->cursor_mark, char('a' + k % 26));
        repaint_view(v);
        status_col(int16_t(cursor_col + 1));
        set_attrs(win, row, uint16_t(cursor_col + 2), r->colours[role_cursor], 1);
        video_flush();
        counted += counted_bytes() - before;
        // The line filled the view's width: start it over, off the clock.
        if (++k % (r->cols - first_col - 1) == 0) {
            state.PauseTiming();
            set_attrs(win, row, uint16_t(cursor_col + 2), r->colours[role_normal], 1);
            while (line_length(sh, line) > first_col) {
                mark_of(sheet_at(sh), r->cursor_mark)->col = first_col;
                delete_char(r->cursor_mark);
            }
            repaint_view(v);
            set_attrs(win, row, uint16_t(first_col + 1), r->colours[role_cursor], 1);
            video_flush();
            state.ResumeTiming();
        }
    }
    report_bytes(state, counted);
}
BENCHMARK(BM_screen_typed_character);

// (b) The view moves down the text by one line: the window's text area
// scrolls, the row that came in is painted.
void BM_screen_scroll_line(benchmark::State& state) {
    start_counting_screen(25, 80);
    const uint32_t count = 20000;
    text_sheet(count);
    const mem_handle v = new_view(0);
    repaint_views();
    video_flush();
    view* r = view_of(v);

    uint64_t counted = 0;
    for (auto _ : state) {
        const uint64_t before = counted_bytes();
        scroll_inner(r->win, 0, 1);
        ++r->top_row;
        repaint_rows(v, r->rows - 1, 1);
        video_flush();
        counted += counted_bytes() - before;
        if (r->top_row + uint32_t(r->rows) >= count) {
            state.PauseTiming();
            r->top_row = 0;
            set_all_dirty(v);
            repaint_view(v);
            video_flush();
            state.ResumeTiming();
        }
    }
    report_bytes(state, counted);
}
BENCHMARK(BM_screen_scroll_line);

// (c) A 200x60 screen with four overlapping views, everything repainted
// and rewritten.
void BM_screen_full_repaint(benchmark::State& state) {
    start_counting_screen(60, 200);
    const mem_handle sh = text_sheet(500);
    const mem_handle views[] = {
        open_view(50, 80, 0, 0, sh),
        open_view(50, 80, 4, 40, sh),
        open_view(50, 80, 8, 90, sh),
        open_view(45, 80, 14, 119, sh),
    };
    for (size_t i = 0; i < 4; ++i) view_of(views[i])->top_row = uint32_t(i * 60);
    repaint_views();
    video_flush();

    uint64_t counted = 0;
    for (auto _ : state) {
        const uint64_t before = counted_bytes();
        for (mem_handle v : views) set_all_dirty(v);
        repaint_views();
        video_invalidate();
        video_flush();
        counted += counted_bytes() - before;
    }
    report_bytes(state, counted);
}
BENCHMARK(BM_screen_full_repaint);

}  // namespace
