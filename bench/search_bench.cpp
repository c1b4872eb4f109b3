// Searching a full sheet of 262,144 lines (16 MiB of text): a forward
// search for an absent 6-character pattern with and without case folding,
// the same backward, and a replace-all without questions of a pattern that
// 100,000 lines hold. Throughput is reported as bytes of text per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench_util.h"
#include "counting_screen.h"
#include "search/search.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/text_test_util.h"
#include "text/view.h"

namespace {

constexpr uint32_t replace_lines = 100000;

// 63 characters and a line end: 64 bytes a line, 16 MiB in all. The first
// replace_lines lines hold "needle".
std::string bench_line(uint32_t n) {
    std::string s = text_line(n);
    if (n < replace_lines) s = "needle " + s;
    s.resize(63, '.');
    return s;
}

uint64_t sheet_bytes = 0;

void full_sheet() {
    static bool made = false;
    if (made) return;
    made = true;
    start_counting_screen(25, 80);
    new_current_sheet();
    sheet* s = current_sheet();
    heap_free(line_handle(s, 0));
    s->line_count = 0;
    text_test::append_packed(cur_sheet, max_lines, [](uint32_t i) { return bench_line(i); });
    new_view(0);
    for (uint32_t i = 0; i < max_lines; ++i) sheet_bytes += uint64_t(line_length(s, i)) + 1;
}

uint32_t run_from(int32_t line, int16_t col, std::string_view pattern, const char* replacement, int16_t direction,
                  int16_t options) {
    const uint16_t cursor = view_of(cur_view)->cursor_mark;
    mark* m = mark_at(cursor);
    m->row = line;
    m->col = col;
    const uint16_t end_mark = new_mark();
    const uint32_t found = run_search(pattern, replacement, cursor, end_mark, 0, 0, direction, options, nullptr);
    free_mark(end_mark);
    return found;
}

void search_absent(benchmark::State& state, int16_t direction, int16_t options) {
    full_sheet();
    const int32_t start = direction == 1 ? 0 : int32_t(max_lines) - 1;
    for (auto _ : state)
        if (run_from(start, direction == 1 ? 0 : 9999, "Qwerty", nullptr, direction, options) != 0)
            state.SkipWithError("found");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sheet_bytes));
}

void forward_absent(benchmark::State& state) { search_absent(state, 1, 0); }
void forward_absent_folded(benchmark::State& state) { search_absent(state, 1, search_ignore_case); }
void backward_absent(benchmark::State& state) { search_absent(state, -1, 0); }
void backward_absent_folded(benchmark::State& state) { search_absent(state, -1, search_ignore_case); }

// Every "needle" to "pin", then (untimed) back.
void replace_all(benchmark::State& state) {
    full_sheet();
    for (auto _ : state) {
        const uint32_t found = run_from(0, 0, "needle", "pin", 1, 0);
        state.PauseTiming();
        if (found != uint32_t(replace_lines) || search_replace_count() != uint32_t(replace_lines)) {
            state.SkipWithError("not every match replaced");
            break;
        }
        run_from(0, 0, "pin", "needle", 1, 0);
        state.ResumeTiming();
    }
    state.counters["matches"] = double(replace_lines);
}

}  // namespace

BENCHMARK(forward_absent)->Unit(benchmark::kMillisecond);
BENCHMARK(forward_absent_folded)->Unit(benchmark::kMillisecond);
BENCHMARK(backward_absent)->Unit(benchmark::kMillisecond);
BENCHMARK(backward_absent_folded)->Unit(benchmark::kMillisecond);
BENCHMARK(replace_all)->Unit(benchmark::kMillisecond);
