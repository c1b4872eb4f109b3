#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "memory/page_heap.h"
#include "text/line_edit.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/text_test_util.h"
#include "text/undo.h"
#include "text/view.h"

namespace {

// Seconds per counted operation.
const auto per_op = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;

// A fresh heap and a current sheet of `count` lines of "line NNNNNN" packed
// as the file loader packs them: capacity = length + extra.
mem_handle loaded_sheet(uint32_t count, int16_t extra) {
    heap_start();
    reset_text_model();
    cur_view = 0;
    const mem_handle sh = new_current_sheet();
    sheet* s = sheet_at(sh);
    heap_free(line_handle(s, 0));
    s->line_count = 0;
    char text[16];
    auto nth_line = [&](uint32_t i) {
        const int length = std::snprintf(text, sizeof text, "line %06u", i);
        return std::string_view(text, size_t(length));
    };
    text_test::append_packed(sh, count, nth_line, extra);
    return sh;
}

// What an editing session has besides the text: a view on the top of the
// sheet and its cursor and block marks.
uint16_t add_view_and_marks(mem_handle sh) {
    view* v = view_of(text_test::add_view(sh, 0, 50));
    v->cols = 80;
    sheet* s = sheet_at(sh);
    const uint16_t cursor = new_mark(s);
    v->cursor_mark = cursor;
    v->block_begin = new_mark(s);
    v->block_end = new_mark(s);
    mark_of(s, v->block_end)->row = int32_t(s->line_count - 1);
    return cursor;
}

// Line n moves to a record just as long as its text, as copied lines have.
void refill(sheet* s, uint32_t n) {
    const mem_handle old = line_handle(s, n);
    const line* from = static_cast<const line*>(deref(old));
    mem_handle h = 0;
    auto* l = static_cast<line*>(heap_alloc(s->chain, uint16_t(sizeof(line) + from->length), &h));
    l->length = from->length;
    l->capacity = from->length;
    std::memcpy(line_text(l), line_text(from), size_t(from->length));
    set_line_handle(s, n, h);
    heap_free(old);
}

// The sheet has a view, so every character typed below is recorded for
// undo. Between rounds, off the clock, the history starts afresh as after a
// load: the figures are what recording costs a character, not what the
// heap costs once the rounds' millions of characters (and, in
// typing_one_line, its deleted lines) have grown the history to its bound.
// typing_spread_full_history keeps it there.
void fresh_history(mem_handle sh) {
    undo_forget(sheet_at(sh));
    undo_step_boundary();
}

// Typing 100,000 characters at the cursor into one line. A line holds at
// most 8184 characters, so the typing goes in rounds: 5,000 characters into
// an empty line, then (untimed) the line is deleted and a new empty line
// put in its place, and the typing goes on there. Each record grows by 8
// as the cursor passes its end, as it does for a user typing.
void typing_one_line(benchmark::State& state) {
    constexpr int total = 100000, round = 5000;
    const mem_handle sh = loaded_sheet(100, 5);
    const uint16_t cursor = add_view_and_marks(sh);
    for (auto _ : state) {
        for (int done = 0; done < total; done += round) {
            state.PauseTiming();
            delete_lines(50, 1);
            insert_empty_line(50);
            text_test::place(cursor, 50, 0);
            fresh_history(sh);
            state.ResumeTiming();
            for (int i = 0; i < round; ++i) insert_char(cursor, char('a' + i % 26));
        }
    }
    state.counters["per_op"] = benchmark::Counter(double(state.iterations()) * total, per_op);
}
BENCHMARK(typing_one_line)->Unit(benchmark::kMillisecond);

// Typing one character at the end of each of 10,000 lines spread evenly over
// the sheet (cursor to the line's end, then the character), in a sheet of
// range(0) lines; with 10 lines the same 10,000 characters go in turn to
// the 10 lines. The per-character work is the same in both: the record has
// room (loader records keep 5 spare bytes; the 10 lines are made with room
// for a round's 1,000 characters), so typing must cost the same whatever
// the sheet's size. Between rounds the typed characters are taken out
// again, untimed. With range(1) = 1 the records have no room (as copied
// lines have, and they are made so again between rounds), so every
// character moves its line to a new record in the sheet's chain.
void type_spread(benchmark::State& state, bool keep_history) {
    constexpr uint32_t typed = 10000;
    const uint32_t count = uint32_t(state.range(0));
    const bool full = state.range(1) != 0;
    const bool few = count < typed;
    const mem_handle sh = loaded_sheet(count, full ? 0 : few ? 1000 : 5);
    const uint16_t cursor = add_view_and_marks(sh);
    sheet* s = sheet_at(sh);
    const uint32_t stride = few ? 1 : count / typed;

    std::vector<uint32_t> rows(typed);
    for (uint32_t i = 0; i < typed; ++i) rows[i] = (i * stride) % count;

    for (auto _ : state) {
        for (uint32_t i = 0; i < typed; ++i) {
            text_test::place(cursor, rows[i], line_length(s, rows[i]));
            insert_char(cursor, 'x');
        }
        state.PauseTiming();
        for (uint32_t i = 0; i < typed; ++i) {
            text_test::place(cursor, rows[i], int16_t(line_length(s, rows[i]) - 1));
            delete_char(cursor);
            if (full) refill(s, rows[i]);
        }
        if (keep_history)
            undo_step_boundary();
        else
            fresh_history(sh);
        state.ResumeTiming();
    }
    state.counters["per_op"] = benchmark::Counter(double(state.iterations()) * typed, per_op);
}

void typing_spread(benchmark::State& state) { type_spread(state, false); }
BENCHMARK(typing_spread)
    ->ArgNames({"lines", "full"})
    ->Args({10, 0})
    ->Args({262144, 0})
    ->Args({262144, 1})
    ->Unit(benchmark::kMillisecond);

// typing_spread with one history for the whole run, each round a step (and
// the deletions another): it soon holds as much as its bound lets it, so
// that every round drops the oldest steps, and its pages spread the sheet's
// chain over more of the heap.
void typing_spread_full_history(benchmark::State& state) { type_spread(state, true); }
BENCHMARK(typing_spread_full_history)
    ->ArgNames({"lines", "full"})
    ->Args({262144, 0})
    ->Args({262144, 1})
    ->Unit(benchmark::kMillisecond);

// 10,000 single lines inserted at the top of a sheet that then holds
// 262144 lines (insert_lines of one slot at line 0 and its record stored).
// The records are made beforehand and the lines taken out again afterwards,
// untimed.
void insert_lines_at_top(benchmark::State& state) {
    constexpr uint32_t n = 10000;
    const mem_handle sh = loaded_sheet(max_lines - n, 5);
    add_view_and_marks(sh);
    std::vector<mem_handle> records(n);
    for (auto _ : state) {
        state.PauseTiming();
        for (mem_handle& h : records) h = new_empty_line();
        state.ResumeTiming();
        for (uint32_t i = 0; i < n; ++i) insert_line(0, records[i]);
        state.PauseTiming();
        delete_lines(0, n);
        state.ResumeTiming();
    }
    state.counters["per_op"] = benchmark::Counter(double(state.iterations()) * n, per_op);
}
BENCHMARK(insert_lines_at_top)->Unit(benchmark::kMillisecond);

// 10,000 single lines deleted at the top of a 262144-line sheet
// (delete_lines of line 0); they are put back afterwards, untimed.
void delete_lines_at_top(benchmark::State& state) {
    constexpr uint32_t n = 10000;
    const mem_handle sh = loaded_sheet(max_lines, 5);
    add_view_and_marks(sh);
    for (auto _ : state) {
        for (uint32_t i = 0; i < n; ++i) delete_lines(0, 1);
        state.PauseTiming();
        insert_lines(0, n);
        for (uint32_t i = 0; i < n; ++i) set_line_handle(sheet_at(sh), i, new_empty_line());
        state.ResumeTiming();
    }
    state.counters["per_op"] = benchmark::Counter(double(state.iterations()) * n, per_op);
}
BENCHMARK(delete_lines_at_top)->Unit(benchmark::kMillisecond);

// Undo of a deletion of 100,000 lines from the middle of a sheet of 262144
// lines with a view, and its redo: the deleted lines' records stay in the
// history, so the lines go back into the index (and the tail of it moves)
// without a copy of their text. The other direction runs off the clock.
void delete_then_undo(benchmark::State& state, bool time_redo) {
    constexpr uint32_t at = 50000, n = 100000;
    const mem_handle sh = loaded_sheet(max_lines, 5);
    const uint16_t cursor = add_view_and_marks(sh);
    text_test::place(cursor, at, 0);
    undo_step_boundary();
    delete_lines(at, n);
    undo_step_boundary();
    for (auto _ : state) {
        if (time_redo) {
            state.PauseTiming();
            undo_step(sh, cursor);
            state.ResumeTiming();
            redo_step(sh, cursor);
        } else {
            undo_step(sh, cursor);
            state.PauseTiming();
            redo_step(sh, cursor);
            state.ResumeTiming();
        }
    }
    if (sheet_at(sh)->line_count != max_lines - n) state.SkipWithError("the text is not as deleted");
}

void undo_delete_100000_lines(benchmark::State& state) { delete_then_undo(state, false); }
BENCHMARK(undo_delete_100000_lines)->Unit(benchmark::kMillisecond);

void redo_delete_100000_lines(benchmark::State& state) { delete_then_undo(state, true); }
BENCHMARK(redo_delete_100000_lines)->Unit(benchmark::kMillisecond);

}  // namespace
