#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_util.h"
#include "counting_screen.h"
#include "edit/motion.h"
#include "edit/typing.h"
#include "memory/page_heap.h"
#include "platform/video.h"
#include "screen/bwind.h"
#include "screen/view_paint.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/text_test_util.h"
#include "text/view.h"

namespace {

// The terminal: counts and forgets.
uint64_t sunk_bytes = 0;
void counting_sink(const char*, size_t len) { sunk_bytes += len; }

void open_screen(int rows, int cols) {
    video_options options;
    options.sink = counting_sink;
    video_open(int16_t(rows), int16_t(cols), options);
    video_invalidate();
    video_flush();
}

// Every cell changes: two screens of text in different colours by turns.
void BM_video_full_screen(benchmark::State& state) {
    const int cols = int(state.range(0)), rows = int(state.range(1));
    open_screen(rows, cols);
    const int n = rows * cols;
    std::vector<cell> screens[2];
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < n; ++i) {
            // The two screens differ in every cell: the characters are 13 apart modulo 95 (cell 0
            // is ' ' in one, '-' in the other), and no attribute of the second is 0x17.
            uint8_t ch = uint8_t(' ' + (i * 7 + k * 13) % 95);
            uint8_t attr = uint8_t(k == 0 ? 0x17 : (i / cols) % 2 ? 0x1e : 0x70);
            screens[k].push_back(cell(ch | attr << 8));
        }
    sunk_bytes = 0;
    int turn = 0;
    for (auto _ : state) {
        std::copy(screens[turn].begin(), screens[turn].end(), video_lvb());
        turn ^= 1;
        for (int y = 0; y < rows; ++y) video_show(uint32_t(2 * y * cols), uint32_t(2 * cols));
        video_flush();
    }
    report_bytes(state, sunk_bytes);
}
BENCHMARK(BM_video_full_screen)->Args({80, 25})->Args({200, 60});

// A typed character: one cell.
void BM_video_one_cell(benchmark::State& state) {
    open_screen(25, 80);
    cell* lvb = video_lvb();
    for (int i = 0; i < 25 * 80; ++i) lvb[i] = cell(('a' + i % 26) | 0x17 << 8);
    video_show(0, 2 * 25 * 80);
    video_flush();
    sunk_bytes = 0;
    int k = 0;
    for (auto _ : state) {
        // Walks columns 10 to 49 of row 12. On coming back after 40 steps the letter is 14 further
        // on (40 % 26), so the write always changes the cell.
        const int at = 12 * 80 + 10 + k % 40;
        lvb[at] = cell(('A' + k % 26) | 0x17 << 8);
        ++k;
        video_show(uint32_t(2 * at), 2);
        video_flush();
    }
    report_bytes(state, sunk_bytes);
}
BENCHMARK(BM_video_one_cell);

// A framed 78x22 view on an 80x25 screen scrolled up by a line: the text
// cells move, a new line comes in at the bottom, the status line changes.
void BM_video_scroll_view(benchmark::State& state) {
    open_screen(25, 80);
    cell* lvb = video_lvb();
    int first = 0;
    auto line = [](int n) {
        std::string s = "    line " + std::to_string(n) + ": ";
        while (s.size() < size_t(20 + n % 50)) s += char('a' + (n + s.size()) % 26);
        return s;
    };
    // Row 1 shows line `first`, row 22 line first + 21. Blanks fill the rest, so a shorter line
    // leaves nothing of a longer one.
    auto draw_line = [&](int y) {
        std::string s = line(first + y - 1);
        for (int x = 1; x <= 78; ++x) lvb[y * 80 + x] = cell((x - 1 < int(s.size()) ? s[x - 1] : ' ') | 0x17 << 8);
    };
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x) lvb[y * 80 + x] = cell((y == 0 || y == 23 ? 0xcd : 0xba) | 0x1f << 8);
    for (int y = 1; y <= 22; ++y) draw_line(y);
    video_show(0, 2 * 25 * 80);
    video_flush();
    sunk_bytes = 0;
    for (auto _ : state) {
        ++first;
        // Copies from the top down, so each row is read before it is overwritten; the other order
        // would spread row 22 over the whole view.
        for (int y = 1; y <= 21; ++y) std::copy_n(lvb + (y + 1) * 80 + 1, 78, lvb + y * 80 + 1);
        draw_line(22);
        std::string status = " Line " + std::to_string(first + 1);
        for (int x = 0; x < 80; ++x) lvb[24 * 80 + x] = cell((x < int(status.size()) ? status[x] : ' ') | 0x30 << 8);
        for (int y = 1; y <= 22; ++y) video_show(uint32_t(2 * (y * 80 + 1)), 2 * 78);
        video_show(2 * 24 * 80, 2 * 80);
        video_flush();
    }
    report_bytes(state, sunk_bytes);
}
BENCHMARK(BM_video_scroll_view);

}  // namespace

