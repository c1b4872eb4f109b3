#include "platform/video.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/glyphs.h"
#include "support/term_model.h"

namespace {

// The sink has no context argument, so the fixture's capture is reached
// through this pointer.
struct capture {
    term_model model;
    std::string bytes;  // written since the last take()
    int calls = 0;
};
capture* current = nullptr;

void capture_sink(const char* data, size_t len) {
    current->bytes.append(data, len);
    current->calls += 1;
    model_feed(current->model, data, len);
}

int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

// Flags a monochrome display gives an attribute.
uint8_t mono_flags(uint8_t attr) {
    uint8_t f = term_default_fg | term_default_bg;
    if (attr & 0x08) f |= term_bold;
    if ((attr & 0x07) == 1) f |= term_underline;
    if (attr & 0x70) f |= term_reverse;
    if (attr & 0x80) f |= term_blink;
    return f;
}

cell text_cell(char ch, uint8_t attr = 0x07) { return cell(uint8_t(ch) | attr << 8); }

class video_test : public ::testing::Test {
public:
    capture cap;
    video_options opts;
    int rows = 0;
    int cols = 0;

    void SetUp() override {
        current = &cap;
        fake_now = 0;
        video_set_clock(fake_clock);
        open(25, 80);
    }
    void TearDown() override {
        video_set_clock(nullptr);
        current = nullptr;
    }

    void open(int r, int c) {
        rows = r;
        cols = c;
        opts.sink = capture_sink;
        video_open(int16_t(r), int16_t(c), opts);
        model_init(cap.model, r, c);
        cap.bytes.clear();
        cap.calls = 0;
    }

    std::string take() {
        std::string s;
        s.swap(cap.bytes);
        cap.calls = 0;
        return s;
    }

    cell& at(int x, int y) { return video_lvb()[y * cols + x]; }
    void show_cells(int x, int y, int n) { video_show(uint32_t(2 * (y * cols + x)), uint32_t(2 * n)); }
    void show_row(int y) { show_cells(0, y, cols); }
    void show_all() { video_show(0, uint32_t(2 * rows * cols)); }
    void put_text(int x, int y, const std::string& s, uint8_t attr = 0x07) {
        for (size_t i = 0; i < s.size() && x + int(i) < cols; ++i) at(x + int(i), y) = text_cell(s[i], attr);
    }

    // The whole screen painted from the lvb and the output forgotten.
    void paint() {
        video_invalidate();
        video_flush();
        take();
    }

    // What the model should hold for an lvb cell.
    uint16_t shown(cell c) const {
        uint8_t ch = c & 0xff;
        if (opts.utf8)
            ch = ch == 0 ? ' ' : ch;
        else
            ch = uint8_t(cp437_ascii(ch));
        return uint16_t(ch | (c & 0xff00));
    }

    ::testing::AssertionResult screen_is(const std::vector<cell>& want) {
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < cols; ++x) {
                cell c = want[size_t(y) * cols + x];
                uint16_t expect = shown(c);
                uint16_t got = model_cell(cap.model, x, y);
                bool same = opts.mono ? (got & 0xff) == (expect & 0xff) &&
                                            model_flags(cap.model, x, y) == mono_flags(c >> 8)
                                      : got == expect;
                if (!same) {
                    char buf[160];
                    std::snprintf(buf, sizeof buf, "cell (%d,%d): want %04x got %04x flags %02x\n", x, y,
                                  expect, got, model_flags(cap.model, x, y));
                    return ::testing::AssertionFailure() << buf << "row: [" << model_row(cap.model, y) << "]";
                }
            }
        }
        if (!cap.model.errors.empty()) return ::testing::AssertionFailure() << "model errors:\n" << cap.model.errors;
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult screen_is_lvb() {
        return screen_is(std::vector<cell>(video_lvb(), video_lvb() + rows * cols));
    }
};

// --- Random drawing -------------------------------------------------------

struct random_case {
    const char* name;
    bool utf8;
    bool mono;
    unsigned seed;
};

void PrintTo(const random_case& c, std::ostream* os) { *os << c.name; }

class video_random_test : public video_test, public ::testing::WithParamInterface<random_case> {};

