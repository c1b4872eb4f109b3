// Boxed windows: occlusion between stacked windows, the drawing operations
// and what they show, and the assertion box.

#include "screen/bwind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "memory/page_heap.h"
#include "platform/keys.h"
#include "screen/winstart.h"
#include "settings/settings.h"
#include "support/editor.h"
#include "support/modal.h"
#include "support/term_model.h"
#include "support/test_terminal.h"

namespace {

// The two blanks differ only in attribute (0x02 and 0x0F), so a test can tell a place no window
// has covered from one a hidden window has left.
constexpr cell bg_cell = 0x0220;
constexpr cell hidden_cell = 0x0F20;
// A cell no window holds, put straight into the lvb: an operation that
// shows that place copies over it.
constexpr cell planted = 0x4040;

// Time stands still for the tests that use the fixture, so nothing the video code measures with
// this clock can depend on how fast the test runs.
int64_t still_clock() { return 0; }

// A fresh heap, the in-memory terminal, the lvb full of background cells.
void start_screen(int16_t rows, int16_t cols, bool report_restore = false) {
    // Glyphs go out as UTF-8 whatever the environment of the test run.
    setenv("LC_ALL", "C.UTF-8", 1);
    heap_start();
    install_test_terminal({.rows = rows, .cols = cols, .report_restore = report_restore});
    // Tests call this again in mid-test. The record still names windows of the heap that
    // heap_start has just replaced, so it has to be emptied before the screen is set up again.
    screen = screen_record{};
    screen_init(screen);
    video_set_mono(false);
    screen_setup();
    // Sends the first painting out now, so that it is not counted later as output of the operation
    // under test.
    video_flush();
}

// Cells lie row by row: (12, 6) on 80 columns is index 6 * 80 + 12 = 492. Nothing checks the
// range, and an x of 80 lands in column 0 of the next row, so callers clip first. It returns a
// reference because tests also plant cells through it.
cell& lvb_at(int x, int y) { return screen.lvb[y * screen.cols + x]; }

// Character in the low byte, attribute in the high byte: 'a' with 0x1E gives 0x1E61. The shift
// binds tighter than the or, so only the attribute is shifted.
cell text_cell(uint8_t ch, uint8_t attr) { return static_cast<cell>(ch | attr << 8); }

// Flushes before reading the counter, so pending cells are counted too. Two equal results mean
// that nothing done between the calls caused a terminal write; a cell planted before the first
// call already belongs to the baseline.
uint64_t writes_after_flush() {
    video_flush();
    return video_get_stats().writes;
}

// What the stack should look like, computed the slow way.
struct model_window {
    mem_handle h = 0;
    int top = 0, left = 0, height = 0, width = 0;
    // Row by row, height * width of them, including cells that are covered or lie off the screen.
    std::vector<cell> cells;

    // Takes screen coordinates; right and bottom are exclusive. A window may reach past the
    // screen, so a true result says nothing about the place being on it.
    bool contains(int x, int y) const { return x >= left && x < left + width && y >= top && y < top + height; }
    cell& at(int row, int col) { return cells[size_t(row) * width + col]; }
    cell at(int row, int col) const { return cells[size_t(row) * width + col]; }
};

// A second, simple record of the windows. The methods that open, raise, hide and close act on the
// real windows and on the model together; tests that draw directly must make the same change to
// the cells here, or the comparison in screen_matches fails.
struct stack_model {
    int rows = 0, cols = 0;
    std::vector<model_window> windows;  // every open window
    std::vector<mem_handle> stack;      // top first
    std::vector<cell> floor;            // what shows where no window is

    void start(int r, int c) {
        rows = r;
        cols = c;
        windows.clear();
        stack.clear();
        floor.assign(size_t(r) * c, bg_cell);
    }

    // The handle must belong to an open window, because the search result is dereferenced without
    // a test for the end. The reference points into the vector, so opening or closing a window
    // ends its validity.
    model_window& get(mem_handle h) {
        return *std::find_if(windows.begin(), windows.end(), [h](const model_window& w) { return w.h == h; });
    }
    const model_window& get(mem_handle h) const {
        return *std::find_if(windows.begin(), windows.end(), [h](const model_window& w) { return w.h == h; });
    }
    bool shown(mem_handle h) const { return std::find(stack.begin(), stack.end(), h) != stack.end(); }

    // The stack is ordered top first, so the first window that contains the place is the one seen
    // there. Null means the floor shows.
    const model_window* top_at(int x, int y) const {
        for (mem_handle h : stack)
            if (get(h).contains(x, y)) return &get(h);
        return nullptr;
    }
    cell expected(int x, int y) const {
        const model_window* w = top_at(x, y);
        return w ? w->at(y - w->top, x - w->left) : floor[size_t(y) * cols + x];
    }

