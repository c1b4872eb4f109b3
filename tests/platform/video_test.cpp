#include "platform/video.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

    // The terminal's cell looks as lvb cell c asks. A blank shows neither
    // its foreground nor bold (an erased cell has the default foreground),
    // but its background, blink, underline and reverse; in colour no cell
    // may be left in the terminal's default colours.
    bool looks_as(int x, int y, cell c) const {
        const uint16_t expect = shown(c);
        if (!opts.mono) return model_shows(cap.model, x, y, expect);
        if ((model_cell(cap.model, x, y) & 0xff) != (expect & 0xff)) return false;
        const uint8_t ignore = (expect & 0xff) == ' ' ? term_bold : 0;
        return (model_flags(cap.model, x, y) & ~ignore) == (mono_flags(c >> 8) & ~ignore);
    }

    ::testing::AssertionResult screen_is(const std::vector<cell>& want) {
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < cols; ++x) {
                cell c = want[size_t(y) * cols + x];
                uint16_t expect = shown(c);
                uint16_t got = model_cell(cap.model, x, y);
                bool same = looks_as(x, y, c);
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

// Scrolls and erases in the output: IND or DL (up), RI or IL (down), ECH
// or EL.
struct seq_count {
    int up = 0;
    int down = 0;
    int erase = 0;
};

seq_count count_seqs(const std::string& out) {
    seq_count n;
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] != '\x1b') continue;
        if (out[i + 1] == 'D') ++n.up;
        if (out[i + 1] == 'M') ++n.down;
        if (out[i + 1] != '[') continue;
        size_t j = i + 2;
        while (j < out.size() && out[j] >= '0' && out[j] <= '9') ++j;
        if (j == out.size()) break;
        if (out[j] == 'M') ++n.up;
        if (out[j] == 'L') ++n.down;
        if (out[j] == 'X' || out[j] == 'K') ++n.erase;
    }
    return n;
}

// --- Random drawing -------------------------------------------------------

