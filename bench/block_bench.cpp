// Block commands on big texts: copy, paste and zap of Lines blocks of up
// to 100,000 lines and of a 1,000-line Columns block, in a sheet that the
// paste fills to 262,144 lines. The Lines cases run at three sizes so that
// the cost can be seen to follow the block, not the sheet.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_util.h"
#include "block/block.h"
#include "block/block_ops.h"
#include "counting_screen.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/text_test_util.h"
#include "text/view.h"

namespace {

// A fresh screen and a view on a sheet of `count` lines, a scrap below.
void block_sheet(uint32_t count) {
    start_counting_screen(25, 80);
    new_current_sheet();
    sheet* s = current_sheet();
    heap_free(line_handle(s, 0));
    s->line_count = 0;
    text_test::append_packed(cur_sheet, count, [](uint32_t i) { return text_line(i); });
    new_view(0);
    view_of(cur_view)->flags |= view_insert;
    push_scrap();
}

void cursor_to(int32_t line, int16_t col) {
    mark* m = mark_at(view_of(cur_view)->cursor_mark);
    m->row = line;
    m->col = col;
}

void show_block(int32_t mode, int32_t b_line, int16_t b_col, int32_t e_line, int16_t e_col) {
    view_of(cur_view)->block_mode = mode;
    cursor_to(b_line, b_col);
    set_block_mark(0);
    cursor_to(e_line, e_col);
    set_block_mark(1);
}

constexpr int32_t block_top = 20000;

// The block's lines into the scrap.
void lines_copy(benchmark::State& state) {
    const auto n = int32_t(state.range(0));
    block_sheet(max_lines - uint32_t(n));
    for (auto _ : state) {
        show_block(block_lines, block_top, 0, block_top + n, 0);
        copy_block(false);
    }
    state.counters["lines"] = double(n);
}

// The scrap's lines pasted: the sheet grows to max_lines; untimed, they go
// again.
void lines_paste(benchmark::State& state) {
    const auto n = int32_t(state.range(0));
    block_sheet(max_lines - uint32_t(n));
    show_block(block_lines, block_top, 0, block_top + n, 0);
    copy_block(false);
    for (auto _ : state) {
        cursor_to(5000, 0);
        paste_scrap();
        state.PauseTiming();
        delete_lines(5000, uint32_t(n));
        state.ResumeTiming();
    }
    if (current_sheet()->line_count != max_lines - uint32_t(n)) state.SkipWithError("paste refused");
    state.counters["lines"] = double(n);
}

// The block's lines deleted; untimed, they are pasted back.
void lines_zap(benchmark::State& state) {
    const auto n = int32_t(state.range(0));
    block_sheet(max_lines - uint32_t(n));
    show_block(block_lines, block_top, 0, block_top + n, 0);
    copy_block(false);
    for (auto _ : state) {
        show_block(block_lines, block_top, 0, block_top + n, 0);
        zap_block();
        state.PauseTiming();
        cursor_to(block_top, 0);
        paste_scrap();
        state.ResumeTiming();
    }
    state.counters["lines"] = double(n);
}

constexpr int32_t columns_lines = 1000;
constexpr int16_t columns_left = 4, columns_right = 24;

void columns_copy(benchmark::State& state) {
    block_sheet(max_lines);
    for (auto _ : state) {
        show_block(block_columns, block_top, columns_left, block_top + columns_lines - 1, columns_right);
        copy_block(false);
    }
}

// 1,000 lines of 20 characters inserted at column 3 (or written over
// there); untimed, they are zapped again.
void columns_paste(benchmark::State& state) {
    block_sheet(max_lines);
    const bool insert = state.range(0) != 0;
    if (!insert) view_of(cur_view)->flags &= uint16_t(~view_insert);
    show_block(block_columns, block_top, columns_left, block_top + columns_lines - 1, columns_right);
    copy_block(false);
    for (auto _ : state) {
        cursor_to(200000, 3);
        paste_scrap();
        state.PauseTiming();
        if (insert) {
            show_block(block_columns, 200000, 3, 200000 + columns_lines - 1, 3 + columns_right - columns_left);
            zap_block();
        }
        state.ResumeTiming();
    }
}

void columns_zap(benchmark::State& state) {
    block_sheet(max_lines);
    show_block(block_columns, block_top, columns_left, block_top + columns_lines - 1, columns_right);
    copy_block(false);
    for (auto _ : state) {
        show_block(block_columns, block_top, columns_left, block_top + columns_lines - 1, columns_right);
        zap_block();
        state.PauseTiming();
        cursor_to(block_top, columns_left);
        paste_scrap();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(lines_copy)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(lines_paste)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(lines_zap)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(columns_copy)->Unit(benchmark::kMillisecond);
BENCHMARK(columns_paste)->ArgName("insert")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(columns_zap)->Unit(benchmark::kMillisecond);