    // Both the real window and its model; the cells start as one value.
    mem_handle open(int height, int width, int top, int left, cell fill) {
        mem_handle h = open_window(uint16_t(height), uint16_t(width), uint16_t(top), uint16_t(left));
        // The rectangle's bounds are inclusive, hence the - 1. The window has not been raised yet,
        // so this sets its buffer to a known value while the screen keeps what it had.
        fill_rect(h, 0, uint16_t(height - 1), 0, uint16_t(width - 1), fill);
        windows.push_back({h, top, left, height, width, std::vector<cell>(size_t(height) * width, fill)});
        return h;
    }
    // Removing before inserting makes one path serve both a hidden window and one already in the
    // stack, and keeps a handle from appearing twice.
    void raise(mem_handle h) {
        raise_window(h);
        stack.erase(std::remove(stack.begin(), stack.end(), h), stack.end());
        stack.insert(stack.begin(), h);
    }
    void hide(mem_handle h) {
        hide_window(h);
        // Hiding a hidden window must leave the floor alone: its place may show other windows or
        // the untouched background.
        if (!shown(h)) return;
        // Runs while h is still in the stack, since top_at must be able to find it. Only places
        // where h was on top are marked. A mark made under a lower window does no harm: the floor
        // shows there only after that window is hidden too, which marks the place again. Places
        // where h was covered are marked when the covering window goes.
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                if (top_at(x, y) == &get(h)) floor[size_t(y) * cols + x] = hidden_cell;
        stack.erase(std::remove(stack.begin(), stack.end(), h), stack.end());
    }
    // Hides first, because marking the floor needs the window's position and size, which the erase
    // at the end throws away.
    void close(mem_handle h) {
        hide(h);
        close_window(h);
        windows.erase(std::find_if(windows.begin(), windows.end(), [h](const model_window& w) { return w.h == h; }));
    }
};

// Whether a window cell is covered by a window above it, the slow way.
bool covered_by_above(const stack_model& m, size_t index, int row, int col) {
    const model_window& v = m.get(m.stack[index]);
    // Index 0 is the top of the stack, so the windows above this one are those with a smaller
    // index, and the top window is never covered.
    for (size_t j = 0; j < index; ++j)
        if (m.get(m.stack[j]).contains(v.left + col, v.top + row)) return true;
    return false;
}

// Compares a shown window's mask with the slow answer. Each mask row is a run of 16-bit words: bit
// 0 of the first word says that some column of the row is covered, and bit k + 1 stands for column
// k. Column 15 is therefore bit 16, the lowest bit of the second word.
testing::AssertionResult mask_matches(const stack_model& m, size_t index) {
    const model_window& v = m.get(m.stack[index]);
    const window* w = window_at(v.h);
    if (w->mask == 0) return testing::AssertionFailure() << "shown window without a mask";
    const uint16_t words = w->mask_row_bytes / 2;
    const auto* mask = static_cast<const uint16_t*>(deref(w->mask));
    for (int r = 0; r < v.height; ++r) {
        const uint16_t* row = mask + size_t(r) * words;
        bool any = false;
        // Starts at 1 to skip the row flag and runs to the end of the last word, past the window's
        // width. The spare bits there must be clear: with 30 columns, bits 1 to 30 are in use and
        // bit 31 has to be 0.
        for (int bit = 1; bit < words * 16; ++bit) {
            int k = bit - 1;
            bool want = k < v.width && covered_by_above(m, index, r, k);
            bool got = (row[bit / 16] >> (bit % 16)) & 1;
            any = any || want;
            if (want != got)
                return testing::AssertionFailure() << "mask of the window at (" << v.left << "," << v.top << ") "
                                                   << v.height << "x" << v.width << " row " << r << " column " << k
                                                   << ": " << got << ", want " << want;
        }
        // The flag must be exact in both directions: set as soon as one column is covered, and
        // cleared again when the last one is uncovered.
        if (bool(row[0] & 1) != any)
            return testing::AssertionFailure() << "mask row " << r << " of the window at (" << v.left << ","
                                               << v.top << ") says partly covered " << (row[0] & 1) << ", want "
                                               << any;
    }
    return testing::AssertionSuccess();
}

// The real stack, buffers, masks, lvb and (when asked) terminal against
// the model.
testing::AssertionResult screen_matches(const stack_model& m, bool terminal = true) {
    std::vector<mem_handle> chain;
    // The limit on the length ends the walk if the links ever form a ring. One handle more than
    // there are windows is already enough to make the comparison with the model fail.
    for (mem_handle h = screen.top_window; h && chain.size() <= m.windows.size(); h = window_at(h)->next)
        chain.push_back(h);
    if (chain != m.stack) return testing::AssertionFailure() << "the window stack is not the one raised";
    // Goes over hidden windows too: drawing on them changes only their buffer, which the next
    // raise shows, so a wrong cell there would otherwise surface many steps later.
    for (const model_window& v : m.windows) {
        const window* w = window_at(v.h);
        if (bool(w->flags & window_shown) != m.shown(v.h)) return testing::AssertionFailure() << "shown flag";
        if (!m.shown(v.h) && w->mask != 0) return testing::AssertionFailure() << "hidden window keeps a mask";
        const cell* c = window_cells(w);
        for (int i = 0; i < v.height * v.width; ++i)
            if (c[i] != v.cells[size_t(i)])
                return testing::AssertionFailure() << "buffer of the window at (" << v.left << "," << v.top
                                                   << ") cell " << i << ": " << std::hex << c[i] << ", want "
                                                   << v.cells[size_t(i)];
    }
    // The index refers to the model's stack, which the comparison above has shown to be the real
    // order.
    for (size_t i = 0; i < m.stack.size(); ++i)
        if (testing::AssertionResult r = mask_matches(m, i); !r) return r;
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            if (lvb_at(x, y) != m.expected(x, y))
                return testing::AssertionFailure() << "lvb (" << x << "," << y << "): " << std::hex << lvb_at(x, y)
                                                   << ", want " << m.expected(x, y);
    // Tests that plant a cell and flush it pass false. They put the lvb right again before
    // comparing, but the terminal has already been sent the planted cell.
    if (!terminal) return testing::AssertionSuccess();
    // The lvb reaches the terminal only through a flush, so the snapshot has to come after it.
    video_flush();
    term_model t = terminal_snapshot();
    if (!t.errors.empty()) return testing::AssertionFailure() << "terminal: " << t.errors;
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            if (!model_shows(t, x, y, m.expected(x, y)))
                return testing::AssertionFailure() << "terminal (" << x << "," << y << "): " << std::hex
                                                   << model_cell(t, x, y) << ", want " << m.expected(x, y);
    return testing::AssertionSuccess();
}

// Gives each test a 25 x 80 screen with an empty model of the same size. start_screen changes
// LC_ALL for the whole process, so the old value is kept here and put back at the end.
class bwind_test : public ::testing::Test {
protected:
    stack_model m;
    std::string old_lc_all;
    // Tells a variable that was not set from one that was set to an empty text; the two are
    // restored differently.
    bool had_lc_all = false;

    void SetUp() override {
        if (const char* v = std::getenv("LC_ALL")) {
            had_lc_all = true;
            // Copied into a string, because the pointer from getenv need not survive the setenv
            // that start makes.
            old_lc_all = v;
        }
        // Set before start, so that the flush in the set-up already runs on the still clock.
        video_set_clock(still_clock);
        start(25, 80);
    }
    void TearDown() override {
        video_set_clock(nullptr);
        if (had_lc_all)
            setenv("LC_ALL", old_lc_all.c_str(), 1);
        else
            unsetenv("LC_ALL");
    }
    // Starts the real screen and the model together, because the comparisons loop over the model's
    // size and index the lvb with it. May be called again within a test; handles from before the
    // call are dead afterwards.
    void start(int rows, int cols) {
        start_screen(int16_t(rows), int16_t(cols));
        m.start(rows, cols);
    }
    // Every lvb cell of a window's on-screen part.
    void plant_window(const model_window& v) {
        // Clips at the right and bottom edges, without which a cell past column 79 would be
        // planted at the start of the next row.
        for (int r = 0; r < v.height; ++r)
            for (int c = 0; c < v.width; ++c)
                if (v.top + r < m.rows && v.left + c < m.cols) lvb_at(v.left + c, v.top + r) = planted;
    }
};

// ---- Occlusion, against the slow composition of the stack ----

std::string random_text(std::mt19937& rng, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) {
        uint32_t r = rng() % 3;
        // A third of the characters come from 0xB0 to 0xDF, the rest from 0x21 to 0x7E. There is
        // no zero byte among them, so the C string is as long as the std::string, which the
        // model's count relies on.
        s += char(r == 0 ? 0xB0 + rng() % 0x30 : 0x21 + rng() % 0x5E);
    }
    return s;
}

