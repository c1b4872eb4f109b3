/*
 * Times three kinds of screen update and counts the bytes they send out. Each benchmark opens a
 * screen whose sink only adds to sunk_bytes, prepares its cells, and zeroes the counter once the
 * set-up output is done. The timed loop then writes cells straight into the buffer from
 * video_lvb(), names the changed ranges with video_show, and calls video_flush. Those ranges are
 * in bytes, two to a cell, which is why offsets and lengths are doubled.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_util.h"
#include "platform/video.h"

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
