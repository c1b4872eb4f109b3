#include "platform/video.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>

#include "platform/threads.h"
#include "platform/video_state.h"

namespace video_internal {

constexpr int64_t flush_interval_ms = 50;
constexpr size_t flush_shown_bytes = 32 * 1024;

constexpr char enter_bytes[] =
    "\x1b[?1049h"  // alternate screen: the user's screen stays as it was
    "\x1b[?2004h"  // bracketed paste: pasted text arrives between markers
    "\x1b[?1036h"  // xterm: Alt sends Esc first instead of setting bit 7
    "\x1b[?25l"    // hide the cursor; the editor colours its own
    "\x1b[?7l";    // no auto-wrap: writing the last column must not scroll

// Modes undone in the reverse order of enter_bytes.
constexpr char leave_bytes_terminal[] =
    "\x1b[r"       // the whole screen scrolls again
    "\x1b[?7h"     // auto-wrap back on
    "\x1b[0m"      // default colours for whatever prints next
    "\x1b[?25h"    // show the cursor
    "\x1b[0 q"     // the user's cursor shape
    "\x1b[?1036l"  // xterm: Alt back to the user's setting
    "\x1b[?2004l"  // bracketed paste off
    "\x1b[?1049l"; // back to the user's screen

// The Linux console prints the q of a cursor-shape reset and has no alternate
// screen, so the editor's screen is cleared (after the colour reset, since it
// clears with the current background) before handing back.
constexpr char leave_bytes_console[] =
    "\x1b[r"       // the whole screen scrolls again
    "\x1b[?7h"     // auto-wrap back on
    "\x1b[0m"      // default colours, also for the clear below
    "\x1b[?25h"    // show the cursor
    "\x1b[?1036l"  // xterm's Alt mode off; the console ignores it
    "\x1b[?2004l"  // bracketed paste off
    "\x1b[H\x1b[2J"  // clear: no alternate screen hides the editor's
    "\x1b[?1049l"; // harmless where the alternate screen is missing

constexpr std::string_view leave_terminal{leave_bytes_terminal, sizeof leave_bytes_terminal - 1};
constexpr std::string_view leave_console{leave_bytes_console, sizeof leave_bytes_console - 1};

video_state vs;

void note_row(int y, int lo, int hi) {
    vs.note_lo[y] = std::min(vs.note_lo[y], lo);
    vs.note_hi[y] = std::max(vs.note_hi[y], hi);
    vs.any_noted = true;
}

namespace {

// Every show reads the clock, so it is the coarse one.
int64_t now_ms() { return vs.clock ? vs.clock() : coarse_clock_ms(); }

void write_out(const char* data, size_t len) {
    if (len == 0 || !vs.options.sink) return;
    vs.options.sink(data, len);
    vs.stats.bytes += len;
    vs.stats.writes += 1;
}

void start_pending() {
    if (!vs.pending) {
        vs.pending = true;
        vs.pending_since = now_ms();
    }
}

void clear_notes() {
    std::fill(vs.note_lo.begin(), vs.note_lo.end(), INT_MAX);
    std::fill(vs.note_hi.begin(), vs.note_hi.end(), -1);
    vs.any_noted = false;
    vs.pending = false;
    vs.shown_bytes = 0;
}

void forget_terminal() {
    std::fill(vs.shadow.begin(), vs.shadow.end(), unknown_cell);
    std::fill(vs.shadow_hash_ok.begin(), vs.shadow_hash_ok.end(), 0);
    vs.cur_known = false;
    vs.pen = unknown_pen;
    vs.region_known = false;
}

}  // namespace
}  // namespace video_internal

using namespace video_internal;