struct random_case {
    const char* name;
    bool utf8;
    bool mono;
    unsigned seed;
    bool bce = true;  // the terminal erases in the current background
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
    opts.bce = rc.bce;
    open(25, 80);
    model_init(cap.model, rows, cols, rc.bce);
    std::mt19937 rng(rc.seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto random_cell = [&]() -> cell {
        switch (pick(0, 4)) {
        case 0: return cell(pick(0, 0xffff));                          // anything, controls included
        case 1: return text_cell(char(pick(0x20, 0x7e)), 0x1e);
        case 2: return text_cell(char(pick(0x20, 0x7e)), uint8_t(pick(0, 255)));
        case 3: return text_cell(pick(0, 1) ? ' ' : '\0', uint8_t(pick(0, 255)));  // blanks of every kind
        default: return text_cell(' ', 0x17);
        }
    };
    // Text and the blanks after it, in one attribute or (the rest of a row
    // in another colour, as a window beside a view) two.
    auto random_row_text = [&](int y) {
        uint8_t attr = uint8_t(pick(0, 3) == 0 ? pick(0, 255) : 0x17);
        uint8_t tail = pick(0, 2) == 0 ? uint8_t(pick(0, 255)) : attr;
        int len = pick(0, cols), split = pick(len, cols);
        for (int x = 0; x < cols; ++x)
            at(x, y) = x < len ? text_cell(char(pick(0x20, 0x7e)), attr) : text_cell(' ', x < split ? attr : tail);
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
    // The moves were taken for scrolls at least sometimes, both ways, so
    // those paths ran.
    const seq_count seqs = count_seqs(cap.bytes);
    EXPECT_GT(seqs.up, 5);
    EXPECT_GT(seqs.down, 5);
    // Runs of blanks were erased, unless the terminal cannot; in mono most
    // blanks here are reverse video, which erasing does not give.
    if (rc.bce) {
        EXPECT_GT(seqs.erase, rc.mono ? 0 : 20);
    } else {
        EXPECT_EQ(seqs.erase, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(modes, video_random_test,
                         ::testing::Values(random_case{"utf8", true, false, 1},
                                           random_case{"utf8_again", true, false, 77},
                                           random_case{"ascii", false, false, 2},
                                           random_case{"mono", true, true, 3},
                                           random_case{"mono_again", true, true, 31},
                                           random_case{"no_bce", true, false, 4, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- What a flush writes --------------------------------------------------

TEST_F(video_test, first_flush_after_enter_paints_every_cell) {
    video_enter();
    take();
    video_flush();
    EXPECT_EQ(cap.calls, 1);
    EXPECT_TRUE(screen_is_lvb());
    // Nothing is left in the terminal's default background; the default
    // foreground only on erased blanks, which do not show it.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const uint8_t f = model_flags(cap.model, x, y);
            ASSERT_FALSE(f & term_default_bg) << x << "," << y;
            if (f & term_default_fg) {
                ASSERT_EQ(model_row(cap.model, y)[x], ' ') << x << "," << y;
            }
        }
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
    // The terminal showed something else meanwhile, in its default colours,
    // which no cell of the lvb looks like: every cell must be drawn again.
    const char other[] = "\x1b[0m\x1b[H\x1b[2J\x1b[5;5Hjunk";
    model_feed(cap.model, other, sizeof other - 1);
    video_invalidate();
    video_flush();
    EXPECT_TRUE(screen_is_lvb());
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

// --- Erasing --------------------------------------------------------------

struct model_erase_case {
    const char* name;
    const char* seq;                 // sent with the cursor at column 3, row 2
    std::array<const char*, 5> want;  // '.' an erased cell
};

// What the model does is what the renderer is checked against: erasing
// leaves blanks in the current background, default foreground, no flags.
TEST(term_model_test, erases_in_the_current_background) {
    const model_erase_case cases[] = {
        {"ech", "\x1b[4X", {"aaaaaaaaaa", "bbbbbbbbbb", "ccc....ccc", "dddddddddd", "eeeeeeeeee"}},
        {"ech_one", "\x1b[X", {"aaaaaaaaaa", "bbbbbbbbbb", "ccc.cccccc", "dddddddddd", "eeeeeeeeee"}},
        {"ech_past_the_edge", "\x1b[20X", {"aaaaaaaaaa", "bbbbbbbbbb", "ccc.......", "dddddddddd", "eeeeeeeeee"}},
        {"el", "\x1b[K", {"aaaaaaaaaa", "bbbbbbbbbb", "ccc.......", "dddddddddd", "eeeeeeeeee"}},
        {"el_1", "\x1b[1K", {"aaaaaaaaaa", "bbbbbbbbbb", "....cccccc", "dddddddddd", "eeeeeeeeee"}},
        {"el_2", "\x1b[2K", {"aaaaaaaaaa", "bbbbbbbbbb", "..........", "dddddddddd", "eeeeeeeeee"}},
        {"ed", "\x1b[J", {"aaaaaaaaaa", "bbbbbbbbbb", "ccc.......", "..........", ".........."}},
        {"ed_1", "\x1b[1J", {"..........", "..........", "....cccccc", "dddddddddd", "eeeeeeeeee"}},
        {"ed_2", "\x1b[2J", {"..........", "..........", "..........", "..........", ".........."}},
        {"il", "\x1b[L", {"aaaaaaaaaa", "bbbbbbbbbb", "..........", "cccccccccc", "dddddddddd"}},
        {"dl", "\x1b[2M", {"aaaaaaaaaa", "bbbbbbbbbb", "eeeeeeeeee", "..........", ".........."}},
        {"dl_in_region", "\x1b[2;4r\x1b[3H\x1b[M", {"aaaaaaaaaa", "bbbbbbbbbb", "dddddddddd", "..........", "eeeeeeeeee"}},
        {"ind_at_bottom_margin", "\x1b[2;4r\x1b[4H\x1b" "D", {"aaaaaaaaaa", "cccccccccc", "dddddddddd", "..........", "eeeeeeeeee"}},
        {"ri_at_top_margin", "\x1b[2;4r\x1b[2H\x1bM", {"aaaaaaaaaa", "..........", "bbbbbbbbbb", "cccccccccc", "eeeeeeeeee"}},
        {"ind_elsewhere_moves", "\x1b[2;4r\x1b[3H\x1b" "Dx", {"aaaaaaaaaa", "bbbbbbbbbb", "cccccccccc", "xddddddddd", "eeeeeeeeee"}},
    };
    for (const auto& tc : cases) {
        term_model m;
        model_init(m, 5, 10);
        for (int y = 0; y < 5; ++y) {
            const std::string row = "\x1b[" + std::to_string(y + 1) + "H" + std::string(10, char('a' + y));
            model_feed(m, row.data(), row.size());
        }
        // Every flag on, so the erase is seen to drop them.
        const std::string pen = std::string("\x1b[33;44;1;4;5;7m\x1b[3;4H") + tc.seq;
        model_feed(m, pen.data(), pen.size());
        EXPECT_EQ(m.errors, "") << tc.name;
        for (int y = 0; y < 5; ++y) {
            std::string got = model_row(m, y);
            for (int x = 0; x < 10; ++x) {
                if (got[x] != ' ') continue;
                got[x] = '.';
                EXPECT_EQ(model_cell(m, x, y), 0x1720) << tc.name << " " << x << "," << y;
                EXPECT_EQ(model_flags(m, x, y), term_default_fg) << tc.name << " " << x << "," << y;
            }
            EXPECT_EQ(got, tc.want[y]) << tc.name << " row " << y;
        }
    }
}

TEST(term_model_test, erases_in_the_default_colours_after_a_reset_or_without_bce) {
    for (bool bce : {true, false}) {
        term_model m;
        model_init(m, 2, 4, bce);
        const char seq[] = "\x1b[0;44mxxxx\x1b[0m\x1b[2H\x1b[44m\x1b[H\x1b[0m\x1b[K";
        model_feed(m, seq, sizeof seq - 1);
        EXPECT_EQ(model_cell(m, 0, 0), 0x0720) << bce;
        EXPECT_EQ(model_flags(m, 0, 0), term_default_fg | term_default_bg) << bce;
        const char colour[] = "\x1b[2H\x1b[44m\x1b[K";
        model_feed(m, colour, sizeof colour - 1);
        EXPECT_EQ(model_cell(m, 0, 1), bce ? 0x1720 : 0x0720) << bce;
        EXPECT_EQ(m.errors, "");
    }
}

TEST(term_model_test, counts_bells_wherever_they_come) {
    term_model m;
    model_init(m, 2, 4);
    const char seq[] = "\a" "ab\a\x1b[2H\a";
    model_feed(m, seq, sizeof seq - 1);
    EXPECT_EQ(m.bells, 3u);
    EXPECT_EQ(model_row(m, 0), "ab  ") << "a bell takes no cell";
    EXPECT_EQ(m.errors, "");
}

TEST(term_model_test, relative_moves_must_not_cross_a_scroll_margin) {
    const char* const faults[] = {"\x1b[3;5r\x1b[4H\x1b[2A", "\x1b[3;5r\x1b[4H\x1b[2B", "\x1b[3;5r\x1b[H\x1b[6B"};
    const char* const fine[] = {"\x1b[3;5r\x1b[4H\x1b[A\x1b[2B", "\x1b[3;5r\x1b[8H\x1b[3A", "\x1b[3;5r\x1b[H\x1b[4B"};
    for (const char* seq : faults) {
        term_model m;
        model_init(m, 8, 10);
        model_feed(m, seq, std::string(seq).size());
        EXPECT_NE(m.errors, "") << seq + 1;
    }
    for (const char* seq : fine) {
        term_model m;
        model_init(m, 8, 10);
        model_feed(m, seq, std::string(seq).size());
        EXPECT_EQ(m.errors, "") << seq + 1;
    }
}

// One piece of a row: n cells of a character in an attribute.
struct run {
    char ch;
    uint8_t attr;
    int n;
};

struct blank_run_case {
    const char* name;
    bool mono;
    std::vector<run> before, after;  // row 5 as painted, then as changed
    int show_from, show_to;          // the columns shown after the change
    int erases;                      // ECH and EL expected
    bool el;                         // one of them EL
    size_t most;                     // bytes at most
};

// A run of blanks in one colour goes out as ECH (and a move past it) or EL
// when that is shorter than the blanks, in the colour of the run, and only
// where erasing gives what the lvb asks.
TEST_F(video_test, runs_of_blanks_are_erased_when_that_is_shorter) {
    const run xs{'x', 0x17, 80};
    const blank_run_case cases[] = {
        {"blanks_to_the_end", false, {xs}, {{'a', 0x1e, 3}, {' ', 0x1e, 77}}, 0, 79, 1, true, 20},
        {"blanks_between", false, {xs}, {{'x', 0x17, 10}, {' ', 0x1e, 40}, {'x', 0x17, 30}}, 0, 79, 1, false, 25},
        {"short_run_written", false, {xs}, {{'x', 0x17, 10}, {' ', 0x17, 3}, {'x', 0x17, 67}}, 0, 79, 0, false, 20},
        {"nul_is_a_blank_too", false, {xs}, {{'\0', 0x4e, 50}, {'x', 0x17, 30}}, 0, 79, 1, false, 25},
        {"several_colours",
         false,
         {xs},
         {{' ', 0x1e, 20}, {' ', 0x4e, 20}, {' ', 0x70, 20}, {' ', 0x17, 20}},
         0,
         79,
         4,
         true,
         70},
        {"blinking_blanks_written", false, {xs}, {{' ', 0x9e, 40}, {'x', 0x17, 40}}, 0, 79, 0, false, 60},
        // The cells past the shown span differ but are not shown yet: EL
        // would show them.
        {"span_short_of_the_end", false, {xs}, {{' ', 0x1e, 40}, {'y', 0x17, 40}}, 0, 39, 1, false, 20},
        // Past the span the terminal shows blanks of that colour already.
        {"span_short_of_erased_cells", false, {{'x', 0x17, 40}, {' ', 0x10, 40}}, {{' ', 0x1e, 80}}, 0, 39, 1, true, 20},
        {"mono_plain_blanks", true, {xs}, {{'x', 0x17, 10}, {' ', 0x07, 70}}, 0, 79, 1, true, 20},
        {"mono_bright_blanks", true, {xs}, {{'x', 0x17, 10}, {' ', 0x0f, 70}}, 0, 79, 1, true, 20},
        // Erasing gives neither reverse video nor underline.
        {"mono_reverse_blanks", true, {xs}, {{'x', 0x17, 10}, {' ', 0x70, 70}}, 0, 79, 0, false, 90},
        {"mono_underlined_blanks", true, {xs}, {{'x', 0x17, 10}, {' ', 0x01, 70}}, 0, 79, 0, false, 90},
    };
    for (const auto& tc : cases) {
        opts.mono = tc.mono;
        open(25, 80);
        auto fill = [&](const std::vector<run>& runs) {
            int x = 0;
            for (const run& r : runs)
                for (int k = 0; k < r.n && x < cols; ++k) at(x++, 5) = text_cell(r.ch, r.attr);
        };
        fill(tc.before);
        paint();
        fill(tc.after);
        show_cells(tc.show_from, 5, tc.show_to - tc.show_from + 1);
        video_flush();
        const std::string out = take();
        // What was not shown still shows as before.
        std::vector<cell> want(video_lvb(), video_lvb() + rows * cols);
        for (int x = tc.show_to + 1; x < cols; ++x) {
            int k = x;
            for (const run& r : tc.before) {
                if (k < r.n) {
                    want[size_t(5 * cols + x)] = text_cell(r.ch, r.attr);
                    break;
                }
                k -= r.n;
            }
        }
        EXPECT_TRUE(screen_is(want)) << tc.name << ": " << out;
        EXPECT_EQ(count_seqs(out).erase, tc.erases) << tc.name << ": " << out;
        EXPECT_EQ(out.find("\x1b[K") != std::string::npos, tc.el) << tc.name << ": " << out;
        EXPECT_LE(out.size(), tc.most) << tc.name << ": " << out;
    }
}

// Writing a blank where the terminal shows one that looks alike is not
// needed, and passing over such a cell may write it again in any pen that
// gives the same look.
TEST_F(video_test, blanks_that_look_alike_are_not_written) {
    for (int x = 0; x < cols; ++x) at(x, 3) = text_cell(' ', 0x17);
    paint();
    for (int x = 0; x < cols; ++x) at(x, 3) = text_cell(' ', 0x1e);  // only the unseen foreground
    show_row(3);
    video_flush();
    EXPECT_EQ(cap.calls, 0);
    EXPECT_TRUE(screen_is_lvb());
    // A blank inside text in a pen with the same background is written
    // over, not jumped.
    put_text(10, 3, "ab cd", 0x1e);
    show_row(3);
    video_flush();
    const std::string out = take();
    EXPECT_NE(out.find("ab cd"), std::string::npos) << out;
    EXPECT_TRUE(screen_is_lvb());
}

// --- Scrolling ------------------------------------------------------------

// An 80x25 screen: a framed view of rows 1-22 (its text in columns 1-78),
// the bottom frame in row 23, a status line in row 24.
struct framed_screen {
    video_test& t;
    int first_line = 0;
    uint8_t text_attr = 0x17;

    std::string line_text(int n) const {
        if (n % 7 == 3) return "";  // some blank lines, as in real text
        std::string s = "    line " + std::to_string(n) + ": ";
        while (s.size() < size_t(20 + n % 50)) s += char('a' + (n + s.size()) % 26);
        return s;
    }
    void draw_text_row(int y) {
        std::string s = line_text(first_line + y - 1);
        for (int x = 1; x <= 78; ++x) t.at(x, y) = text_cell(x - 1 < int(s.size()) ? s[x - 1] : ' ', text_attr);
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

struct view_scroll_case {
    const char* name;
    bool mono;
    uint8_t text_attr;
    size_t most;     // bytes one scroll may cost (the first sets the region)
    size_t average;  // bytes the scrolls cost on average
};

// The row that comes in is blank in the view's colour already: only its
// text, its frame glyphs, the status line and the scroll are written. In
// mono a text colour with a background is reverse video, which erasing does
// not give, so there the row's blanks are written too.
TEST_F(video_test, one_line_scroll_of_a_view_costs_about_a_row) {
    const view_scroll_case cases[] = {
        {"colour", false, 0x17, 100, 80},
        {"mono_plain", true, 0x07, 100, 80},
        {"mono_reverse", true, 0x17, 78 + 30 + 40, 78 + 30 + 40},
    };
    for (const auto& tc : cases) {
        opts.mono = tc.mono;
        open(25, 80);
        framed_screen f{*this};
        f.text_attr = tc.text_attr;
        f.draw_all();
        paint();
        video_invalidate();
        video_flush();
        const size_t repaint = take().size();

        const int moves[] = {1, -1, 1, 1, -1};
        size_t total = 0;
        for (int n : moves) {
            f.scroll(n, true);
            video_flush();
            std::string out = take();
            EXPECT_TRUE(screen_is_lvb()) << tc.name << " " << n;
            // The text of the new row is up to 46 cells; a repaint is well
            // over a thousand bytes.
            EXPECT_LE(out.size(), tc.most) << tc.name << " " << n << ": " << out;
            EXPECT_LT(out.size() * 8, repaint) << tc.name;
            total += out.size();
        }
        EXPECT_LE(total, tc.average * std::size(moves)) << tc.name;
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
        EXPECT_EQ(count_seqs(out).up, 1) << out;
        EXPECT_EQ(cap.model.scroll_top, 1) << "every text row scrolls";
        EXPECT_EQ(cap.model.scroll_bottom, 22) << "every text row scrolls";
        // The new row's text and frame, the cell the cursor left, the
        // status line and the scroll; painting the row the cursor left as
        // well would add some 50.
        EXPECT_LE(out.size(), 120u) << out;
    }
}

// The scroll region stays set between scrolls of a view, so the next
// scroll is one IND. When the terminal's state is unknown (another program
// set a region, a resize reset it) the region is reset first, before any
// relative move could stop at a margin.
TEST_F(video_test, the_scroll_region_is_kept_and_reset_when_unknown) {
    framed_screen f{*this};
    f.draw_all();
    paint();
    f.scroll(1, true);
    video_flush();
    std::string out = take();
    EXPECT_NE(out.find("\x1b[2;23r"), std::string::npos) << out;
    f.scroll(1, true);
    video_flush();
    out = take();
    EXPECT_EQ(out.find("\x1b[2;23r"), std::string::npos) << out;
    EXPECT_EQ(count_seqs(out).up, 1) << out;
    EXPECT_TRUE(screen_is_lvb());

    const char other[] = "\x1b[5;9r\x1b[0m\x1b[2J";
    model_feed(cap.model, other, sizeof other - 1);
    video_invalidate();
    video_flush();
    out = take();
    EXPECT_EQ(out.substr(0, 3), "\x1b[r");
    EXPECT_TRUE(screen_is_lvb());
    f.scroll(-1, true);
    video_flush();
    EXPECT_TRUE(screen_is_lvb());
    EXPECT_EQ(count_seqs(take()).down, 1);
}

// Typing in a view: the character, the cursor's colour one cell on, the
// column in the status line. The frame starts on the row the last one
// ended on, so neither row costs a long move and a colour change twice.
TEST_F(video_test, a_typed_character_costs_a_few_dozen_bytes) {
    framed_screen f{*this};
    f.draw_all();
    const int y = 12;
    for (int x = 1; x <= 78; ++x) at(x, y) = text_cell(' ', 0x17);
    at(1, y) = text_cell(' ', 0x70);
    paint();
    size_t total = 0;
    for (int i = 0; i < 20; ++i) {
        at(1 + i, y) = text_cell(char('a' + i), 0x17);
        at(2 + i, y) = text_cell(' ', 0x70);
        show_cells(1 + i, y, 2);
        put_text(60, 24, "Col " + std::to_string(i + 2), 0x30);
        show_row(24);
        video_flush();
        const std::string out = take();
        EXPECT_TRUE(screen_is_lvb()) << i;
        EXPECT_LE(out.size(), 36u) << i << ": " << out;
        total += out.size();
    }
    EXPECT_LE(total, 20u * 32u);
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
        const seq_count scrolls = count_seqs(out);
        EXPECT_GE(tc.shift > 0 ? scrolls.up : scrolls.down, 1) << tc.name << ": " << out;
        EXPECT_EQ(tc.shift > 0 ? scrolls.down : scrolls.up, 0) << tc.name << ": " << out;
        // The region may stay set; leaving gives the whole screen back.
        video_enter();
        video_leave();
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
    EXPECT_EQ(leave, "\x1b[r\x1b[?7h\x1b[0m\x1b[?25h\x1b[0 q\x1b[?1036l\x1b[?2004l\x1b[?1049l");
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
    EXPECT_EQ(leave, "\x1b[r\x1b[?7h\x1b[0m\x1b[?25h\x1b[?1036l\x1b[?2004l\x1b[H\x1b[2J\x1b[?1049l");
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

// --- In-row shifts ----------------------------------------------------------

// ICH and DCH sequences in the output.
int shifts_in(const std::string& out) {
    int n = 0;
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] != '\x1b' || out[i + 1] != '[') continue;
        size_t j = i + 2;
        while (j < out.size() && out[j] >= '0' && out[j] <= '9') ++j;
        if (j < out.size() && (out[j] == '@' || out[j] == 'P')) ++n;
    }
    return n;
}

struct model_shift_case {
    const char* name;
    const char* seq;   // sent with the cursor at column 3
    const char* want;  // '.' an erased cell
};

// ICH and DCH as xterm does them: the rest of the row moves to or from the
// right edge, the opened cells are erased like ECH's, the cursor stays.
TEST(term_model_test, ich_and_dch_shift_the_rest_of_the_row) {
    const model_shift_case cases[] = {
        {"ich", "\x1b[@", "abc.defghi"},
        {"ich_3", "\x1b[3@", "abc...defg"},
        {"ich_past_the_edge", "\x1b[20@", "abc......."},
        {"dch", "\x1b[P", "abcefghij."},
        {"dch_3", "\x1b[3P", "abcghij..."},
        {"dch_past_the_edge", "\x1b[20P", "abc......."},
        {"cursor_stays", "\x1b[2@xy", "abcxydefgh"},
        {"dch_then_text", "\x1b[2Px", "abcxghij.."},
    };
    for (bool bce : {true, false}) {
        for (const auto& tc : cases) {
            term_model m;
            model_init(m, 2, 10, bce);
            const std::string seq = std::string("abcdefghij\x1b[33;44;1;4;5;7m\x1b[1;4H") + tc.seq;
            model_feed(m, seq.data(), seq.size());
            EXPECT_EQ(m.errors, "") << tc.name;
            std::string got = model_row(m, 0);
            for (int x = 0; x < 10; ++x) {
                if (tc.want[x] != '.') continue;
                EXPECT_EQ(got[x], ' ') << tc.name << " " << x;
                got[x] = '.';
                EXPECT_EQ(model_cell(m, x, 0), bce ? 0x1720 : 0x0720) << tc.name << " " << x;
                EXPECT_EQ(model_flags(m, x, 0), bce ? term_default_fg : term_default_fg | term_default_bg)
                    << tc.name << " " << x;
            }
            EXPECT_EQ(got, tc.want) << tc.name << " bce " << bce;
            EXPECT_EQ(model_row(m, 1), "          ") << tc.name;
        }
    }
}

// How a row is laid out: text across the whole row, text between frame
// glyphs, or text beside another window's row.
enum class row_layout { full, framed, beside };

struct in_row_case {
    const char* name;
    row_layout layout;
    bool insert;
    int at;          // column the edit is at
    int k;           // cells inserted or deleted
    uint8_t attr;    // of the inserted text
    bool mono, bce;
    size_t most;     // bytes at most
    int shifts;      // ICH and DCH expected: 0 none, 1 some, -1 either
};

// Typing or deleting inside a line: the rest of the line moves, and the
// terminal is told to move it rather than have it written again, where it
// can and that is shorter. What the terminal shows must be the frame, frame
// glyphs and the window beside kept.
TEST_F(video_test, in_row_shifts_cost_a_few_bytes) {
    const in_row_case cases[] = {
        // A move, the shift, an SGR (the row's colour is not the one painted
        // last) and the character.
        {"insert_at_start", row_layout::full, true, 0, 1, 0x17, false, true, 16, 1},
        {"insert_in_middle", row_layout::full, true, 20, 1, 0x17, false, true, 16, 1},
        {"insert_four", row_layout::full, true, 20, 4, 0x17, false, true, 20, 1},
        {"insert_at_text_end", row_layout::full, true, 55, 1, 0x17, false, true, 16, -1},
        {"insert_at_last_column", row_layout::full, true, 79, 1, 0x17, false, true, 15, -1},
        {"insert_near_last_column", row_layout::full, true, 74, 2, 0x17, false, true, 20, -1},
        {"delete_at_start", row_layout::full, false, 0, 1, 0x17, false, true, 16, 1},
        {"delete_three_in_middle", row_layout::full, false, 20, 3, 0x17, false, true, 16, 1},
        {"delete_near_last_column", row_layout::full, false, 70, 2, 0x17, false, true, 20, -1},
        {"insert_between_frames", row_layout::framed, true, 10, 1, 0x17, false, true, 25, 1},
        {"delete_between_frames", row_layout::framed, false, 10, 2, 0x17, false, true, 25, 1},
        {"insert_beside_a_window", row_layout::beside, true, 10, 1, 0x17, false, true, 25, 1},
        {"delete_beside_a_window", row_layout::beside, false, 10, 1, 0x17, false, true, 25, 1},
        {"insert_in_another_colour", row_layout::full, true, 12, 3, 0x4e, false, true, 30, 1},
        {"insert_without_bce", row_layout::full, true, 20, 1, 0x17, false, false, 20, 1},
        {"delete_without_bce", row_layout::full, false, 20, 1, 0x17, false, false, 30, -1},
        {"delete_framed_without_bce", row_layout::framed, false, 10, 2, 0x17, false, false, 40, -1},
        {"mono_insert", row_layout::full, true, 20, 1, 0x07, true, true, 80, 0},
        {"mono_delete", row_layout::full, false, 20, 1, 0x07, true, true, 80, 0},
    };
    const std::string text = "    value = compute(alpha, beta); // the sum of both  ";
    for (const auto& tc : cases) {
        opts.mono = tc.mono;
        opts.bce = tc.bce;
        open(25, 80);
        model_init(cap.model, rows, cols, tc.bce);
        const uint8_t text_attr = tc.mono ? 0x07 : 0x17;
        // The text area [first, last] of row 5, and what lies around it.
        int first = 0, last = cols - 1;
        for (int y = 0; y < rows; ++y) put_text(0, y, "row " + std::to_string(y), 0x1e);
        for (int x = 0; x < cols; ++x) at(x, 5) = text_cell(' ', text_attr);
        if (tc.layout == row_layout::framed) {
            first = 1;
            last = cols - 2;
            at(0, 5) = cell(0xba | 0x1f << 8);
            at(cols - 1, 5) = cell(0xba | 0x1f << 8);
        } else if (tc.layout == row_layout::beside) {
            last = 49;
            put_text(50, 5, "| another window with text to the edge", 0x70);
            for (int x = 50 + 38; x < cols; ++x) at(x, 5) = text_cell('-', 0x70);
        }
        std::string line = text;
        while (int(line.size()) < cols) line += char('a' + line.size() % 26);
        // A highlighted word after the edit, so colours differ around it.
        for (int x = first; x <= last; ++x)
            at(x, 5) = text_cell(line[size_t(x - first)], x >= first + 24 && x < first + 29 ? 0x1e : text_attr);
        if (tc.mono)
            for (int x = first; x <= last; ++x) at(x, 5) = cell((at(x, 5) & 0xff) | text_attr << 8);
        paint();
        ASSERT_TRUE(screen_is_lvb()) << tc.name;

        const int at_col = std::min(first + tc.at, last);
        std::vector<cell> old(video_lvb() + 5 * cols, video_lvb() + 6 * cols);
        if (tc.insert) {
            for (int x = last; x >= at_col + tc.k; --x) at(x, 5) = old[size_t(x - tc.k)];
            for (int x = at_col; x < at_col + tc.k && x <= last; ++x) at(x, 5) = text_cell(char('A' + x % 26), tc.attr);
        } else {
            for (int x = at_col; x <= last; ++x)
                at(x, 5) = x + tc.k <= last ? old[size_t(x + tc.k)] : text_cell(' ', text_attr);
        }
        show_cells(first, 5, last - first + 1);
        video_flush();
        const std::string out = take();
        EXPECT_TRUE(screen_is_lvb()) << tc.name << ": " << out;
        EXPECT_LE(out.size(), tc.most) << tc.name << ": " << out;
        if (tc.shifts == 0) {
            EXPECT_EQ(shifts_in(out), 0) << tc.name << ": " << out;
        } else if (tc.shifts == 1) {
            EXPECT_GE(shifts_in(out), 1) << tc.name << ": " << out;
        }
    }
}

// A typed character inside a long line of a view, with the cursor's colour
// moving along and the column in the status line, key after key; then the
// characters deleted again.
TEST_F(video_test, typing_inside_a_line_moves_the_rest_of_it) {
    framed_screen f{*this};
    f.draw_all();
    const int y = 12;
    const std::string s = "    if (value > limit) return compute(value - limit, scale);";
    for (int x = 1; x <= 78; ++x) at(x, y) = text_cell(x - 1 < int(s.size()) ? s[size_t(x - 1)] : ' ', 0x17);
    const int start = 5;
    at(start, y) = cell((at(start, y) & 0xff) | 0x70 << 8);
    paint();
    size_t total = 0;
    auto key_done = [&](int cursor, int i) {
        at(cursor, y) = cell((at(cursor, y) & 0xff) | 0x70 << 8);
        show_cells(1, y, 78);
        put_text(60, 24, "Col " + std::to_string(cursor), 0x30);
        show_row(24);
        video_flush();
        const std::string out = take();
        EXPECT_TRUE(screen_is_lvb()) << i << ": " << out;
        EXPECT_LE(out.size(), 40u) << i << ": " << out;
        total += out.size();
    };
    for (int i = 0; i < 10; ++i) {
        const int x = start + i;
        at(x, y) = cell((at(x, y) & 0xff) | 0x17 << 8);
        for (int c = 78; c > x; --c) at(c, y) = at(c - 1, y);
        at(x, y) = text_cell(char('a' + i), 0x17);
        key_done(x + 1, i);
    }
    // The character, the cursor's colour, the column; rewriting the rest
    // of the line would be some 60 cells more.
    EXPECT_LE(total, 10u * 34u);
    const size_t typed = total;
    for (int i = 0; i < 10; ++i) {
        const int x = start + 10 - i - 1;  // backspace
        at(x + 1, y) = cell((at(x + 1, y) & 0xff) | 0x17 << 8);
        for (int c = x; c < 78; ++c) at(c, y) = at(c + 1, y);
        at(78, y) = text_cell(' ', 0x17);
        key_done(x, i);
    }
    EXPECT_LE(total - typed, 10u * 34u);
}

struct random_shift_case {
    const char* name;
    bool mono, bce, utf8;
    unsigned seed;
};

void PrintTo(const random_shift_case& c, std::ostream* os) { *os << c.name; }

class video_shift_random_test : public video_test, public ::testing::WithParamInterface<random_shift_case> {};

// Random insertions and deletions inside rows of random layout and colour,
// other cells of the row changing too at times, shown whole or only the
// text part; after every flush the terminal shows exactly the lvb.
TEST_P(video_shift_random_test, terminal_follows_lvb) {
    const random_shift_case& rc = GetParam();
    opts.mono = rc.mono;
    opts.bce = rc.bce;
    opts.utf8 = rc.utf8;
    open(12, 40);
    model_init(cap.model, rows, cols, rc.bce);
    std::mt19937 rng(rc.seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<int> first(rows), last(rows);
    for (int y = 0; y < rows; ++y) {
        first[y] = pick(0, 1) ? 0 : pick(1, 5);
        last[y] = pick(0, 1) ? cols - 1 : pick(first[y] + 10, cols - 1);
        const uint8_t attr = uint8_t(pick(0, 2) ? 0x17 : pick(0, 255));
        for (int x = 0; x < cols; ++x) {
            const bool inside = x >= first[y] && x <= last[y];
            at(x, y) = inside ? text_cell(pick(0, 3) ? char(pick('a', 'z')) : ' ', pick(0, 5) ? attr : uint8_t(pick(0, 255)))
                              : cell(0xba | 0x1f << 8);
        }
    }
    paint();
    ASSERT_TRUE(screen_is_lvb());
    for (int step = 0; step < 300; ++step) {
        const int y = pick(0, rows - 1);
        const int lo = first[y], hi = last[y];
        const int x = pick(lo, hi), k = pick(1, 6);
        std::vector<cell> old(video_lvb() + y * cols, video_lvb() + (y + 1) * cols);
        const uint8_t attr = uint8_t(pick(0, 1) ? old[size_t(x)] >> 8 : pick(0, 255));
        if (pick(0, 1)) {
            for (int c = hi; c >= x; --c) at(c, y) = c - k >= x ? old[size_t(c - k)] : text_cell(char(pick('A', 'Z')), attr);
        } else {
            for (int c = x; c <= hi; ++c) at(c, y) = c + k <= hi ? old[size_t(c + k)] : text_cell(' ', attr);
        }
        if (pick(0, 3) == 0) at(pick(lo, hi), y) = text_cell('#', uint8_t(pick(0, 255)));
        if (pick(0, 1))
            show_cells(lo, y, hi - lo + 1);
        else
            show_row(y);
        if (pick(0, 2) != 0) {
            video_flush();
            ASSERT_TRUE(screen_is_lvb()) << "after step " << step;
        }
    }
    video_flush();
    EXPECT_TRUE(screen_is_lvb());
    if (rc.mono) {
        EXPECT_EQ(shifts_in(cap.bytes), 0);
    } else {
        EXPECT_GT(shifts_in(cap.bytes), 20);
    }
}

INSTANTIATE_TEST_SUITE_P(modes, video_shift_random_test,
                         ::testing::Values(random_shift_case{"colour", false, true, true, 11},
                                           random_shift_case{"colour_again", false, true, true, 12},
                                           random_shift_case{"ascii", false, true, false, 13},
                                           random_shift_case{"no_bce", false, false, true, 14},
                                           random_shift_case{"mono", true, true, true, 15}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Scroll search by line hashes ---------------------------------------------

struct hash_scroll_case {
    const char* name;
    int rows, cols;
    int top, bottom;  // the rows that show the moving text; the rest stay
    int shift;        // > 0: the text moves up
    size_t most;      // bytes at most
};

// Text as a program has it: blank lines and lone braces repeat, so most
// rows have twins on the screen, and only some are unique. The search must
// still find the shift, whatever its size, with rows above and below that
// stay, and write little more than the rows that come in.
TEST_F(video_test, scrolls_are_found_among_repeated_rows) {
    const hash_scroll_case cases[] = {
        {"up_1", 25, 80, 0, 23, 1, 120},
        {"down_1", 25, 80, 0, 23, -1, 120},
        {"up_page", 25, 80, 1, 22, 17, 17 * 90 + 60},
        {"down_page", 25, 80, 1, 22, -17, 17 * 90 + 60},
        {"region_up_3", 25, 80, 6, 15, 3, 3 * 90 + 60},
        {"region_down_2", 25, 80, 6, 15, -2, 2 * 90 + 60},
        {"wide_up_1", 60, 200, 2, 56, 1, 250},
        {"wide_down_1", 60, 200, 2, 56, -1, 250},
        {"wide_up_40", 60, 200, 2, 56, 40, 40 * 210 + 100},
        {"wide_down_43", 60, 200, 2, 56, -43, 43 * 210 + 100},
    };
    auto line = [](int n) -> std::string {
        switch (n % 6) {
        case 0: return "";
        case 1: return "{";
        case 4: return "}";
        default: return "    total = total + compute(" + std::to_string(n) + ", 7);";
        }
    };
    for (const auto& tc : cases) {
        open(tc.rows, tc.cols);
        int first = 100;
        auto draw = [&]() {
            for (int y = tc.top; y <= tc.bottom; ++y) {
                const std::string s = line(first + y - tc.top);
                for (int x = 0; x < cols; ++x) at(x, y) = text_cell(x < int(s.size()) ? s[size_t(x)] : ' ', 0x17);
                show_row(y);
            }
        };
        for (int y = 0; y < rows; ++y) put_text(0, y, "fixed row " + std::to_string(y) + " of the frame", 0x30);
        draw();
        paint();
        first += tc.shift;
        draw();
        // The status line changes too.
        put_text(0, rows - 1, "Line " + std::to_string(first), 0x30);
        show_row(rows - 1);
        video_flush();
        const std::string out = take();
        EXPECT_TRUE(screen_is_lvb()) << tc.name;
        const seq_count n = count_seqs(out);
        EXPECT_GE(tc.shift > 0 ? n.up : n.down, 1) << tc.name;
        EXPECT_EQ(tc.shift > 0 ? n.down : n.up, 0) << tc.name;
        EXPECT_LE(out.size(), tc.most) << tc.name;
    }
}

// Rows that look like their neighbours but are not them: each row's text
// changes in one cell (a number one higher), blank rows stay blank, and no
// row is found where another was: nothing scrolls.
TEST_F(video_test, similar_rows_are_not_taken_for_a_scroll) {
    auto draw = [&](int gen) {
        for (int y = 0; y < rows; ++y) {
            const std::string s = y % 3 == 2 ? "" : "entry " + std::to_string(y + gen) + " of the list";
            for (int x = 0; x < cols; ++x) at(x, y) = text_cell(x < int(s.size()) ? s[size_t(x)] : ' ', 0x17);
            show_row(y);
        }
    };
    draw(0);
    paint();
    // Row y now reads as row y + 1 did, but blank rows keep their places,
    // so only the text rows would move: scrolling them drags blank rows
    // along, and each text row costs a cell or two written in place.
    draw(1);
    video_flush();
    const std::string out = take();
    EXPECT_TRUE(screen_is_lvb());
    const seq_count n = count_seqs(out);
    EXPECT_EQ(n.up + n.down, 0) << out;
    // Unique text that changed in place, among blank rows that stayed.
    for (int y = 0; y < rows; ++y)
        if (y % 3 != 2) {
            put_text(0, y, "other " + std::to_string(y * 7), 0x17);
            show_row(y);
        }
    video_flush();
    EXPECT_TRUE(screen_is_lvb());
    const seq_count m = count_seqs(take());
    EXPECT_EQ(m.up + m.down, 0);
}

}  // namespace