// One random operation on both the windows and the model; returns what it
// did, for the failure message.
std::string random_step(std::mt19937& rng, stack_model& m) {
    // Gives 0 to n - 1, and 0 for an n of zero or less, where the remainder could not be taken.
    auto pick = [&](int n) { return n <= 0 ? 0 : int(rng() % uint32_t(n)); };
    auto any_cell = [&] { return text_cell(uint8_t(0x21 + pick(0x5E)), uint8_t(rng())); };
    std::vector<mem_handle> shown = m.stack;
    int op = pick(100);
    // With no window open, opening is the only choice. Once eleven are open, numbers below 12 fall
    // through to the raise below, so the stack stays small enough for a full comparison after each
    // step.
    if (m.windows.empty() || (op < 12 && m.windows.size() < 11)) {
        int height = 1 + pick(14);
        // At least two columns, so that a frame has separate left and right edges; the height may
        // be a single row.
        int width = 2 + pick(49);
        // Some reach past the right or the bottom edge, a few lie wholly beyond.
        int top = pick(m.rows + 2);
        int left = pick(m.cols + 3);
        mem_handle h = m.open(height, width, top, left, any_cell());
        std::string what = "open " + std::to_string(height) + "x" + std::to_string(width) + " at (" +
                           std::to_string(left) + "," + std::to_string(top) + ")";
        // About half of the new windows stay hidden, so the drawing steps also meet windows that
        // are not in the stack.
        if (pick(2)) {
            m.raise(h);
            what += " and raise";
        }
        return what;
    }
    model_window& v = m.windows[size_t(pick(int(m.windows.size())))];
    const mem_handle h = v.h;
    // Built now, because closing the window removes the entry v refers to while the text is still
    // to be returned.
    const std::string at = " of (" + std::to_string(v.left) + "," + std::to_string(v.top) + ")";
    if (op < 30) {
        m.raise(h);
        return "raise" + at;
    }
    if (op < 40) {
        m.hide(h);
        return "hide" + at;
    }
    if (op < 44) {
        m.close(h);
        return "close" + at;
    }
    if (op < 54) {
        // Inverted and out-of-window rectangles among them.
        int top = pick(v.height + 1), bottom = pick(v.height + 1);
        int left = pick(v.width + 1), right = pick(v.width + 1);
        cell c = any_cell();
        fill_rect(h, uint16_t(top), uint16_t(bottom), uint16_t(left), uint16_t(right), c);
        // Picks run up to the height and the width themselves, one past the last valid index. The
        // model changes only if the whole rectangle is valid: one that reaches outside is to be
        // ignored, not clipped.
        if (top <= bottom && bottom < v.height && left <= right && right < v.width)
            for (int r = top; r <= bottom; ++r)
                for (int k = left; k <= right; ++k) v.at(r, k) = c;
        return "fill_rect" + at;
    }
    if (op < 64) {
        int row = pick(v.height), col = pick(v.width);
        std::string text = random_text(rng, pick(v.width - col + 1));
        // The limit may exceed the length by one. Drawing has to stop at the end of the text then:
        // with "abc" and a limit of 4 the count is 3.
        int n = pick(int(text.size()) + 2);
        bool limited = pick(2);
        if (limited)
            put_text_n(h, uint16_t(row), uint16_t(col), text.c_str(), uint16_t(n));
        else
            put_text(h, uint16_t(row), uint16_t(col), text.c_str());
        int count = limited ? std::min(n, int(text.size())) : int(text.size());
        // Text replaces only the low byte; the attribute each cell already had stays.
        for (int i = 0; i < count; ++i)
            v.at(row, col + i) = cell((v.at(row, col + i) & 0xFF00) | uint8_t(text[size_t(i)]));
        return (limited ? "put_text_n" : "put_text") + at;
    }
    if (op < 72) {
        int row = pick(v.height), col = pick(v.width), n = pick(v.width - col + 1);
        uint8_t value = uint8_t(rng());
        bool attrs = pick(2);
        if (attrs)
            set_attrs(h, uint16_t(row), uint16_t(col), value, uint16_t(n));
        else
            repeat_char(h, uint16_t(row), uint16_t(col), uint8_t(0x21 + value % 0x5E), uint16_t(n));
        for (int i = 0; i < n; ++i) {
            cell& c = v.at(row, col + i);
            // The two operations are mirror images: set_attrs keeps the character and replaces the
            // attribute, repeat_char keeps the attribute. Either may be asked for zero cells,
            // which must change nothing.
            c = attrs ? cell((c & 0x00FF) | value << 8) : cell((c & 0xFF00) | uint8_t(0x21 + value % 0x5E));
        }
        return (attrs ? "set_attrs" : "repeat_char") + at;
    }
    if (op < 80) {
        static const frame_set* const sets[] = {&frame_single, &frame_double, &frame_outer_half, &frame_inner_half};
        const frame_set& set = *sets[pick(4)];
        uint8_t attr = uint8_t(rng());
        draw_frame(h, set, attr);
        int ht = v.height, wd = v.width;
        // A frame set is indexed clockwise from the top left corner: 0 corner, 1 top edge, 2
        // corner, 3 right edge, 4 corner, 5 bottom edge, 6 corner, 7 left edge.
        auto put = [&](int r, int k, int i) { v.at(r, k) = text_cell(set[size_t(i)], attr); };
        // The order matters for a window of one row, where top and bottom are the same cells: 4, 5
        // and 6 come after 0, 1 and 2 and win. With two rows the loops for the sides do not run at
        // all.
        put(0, 0, 0);
        for (int k = 1; k < wd - 1; ++k) put(0, k, 1);
        put(0, wd - 1, 2);
        for (int r = 1; r < ht - 1; ++r) put(r, wd - 1, 3);
        put(ht - 1, wd - 1, 4);
        for (int k = 1; k < wd - 1; ++k) put(ht - 1, k, 5);
        put(ht - 1, 0, 6);
        for (int r = 1; r < ht - 1; ++r) put(r, 0, 7);
        return "draw_frame" + at;
    }
    // The numbers from 80 up end here. A hidden window is raised instead, which spends the step
    // and makes the window fit for a later move.
    if (!m.shown(h)) {
        m.raise(h);
        return "raise" + at;
    }
    // Moves are for shown windows.
    auto move = [&](int dr, int dc, int rows, int cols, int sr, int sc) {
        // Reads from a copy, so the result is right for overlapping areas as well. Copying in
        // place could read cells that an earlier turn of the loop had already overwritten.
        std::vector<cell> copy = v.cells;
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < cols; ++k) v.at(dr + r, dc + k) = copy[size_t(sr + r) * v.width + sc + k];
    };
    if (op < 90) {
        int rows = 1 + pick(v.height), cols = 1 + pick(v.width);
        // The size is chosen first and the positions from what is left, so that source and
        // destination both lie inside: 4 rows out of 10 may start at 0 to 6.
        int sr = pick(v.height - rows + 1), dr = pick(v.height - rows + 1);
        int sc = pick(v.width - cols + 1), dc = pick(v.width - cols + 1);
        move_rect(h, uint16_t(dr), uint16_t(dc), uint16_t(rows), uint16_t(cols), uint16_t(sr), uint16_t(sc));
        move(dr, dc, rows, cols, sr, sc);
        return "move_rect" + at;
    }
    int t = pick(3), b = pick(3), l = pick(3), r = pick(3);
    set_margins(h, uint16_t(t), uint16_t(b), uint16_t(l), uint16_t(r));
    int rows = v.height - t - b, cols = v.width - l - r;
    int direction = pick(4);
    int extent = direction < 2 ? rows : cols;
    // Margins of up to 2 on each side can leave no inner area, or a single row or column with
    // nothing to shift. The new margins still stay on the window for later steps.
    if (rows <= 0 || cols <= 0 || extent < 2) return "set_margins" + at;
    // At least one row or column stays: an extent of 5 gives 1 to 4.
    int n = 1 + pick(extent - 1);
    scroll_inner(h, int16_t(direction), uint16_t(n));
    // Directions 0 to 3 are up, down, left and right. Only the part that stays is moved; the
    // vacated rows or columns keep their old cells, so the model does not touch them.
    switch (direction) {
    case 0: move(t, l, rows - n, cols, t + n, l); break;
    case 1: move(t + n, l, rows - n, cols, t, l); break;
    case 2: move(t, l, rows, cols - n, t, l + n); break;
    default: move(t, l + n, rows, cols - n, t, l); break;
    }
    return "scroll_inner " + std::to_string(direction) + " by " + std::to_string(n) + at;
}

struct random_run {
    uint32_t seed;
    int rows, cols;
};

// gtest finds this function by its name and prints the parameter through it, instead of as raw
// bytes.
void PrintTo(const random_run& r, std::ostream* os) { *os << "seed " << r.seed << ", " << r.rows << "x" << r.cols; }