// Random edits, each shown, with scroll-shaped moves of row blocks among
// them, and the occasional lost screen; after every flush the terminal must
// show exactly the lvb.
TEST_P(video_random_test, terminal_follows_lvb) {
    const random_case& rc = GetParam();
    opts.utf8 = rc.utf8;
    opts.mono = rc.mono;
    open(25, 80);
    std::mt19937 rng(rc.seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto random_cell = [&]() -> cell {
        switch (pick(0, 3)) {
        case 0: return cell(pick(0, 0xffff));                          // anything, controls included
        case 1: return text_cell(char(pick(0x20, 0x7e)), 0x1e);
        case 2: return text_cell(char(pick(0x20, 0x7e)), uint8_t(pick(0, 255)));
        default: return text_cell(' ', 0x17);
        }
    };
    auto random_row_text = [&](int y) {
        uint8_t attr = uint8_t(pick(0, 3) == 0 ? pick(0, 255) : 0x17);
        int len = pick(0, cols);
        for (int x = 0; x < cols; ++x)
            at(x, y) = x < len ? text_cell(char(pick(0x20, 0x7e)), attr) : text_cell(' ', attr);
    };

    for (int y = 0; y < rows; ++y) random_row_text(y);
    paint();
    ASSERT_TRUE(screen_is_lvb());

    for (int step = 0; step < 400; ++step) {
        int op = pick(0, 9);
        if (op <= 3) {
            // A few scattered cells, each shown alone.
            for (int k = pick(1, 12); k > 0; --k) {
                int x = pick(0, cols - 1), y = pick(0, rows - 1);
                at(x, y) = random_cell();
                show_cells(x, y, 1);
            }
        } else if (op <= 5) {
            // A run, possibly wrapping onto following rows.
            int start = pick(0, rows * cols - 1), n = pick(1, 3 * cols);
            cell c = random_cell();
            for (int i = start; i < std::min(start + n, rows * cols); ++i)
                video_lvb()[i] = pick(0, 4) ? c : random_cell();
            video_show(uint32_t(2 * start), uint32_t(2 * n));  // may run past the end
        } else if (op <= 8) {
            // A block of rows scrolled as a view does: rows move, the rows
            // that come in get new text, maybe a status row below changes.
            int top = pick(0, rows - 4), bottom = pick(top + 2, rows - 2);
            int span = bottom - top + 1;
            int n = pick(0, 1) ? 1 : pick(2, span - 1);
            if (pick(0, 1)) n = -n;
            std::vector<cell> old(video_lvb() + top * cols, video_lvb() + (bottom + 1) * cols);
            for (int y = top; y <= bottom; ++y) {
                int from = y - top + n;
                if (from >= 0 && from < span)
                    std::copy_n(old.begin() + from * cols, cols, video_lvb() + y * cols);
                else
                    random_row_text(y);
            }
            for (int y = top; y <= bottom; ++y) show_row(y);
            if (pick(0, 1)) {
                put_text(0, rows - 1, "Line " + std::to_string(step), 0x70);
                show_row(rows - 1);
            }
        } else {
            // The terminal lost its contents.
            const char wipe[] = "\x1b[H\x1b[2J";
            model_feed(cap.model, wipe, sizeof wipe - 1);
            video_invalidate();
        }
        if (pick(0, 2) == 0) {
            video_flush();
            ASSERT_TRUE(screen_is_lvb()) << "after step " << step;
        }
    }
    video_flush();
    EXPECT_TRUE(screen_is_lvb());
    // The moves were taken for scrolls at least sometimes, so that path ran.
    size_t scrolls = 0;
    for (size_t at = 0; (at = cap.bytes.find("\x1b[r", at)) != std::string::npos; ++at) ++scrolls;
    EXPECT_GT(scrolls, 10u);
}

INSTANTIATE_TEST_SUITE_P(modes, video_random_test,
                         ::testing::Values(random_case{"utf8", true, false, 1},
                                           random_case{"utf8_again", true, false, 77},
                                           random_case{"ascii", false, false, 2},
                                           random_case{"mono", true, true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- What a flush writes --------------------------------------------------

TEST_F(video_test, first_flush_after_enter_paints_every_cell) {
    video_enter();
    take();
    video_flush();
    EXPECT_EQ(cap.calls, 1);
    EXPECT_TRUE(screen_is_lvb());
    // Nothing is left at the terminal's default colours.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) ASSERT_EQ(model_flags(cap.model, x, y), 0) << x << "," << y;
}

TEST_F(video_test, unchanged_flush_writes_nothing) {
    put_text(3, 4, "hello");
    paint();
    video_flush();  // nothing noted
    EXPECT_EQ(cap.calls, 0);
    show_all();  // noted, but nothing differs
    video_flush();
    EXPECT_EQ(cap.calls, 0);
    at(5, 4) = text_cell('l');  // written over with the same cell
    show_cells(5, 4, 1);
    video_flush();
    EXPECT_EQ(cap.calls, 0);
    EXPECT_EQ(take(), "");
}

TEST_F(video_test, unshown_change_stays_unshown) {
    paint();
    at(10, 10) = text_cell('X');
    video_flush();
    EXPECT_EQ(cap.calls, 0);
    EXPECT_EQ(model_row(cap.model, 10)[10], ' ');
    show_cells(10, 10, 1);
    video_flush();
    EXPECT_EQ(model_row(cap.model, 10)[10], 'X');
}

struct one_cell_case {
    const char* name;
    int x, y;
    cell c;
};

// After typing-sized changes the output stays small, wherever the cursor was
// left and whatever the attribute.
TEST_F(video_test, one_cell_change_is_a_few_bytes) {
    const one_cell_case cases[] = {
        {"middle_same_attr", 40, 12, text_cell('q', 0x17)},
        {"next_to_last", 41, 12, text_cell('r', 0x17)},
        {"same_row_left", 5, 12, text_cell('s', 0x17)},
        {"new_attr", 6, 12, text_cell('t', 0x4f)},
        {"blink", 7, 13, text_cell('u', 0x9f)},
        {"last_column", 79, 13, text_cell('v', 0x17)},
        {"after_last_column", 0, 14, text_cell('w', 0x17)},
        {"bottom_right", 79, 24, cell(0xcd | 0x30 << 8)},
        {"home", 0, 0, cell(0x1b | 0x07 << 8)},
        {"far_row", 60, 22, cell(0xdb | 0x17 << 8)},
    };
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) at(x, y) = text_cell(char('a' + (x + y) % 26), 0x17);
    paint();
    for (const auto& tc : cases) {
        at(tc.x, tc.y) = tc.c;
        show_cells(tc.x, tc.y, 1);
        video_flush();
        std::string out = take();
        EXPECT_LE(out.size(), 20u) << tc.name;
        EXPECT_TRUE(screen_is_lvb()) << tc.name;
    }
}

// Two changes a cell apart in the same colours: the cell between is written
// again rather than jumped over with a longer sequence.
TEST_F(video_test, short_gap_is_rewritten) {
    put_text(0, 3, "abcdefgh", 0x17);
    paint();
    at(2, 3) = text_cell('X', 0x17);
    at(4, 3) = text_cell('Y', 0x17);
    show_row(3);
    video_flush();
    std::string out = take();
    EXPECT_NE(out.find("XdY"), std::string::npos) << out;
    EXPECT_TRUE(screen_is_lvb());
}

struct show_case {
    const char* name;
    uint32_t offset, length;
    int first, count;  // cells expected to reach the terminal
};

// A span in bytes covers every cell it touches and stops at the lvb's end.
TEST_F(video_test, show_span_is_clipped_to_cells) {
    const show_case cases[] = {
        {"one_cell", 20, 2, 10, 1},
        {"attribute_byte_only", 21, 1, 10, 1},
        {"odd_start_two_bytes", 21, 2, 10, 2},
        {"across_rows", 2 * 78, 8, 78, 4},
        {"past_the_end", 2 * 1990, 400, 1990, 10},
        {"beyond_the_end", 2 * 2000, 40, 0, 0},
        {"empty", 20, 0, 0, 0},
    };
    for (const auto& tc : cases) {
        open(25, 80);
        paint();
        for (int i = 0; i < rows * cols; ++i) video_lvb()[i] = text_cell('#', 0x1f);
        video_show(tc.offset, tc.length);
        video_flush();
        int changed = 0, first = -1;
        for (int i = 0; i < rows * cols; ++i) {
            if (model_row(cap.model, i / cols)[i % cols] == '#') {
                if (first < 0) first = i;
                ++changed;
            }
        }
        EXPECT_EQ(changed, tc.count) << tc.name;
        if (tc.count > 0) {
            EXPECT_EQ(first, tc.first) << tc.name;
        }
        EXPECT_EQ(cap.model.errors, "") << tc.name;
    }
}

TEST_F(video_test, invalidate_rewrites_every_cell) {
    for (int y = 0; y < rows; ++y) put_text(0, y, "row " + std::to_string(y), uint8_t(y));
    paint();
    // The terminal showed something else meanwhile.
    const char other[] = "\x1b[H\x1b[2J\x1b[5;5Hjunk";
    model_feed(cap.model, other, sizeof other - 1);
    video_invalidate();
    video_flush();
    EXPECT_TRUE(screen_is_lvb());
    EXPECT_GE(take().size(), size_t(rows * cols));
}

// One row, one column: every cell is in the last column and no block can
// scroll.
TEST_F(video_test, tiny_screens) {
    const int sizes[][2] = {{1, 1}, {1, 80}, {25, 1}, {2, 2}};
    for (const auto& size : sizes) {
        open(size[0], size[1]);
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < rows * cols; ++i) video_lvb()[i] = cell((i * 37 + round * 101) * 0x0107);
            show_all();
            video_flush();
            EXPECT_TRUE(screen_is_lvb()) << rows << "x" << cols;
        }
    }
}

TEST_F(video_test, stats_count_what_the_sink_got) {
    video_stats before = video_get_stats();
    put_text(0, 0, "abc");
    show_row(0);
    video_flush();
    video_enter();
    video_flush();
    video_leave();
    video_stats after = video_get_stats();
    EXPECT_EQ(after.writes - before.writes, uint64_t(cap.calls));
    EXPECT_EQ(after.bytes - before.bytes, uint64_t(cap.bytes.size()));
    EXPECT_EQ(cap.calls, 4);
}

// --- Attributes -----------------------------------------------------------

// Row a holds a, 0, a, 1, ..., a, 255: every attribute follows every other,
// so an SGR change that forgets to undo something shows up.
void every_attribute_pair(video_test& t, int rows, int cols) {
    for (int a = 0; a < rows; ++a)
        for (int x = 0; x < cols; ++x) {
            uint8_t attr = x % 2 == 0 ? uint8_t(a) : uint8_t(x / 2);
            t.at(x, a) = cell(uint8_t('A' + x % 26) | attr << 8);
        }
}

TEST_F(video_test, every_attribute_round_trips) {
    open(256, 512);
    every_attribute_pair(*this, rows, cols);
    paint();
    EXPECT_TRUE(screen_is_lvb());
    // And from each attribute to each other in place: the screen transposed.
    for (int a = 0; a < rows; ++a)
        for (int x = 0; x < cols; ++x) {
            uint8_t attr = x % 2 == 0 ? uint8_t(x / 2) : uint8_t(a);
            at(x, a) = cell(uint8_t('a' + x % 26) | attr << 8);
        }
    show_all();
    video_flush();
    EXPECT_TRUE(screen_is_lvb());
}

TEST_F(video_test, mono_flags_follow_the_adapter_rule) {
    opts.mono = true;
    open(256, 512);
    every_attribute_pair(*this, rows, cols);
    paint();
    EXPECT_TRUE(screen_is_lvb());  // compares flags in mono mode
    // Spot checks of the rule itself.
    struct {
        uint8_t attr, flags;
    } const rule[] = {
        {0x07, 0},
        {0x0f, term_bold},
        {0x01, term_underline},
        {0x09, term_bold | term_underline},
        {0x70, term_reverse},
        {0x20, term_reverse},
        {0x87, term_blink},
        {0xf9, term_blink | term_reverse | term_bold | term_underline},
    };
    for (const auto& r : rule) {
        at(0, 0) = cell('x' | r.attr << 8);
        show_cells(0, 0, 1);
        video_flush();
        EXPECT_EQ(model_flags(cap.model, 0, 0), r.flags | term_default_fg | term_default_bg)
            << std::hex << int(r.attr);
    }
    EXPECT_EQ(cap.model.errors, "");
}

TEST_F(video_test, switching_mono_repaints) {
    put_text(0, 0, "plain", 0x1e);
    paint();
    video_set_mono(false);  // no change: nothing to do
    video_flush();
    EXPECT_EQ(cap.calls, 0);
    video_set_mono(true);
    opts.mono = true;
    video_flush();
    EXPECT_TRUE(screen_is_lvb());
    EXPECT_EQ(model_flags(cap.model, 0, 0), term_reverse | term_bold | term_default_fg | term_default_bg);
}

// --- Bytes that reach the terminal ----------------------------------------

void fill_every_code(int rows, int cols) {
    for (int i = 0; i < rows * cols; ++i) video_lvb()[i] = cell(i * 0x0101 + i / 256);
}

TEST_F(video_test, ascii_mode_writes_only_printable_ascii_and_esc) {
    opts.utf8 = false;
    open(25, 80);
    fill_every_code(rows, cols);
    paint();
    video_show(0, 2 * 300);
    for (int i = 0; i < 300; ++i) video_lvb()[i] = cell((255 - i % 256) | 0x8f << 8);
    video_flush();
    std::string out = cap.bytes;
    video_invalidate();
    video_flush();
    out += take();
    for (unsigned char b : out) ASSERT_TRUE(b == 0x1b || (b >= 0x20 && b <= 0x7e)) << int(b);
    EXPECT_TRUE(screen_is_lvb());
}

TEST_F(video_test, utf8_mode_writes_no_raw_control_byte) {
    fill_every_code(rows, cols);
    video_invalidate();
    video_flush();
    std::string out = take();
    for (unsigned char b : out) ASSERT_TRUE(b == 0x1b || (b >= 0x20 && b != 0x7f)) << int(b);
    // The model rejects C1 bytes outside a UTF-8 sequence and bad UTF-8.
    EXPECT_TRUE(screen_is_lvb());
}

// --- Scrolling ------------------------------------------------------------

// An 80x25 screen: a framed view of rows 1-22 (its text in columns 1-78),
// the bottom frame in row 23, a status line in row 24.
struct framed_screen {
    video_test& t;
    int first_line = 0;

    std::string line_text(int n) const {
        if (n % 7 == 3) return "";  // some blank lines, as in real text
        std::string s = "    line " + std::to_string(n) + ": ";
        while (s.size() < size_t(20 + n % 50)) s += char('a' + (n + s.size()) % 26);
        return s;
    }
    void draw_text_row(int y) {
        std::string s = line_text(first_line + y - 1);
        for (int x = 1; x <= 78; ++x) t.at(x, y) = text_cell(x - 1 < int(s.size()) ? s[x - 1] : ' ', 0x17);
    }
    void draw_all() {
        for (int x = 0; x < 80; ++x) {
            t.at(x, 0) = cell(0xcd | 0x1f << 8);
            t.at(x, 23) = cell(0xcd | 0x1f << 8);
        }
        t.at(0, 0) = cell(0xc9 | 0x1f << 8);
        t.at(79, 0) = cell(0xbb | 0x1f << 8);
        t.at(0, 23) = cell(0xc8 | 0x1f << 8);
        t.at(79, 23) = cell(0xbc | 0x1f << 8);
        for (int y = 1; y <= 22; ++y) {
            t.at(0, y) = cell(0xba | 0x1f << 8);
            t.at(79, y) = cell(0xba | 0x1f << 8);
            draw_text_row(y);
        }
        draw_status();
    }
    void draw_status() {
        std::string s = " Line " + std::to_string(first_line + 1);
        for (int x = 0; x < 80; ++x) t.at(x, 24) = text_cell(x < int(s.size()) ? s[x] : ' ', 0x30);
    }
    // As the view does it: move the text cells, draw what came in, show the
    // text part of each row.
    void scroll(int n, bool status) {
        first_line += n;
        std::vector<cell> old(video_lvb(), video_lvb() + 80 * 25);
        for (int y = 1; y <= 22; ++y) {
            int from = y + n;
            if (from >= 1 && from <= 22)
                std::copy_n(old.begin() + from * 80 + 1, 78, video_lvb() + y * 80 + 1);
            else
                draw_text_row(y);
            t.show_cells(1, y, 78);
        }
        if (status) {
            draw_status();
            t.show_row(24);
        }
    }
};

TEST_F(video_test, one_line_scroll_of_a_view_costs_about_a_row) {
    framed_screen f{*this};
    f.draw_all();
    paint();
    video_invalidate();
    video_flush();
    const size_t repaint = take().size();

    for (int n : {1, -1, 1, 1, -1}) {
        f.scroll(n, true);
        video_flush();
        std::string out = take();
        EXPECT_TRUE(screen_is_lvb()) << n;
        // One row of text (up to 78 cells and a cursor move), the status
        // line, and the scroll sequences; a repaint is about 2000 bytes.
        EXPECT_LE(out.size(), 78u + 30u + 60u) << n << ": " << out;
        EXPECT_LT(out.size() * 8, repaint);
    }
}

// The cursor's colour moves with the cursor: the row it left differs from
// its old self in one cell, and the scroll still takes that row in rather
// than painting it whole.
TEST_F(video_test, a_scroll_takes_in_the_row_the_cursor_left) {
    framed_screen f{*this};
    f.draw_all();
    auto cursor_at = [&](int y, uint8_t attr) {
        at(5, y) = cell((at(5, y) & 0x00ff) | attr << 8);
        show_cells(5, y, 1);
    };
    cursor_at(22, 0x70);
    paint();
    for (int i = 0; i < 3; ++i) {
        f.scroll(1, true);
        cursor_at(21, 0x17);  // where the cursor was, its line one row up now
        cursor_at(22, 0x70);
        video_flush();
        const std::string out = take();
        EXPECT_TRUE(screen_is_lvb()) << i;
        EXPECT_NE(out.find("\x1b[2;23r"), std::string::npos) << "every text row scrolls: " << out;
        // The new row, the cell the cursor left, the status line and the
        // scroll; painting the row the cursor left as well would add 90.
        EXPECT_LE(out.size(), 180u) << out;
    }
}

struct scroll_case {
    const char* name;
    int top, bottom;  // rows that move (whole rows)
    int shift;        // > 0: content moves up
    bool status;      // the status row below changes too
};

TEST_F(video_test, scrolled_blocks_use_terminal_scrolling) {
    const scroll_case cases[] = {
        {"up_1", 1, 22, 1, false},
        {"down_1", 1, 22, -1, false},
        {"up_1_status", 1, 22, 1, true},
        {"down_1_status", 1, 22, -1, true},
        {"up_5", 1, 22, 5, true},
        {"down_7", 1, 22, -7, false},
        {"up_half", 0, 23, 12, true},
        {"small_region_down_2", 10, 15, -2, true},
        {"full_screen_up_3", 0, 24, 3, false},
    };
    for (const auto& tc : cases) {
        open(25, 80);
        auto row_text = [&](int y, int gen) {
            std::string s = "row " + std::to_string(y) + " gen " + std::to_string(gen) + " ";
            for (int x = 0; x < cols; ++x)
                at(x, y) = text_cell(x < int(s.size()) ? s[x] : char('a' + (x * 7 + y + gen * 11) % 26), 0x17);
        };
        for (int y = 0; y < rows; ++y) row_text(y, 0);
        paint();
        std::vector<cell> old(video_lvb(), video_lvb() + rows * cols);
        for (int y = tc.top; y <= tc.bottom; ++y) {
            int from = y + tc.shift;
            if (from >= tc.top && from <= tc.bottom)
                std::copy_n(old.begin() + from * cols, cols, video_lvb() + y * cols);
            else
                row_text(y, 1);
            show_row(y);
        }
        if (tc.status && tc.bottom < rows - 1) {
            row_text(rows - 1, 2);
            show_row(rows - 1);
        }
        video_flush();
        std::string out = take();
        EXPECT_TRUE(screen_is_lvb()) << tc.name;
        const bool up = tc.shift > 0;
        EXPECT_NE(out.find(up ? 'M' : 'L'), std::string::npos) << tc.name << ": " << out;
        EXPECT_NE(out.find("\x1b[r"), std::string::npos) << tc.name;  // region reset
        EXPECT_EQ(cap.model.scroll_top, 0) << tc.name;
        EXPECT_EQ(cap.model.scroll_bottom, rows - 1) << tc.name;
        const int new_rows = std::abs(tc.shift) + (tc.status ? 1 : 0);
        EXPECT_LE(out.size(), size_t(new_rows * (cols + 12) + 40)) << tc.name;
    }
}

// Rows that only change in place are diffed, not scrolled.
TEST_F(video_test, no_scroll_without_moved_rows) {
    for (int y = 0; y < rows; ++y) put_text(0, y, std::string(40, char('a' + y)));
    paint();
    for (int y = 5; y < 10; ++y) {
        at(3, y) = text_cell('#');
        show_row(y);
    }
    video_flush();
    std::string out = take();
    EXPECT_EQ(out.find('r'), std::string::npos) << out;
    EXPECT_TRUE(screen_is_lvb());
}

// --- When output goes out by itself -----------------------------------------

TEST_F(video_test, show_flushes_fifty_ms_after_the_first_unwritten_change) {
    paint();
    fake_now = 1000;  // long after the last write: the first show must still wait
    at(0, 0) = text_cell('a');
    show_cells(0, 0, 1);
    EXPECT_EQ(cap.calls, 0);
    fake_now = 1049;
    at(1, 0) = text_cell('b');
    show_cells(1, 0, 1);
    EXPECT_EQ(cap.calls, 0);
    fake_now = 1050;
    at(2, 0) = text_cell('c');
    show_cells(2, 0, 1);
    EXPECT_EQ(cap.calls, 1);
    EXPECT_EQ(model_row(cap.model, 0).substr(0, 3), "abc");
    // The next change starts a new 50 ms.
    at(3, 0) = text_cell('d');
    show_cells(3, 0, 1);
    fake_now = 1099;
    show_cells(3, 0, 1);
    EXPECT_EQ(cap.calls, 1);
    fake_now = 1100;
    show_cells(3, 0, 1);
    EXPECT_EQ(cap.calls, 2);
}

TEST_F(video_test, show_flushes_when_much_is_queued) {
    paint();
    int shows = 0;
    while (cap.calls == 0 && shows < 100) {
        for (int i = 0; i < rows * cols; ++i) video_lvb()[i] = text_cell(char('a' + shows % 26));
        show_all();
        ++shows;
    }
    EXPECT_EQ(cap.calls, 1);
    EXPECT_GT(shows, 1);
    EXPECT_LE(shows * rows * cols * 2, 64 * 1024);
    EXPECT_TRUE(screen_is_lvb());
}

// --- Entering and leaving -------------------------------------------------

TEST_F(video_test, enter_and_leave_set_and_undo_modes_in_order) {
    video_enter();
    EXPECT_EQ(cap.calls, 1);
    EXPECT_EQ(take(), "\x1b[?1049h\x1b[?2004h\x1b[?1036h\x1b[?25l\x1b[?7l");
    const term_model& m = cap.model;
    EXPECT_TRUE(m.alt_screen);
    EXPECT_TRUE(m.bracketed_paste);
    EXPECT_TRUE(m.meta_sends_escape);
    EXPECT_FALSE(m.cursor_visible);
    EXPECT_FALSE(m.auto_wrap);
    video_flush();
    take();

    video_leave();
    EXPECT_EQ(cap.calls, 1);
    const std::string leave = take();
    EXPECT_EQ(leave, "\x1b[?7h\x1b[0m\x1b[?25h\x1b[0 q\x1b[?1036l\x1b[?2004l\x1b[?1049l");
    EXPECT_FALSE(m.alt_screen);
    EXPECT_FALSE(m.bracketed_paste);
    EXPECT_FALSE(m.meta_sends_escape);
    EXPECT_TRUE(m.cursor_visible);
    EXPECT_TRUE(m.auto_wrap);
    EXPECT_EQ(m.cursor_shape, 0);
    EXPECT_EQ(m.errors, "");

    size_t len = 0;
    const char* prepared = video_leave_bytes(&len);
    EXPECT_EQ(std::string(prepared, len), leave);

    video_leave();  // already left
    EXPECT_EQ(cap.calls, 0);
}

TEST_F(video_test, leave_without_enter_writes_nothing) {
    video_leave();
    EXPECT_EQ(cap.calls, 0);
}

TEST_F(video_test, linux_console_leave_clears_and_keeps_the_cursor_shape) {
    opts.linux_console = true;
    open(25, 80);
    video_enter();
    put_text(0, 0, "editor text");
    video_flush();
    take();
    video_leave();
    const std::string leave = take();
    EXPECT_EQ(leave, "\x1b[?7h\x1b[0m\x1b[?25h\x1b[?1036l\x1b[?2004l\x1b[H\x1b[2J\x1b[?1049l");
    EXPECT_EQ(leave.find(" q"), std::string::npos);
    size_t len = 0;
    const char* prepared = video_leave_bytes(&len);
    EXPECT_EQ(std::string(prepared, len), leave);
}

// Leaving and entering again (a shell ran, the process was stopped) brings
// the whole screen back.
TEST_F(video_test, enter_again_repaints) {
    video_enter();
    for (int y = 0; y < rows; ++y) put_text(0, y, "text " + std::to_string(y), 0x1e);
    video_flush();
    video_leave();
    const char shell[] = "$ ls\x1b[0m";
    model_feed(cap.model, shell, sizeof shell - 1);
    video_enter();
    video_flush();
    EXPECT_TRUE(screen_is_lvb());
}

}  // namespace