void video_open(int16_t rows, int16_t cols, const video_options& options) {
    vs.rows = std::max<int>(rows, 0);
    vs.cols = std::max<int>(cols, 0);
    vs.options = options;
    vs.entered = false;  // a new terminal: none of its modes are set yet
    const size_t n = size_t(vs.rows) * vs.cols;
    vs.lvb.assign(n, 0x0720);
    vs.shadow.assign(n, unknown_cell);
    vs.note_lo.assign(vs.rows, INT_MAX);
    vs.note_hi.assign(vs.rows, -1);
    vs.lvb_hash.assign(vs.rows, 0);
    vs.lvb_hash_ok.assign(vs.rows, 0);
    vs.row_changed.assign(vs.rows, 0);
    vs.facts_ok.assign(vs.rows, 0);
    vs.row_covered.assign(vs.rows, 0);
    vs.summary_ok.assign(vs.rows, 0);
    vs.summary.assign(vs.rows, row_summary{});
    vs.row_save.assign(vs.cols, 0);
    vs.next_old.assign(vs.rows, -1);
    size_t slots = 16;
    while (slots < size_t(vs.rows) * 4) slots *= 2;
    vs.slots.assign(slots, hash_slot{});
    vs.slot_generation = 0;
    vs.shadow_hash.assign(vs.rows, 0);
    vs.shadow_known.assign(vs.rows, 0);
    vs.shadow_hash_ok.assign(vs.rows, 0);
    vs.row_clean.assign(vs.rows, 0);
    vs.row_diff.assign(vs.rows, 0);
    vs.out.clear();
    vs.out.reserve(64 * 1024);
    clear_notes();
    forget_terminal();
    build_tables();
    vs.leave = options.linux_console ? &leave_console : &leave_terminal;
}

cell* video_lvb() { return vs.lvb.data(); }
int16_t video_rows() { return int16_t(vs.rows); }
int16_t video_cols() { return int16_t(vs.cols); }

void video_set_mono(bool mono) {
    if (mono == vs.options.mono) return;
    vs.options.mono = mono;
    build_tables();
    // Every cell on the terminal is drawn the other way now.
    video_invalidate();
}

void video_set_clock(video_clock clock) { vs.clock = clock; }

void video_show(uint32_t byte_offset, uint32_t byte_length) {
    if (byte_length == 0 || vs.cols == 0) return;
    const uint64_t total = vs.lvb.size();
    uint64_t first = byte_offset / 2;
    uint64_t end = std::min<uint64_t>((uint64_t(byte_offset) + byte_length + 1) / 2, total);
    if (first >= end) return;
    const uint64_t cols = uint64_t(vs.cols);
    for (uint64_t y = first / cols; y * cols < end; ++y) {
        uint64_t lo = std::max(first, y * cols) - y * cols;
        uint64_t hi = std::min(end, (y + 1) * cols) - y * cols - 1;
        note_row(int(y), int(lo), int(hi));
    }
    vs.shown_bytes += size_t(end - first) * 2;
    start_pending();
    // A frame as big as the screen stays one write, so its scroll is seen
    // whole; a long run of shows without a wait still gets out.
    size_t limit = std::max(flush_shown_bytes, vs.lvb.size() * 4);
    if (vs.shown_bytes >= limit || now_ms() - vs.pending_since >= flush_interval_ms)
        video_flush();
}

void video_flush() {
    if (!vs.any_noted) return;
    vs.out.clear();
    std::fill(vs.lvb_hash_ok.begin(), vs.lvb_hash_ok.end(), 0);
    // A scroll region left by someone else would stop relative moves.
    if (!vs.region_known) set_region(0, vs.rows - 1);
    if (vs.rows > 1) scroll_rows();
    // The row the cursor stands on first: typing changes the row the last
    // frame ended on (the status line, or the text row) and another.
    const int first = vs.cur_known ? vs.cur_y : 0;
    for (int i = 0; i < vs.rows; ++i) {
        const int y = i == 0 ? first : i <= first ? i - 1 : i;
        if (vs.note_lo[y] <= vs.note_hi[y]) update_row(y, vs.note_lo[y], vs.note_hi[y]);
    }
    clear_notes();
    write_out(vs.out.data(), vs.out.size());
}

void video_invalidate() {
    forget_terminal();
    for (int y = 0; y < vs.rows; ++y) note_row(y, 0, vs.cols - 1);
    if (vs.rows > 0 && vs.cols > 0) start_pending();
}

void video_enter() {
    write_out(enter_bytes, sizeof enter_bytes - 1);
    vs.entered = true;
    // The alternate screen is blank in the terminal's default colours, which
    // no PC attribute names: everything is painted anew.
    video_invalidate();
}

void video_leave() {
    if (!vs.entered) return;
    vs.entered = false;
    write_out(vs.leave->data(), vs.leave->size());
    // What was waiting belongs to the screen just left.
    clear_notes();
    forget_terminal();
}

const char* video_leave_bytes(size_t* len) {
    const std::string_view* bytes = vs.leave;
    if (len) *len = bytes->size();
    return bytes->data();
}

video_stats video_get_stats() { return vs.stats; }