class bwind_random : public bwind_test, public ::testing::WithParamInterface<random_run> {};

TEST_P(bwind_random, the_screen_is_always_the_stack_seen_from_above) {
    const random_run run = GetParam();
    start(run.rows, run.cols);
    std::mt19937 rng(run.seed);
    // Comparing everything after each step makes the failure name the operation that caused it.
    // The assertion ends the run there, since screen and model no longer agree from then on.
    for (int step = 0; step < 3000; ++step) {
        std::string what = random_step(rng, m);
        ASSERT_TRUE(screen_matches(m)) << "step " << step << ": " << what;
    }
}

// On the second screen, 47 columns wide, a window of up to 50 columns can be wider than the whole
// screen.
INSTANTIATE_TEST_SUITE_P(seeds, bwind_random,
                         ::testing::Values(random_run{1, 25, 80}, random_run{20240611, 19, 47}),
                         [](const testing::TestParamInfo<random_run>& info) {
                             // The parts are spelt out because gtest does not accept spaces or
                             // punctuation in the name of a case.
                             return "seed_" + std::to_string(info.param.seed) + "_rows_" +
                                    std::to_string(info.param.rows) + "_cols_" + std::to_string(info.param.cols);
                         });

// ---- Raising and hiding ----

TEST_F(bwind_test, raising_the_top_window_does_nothing) {
    mem_handle a = m.open(8, 20, 2, 3, text_cell('a', 0x1E));
    mem_handle b = m.open(6, 20, 5, 10, text_cell('b', 0x2F));
    m.raise(a);
    m.raise(b);
    // The place belongs to both windows and b is on top, so any repainting of b, or of a through
    // it, would replace the planted cell.
    lvb_at(12, 6) = planted;
    const window* wa = window_at(a);
    // Copies a's mask as words, rows times bytes per row, halved. Raising b once more must neither
    // clear nor add covered bits in the window below.
    std::vector<uint16_t> mask_a(static_cast<const uint16_t*>(deref(wa->mask)),
                                 static_cast<const uint16_t*>(deref(wa->mask)) + wa->height * wa->mask_row_bytes / 2);
    uint64_t writes = writes_after_flush();
    raise_window(b);
    EXPECT_EQ(lvb_at(12, 6), planted);
    EXPECT_EQ(writes_after_flush(), writes);
    EXPECT_TRUE(std::equal(mask_a.begin(), mask_a.end(), static_cast<const uint16_t*>(deref(wa->mask))));
    EXPECT_EQ(screen.top_window, b);
    // Handle 0 means no window and must leave the stack as it was.
    raise_window(0);
    EXPECT_EQ(screen.top_window, b);
}

TEST_F(bwind_test, raising_a_covered_window_shows_all_of_it_and_records_it_above_only) {
    mem_handle bottom = m.open(20, 60, 0, 0, text_cell('.', 0x07));
    mem_handle a = m.open(6, 20, 2, 5, text_cell('a', 0x1E));
    mem_handle b = m.open(6, 20, 4, 10, text_cell('b', 0x2F));
    mem_handle c = m.open(4, 10, 6, 20, text_cell('c', 0x3F));
    mem_handle apart = m.open(3, 10, 21, 65, text_cell('d', 0x4F));
    for (mem_handle h : {bottom, a, b, c, apart}) m.raise(h);
    ASSERT_TRUE(screen_matches(m));
    EXPECT_EQ(lvb_at(12, 5), text_cell('b', 0x2F));
    // a lies under both b and c here. Raising it has to clear its own mask and set bits in the
    // masks of b and c where they meet; the comparison that follows checks both.
    m.raise(a);
    ASSERT_TRUE(screen_matches(m));
    for (int y = 2; y < 8; ++y)
        for (int x = 5; x < 25; ++x) EXPECT_EQ(lvb_at(x, y), text_cell('a', 0x1E)) << x << "," << y;
    // Raised again from the middle of the stack.
    m.raise(b);
    ASSERT_TRUE(screen_matches(m));
    // The largest window comes up from the very bottom and now covers all the others except the
    // one set apart at row 21.
    m.raise(bottom);
    ASSERT_TRUE(screen_matches(m));
}

TEST_F(bwind_test, hiding_repaints_each_cell_from_the_highest_remaining_window) {
    mem_handle a = m.open(6, 20, 2, 2, text_cell('a', 0x1E));
    mem_handle b = m.open(6, 20, 4, 10, text_cell('b', 0x2F));
    mem_handle c = m.open(6, 20, 6, 16, text_cell('c', 0x3F));
    mem_handle d = m.open(3, 6, 9, 30, text_cell('d', 0x4F));  // over a corner of c
    for (mem_handle h : {a, b, c, d}) m.raise(h);
    ASSERT_TRUE(screen_matches(m));

    m.hide(c);
    ASSERT_TRUE(screen_matches(m));
    EXPECT_EQ(lvb_at(17, 7), text_cell('b', 0x2F));  // all three met here
    EXPECT_EQ(lvb_at(17, 11), hidden_cell);           // c alone
    EXPECT_EQ(lvb_at(31, 10), text_cell('d', 0x4F));  // d stays over c's place
    EXPECT_EQ(lvb_at(0, 0), bg_cell);                  // never covered

    m.hide(b);
    ASSERT_TRUE(screen_matches(m));
    EXPECT_EQ(lvb_at(17, 7), text_cell('a', 0x1E));
    // Row 8 is below a, which ends at row 7, so b was the last window here and its going leaves
    // the hidden cell.
    EXPECT_EQ(lvb_at(25, 8), hidden_cell);

    // A hidden window keeps its cells for the next raise.
    m.raise(c);
    ASSERT_TRUE(screen_matches(m));
    EXPECT_EQ(lvb_at(17, 7), text_cell('c', 0x3F));

    // Closes a window while c, raised again just before, covers part of it.
    m.close(a);
    // d lies wholly under c by now, so hiding it must change the stack and c must stay as it is on
    // the screen.
    m.hide(d);
    hide_window(d);  // twice: nothing more happens
    ASSERT_TRUE(screen_matches(m));
}

TEST_F(bwind_test, a_window_partly_off_the_screen_draws_only_its_on_screen_part) {
    // Rows 22 to 27 and columns 75 to 84: only the upper left 3 x 5 cells are on the screen. The
    // other window starts at row 30 and has none there.
    mem_handle w = m.open(6, 10, 22, 75, text_cell('w', 0x1E));
    mem_handle beyond = m.open(3, 5, 30, 10, text_cell('x', 0x2F));
    m.raise(w);
    m.raise(beyond);
    ASSERT_TRUE(screen_matches(m));
    // Drawn directly on the real window, so the model's cells are set by hand below. The whole
    // text must reach the buffer although only five characters can be seen.
    put_text(w, 0, 0, "0123456789");
    for (int i = 0; i < 10; ++i) m.get(w).at(0, i) = text_cell(uint8_t('0' + i), 0x1E);
    fill_rect(w, 1, 5, 2, 9, text_cell('#', 0x5F));
    for (int r = 1; r < 6; ++r)
        for (int k = 2; k < 10; ++k) m.get(w).at(r, k) = text_cell('#', 0x5F);
    fill_rect(beyond, 0, 2, 0, 4, text_cell('#', 0x6F));
    std::fill(m.get(beyond).cells.begin(), m.get(beyond).cells.end(), text_cell('#', 0x6F));
    ASSERT_TRUE(screen_matches(m));
    // Column 4 of the window is the last screen column, 79. Without clipping, the '5' would go to
    // index 22 * 80 + 80, which is (0, 23), the place checked next.
    EXPECT_EQ(lvb_at(79, 22), text_cell('4', 0x1E));
    EXPECT_EQ(lvb_at(0, 23), bg_cell);  // no wrap into the next row
    m.hide(w);
    m.hide(beyond);
    ASSERT_TRUE(screen_matches(m));
    EXPECT_EQ(lvb_at(79, 24), hidden_cell);
    EXPECT_EQ(lvb_at(0, 23), bg_cell);
}