// --- Keys of the editor at two screen sizes --------------------------------
// The real view painting on a counting terminal of cols x rows, a key at a
// time as the main loop takes it: the cursor cell gets its colour back, the
// command runs, the view follows the cursor and is repainted, the cursor
// shows again, and the frame is flushed. bytes is what the terminal got per
// key; render_us the renderer's flush alone per key (the key's painting is
// in the time column), which is what must not grow with the screen.

namespace {

struct editor_key_screen {
    cell* cursor = nullptr;  // the cell that shows the cursor, or null
    cell cursor_was = 0;
    uint64_t bytes = 0;
    int64_t render_ns = 0;

    static int64_t thread_ns() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
    }

    // The cursor shown again where the view has it, and the frame written.
    void frame() {
        const cursor_spot at = follow_cursor();
        repaint_views();
        cursor = nullptr;
        if (at.visible) {
            window* w = window_at(view_of(cur_view)->win);
            cursor = &video_lvb()[(w->box.ul.y + at.row) * video_cols() + w->box.ul.x + at.col];
            cursor_was = *cursor;
            *cursor = cell((cursor_was & 0x00ff) | view_of(cur_view)->colours[role_cursor] << 8);
            const uint32_t offset = uint32_t(2 * (cursor - video_lvb()));
            video_show(offset, 2);
        }
        const uint64_t before = counted_bytes();
        const int64_t t0 = thread_ns();
        video_flush();
        render_ns += thread_ns() - t0;
        bytes += counted_bytes() - before;
    }
    // As the key comes in: the cursor cell as it was.
    void key_arrives() {
        if (!cursor) return;
        *cursor = cell((*cursor & 0x00ff) | (cursor_was & 0xff00));
        video_show(uint32_t(2 * (cursor - video_lvb())), 2);
    }
    void report(benchmark::State& state) const {
        const double keys = double(state.iterations());
        state.counters["bytes"] = double(bytes) / keys;
        state.counters["render_us"] = double(render_ns) / 1000.0 / keys;
    }
};

// Lines as in a C file: functions of a few statements, braces alone on
// their lines and empty lines between, so many rows repeat on a screen.
std::string c_line(uint32_t n) {
    const uint32_t f = n / 9;
    switch (n % 9) {
    case 0: return "int function_" + std::to_string(f) + "(int a, int b)";
    case 1: return "{";
    case 7: return "}";
    case 8: return "";
    case 4: return "";
    default: return "    value_" + std::to_string(n) + " = compute(a, " + std::to_string(n * 37 % 1000) + ");";
    }
}

