// The cost of one key in the running editor: typing, Down and PgDn in a
// file of 262144 lines, through the in-process harness (the real key read,
// main loop, painting and renderer, the test terminal at 80x25).
//
// The CPU column is the whole process per key: the editor's two threads,
// the test terminal and the harness that waits for the editor to be idle
// again. editor_us is the editor's main thread alone per key; own_us is
// that less what a key bound to nothing costs it (the hand-over of a key
// between the threads and the test terminal, measured first), so the work
// the key itself makes; bytes is what the renderer sent to the terminal per
// key.

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <atomic>

#include "bench_util.h"
#include "edit/typing.h"
#include "keyboard/macro.h"
#include "memory/page_heap.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "support/editor.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/text_test_util.h"
#include "text/view.h"

namespace {

constexpr uint32_t file_lines = max_lines;
constexpr uint32_t middle = file_lines / 2;

// The editor's main thread, learned from the key hook, which runs on it.
std::atomic<bool> main_clock_known{false};
clockid_t main_clock;
key_hook_fn passed_on = nullptr;

int16_t note_main_thread(key_code k) {
    if (!main_clock_known) {
        pthread_getcpuclockid(pthread_self(), &main_clock);
        main_clock_known = true;
    }
    return passed_on ? passed_on(k) : 1;
}

int64_t cpu_ns(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// One editor for every benchmark here (its state lives for the process),
// on a sheet of file_lines lines, filled while it waits for a key.
void start_once() {
    static bool started = false;
    if (started) return;
    started = true;
    start_editor();
    sheet* s = current_sheet();
    heap_free(line_handle(s, 0));
    s->line_count = 0;
    text_test::append_packed(cur_sheet, file_lines, text_line, 5);
    passed_on = key_hook;
    key_hook = note_main_thread;
    keys({key_f9});
}

// While the editor is idle: the cursor to (row, col), the view from `top`,
// everything repainted.
void place(uint32_t row, int16_t col, uint32_t top) {
    view* v = view_of(cur_view);
    mark* m = mark_of(current_sheet(), v->cursor_mark);
    m->row = int32_t(row);
    m->col = col;
    v->top_row = top;
    v->left_col = 0;
    v->dirty_rows.fill(0xffff);
    v->flags |= view_repaint;
    keys({key_f9});
}

// Per-key figures of the timed keys.
struct key_meter {
    uint64_t bytes = 0;
    int64_t editor_ns = 0;
    uint64_t bytes_before = 0;
    int64_t ns_before = 0;

    void start() {
        bytes_before = video_get_stats().bytes;
        ns_before = cpu_ns(main_clock);
    }
    void stop() {
        bytes += video_get_stats().bytes - bytes_before;
        editor_ns += cpu_ns(main_clock) - ns_before;
    }
    void report(benchmark::State& state) const {
        const double keys = double(state.iterations());
        const double editor_us = double(editor_ns) / 1000.0 / keys;
        state.counters["bytes"] = double(bytes) / keys;
        state.counters["editor_us"] = editor_us;
        if (hand_over_us >= 0) state.counters["own_us"] = editor_us - hand_over_us;
    }

    // The main thread's cost of a key that does nothing; -1 until measured.
    static inline double hand_over_us = -1;
};

// A key bound to nothing: the hand-over of a key between the threads and
// the harness, the cursor shown again; what every other key costs on top.
void BM_edit_unbound_key(benchmark::State& state) {
    start_once();
    place(middle, 0, middle - 10);
    key_meter meter;
    for (auto _ : state) {
        meter.start();
        keys({key_f9});
        meter.stop();
    }
    meter.report(state);
    key_meter::hand_over_us = double(meter.editor_ns) / 1000.0 / double(state.iterations());
}
BENCHMARK(BM_edit_unbound_key)->Iterations(10000)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// Typing at the end of an empty line in the middle of the file, as when
// writing new code; every 60 characters the line is emptied off the clock.
void BM_edit_typed_character(benchmark::State& state) {
    start_once();
    const view* v = view_of(cur_view);
    // An empty line halfway down the view.
    static_cast<line*>(deref(line_handle(current_sheet(), middle)))->length = 0;
    place(middle, 0, middle - uint32_t(v->rows / 2));
    key_meter meter;
    int typed = 0;
    for (auto _ : state) {
        const key_code k = key_code('a' + typed % 26);
        meter.start();
        keys({k});
        meter.stop();
        if (++typed % 60 == 0) {
            state.PauseTiming();
            keys({key_ctrl_b});
            state.ResumeTiming();
        }
    }
    meter.report(state);
}
BENCHMARK(BM_edit_typed_character)->Iterations(10000)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// Down from the middle of the file: after the first screenful every key
// scrolls the view by one line.
void BM_edit_down_key(benchmark::State& state) {
    start_once();
    place(middle, 0, middle);
    key_meter meter;
    for (auto _ : state) {
        meter.start();
        keys({key_down});
        meter.stop();
    }
    meter.report(state);
}
BENCHMARK(BM_edit_down_key)->Iterations(10000)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// PgDn from the top: every key shows a new page.
void BM_edit_page_down(benchmark::State& state) {
    start_once();
    place(0, 0, 0);
    key_meter meter;
    for (auto _ : state) {
        meter.start();
        keys({key_pgdn});
        meter.stop();
    }
    meter.report(state);
}
BENCHMARK(BM_edit_page_down)->Iterations(1000)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

}  // namespace