TEST_F(bwind_test, refresh_screen_repaints_from_the_background_and_the_stack) {
    mem_handle a = m.open(6, 20, 2, 2, text_cell('a', 0x1E));
    mem_handle b = m.open(6, 20, 4, 10, text_cell('b', 0x2F));
    m.raise(a);
    m.raise(b);
    // Opened but not raised, so hiding it does nothing to the screen and the floor keeps its
    // background.
    m.hide(m.open(3, 3, 20, 70, text_cell('z', 0x3F)));
    // Spoils the whole lvb, so that each cell the refresh does not paint can be recognised.
    std::fill_n(screen.lvb, 25 * 80, planted);
    // Box corners are inclusive: this asks for rows 0 to 9, and row 10 must keep its planted
    // cells.
    refresh_screen({{0, 0}, {79, 9}});
    for (int x = 0; x < 80; ++x) EXPECT_EQ(lvb_at(x, 10), planted);
    refresh_screen(screen.screen_box);
    // After a full refresh the expected floor is plain background throughout, whatever the model
    // held there before.
    std::fill(m.floor.begin(), m.floor.end(), bg_cell);
    EXPECT_TRUE(screen_matches(m));
}

// ---- Masks ----

struct bits_case {
    int cover_lo, cover_hi;      // window columns covered
    int uncover_lo, uncover_hi;  // then uncovered
};

void PrintTo(const bits_case& k, std::ostream* os) {
    *os << "cover " << k.cover_lo << "-" << k.cover_hi << ", uncover " << k.uncover_lo << "-" << k.uncover_hi;
}

class bwind_mask : public bwind_test, public ::testing::WithParamInterface<bits_case> {};

TEST_P(bwind_mask, cover_and_uncover_bits_keep_exactly_the_covered_columns) {
    const bits_case k = GetParam();
    // 70 columns: mask rows of five words; the window starts at column 5.
    mem_handle h = open_window(3, 70, 2, 5);
    // Nothing else is on the screen, so the mask starts with no covered bits and the calls below
    // are the only source of them.
    raise_window(h);
    const window* w = window_at(h);
    ASSERT_EQ(w->mask_row_bytes, 10);
    // Turns window columns into the screen coordinates the functions take. Screen row 3 is window
    // row 1, because the window starts at row 2.
    auto rect = [](int lo, int hi) { return box{{uint16_t(5 + lo), 3}, {uint16_t(5 + hi), 3}}; };
    // Expects the two inclusive column ranges to be covered and nothing else. A range whose low
    // end is above its high end is empty, which is how 1, 0 means no columns.
    auto expect_row = [&](int row, int lo1, int hi1, int lo2, int hi2, const char* when) {
        const uint16_t* mask = static_cast<const uint16_t*>(deref(w->mask)) + row * 5;
        bool any = false;
        for (int col = 0; col < 70; ++col) {
            bool want = (col >= lo1 && col <= hi1) || (col >= lo2 && col <= hi2);
            any = any || want;
            EXPECT_EQ((mask[(col + 1) / 16] >> ((col + 1) % 16)) & 1, want ? 1 : 0)
                << when << " row " << row << " column " << col;
        }
        EXPECT_EQ(mask[0] & 1, any ? 1 : 0) << when << " row " << row;
    };
    cover_bits(h, rect(k.cover_lo, k.cover_hi));
    expect_row(1, k.cover_lo, k.cover_hi, 1, 0, "covered");
    expect_row(0, 1, 0, 1, 0, "covered");
    expect_row(2, 1, 0, 1, 0, "covered");
    uncover_bits(h, rect(k.uncover_lo, k.uncover_hi));
    // Uncovering can leave a piece on either side. Covering 3-12 and uncovering 5-7 leaves 3-4 and
    // 8-12; covering 10-40 and uncovering 20-50 leaves 10-19, and the second range, 51-40, is
    // empty.
    expect_row(1, k.cover_lo, std::min(k.cover_hi, k.uncover_lo - 1), std::max(k.cover_lo, k.uncover_hi + 1),
               k.cover_hi, "uncovered");
    expect_row(0, 1, 0, 1, 0, "uncovered");
}

// The last case uncovers far more than was covered. Its single column 31 is bit 0 of word 2, and
// the row flag has to go with it.
INSTANTIATE_TEST_SUITE_P(ranges, bwind_mask,
                         ::testing::Values(bits_case{0, 0, 0, 0},      // bit 1 of word 0
                                           bits_case{14, 15, 14, 14},  // across the first word boundary
                                           bits_case{3, 12, 5, 7},     // inside one word
                                           bits_case{10, 40, 20, 50},  // three words, part stays
                                           bits_case{0, 69, 0, 69},    // the whole row, every word
                                           bits_case{0, 69, 16, 63},   // whole words in between cleared
                                           bits_case{31, 31, 0, 69}),
                         [](const testing::TestParamInfo<bits_case>& info) {
                             const bits_case& k = info.param;
                             return "cover_" + std::to_string(k.cover_lo) + "_" + std::to_string(k.cover_hi) +
                                    "_uncover_" + std::to_string(k.uncover_lo) + "_" + std::to_string(k.uncover_hi);
                         });

// ---- Drawing ----

TEST_F(bwind_test, fill_rect_ignores_an_inverted_or_outside_rectangle) {
    struct fill_case {
        int top, bottom, left, right;
    };
    const fill_case cases[] = {
        {3, 2, 0, 5},    // bottom above top
        {0, 1, 4, 3},    // right left of left
        {0, 6, 0, 1},    // bottom row past the window
        {0, 1, 0, 12},   // right column past the window
        {6, 6, 12, 12},  // wholly outside
    };
    mem_handle h = m.open(6, 12, 3, 4, text_cell('.', 0x17));
    m.raise(h);
    for (const fill_case& c : cases) {
        // This is the window's cell (0, 0). The two rectangles that overshoot by one row or column
        // contain it, so drawing a clipped part of them would replace the planted value.
        lvb_at(4, 3) = planted;
        uint64_t writes = writes_after_flush();
        fill_rect(h, uint16_t(c.top), uint16_t(c.bottom), uint16_t(c.left), uint16_t(c.right), text_cell('X', 0x4F));
        EXPECT_EQ(lvb_at(4, 3), planted) << c.top << " " << c.bottom << " " << c.left << " " << c.right;
        EXPECT_EQ(writes_after_flush(), writes);
        // Puts back what the window holds, so the comparison can check that buffer, mask and stack
        // were left alone.
        lvb_at(4, 3) = text_cell('.', 0x17);
        EXPECT_TRUE(screen_matches(m, false)) << c.top << " " << c.bottom << " " << c.left << " " << c.right;
    }
}