// A sheet of `count` such lines shown in a full-screen view with
// the cursor on line `row`, everything flushed.
editor_key_screen start_editor_screen(int cols, int rows, uint32_t count, uint32_t row) {
    start_counting_screen(int16_t(rows), int16_t(cols));
    const mem_handle sh = new_current_sheet();
    sheet* s = sheet_at(sh);
    heap_free(line_handle(s, 0));
    for (uint32_t i = 0; i < count; ++i) set_line_handle(s, i, text_test::make_line(s->chain, c_line(i)));
    s->line_count = count;
    new_view(0);
    mark* m = mark_of(sheet_at(sh), view_of(cur_view)->cursor_mark);
    m->row = int32_t(row);
    m->col = 0;
    editor_key_screen e;
    e.frame();
    e.bytes = 0;
    e.render_ns = 0;
    return e;
}

// A character typed at the start of a line of text, as in editing code: the
// rest of the line moves one cell right. The line is put back off the clock
// every 40 characters.
void BM_video_key_typed_in_line(benchmark::State& state) {
    editor_key_screen e = start_editor_screen(int(state.range(0)), int(state.range(1)), 200, 2);
    int typed = 0;
    for (auto _ : state) {
        e.key_arrives();
        type_char(uint8_t('a' + typed % 26));
        e.frame();
        if (++typed % 40 == 0) {
            state.PauseTiming();
            const uint64_t bytes = e.bytes;
            const int64_t ns = e.render_ns;
            e.key_arrives();
            mark_of(current_sheet(), view_of(cur_view)->cursor_mark)->col = 0;
            for (int k = 0; k < 40; ++k) delete_under();
            e.frame();
            e.bytes = bytes;
            e.render_ns = ns;
            state.ResumeTiming();
        }
    }
    e.report(state);
}
BENCHMARK(BM_video_key_typed_in_line)->Args({80, 25})->Args({200, 60});

// Del at the start of a line: the rest of the line moves one cell left.
void BM_video_key_delete_in_line(benchmark::State& state) {
    editor_key_screen e = start_editor_screen(int(state.range(0)), int(state.range(1)), 200, 2);
    int deleted = 0;
    for (auto _ : state) {
        e.key_arrives();
        delete_under();
        e.frame();
        if (++deleted % 10 == 0) {
            state.PauseTiming();
            const uint64_t bytes = e.bytes;
            const int64_t ns = e.render_ns;
            e.key_arrives();
            mark_of(current_sheet(), view_of(cur_view)->cursor_mark)->col = 0;
            type_text(c_line(2).substr(0, 10));
            mark_of(current_sheet(), view_of(cur_view)->cursor_mark)->col = 0;
            e.frame();
            e.bytes = bytes;
            e.render_ns = ns;
            state.ResumeTiming();
        }
    }
    e.report(state);
}
BENCHMARK(BM_video_key_delete_in_line)->Args({80, 25})->Args({200, 60});

constexpr uint32_t key_file_lines = 100000;

// Down with the cursor on the view's last row: every key scrolls a line.
void BM_video_key_down(benchmark::State& state) {
    editor_key_screen e = start_editor_screen(int(state.range(0)), int(state.range(1)), key_file_lines, 0);
    uint32_t keys = 0;
    for (auto _ : state) {
        e.key_arrives();
        cursor_down();
        e.frame();
        if (++keys == key_file_lines - 100) {
            state.PauseTiming();
            mark_of(current_sheet(), view_of(cur_view)->cursor_mark)->row = 0;
            keys = 0;
            const uint64_t bytes = e.bytes;
            const int64_t ns = e.render_ns;
            e.frame();
            e.bytes = bytes;
            e.render_ns = ns;
            state.ResumeTiming();
        }
    }
    e.report(state);
}
BENCHMARK(BM_video_key_down)->Args({80, 25})->Args({200, 60})->Iterations(20000);

// PgDn: every key shows a new page.
void BM_video_key_page_down(benchmark::State& state) {
    editor_key_screen e = start_editor_screen(int(state.range(0)), int(state.range(1)), key_file_lines, 0);
    for (auto _ : state) {
        e.key_arrives();
        page_down();
        e.frame();
    }
    e.report(state);
}
BENCHMARK(BM_video_key_page_down)->Args({80, 25})->Args({200, 60})->Iterations(1000);

}  // namespace