TEST_F(bwind_test, an_empty_text_writes_and_shows_nothing) {
    mem_handle h = m.open(4, 12, 3, 4, text_cell('.', 0x17));
    m.raise(h);
    // Window row 1, column 2, where the calls below start. One that drew even a single cell, or
    // showed its place again, would replace it.
    lvb_at(6, 4) = planted;
    uint64_t writes = writes_after_flush();
    put_text(h, 1, 2, "");
    put_text_n(h, 1, 2, "abc", 0);
    put_text_wrapped(h, 1, 2, "");
    put_text_fast(h, 1, 2, "");
    repeat_char(h, 1, 2, 'x', 0);
    set_attrs(h, 1, 2, 0x4F, 0);
    EXPECT_EQ(lvb_at(6, 4), planted);
    EXPECT_EQ(writes_after_flush(), writes);
    lvb_at(6, 4) = text_cell('.', 0x17);
    EXPECT_TRUE(screen_matches(m, false));
}

// Each operation on a shown window puts exactly the cells it wrote on the
// screen: cells around them keep what the lvb held.
struct shown_case {
    const char* name;
    std::function<void(mem_handle)> draw;
    // Takes window coordinates and says which cells the operation must have put on the screen.
    std::function<bool(int row, int col)> written;
};

TEST_F(bwind_test, each_drawing_operation_shows_what_it_wrote_and_nothing_else) {
    // The inner function captures by copy because it outlives the arguments of the call that made
    // it.
    auto span = [](int row, int lo, int hi) { return [=](int r, int c) { return r == row && c >= lo && c <= hi; }; };
    // The window is 12 columns wide with margins of 1. The right-aligned "ab" therefore ends at
    // column 10, not 11; 7 as alignment gives the left margin. The wrapped text fills columns 1 to
    // 9 (width - 3) and puts its last three letters at 1 + 8 = 9 on the next row. The scroll shows
    // rows 1 to 3 and leaves the vacated row 4.
    const shown_case cases[] = {
        {"fill_rect", [](mem_handle h) { fill_rect(h, 1, 3, 2, 5, text_cell('x', 0x20)); },
         [](int r, int c) { return r >= 1 && r <= 3 && c >= 2 && c <= 5; }},
        {"put_text", [](mem_handle h) { put_text(h, 2, 3, "abc"); }, span(2, 3, 5)},
        {"put_text_n", [](mem_handle h) { put_text_n(h, 2, 3, "abcdef", 2); }, span(2, 3, 4)},
        {"repeat_char", [](mem_handle h) { repeat_char(h, 4, 1, '=', 5); }, span(4, 1, 5)},
        {"set_attrs", [](mem_handle h) { set_attrs(h, 0, 0, 0x70, 12); }, span(0, 0, 11)},
        {"centred", [](mem_handle h) { put_text_aligned(h, 3, 0, "abc"); }, span(3, 4, 6)},
        {"right", [](mem_handle h) { put_text_aligned(h, 3, 1, "ab"); }, span(3, 9, 10)},
        {"left margin", [](mem_handle h) { put_text_aligned(h, 3, 7, "ab"); }, span(3, 1, 2)},
        {"draw_frame", [](mem_handle h) { draw_frame(h, frame_single, 0x1F); },
         [](int r, int c) { return r == 0 || r == 5 || c == 0 || c == 11; }},
        {"move_rect", [](mem_handle h) { move_rect(h, 1, 1, 2, 3, 3, 6); },
         [](int r, int c) { return r >= 1 && r <= 2 && c >= 1 && c <= 3; }},
        {"scroll_inner", [](mem_handle h) { scroll_inner(h, 0, 1); },
         [](int r, int c) { return r >= 1 && r <= 3 && c >= 1 && c <= 10; }},
        {"put_text_wrapped", [](mem_handle h) { put_text_wrapped(h, 1, 1, "ABCDEFGHIJKL"); },
         [](int r, int c) { return (r == 1 && c >= 1 && c <= 9) || (r == 2 && c >= 9 && c <= 11); }},
    };
    for (const shown_case& k : cases) {
        start(25, 80);
        mem_handle h = m.open(6, 12, 3, 4, text_cell('.', 0x17));
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 12; ++c) {
                // Neighbouring cells get different letters, so a move that takes the wrong row or
                // column cannot look right by chance. The window is still hidden and nothing is
                // shown yet.
                put_text_n(h, uint16_t(r), uint16_t(c), std::string(1, char('a' + (r * 12 + c) % 26)).c_str(), 1);
            }
        m.raise(h);
        // Has to come after the raise, which paints the window and would wipe out planted cells.
        plant_window(m.get(h));
        k.draw(h);
        // Compares with the real buffer, since the model still holds the dots from open. That is
        // also why screen_matches is not used here.
        const cell* cells = window_cells(window_at(h));
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 12; ++c)
                EXPECT_EQ(lvb_at(4 + c, 3 + r), k.written(r, c) ? cells[r * 12 + c] : planted)
                    << k.name << " row " << r << " column " << c;
    }
}

TEST_F(bwind_test, put_text_wrapped_continues_past_width_less_three_on_the_next_row_at_column_plus_eight) {
    mem_handle h = m.open(4, 20, 5, 10, text_cell('.', 0x17));
    m.raise(h);
    auto row_text = [&](int row) {
        std::string s;
        for (int c = 0; c < 20; ++c) s += char(window_cells(window_at(h))[row * 20 + c] & 0xFF);
        return s;
    };
    put_text_wrapped(h, 1, 1, "ABCDEFGHIJKLMNOPQ");  // 17 = width - 3
    EXPECT_EQ(row_text(1), ".ABCDEFGHIJKLMNOPQ..");
    EXPECT_EQ(row_text(2), "....................");

    // A CR or LF takes up one column like any other character and shows as a blank. The CR stands
    // at column 3, Q at 17, the last one allowed; R continues at 9, so the LF falls on 11 and T on
    // 12.
    put_text_wrapped(h, 1, 1, "AB\rDEFGHIJKLMNOPQRS\nT");
    EXPECT_EQ(row_text(1), ".AB DEFGHIJKLMNOPQ..");
    EXPECT_EQ(row_text(2), ".........RS T.......");
    video_flush();
    term_model t = terminal_snapshot();
    EXPECT_EQ(model_row(t, 6).substr(10, 20), row_text(1));
    EXPECT_EQ(model_row(t, 7).substr(10, 20), row_text(2));
    EXPECT_EQ(model_cell(t, 21, 7), text_cell(' ', 0x17));  // the LF, attribute kept
}

TEST_F(bwind_test, draw_frame_puts_each_frame_character_in_its_place) {
    struct frame_case {
        int height, width;
        const frame_set* set;
        std::vector<std::string> rows;  // '.' untouched
    };
    const frame_case cases[] = {
        {2, 5, &frame_single, {"\xDA\xC4\xC4\xC4\xBF", "\xC0\xC4\xC4\xC4\xD9"}},
        {4, 6, &frame_double, {"\xC9\xCD\xCD\xCD\xCD\xBB", "\xBA....\xBA", "\xBA....\xBA", "\xC8\xCD\xCD\xCD\xCD\xBC"}},
        {3, 2, &frame_outer_half, {"\xDC\xDC", "\xDD\xDE", "\xDF\xDF"}},
        {3, 4, &frame_inner_half, {"\xDE\xDF\xDF\xDD", "\xDE..\xDD", "\xDE\xDC\xDC\xDD"}},
    };
    for (const frame_case& k : cases) {
        start(25, 80);
        mem_handle h = m.open(k.height, k.width, 2, 3, text_cell('.', 0x17));
        m.raise(h);
        draw_frame(h, *k.set, 0x4E);
        video_flush();
        term_model t = terminal_snapshot();
        for (int r = 0; r < k.height; ++r)
            for (int c = 0; c < k.width; ++c) {
                char want = k.rows[size_t(r)][size_t(c)];
                // A dot marks a cell the frame must not touch: it keeps the character and
                // attribute from open, not the frame's attribute.
                cell expect = want == '.' ? text_cell('.', 0x17) : text_cell(uint8_t(want), 0x4E);
                EXPECT_EQ(window_cells(window_at(h))[r * k.width + c], expect)
                    << k.height << "x" << k.width << " row " << r << " column " << c;
                EXPECT_EQ(model_cell(t, 3 + c, 2 + r), expect)
                    << k.height << "x" << k.width << " row " << r << " column " << c;
            }
    }
}

TEST_F(bwind_test, scroll_inner_moves_the_rows_or_columns_that_stay_and_leaves_the_vacated_ones) {
    struct scroll_case {
        int direction, n;
        // They are set before the scroll because only the area inside them may move.
        int top, bottom, left, right;  // margins
    };
    // Inside margins of 1 the area is 8 rows by 10 columns, so scrolling by 7 rows or 9 columns
    // leaves just one to move. The last four cases also cover uneven margins and margins of 0.
    const scroll_case cases[] = {
        {0, 3, 1, 1, 1, 1}, {1, 3, 1, 1, 1, 1}, {2, 4, 1, 1, 1, 1}, {3, 4, 1, 1, 1, 1},
        {0, 1, 2, 1, 3, 1}, {1, 7, 1, 1, 1, 1}, {3, 9, 1, 1, 1, 1}, {2, 2, 0, 0, 2, 0},
    };
    const int height = 10, width = 12;
    for (const scroll_case& k : cases) {
        start(25, 80);
        mem_handle h = m.open(height, width, 4, 6, 0);
        set_margins(h, uint16_t(k.top), uint16_t(k.bottom), uint16_t(k.left), uint16_t(k.right));
        cell* cells = window_cells(window_at(h));
        // Makes each cell unique: rows are 16 apart and only 12 columns wide, and the highest
        // character, 0x30 + 9 * 16 + 11 = 0xCB, still fits a byte.
        auto original = [](int r, int c) { return text_cell(uint8_t(0x30 + r * 16 + c), uint8_t(0x10 + r)); };
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) cells[r * width + c] = original(r, c);
        // The cells were written straight into the real buffer, so the model takes a copy. The
        // raise after it brings them to the screen.
        m.get(h).cells.assign(cells, cells + height * width);
        m.raise(h);
        scroll_inner(h, int16_t(k.direction), uint16_t(k.n));
        const int rows = height - k.top - k.bottom, cols = width - k.left - k.right;
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) {
                int ir = r - k.top, ic = c - k.left;
                // Cells start out as their own source, which covers the margins and the vacated
                // part. Scrolling 8 inner rows up by 3 changes the source of inner rows 0 to 4
                // only; 5 to 7 stay.
                int from_r = r, from_c = c;
                if (ir >= 0 && ir < rows && ic >= 0 && ic < cols) {
                    if (k.direction == 0 && ir < rows - k.n) from_r = r + k.n;
                    if (k.direction == 1 && ir >= k.n) from_r = r - k.n;
                    if (k.direction == 2 && ic < cols - k.n) from_c = c + k.n;
                    if (k.direction == 3 && ic >= k.n) from_c = c - k.n;
                }
                m.get(h).at(r, c) = original(from_r, from_c);
            }
        EXPECT_TRUE(screen_matches(m)) << "direction " << k.direction << " by " << k.n;
    }
}

TEST_F(bwind_test, put_text_fast_goes_straight_to_the_screen_without_the_shown_test_or_the_mask) {
    // Opened without the model, because the fast path makes the screen differ on purpose from the
    // stack seen from above, and screen_matches would rightly fail.
    mem_handle status = open_window(1, 80, 24, 0);
    fill_rect(status, 0, 0, 0, 79, text_cell(' ', 0x4E));
    EXPECT_EQ(lvb_at(0, 24), bg_cell);  // not shown: the fill stays in the buffer
    put_text_fast(status, 0, 3, "fast");
    video_flush();
    term_model t = terminal_snapshot();
    for (int x = 0; x < 80; ++x) {
        cell want = x >= 3 && x < 7 ? text_cell(uint8_t("fast"[x - 3]), 0x4E) : bg_cell;
        EXPECT_EQ(lvb_at(x, 24), want) << x;
        EXPECT_TRUE(model_shows(t, x, 24, want)) << x;
    }
    // Nor does it look at the mask: the fast path does not pay for the
    // test, and its callers know when what they write is covered.
    raise_window(status);
    // Covers rows 22 to 24 and columns 0 to 9, and with them the place of the text at columns 3 to
    // 6 of the status window.
    mem_handle over = open_window(3, 10, 22, 0);
    fill_rect(over, 0, 2, 0, 9, text_cell('o', 0x2F));
    raise_window(over);
    put_text_fast(status, 0, 3, "FAST");
    video_flush();
    t = terminal_snapshot();
    const cell* own = window_cells(window_at(status));
    for (int x = 3; x < 7; ++x) {
        const cell want = text_cell(uint8_t("FAST"[x - 3]), 0x4E);
        EXPECT_EQ(own[x], want) << x;
        EXPECT_EQ(lvb_at(x, 24), want) << x;
        EXPECT_TRUE(model_shows(t, x, 24, want)) << x;
    }
}

TEST_F(bwind_test, window_position_size_and_margins) {
    mem_handle h = open_window(7, 30, 4, 9);
    uint16_t a = 0, b = 0;
    get_window_pos(h, &a, &b);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 9);
    get_window_size(h, &a, &b);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 30);
    const window* w = window_at(h);
    // 30 columns and the row flag need 31 bits, which take two 16-bit words, or 4 bytes.
    EXPECT_EQ(w->mask_row_bytes, 4);
    EXPECT_EQ(w->cell_bytes, 2 * 7 * 30);
    // The lower right corner is inclusive: 9 + 30 - 1 = 38, and 4 + 7 - 1 = 10 for the row.
    EXPECT_EQ(w->box.lr.x, 38);
    EXPECT_EQ(w->box.lr.y, 10);
    for (uint16_t margin : w->margins) EXPECT_EQ(margin, 1);
    set_margins(h, 2, 3, 4, 5);
    EXPECT_EQ(w->margins[margin_top], 2);
    EXPECT_EQ(w->margins[margin_bottom], 3);
    EXPECT_EQ(w->margins[margin_left], 4);
    EXPECT_EQ(w->margins[margin_right], 5);
    // Until it is first raised, a window is neither marked as shown nor given a mask.
    EXPECT_EQ(w->flags & window_shown, 0);
    EXPECT_EQ(w->mask, 0u);
}

// ---- Waiting for a key: flash_cell and the assertion box ----
//
// These run the keyboard thread, so each runs in a child process. The
// drawing runs on a thread of its own that waits for the key, while the
// test looks at the terminal.

void start_screen_with_keyboard(bool report_restore = false) {
    // The tests below are plain ones without the fixture. What this changes, such as LC_ALL, ends
    // with the child process and needs no restoring.
    start_screen(25, 80, report_restore);
    start_test_keyboard();
}

void press(key_code k) { feed_keys(&k, 1); }

// A window under the whole screen, for the assertion box to come back to.
mem_handle open_backdrop() {
    // Each row has its own letter, 'A' to 'Y', so cells restored from the wrong row are noticed.
    // expect_backdrop repeats the same formula, and the two must change together.
    mem_handle h = open_window(25, 80, 0, 0);
    for (uint16_t r = 0; r < 25; ++r)
        fill_rect(h, r, r, 0, 79, text_cell(uint8_t('A' + r), uint8_t(0x10 + r % 7)));
    raise_window(h);
    return h;
}

void expect_backdrop(const term_model& t) {
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(model_cell(t, x, y), text_cell(uint8_t('A' + y), uint8_t(0x10 + y % 7))) << x << "," << y;
}

TEST(bwind_keys, flash_cell_shows_the_attribute_until_the_key_then_restores_it) {
    EXPECT_CHILD_PASSES([] {
        start_screen_with_keyboard();
        mem_handle h = open_window(3, 10, 2, 4);
        fill_rect(h, 0, 2, 0, 9, text_cell('.', 0x17));
        put_text(h, 1, 1, "abc");
        raise_window(h);
        key_code got = 0;
        // flash_cell does not return before a key arrives, so it needs its own thread. The result
        // is read only after the join.
        std::thread ui([&] { got = flash_cell(h, 1, 2, 0x4E); });
        EXPECT_TRUE(wait_terminal_idle(10000));
        term_model t = terminal_snapshot();
        // Window row 1, column 2 is (4 + 2, 2 + 1) on the screen. Only the attribute changes; the
        // letter and both neighbours stay.
        EXPECT_EQ(model_cell(t, 6, 3), text_cell('b', 0x4E));
        EXPECT_EQ(model_cell(t, 5, 3), text_cell('a', 0x17));
        EXPECT_EQ(model_cell(t, 7, 3), text_cell('c', 0x17));
        // Sent only after the snapshot has been checked, because the key makes flash_cell restore
        // the cell.
        press(key_up);
        ui.join();
        EXPECT_EQ(got, key_up);
        video_flush();
        t = terminal_snapshot();
        EXPECT_EQ(model_cell(t, 6, 3), text_cell('b', 0x17));
        // The buffer too must hold the old attribute, or the next repaint of the window would
        // bring the flash back.
        EXPECT_EQ(window_cells(window_at(h))[1 * 10 + 2], text_cell('b', 0x17));
    });
}

// The box, 4 x 60 at row 10, column 10, in the colours given.
void expect_assert_box(const term_model& t, const std::string& source, const std::string& line,
                       const std::string& expression, uint8_t normal, uint8_t border) {
    // The box takes columns 10 to 69 and rows 10 to 13, which leaves 58 columns inside the frame.
    // The source name starts at column 11 and the line number at column 25, both on the first
    // inner row, with the expression on the second.
    auto at = [&](int x, int y) { return model_cell(t, x, y); };
    EXPECT_EQ(at(10, 10), text_cell(0xDC, border));
    EXPECT_EQ(at(11, 10), text_cell(0xDC, border));
    EXPECT_EQ(at(69, 10), text_cell(0xDC, border));
    EXPECT_EQ(at(69, 11), text_cell(0xDE, border));
    EXPECT_EQ(at(69, 13), text_cell(0xDF, border));
    EXPECT_EQ(at(40, 13), text_cell(0xDF, border));
    EXPECT_EQ(at(10, 13), text_cell(0xDF, border));
    EXPECT_EQ(at(10, 12), text_cell(0xDD, border));
    EXPECT_EQ(model_row(t, 10).substr(12, 13), "Assert Fails!");
    EXPECT_EQ(at(12, 10), text_cell('A', border));  // on the top edge, in its colour
    EXPECT_EQ(model_row(t, 11).substr(11, source.size()), source);
    EXPECT_EQ(model_row(t, 11).substr(25, line.size()), line);
    EXPECT_EQ(at(25, 11), text_cell(uint8_t(line[0]), normal));
    EXPECT_EQ(model_row(t, 12).substr(11, expression.size()), expression);
    EXPECT_EQ(at(11, 12), text_cell(uint8_t(expression[0]), normal));
    EXPECT_TRUE(model_shows(t, 68, 11, text_cell(' ', normal)));
}

TEST(bwind_keys, assert_box_shows_its_box_and_any_key_but_esc_closes_it) {
    EXPECT_CHILD_PASSES([] {
        start_screen_with_keyboard();
        // Two different colours, so text drawn in the border's colour, or the other way round, is
        // noticed.
        settings.colour_table[colours_redbox][role_normal] = 0x1F;
        settings.colour_table[colours_redbox][role_border] = 0x2E;
        mem_handle backdrop = open_backdrop();
        // A condition that holds must return at once without a box. This call is on the main
        // thread with no key fed, so waiting for one would hang the test.
        assert_box(true, "never shown", "bwind_test", 1);
        video_flush();
        expect_backdrop(terminal_snapshot());

        // 70 characters: only 58 fit inside the frame.
        const std::string expression = "count == 3 && (box.lr.x - box.ul.x) < 1 && frame[7] == left_edge_chars";
        ASSERT_EQ(expression.size(), 70u);
        std::thread ui([&] { assert_box(false, expression.c_str(), "demo", 1234); });
        EXPECT_TRUE(wait_terminal_idle(10000));
        term_model t = terminal_snapshot();
        expect_assert_box(t, "demo", "1234", expression.substr(0, 58), 0x1F, 0x2E);
        // The 58th character stands in the last inner column, and the next line checks that the
        // right edge has not been overwritten by the 59th.
        EXPECT_EQ(model_cell(t, 68, 12), text_cell(uint8_t(expression[57]), 0x1F));
        EXPECT_EQ(model_cell(t, 69, 12), text_cell(0xDE, 0x2E));
        EXPECT_EQ(model_cell(t, 9, 11), text_cell('L', 0x10 + 11 % 7));  // just outside: the backdrop
        press('x');
        ui.join();
        video_flush();
        expect_backdrop(terminal_snapshot());
        // The box's window must be gone from the stack as well as from the screen, leaving the
        // backdrop as its only member.
        EXPECT_EQ(screen.top_window, backdrop);
        EXPECT_EQ(window_at(backdrop)->next, 0u);
    });
}

TEST(bwind_keys, esc_in_the_assert_box_restores_the_terminal_reports_and_exits_3) {
    child_result r = run_child([] {
        // Asks the test terminal to report its restoring, which is how the expected error output
        // can show that it came before the message.
        start_screen_with_keyboard(true);
        std::thread ui([] { assert_box(false, "n > 0", "bwind", 77); });
        EXPECT_TRUE(wait_terminal_idle(10000));
        expect_assert_box(terminal_snapshot(), "bwind", "77", "n > 0", settings.colour_table[colours_redbox][role_normal],
                          settings.colour_table[colours_redbox][role_border]);
        // Failures so far have to end the child here. After Esc it exits with 3 whatever the
        // checks found, and they would be lost.
        if (testing::Test::HasFailure()) _exit(1);
        press(key_esc);
        ui.join();  // the process ends in the box
    });
    EXPECT_EQ(r.exit_status, 3) << "signal " << r.signal << "\n" << r.out << r.err;
    // The order is part of the check: the terminal goes back to its normal state first, then the
    // message is written, with CR and LF spelt out.
    EXPECT_EQ(r.err, "restored: normal screen, cooked input\n\r\nAbnormal program termination\r\n");
    EXPECT_EQ(r.out, "");
}

}  // namespace
