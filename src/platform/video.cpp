#include "platform/video.h"

#include <ctime>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/glyphs.h"

namespace {

// A shadow cell the terminal may show anything in.
constexpr uint32_t unknown_cell = 0xffffffffu;
// A pen (SGR state) nobody knows, after start or after another program ran.
constexpr uint32_t unknown_pen = 0xffffffffu;

constexpr int64_t flush_interval_ms = 50;
constexpr size_t flush_shown_bytes = 32 * 1024;
// Rows a terminal scroll may move at once; beyond that a view jumped and
// shares nothing with the old screen.
constexpr int max_scroll = 48;
// A frame seldom scrolls more than a couple of regions (split views).
constexpr int max_scrolls_per_flush = 4;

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

// PC colour index (blue is bit 0, red bit 2) to ANSI order (red bit 0, blue
// bit 2): swapping the two bits works both ways.
constexpr std::array<uint8_t, 8> pc_to_ansi = {0, 4, 2, 6, 1, 5, 3, 7};

// Pen: what SGR has set, packed as fg code | bg code << 8 | flags << 16.
constexpr uint8_t pen_bold = 1;
constexpr uint8_t pen_underline = 2;
constexpr uint8_t pen_blink = 4;
constexpr uint8_t pen_reverse = 8;
constexpr uint8_t default_fg = 39;
constexpr uint8_t default_bg = 49;

constexpr uint32_t make_pen(uint8_t fg, uint8_t bg, uint8_t flags) {
    return fg | uint32_t(bg) << 8 | uint32_t(flags) << 16;
}
constexpr uint8_t pen_fg(uint32_t p) { return p & 0xff; }
constexpr uint8_t pen_bg(uint32_t p) { return (p >> 8) & 0xff; }
constexpr uint8_t pen_flags(uint32_t p) { return (p >> 16) & 0xff; }

constexpr uint32_t pen_of(uint8_t attr, bool mono) {
    uint8_t fg = attr & 0x0f;
    uint8_t bg = (attr >> 4) & 0x07;
    uint8_t flags = (attr & 0x80) ? pen_blink : 0;
    if (!mono) {
        uint8_t fg_code = (fg < 8 ? 30 : 90) + pc_to_ansi[fg & 7];
        return make_pen(fg_code, 40 + pc_to_ansi[bg], flags);
    }
    // As a monochrome adapter shows it. Underline is colour 1 with or
    // without the intensity bit, so 0x09 is bright underline as on the MDA.
    if (fg & 0x08) flags |= pen_bold;
    if ((fg & 0x07) == 1) flags |= pen_underline;
    if (bg != 0) flags |= pen_reverse;
    return make_pen(default_fg, default_bg, flags);
}

// A few dozen bytes of escape sequence built on the stack.
struct seq_buf {
    char data[64];
    int len = 0;
    void put(char c) { data[len++] = c; }
    void num(int n) {
        char tmp[12];
        int k = 0;
        do {
            tmp[k++] = char('0' + n % 10);
            n /= 10;
        } while (n > 0);
        while (k > 0) put(tmp[--k]);
    }
    void param(int n) {
        if (len > 0) put(';');
        num(n);
    }
};

int num_len(int n) {
    int k = 1;
    while (n >= 10) {
        n /= 10;
        ++k;
    }
    return k;
}

// Counts what a seq_buf would hold, for costs weighed often.
struct seq_counter {
    int len = 0;
    void put(char) { ++len; }
    void num(int n) { len += num_len(n); }
    void param(int n) {
        if (len > 0) ++len;
        num(n);
    }
};

// "\e[r;cH" with the 1s left out.
int cup_len(int x, int y) {
    return 3 + (y > 0 ? num_len(y + 1) : 0) + (x > 0 ? 1 + num_len(x + 1) : 0);
}

// "\e[nC" and friends, n left out when 1.
int rel_len(int n) { return 3 + (n > 1 ? num_len(n) : 0); }

struct video_state {
    int rows = 0;
    int cols = 0;
    video_options options;
    std::vector<cell> lvb;
    std::vector<uint32_t> shadow;  // what the terminal shows, or unknown_cell
    std::vector<int> note_lo;      // per row, the noted columns lo..hi
    std::vector<int> note_hi;      // (lo > hi: nothing noted)
    bool any_noted = false;

    int cur_x = 0;
    int cur_y = 0;
    bool cur_known = false;
    // The terminal's scroll region, kept from one scroll to the next so a
    // view that scrolls again needs no DECSTBM; unknown until set.
    bool region_known = false;
    int region_top = 0;
    int region_bottom = 0;
    uint32_t pen = unknown_pen;
    std::array<uint32_t, 256> pens{};
    std::array<std::string_view, 256> glyphs{};
    std::array<char, 256> ascii{};
    // Erasing (ECH, EL, the rows IL and DL bring in) leaves blanks in the
    // current background with the default foreground and no flags. A blank
    // shows neither its foreground nor bold, so blanks compare by what is
    // left of their pen: blank_key. erasable: a blank in that attribute
    // looks like an erased cell of its background. erased_cell: per
    // background code less 40, an lvb cell that looks like an erased one,
    // or unknown_cell.
    std::array<uint8_t, 256> blank_glyph{};
    std::array<uint32_t, 256> blank_key{};
    std::array<uint8_t, 256> erasable{};
    std::array<uint32_t, 10> erased_cell{};

    std::string out;
    bool pending = false;       // something noted since the last flush
    int64_t pending_since = 0;  // when it was first noted
    size_t shown_bytes = 0;
    video_clock clock = nullptr;
    bool entered = false;
    // One pointer, so a signal handler never sees half of a change.
    const std::string_view* leave = &leave_terminal;
    video_stats stats;

    // What the scroll search knows of each shadow row: its hash and whether
    // every cell is known, worked out again only after the row changed.
    std::vector<uint64_t> shadow_hash;
    std::vector<uint8_t> shadow_known;
    std::vector<uint8_t> shadow_hash_ok;
    // Scratch of the scroll search, kept to avoid allocating per flush.
    std::vector<uint64_t> lvb_hash;
    std::vector<uint8_t> lvb_hash_ok;
    std::vector<uint8_t> row_clean;
    std::vector<int> row_diff;
    std::array<uint8_t, 2 * max_scroll + 1> shift_seen{};  // shift + max_scroll
};

video_state vs;

// The coarse clock is a few times cheaper to read, and every show reads
// it (the line counter of a file being loaded shows every tenth line); its
// few milliseconds of grain are nothing against the 50 ms it measures.
int64_t steady_ms() {
    timespec t;
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &t) != 0) clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int64_t now_ms() { return vs.clock ? vs.clock() : steady_ms(); }

// What a blank drawn with pen p looks like: the foreground and bold do not
// show; the background, underline, blink and reverse do.
constexpr uint32_t blank_key_of(uint32_t p) { return p & ~(0xffu | uint32_t(pen_bold) << 16); }

// The terminal erases with pen p without a doubt only when nothing but the
// background (and bold, which a blank does not show) is set: the Linux
// console would carry blink into erased cells, others not.
constexpr bool pen_can_erase(uint32_t p) { return p != unknown_pen && (pen_flags(p) & ~pen_bold) == 0; }

void build_tables() {
    for (int a = 0; a < 256; ++a) vs.pens[a] = pen_of(uint8_t(a), vs.options.mono);
    for (int c = 0; c < 256; ++c) {
        char ch = cp437_ascii(uint8_t(c));
        // The table is printable ASCII; this keeps it so whatever it holds.
        if (ch < 0x20 || ch > 0x7e) ch = '?';
        vs.ascii[c] = ch;
    }
    for (int c = 0; c < 256; ++c) {
        vs.glyphs[c] = vs.options.utf8 ? cp437_utf8(uint8_t(c))
                                       : std::string_view(&vs.ascii[c], 1);
        vs.blank_glyph[c] = vs.glyphs[c] == " ";
    }
    vs.erased_cell.fill(unknown_cell);
    for (int a = 0; a < 256; ++a) {
        const uint32_t p = vs.pens[a];
        vs.blank_key[a] = blank_key_of(p);
        vs.erasable[a] = pen_can_erase(p);
        if (!vs.erasable[a]) continue;
        // Grey on the background, as an erased cell's default foreground
        // is mostly shown.
        uint32_t& e = vs.erased_cell[pen_bg(p) - 40];
        if (e == unknown_cell || ((a & 0x0f) == 7 && ((e >> 8) & 0x0f) != 7)) e = 0x20u | uint32_t(a) << 8;
    }
}

// Shadow cell s shows what lvb cell c asks for: the same cell, or both
// blanks that look alike.
bool same_look(uint32_t s, cell c) {
    if (s == c) return true;
    if (s == unknown_cell || !vs.blank_glyph[s & 0xff] || !vs.blank_glyph[c & 0xff]) return false;
    return vs.blank_key[s >> 8] == vs.blank_key[c >> 8];
}

// Cell c (of the lvb, or known in the shadow) looks like a cell erased while
// the background was bg.
bool looks_erased(uint32_t c, uint8_t bg) {
    if (c == unknown_cell || !vs.blank_glyph[c & 0xff]) return false;
    const uint8_t a = uint8_t(c >> 8);
    return vs.erasable[a] && pen_bg(vs.pens[a]) == bg;
}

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

void note_row(int y, int lo, int hi) {
    vs.note_lo[y] = std::min(vs.note_lo[y], lo);
    vs.note_hi[y] = std::max(vs.note_hi[y], hi);
    vs.any_noted = true;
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

void append(std::string_view s) { vs.out.append(s); }

void append_seq(const seq_buf& b) { vs.out.append(b.data, size_t(b.len)); }

void append_csi(int n, char final, bool omit_one) {
    seq_buf b;
    b.put('\x1b');
    b.put('[');
    if (!(omit_one && n == 1)) b.num(n);
    b.put(final);
    append_seq(b);
}

void append_cup(int x, int y) {
    seq_buf b;
    b.put('\x1b');
    b.put('[');
    if (y > 0) b.num(y + 1);
    if (x > 0) {
        b.put(';');
        b.num(x + 1);
    }
    b.put('H');
    append_seq(b);
}

// The SGR parameters that take the terminal from one pen to another: either
// just the fields that change or a reset and everything that is not default,
// whichever is shorter. After an unknown pen only the reset form will do.
template <typename B>
void sgr_params(uint32_t from, uint32_t to, B& use) {
    B full;
    full.num(0);
    if (pen_fg(to) != default_fg) full.param(pen_fg(to));
    if (pen_bg(to) != default_bg) full.param(pen_bg(to));
    uint8_t tf = pen_flags(to);
    if (tf & pen_bold) full.param(1);
    if (tf & pen_underline) full.param(4);
    if (tf & pen_blink) full.param(5);
    if (tf & pen_reverse) full.param(7);

    use = full;
    if (from != unknown_pen) {
        B diff;
        if (pen_fg(from) != pen_fg(to)) diff.param(pen_fg(to));
        if (pen_bg(from) != pen_bg(to)) diff.param(pen_bg(to));
        uint8_t changed = pen_flags(from) ^ tf;
        if (changed & pen_bold) diff.param(tf & pen_bold ? 1 : 22);
        if (changed & pen_underline) diff.param(tf & pen_underline ? 4 : 24);
        if (changed & pen_blink) diff.param(tf & pen_blink ? 5 : 25);
        if (changed & pen_reverse) diff.param(tf & pen_reverse ? 7 : 27);
        if (diff.len <= full.len) use = diff;
    }
}

void append_sgr(uint32_t from, uint32_t to) {
    seq_buf b;
    sgr_params(from, to, b);
    vs.out += "\x1b[";
    append_seq(b);
    vs.out += 'm';
}

// Bytes of the SGR from one pen to another; 0 when there is none to send.
int sgr_len(uint32_t from, uint32_t to) {
    if (from == to) return 0;
    seq_counter b;
    sgr_params(from, to, b);
    return b.len + 3;
}

void set_pen(uint32_t p) {
    if (p == vs.pen) return;
    append_sgr(vs.pen, p);
    vs.pen = p;
}

// Cost of moving right from column `from` to `to` on row y by writing again
// what the terminal already shows there; INT_MAX when a cell is unknown or
// needs another pen (a blank only one that looks alike), or when the cost
// reaches `limit`.
int rewrite_cost(int y, int from, int to, int limit) {
    if (vs.pen == unknown_pen) return INT_MAX;
    const uint32_t* sh = &vs.shadow[size_t(y) * vs.cols];
    const uint32_t key = blank_key_of(vs.pen);
    int cost = 0;
    for (int k = from; k < to; ++k) {
        uint32_t s = sh[k];
        if (s == unknown_cell) return INT_MAX;
        if (vs.pens[s >> 8] != vs.pen && !(vs.blank_glyph[s & 0xff] && vs.blank_key[s >> 8] == key))
            return INT_MAX;
        cost += int(vs.glyphs[s & 0xff].size());
        if (cost >= limit) return INT_MAX;
    }
    return cost;
}

enum class horiz { none, right, left, rewrite };

struct horiz_move {
    int cost;
    horiz kind;
};

horiz_move plan_horiz(int y, int from, int to) {
    if (to == from) return {0, horiz::none};
    if (to < from) return {rel_len(from - to), horiz::left};
    int cuf = rel_len(to - from);
    int rw = rewrite_cost(y, from, to, cuf);
    if (rw < cuf) return {rw, horiz::rewrite};
    return {cuf, horiz::right};
}

void emit_horiz(int y, int from, int to, horiz kind) {
    switch (kind) {
    case horiz::none:
        break;
    case horiz::right:
        append_csi(to - from, 'C', true);
        break;
    case horiz::left:
        append_csi(from - to, 'D', true);
        break;
    case horiz::rewrite: {
        const uint32_t* sh = &vs.shadow[size_t(y) * vs.cols];
        for (int k = from; k < to; ++k) append(vs.glyphs[sh[k] & 0xff]);
        break;
    }
    }
}

// The cheapest way to the cell: absolute, relative from where the cursor is,
// or writing over cells that stay the same. No carriage return: it seldom
// beats CUP, and without it no control byte but Esc ever goes out.
// CUU and CUD stop at a margin of the scroll region [top, bottom] unless
// they start beyond it in xterm and most others, not on the Linux console:
// a relative move never crosses one.
bool vertical_ok(int from, int to, int top, int bottom) {
    if (to > from) return from > bottom || to <= bottom;
    return from < top || to >= top;
}

bool vertical_ok(int from, int to) {
    return vs.region_known && vertical_ok(from, to, vs.region_top, vs.region_bottom);
}

void move_to(int x, int y) {
    if (vs.cur_known && vs.cur_x == x && vs.cur_y == y) return;
    bool relative = false;
    horiz_move h{};
    if (vs.cur_known && vertical_ok(vs.cur_y, y)) {
        int v = vs.cur_y == y ? 0 : rel_len(std::abs(y - vs.cur_y));
        h = plan_horiz(y, vs.cur_x, x);
        relative = v + h.cost < cup_len(x, y);
    }
    if (relative) {
        if (y < vs.cur_y) append_csi(vs.cur_y - y, 'A', true);
        if (y > vs.cur_y) append_csi(y - vs.cur_y, 'B', true);
        emit_horiz(y, vs.cur_x, x, h.kind);
    } else {
        append_cup(x, y);
    }
    vs.cur_x = x;
    vs.cur_y = y;
    vs.cur_known = true;
}

// The first column from lo up to hi where the terminal does not show the
// lvb cell, or hi + 1. Most noted cells are unchanged (a scroll notes whole
// rows), so blocks of them are passed without a branch per cell.
int first_change(const cell* row, const uint32_t* sh, int lo, int hi) {
    constexpr int block = 8;
    int x = lo;
    for (; x + block <= hi + 1; x += block) {
        uint32_t d = 0;
        for (int k = 0; k < block; ++k) d |= sh[x + k] ^ row[x + k];
        if (d) break;
    }
    for (; x <= hi; ++x)
        if (sh[x] != row[x]) return x;
    return x;
}

// Cells from lo up to hi that the terminal shows otherwise.
int changes_in(const cell* row, const uint32_t* sh, int lo, int hi) {
    int n = 0;
    for (int x = lo; x <= hi; ++x) n += sh[x] != row[x];
    return n;
}

// The first column from lo up to hi where the terminal does not show what
// the lvb asks for, or hi + 1.
int first_visible_change(const cell* row, const uint32_t* sh, int lo, int hi) {
    int x = first_change(row, sh, lo, hi);
    while (x <= hi && same_look(sh[x], row[x])) x = first_change(row, sh, x + 1, hi);
    return x;
}

// Column x of terminal row dst needs a blank that erasing gives (lvb row
// src says what the row is to show): erases it with the blanks after it
// (ECH, or EL when the rest of the row may go) when that is shorter than
// writing them. Returns the column to go on from, or -1 when the blanks are
// better written.
int erase_run(int src, int dst, int x, int hi) {
    const int cols = vs.cols;
    const cell* row = &vs.lvb[size_t(src) * cols];
    uint32_t* sh = &vs.shadow[size_t(dst) * cols];
    const cell c = row[x];
    if (!vs.options.bce || !vs.blank_glyph[c & 0xff] || !vs.erasable[c >> 8]) return -1;
    const uint32_t want = vs.pens[c >> 8];
    const uint8_t bg = pen_bg(want);
    // The run, and the last cell in it that shows something else now.
    int end = x, last = x;
    for (; end <= hi && looks_erased(row[end], bg); ++end)
        if (!same_look(sh[end], row[end])) last = end;
    // EL may clear what lies past the span only where that already looks
    // erased.
    bool to_end = end == cols;
    if (end == hi + 1) {
        int k = end;
        while (k < cols && looks_erased(sh[k], bg)) ++k;
        to_end = k == cols;
    }
    const int n = last - x + 1;
    const int next = to_end ? cols : first_visible_change(row, sh, last + 1, hi);

    // Writing leaves the cursor after the run, erasing at its start. Each
    // blank is a byte either way: the cells between the changed ones look
    // right already and are written over again.
    int write_cost = sgr_len(vs.pen, want) + n;
    int erase_cost = (pen_can_erase(vs.pen) && pen_bg(vs.pen) == bg ? 0 : sgr_len(vs.pen, want)) +
                     (to_end ? 3 : rel_len(n));
    if (next <= hi) {
        write_cost += next > last + 1 ? rel_len(next - last - 1) : 0;
        erase_cost += rel_len(next - x);
    }
    if (erase_cost >= write_cost) return -1;

    move_to(x, dst);
    if (!pen_can_erase(vs.pen) || pen_bg(vs.pen) != bg) set_pen(want);
    const int stop = to_end ? hi : last;
    if (to_end)
        append("\x1b[K");
    else
        append_csi(n, 'X', true);
    // The erased cells look as the lvb asks; recording the lvb's own cells
    // keeps the rows hashing alike.
    std::copy(row + x, row + stop + 1, sh + x);
    return stop + 1;
}

// Writes the cells of lvb row src in [lo, hi] that terminal row dst shows
// otherwise, left to right.
void diff_span(int src, int dst, int lo, int hi) {
    const cell* row = &vs.lvb[size_t(src) * vs.cols];
    uint32_t* sh = &vs.shadow[size_t(dst) * vs.cols];
    for (int x = first_visible_change(row, sh, lo, hi); x <= hi; x = first_visible_change(row, sh, x, hi)) {
        if (int next = erase_run(src, dst, x, hi); next >= 0) {
            x = next;
            continue;
        }
        const cell c = row[x];
        move_to(x, dst);
        set_pen(vs.pens[c >> 8]);
        append(vs.glyphs[c & 0xff]);
        sh[x] = c;
        // Terminals differ on where the cursor stands after the last column
        // (pending wrap or not), so nothing is assumed.
        if (x == vs.cols - 1)
            vs.cur_known = false;
        else
            vs.cur_x = x + 1;
        ++x;
    }
}

// What a cursor move costs, without the writing over of cells that
// move_to may find cheaper.
int move_cost(bool known, int fx, int fy, int tx, int ty) {
    if (known && fx == tx && fy == ty) return 0;
    int cost = cup_len(tx, ty);
    if (known && vertical_ok(fy, ty)) {
        const int v = fy == ty ? 0 : rel_len(std::abs(ty - fy));
        const int h = fx == tx ? 0 : rel_len(std::abs(tx - fx));
        cost = std::min(cost, v + h);
    }
    return cost;
}

// The changes of a row in one pen, from the first changed cell to the last.
struct segment {
    int lo, hi;
    uint32_t pen;
};

// Rows seldom change in more pens than this; past it a row is written left
// to right.
constexpr int max_segments = 16;
// Up to this many segments every order is tried, beyond it the cheapest next.
constexpr int max_segments_tried = 5;

// The order to write a row's segments in: a row brought in by a scroll
// holds a frame in one colour, text in another, the cursor in a third;
// writing it left to right changes the pen at every step.
void order_segments(const segment* segs, uint8_t* order, int k, int dst) {
    for (int i = 0; i < k; ++i) order[i] = uint8_t(i);
    if (k <= 1) return;
    // The moves and SGRs of going to segment j: from where the cursor is
    // now (from == k) or from the end of segment `from`.
    auto step = [&](int from, int j) {
        const segment& to = segs[j];
        if (from == k) return move_cost(vs.cur_known, vs.cur_x, vs.cur_y, to.lo, dst) + sgr_len(vs.pen, to.pen);
        const segment& sg = segs[from];
        return move_cost(sg.hi < vs.cols - 1, sg.hi + 1, dst, to.lo, dst) + sgr_len(sg.pen, to.pen);
    };
    if (k <= max_segments_tried) {
        std::array<std::array<int, max_segments_tried>, max_segments_tried + 1> cost{};
        for (int from = 0; from <= k; ++from)
            for (int j = 0; j < k; ++j)
                if (from != j) cost[size_t(from)][size_t(j)] = step(from, j);
        std::array<uint8_t, max_segments_tried> trial{}, best{};
        std::copy_n(order, k, trial.begin());
        int best_cost = INT_MAX;
        do {
            int c = 0;
            for (int i = 0, from = k; i < k; from = trial[size_t(i)], ++i) c += cost[size_t(from)][trial[size_t(i)]];
            if (c < best_cost) {
                best_cost = c;
                best = trial;
            }
        } while (std::next_permutation(trial.begin(), trial.begin() + k));
        std::copy_n(best.begin(), k, order);
        return;
    }
    // The cheapest next segment each time.
    for (int i = 0, from = k; i < k; from = order[i], ++i) {
        int pick = i, pick_cost = INT_MAX;
        for (int j = i; j < k; ++j) {
            const int c = step(from, order[j]);
            if (c < pick_cost) {
                pick = j;
                pick_cost = c;
            }
        }
        std::swap(order[i], order[pick]);
    }
}

// Makes terminal row dst show what lvb row src asks for in [lo, hi]
// (src and dst differ for a row about to be scrolled into place).
void diff_row(int src, int dst, int lo, int hi) {
    const cell* row = &vs.lvb[size_t(src) * vs.cols];
    uint32_t* sh = &vs.shadow[size_t(dst) * vs.cols];
    int x = first_change(row, sh, lo, hi);
    if (x > hi) return;
    vs.shadow_hash_ok[dst] = 0;
    std::array<segment, max_segments> segs;
    int k = 0;
    for (x = first_visible_change(row, sh, x, hi); x <= hi; x = first_visible_change(row, sh, x + 1, hi)) {
        const uint32_t p = vs.pens[row[x] >> 8];
        if (k > 0 && segs[k - 1].pen == p) {
            segs[k - 1].hi = x;
        } else if (k < max_segments) {
            segs[k++] = {x, x, p};
        } else {
            k = -1;
            break;
        }
    }
    if (k < 0) {
        diff_span(src, dst, lo, hi);
    } else {
        std::array<uint8_t, max_segments> order;
        order_segments(segs.data(), order.data(), k, dst);
        for (int i = 0; i < k; ++i) diff_span(src, dst, segs[order[i]].lo, segs[order[i]].hi);
    }
    // Every cell of the span looks as the lvb asks now; the lvb's own cells
    // stand for what shows, so the rows hash alike.
    std::copy(row + lo, row + hi + 1, sh + lo);
}

// --- Scrolling ------------------------------------------------------------

// Rows are hashed four cells to a step. A known shadow cell holds the same
// 16 bits as the lvb cell it shows, so a row and what it shows hash alike.
uint64_t hash_step(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001b3ull; }
constexpr uint64_t hash_start = 0xcbf29ce484222325ull;

template <typename T>
uint64_t four_cells(const T* c) {
    return uint64_t(c[0] & 0xffff) | uint64_t(c[1] & 0xffff) << 16 | uint64_t(c[2] & 0xffff) << 32 |
           uint64_t(c[3] & 0xffff) << 48;
}

template <typename T>
uint64_t row_hash(const T* row, int cols) {
    uint64_t h = hash_start;
    int x = 0;
    for (; x + 4 <= cols; x += 4) h = hash_step(h, four_cells(row + x));
    for (; x < cols; ++x) h = hash_step(h, row[x] & 0xffff);
    return h;
}

// The lvb does not change during a flush, so each row is hashed once.
uint64_t lvb_row_hash(int y) {
    if (!vs.lvb_hash_ok[y]) {
        vs.lvb_hash[y] = row_hash(&vs.lvb[size_t(y) * vs.cols], vs.cols);
        vs.lvb_hash_ok[y] = 1;
    }
    return vs.lvb_hash[y];
}

// The hash of shadow row y, and whether all its cells are known; from the
// cache unless the row changed since.
void shadow_row_facts(int y) {
    if (vs.shadow_hash_ok[y]) return;
    const uint32_t* sh = &vs.shadow[size_t(y) * vs.cols];
    vs.shadow_hash[y] = row_hash(sh, vs.cols);
    vs.shadow_known[y] = std::find(sh, sh + vs.cols, unknown_cell) == sh + vs.cols;
    vs.shadow_hash_ok[y] = 1;
}

// Noted row y differs from what the terminal shows there.
bool noted_row_changed(int y) {
    const int hi = vs.note_hi[y];
    return first_change(&vs.lvb[size_t(y) * vs.cols], &vs.shadow[size_t(y) * vs.cols], vs.note_lo[y], hi) <= hi;
}

// The shifts worth weighing: a scroll can only pay when some changed row now
// shows what the terminal shows in another row within reach. Most frames (a
// typed character, a cursor move) have none, which one hash per changed row
// against the cached hashes of the others finds out; a scrolled view has
// the one shift its rows moved by.
bool moved_shifts() {
    const int rows = vs.rows;
    const int limit = std::min(max_scroll, rows - 1);
    std::fill(vs.shift_seen.begin(), vs.shift_seen.end(), 0);
    bool any = false;
    for (int y = 0; y < rows; ++y) shadow_row_facts(y);
    for (int y = 0; y < rows; ++y) {
        if (vs.note_lo[y] > vs.note_hi[y] || !noted_row_changed(y)) continue;
        const uint64_t h = lvb_row_hash(y);
        for (int z = std::max(0, y - limit); z <= std::min(rows - 1, y + limit); ++z) {
            if (z != y && vs.shadow_known[z] && vs.shadow_hash[z] == h) {
                vs.shift_seen[size_t(z - y + max_scroll)] = 1;
                any = true;
            }
        }
    }
    return any;
}

// lvb row y's cells outside its noted span (all of them for a row not
// noted) equal terminal cells sh; only the noted span is diffed later.
bool clean_outside_notes(int y, const uint32_t* sh) {
    const int cols = vs.cols;
    const cell* row = &vs.lvb[size_t(y) * cols];
    const int lo = vs.note_lo[y], hi = vs.note_hi[y];
    if (lo > hi) return first_change(row, sh, 0, cols - 1) == cols;
    return first_change(row, sh, 0, lo - 1) == lo && first_change(row, sh, hi + 1, cols - 1) == cols;
}

// Cells of lvb row y's noted span that differ from terminal cells sh.
int noted_changes(int y, const uint32_t* sh) {
    const int lo = vs.note_lo[y], hi = vs.note_hi[y];
    return lo <= hi ? changes_in(&vs.lvb[size_t(y) * vs.cols], sh, lo, hi) : 0;
}

void row_facts() {
    for (int y = 0; y < vs.rows; ++y) {
        shadow_row_facts(y);
        const uint32_t* sh = &vs.shadow[size_t(y) * vs.cols];
        // Unnoted rows and the cells beside a noted span must already show
        // right; a scroll would carry them elsewhere otherwise.
        vs.row_clean[y] = clean_outside_notes(y, sh);
        vs.row_diff[y] = noted_changes(y, sh);
        lvb_row_hash(y);
    }
}

// lvb row y shows what the terminal shows in row z.
bool row_matches(int y, int z) {
    if (!vs.shadow_known[z] || vs.lvb_hash[y] != vs.shadow_hash[z]) return false;
    return first_change(&vs.lvb[size_t(y) * vs.cols], &vs.shadow[size_t(z) * vs.cols], 0, vs.cols - 1) == vs.cols;
}

// Cells of lvb row y that would still need writing if it showed terminal
// row z; -1 when row z holds unknown cells or a cell outside y's noted span
// would come out wrong (only the noted span is diffed afterwards).
int residue(int y, int z) {
    if (!vs.shadow_known[z] || !vs.row_clean[y]) return -1;
    const uint32_t* sh = &vs.shadow[size_t(z) * vs.cols];
    if (!clean_outside_notes(y, sh)) return -1;
    return noted_changes(y, sh);
}

struct scroll_plan {
    int top = 0, bottom = 0;  // region, terminal rows
    int shift = 0;            // > 0: rows move up (delete lines at top)
    int saving = 0;
};

struct fill_plan {
    uint32_t pen = unknown_pen;  // set before the scroll; unknown_pen: keep the pen
    int cost = 0;                // cells left to write in the rows brought in, and the SGR
};

// The rows [first, first + n) come in blank in the background of the pen
// at the time of the scroll. The pen to have then: the current one, or the
// attribute the new rows mostly need when its SGR saves more than it costs
// (the SGR is seldom wasted: the text after the blanks mostly wants it).
fill_plan plan_fill(int first, int n) {
    const int cols = vs.cols;
    if (!vs.options.bce) return {unknown_pen, n * cols};
    std::array<int, 10> blanks{};  // erasable blanks by background code less 40
    std::array<int, 256> uses{};   // cells by attribute
    for (int y = first; y < first + n; ++y) {
        const cell* row = &vs.lvb[size_t(y) * cols];
        for (int x = 0; x < cols; ++x) {
            const uint8_t a = uint8_t(row[x] >> 8);
            ++uses[a];
            if (vs.blank_glyph[row[x] & 0xff] && vs.erasable[a]) ++blanks[pen_bg(vs.pens[a]) - 40];
        }
    }
    const int cells = n * cols;
    int best_bg = int(std::max_element(blanks.begin(), blanks.end()) - blanks.begin());
    int best_attr = -1;
    for (int a = 0; a < 256; ++a)
        if (vs.erasable[a] && pen_bg(vs.pens[a]) - 40 == best_bg && (best_attr < 0 || uses[a] > uses[best_attr]))
            best_attr = a;
    if (best_attr < 0) best_attr = 0x07;  // no such blank: any pen that erases will do
    const uint32_t want = vs.pens[best_attr];
    fill_plan set{want, sgr_len(vs.pen, want) + cells - blanks[pen_bg(want) - 40]};
    if (pen_can_erase(vs.pen)) {
        fill_plan keep{unknown_pen, cells - blanks[pen_bg(vs.pen) - 40]};
        if (keep.cost <= set.cost) return keep;
    }
    return set;
}

// Bytes of the DECSTBM that makes rows [top, bottom] the scroll region; 0
// when they are already.
int region_len(int top, int bottom) {
    if (vs.region_known && vs.region_top == top && vs.region_bottom == bottom) return 0;
    if (top == 0 && bottom == vs.rows - 1) return 3;
    return 4 + num_len(top + 1) + num_len(bottom + 1);
}

// DECSTBM puts the cursor home. A screen of one row has no other region,
// and terminals ignore a DECSTBM for it.
void set_region(int top, int bottom) {
    if (region_len(top, bottom) == 0) return;
    vs.region_known = true;
    vs.region_top = top;
    vs.region_bottom = bottom;
    if (vs.rows < 2) return;
    if (top == 0 && bottom == vs.rows - 1) {
        append("\x1b[r");
    } else {
        seq_buf b;
        b.put('\x1b');
        b.put('[');
        b.num(top + 1);
        b.put(';');
        b.num(bottom + 1);
        b.put('r');
        append_seq(b);
    }
    vs.cur_x = 0;
    vs.cur_y = 0;
    vs.cur_known = true;
}

// The scroll itself once the region is set: IND (or RI) n times on the row
// where the region ends (or begins), from any column, or DL (IL) at the
// region's top.
struct scroll_way {
    int cost = 0;
    bool index = false;
};

scroll_way plan_scroll_seq(int top, int bottom, int shift) {
    const int n = std::abs(shift);
    const int region = region_len(top, bottom);
    const bool known = region > 0 || vs.cur_known;
    const int y = region > 0 ? 0 : vs.cur_y;
    const int edge = shift > 0 ? bottom : top;
    int to_edge = cup_len(0, edge);
    if (known && y == edge)
        to_edge = 0;
    else if (known && vertical_ok(y, edge, top, bottom))
        to_edge = std::min(to_edge, rel_len(std::abs(edge - y)));
    const int index = to_edge + 2 * n;
    const int lines = cup_len(0, top) + rel_len(n);
    return index <= lines ? scroll_way{region + index, true} : scroll_way{region + lines, false};
}

// A run of rows [a, b] whose lvb equals the shadow `shift` rows further on:
// what scrolling it saves against diffing, counted in cells, less the rows
// that scroll in and must be painted whole, less the sequences. The run
// takes in the rows next to it that come out nearly right too (the row the
// cursor colour just left differs from its old self in one cell).
void weigh_run(int a, int b, int shift, scroll_plan& best) {
    const int n = std::abs(shift);
    int near_saving = 0;  // what the rows taken in save, their residue counted
    auto take_in = [&](int y) {
        const int z = y + shift;
        if (y < 0 || y >= vs.rows || z < 0 || z >= vs.rows) return false;
        // The rows scrolled in lie beyond the run's far end: keep them inside
        // the screen.
        if (shift > 0 ? y + n >= vs.rows : y - n < 0) return false;
        const int r = residue(y, z);
        if (r < 0 || r >= vs.row_diff[y]) return false;
        near_saving += vs.row_diff[y] - r;
        return true;
    };
    while (take_in(b + 1)) ++b;
    while (take_in(a - 1)) --a;
    while (a <= b && vs.row_diff[a] == 0) ++a;
    while (b >= a && vs.row_diff[b] == 0) --b;
    if (a > b) return;
    int top, bottom, in_first;
    if (shift > 0) {
        top = a;
        bottom = b + n;
        in_first = b + 1;
    } else {
        top = a - n;
        bottom = b;
        in_first = top;
    }
    int saving = near_saving;
    for (int y = a; y <= b; ++y)
        if (row_matches(y, y + shift)) saving += vs.row_diff[y];
    for (int y = in_first; y < in_first + n; ++y) saving += vs.row_diff[y];
    const fill_plan fill = plan_fill(in_first, n);
    saving -= fill.cost;
    saving -= plan_scroll_seq(top, bottom, shift).cost;
    if (saving > best.saving) best = {top, bottom, shift, saving};
}

bool find_scroll(scroll_plan& best) {
    best = {};
    const int rows = vs.rows;
    const int limit = std::min(max_scroll, rows - 1);
    for (int shift = -limit; shift <= limit; ++shift) {
        if (shift == 0 || !vs.shift_seen[size_t(shift + max_scroll)]) continue;
        int run_start = -1;
        for (int y = 0; y <= rows; ++y) {
            int z = y + shift;
            bool match = y < rows && z >= 0 && z < rows && vs.row_clean[y] && row_matches(y, z);
            if (match) {
                if (run_start < 0) run_start = y;
            } else if (run_start >= 0) {
                weigh_run(run_start, y - 1, shift, best);
                run_start = -1;
            }
        }
    }
    return best.saving > 0;
}

void apply_scroll(const scroll_plan& p) {
    const int cols = vs.cols;
    const int n = std::abs(p.shift);
    const int in_first = p.shift > 0 ? p.bottom - n + 1 : p.top;
    // The cells in which moving rows differ from their old selves (the
    // cursor's colour) are written where the rows stand now: the cursor is
    // mostly there from the last frame, and the row to scroll at with it.
    const int first_moved = p.shift > 0 ? p.top : p.top + n;
    const int last_moved = p.shift > 0 ? p.bottom - n : p.bottom;
    for (int y = first_moved; y <= last_moved; ++y)
        if (vs.note_lo[y] <= vs.note_hi[y]) diff_row(y, y + p.shift, vs.note_lo[y], vs.note_hi[y]);
    // Rows written since the plan was made may have changed the pen.
    const fill_plan fill = plan_fill(in_first, n);
    if (fill.pen != unknown_pen) set_pen(fill.pen);
    const scroll_way way = plan_scroll_seq(p.top, p.bottom, p.shift);
    set_region(p.top, p.bottom);
    if (way.index) {
        const int edge = p.shift > 0 ? p.bottom : p.top;
        if (!vs.cur_known || vs.cur_y != edge) {
            // Straight up or down when that works: the column does not matter.
            if (vs.cur_known && vertical_ok(vs.cur_y, edge))
                move_to(vs.cur_x, edge);
            else
                move_to(0, edge);
        }
        for (int k = 0; k < n; ++k) append(p.shift > 0 ? "\x1b" "D" : "\x1b" "M");
    } else {
        move_to(0, p.top);
        append_csi(n, p.shift > 0 ? 'M' : 'L', true);
    }

    // The rows and what is known of each move together.
    auto move_rows = [&](auto& v, int unit) {
        auto at = [&](int y) { return v.begin() + ptrdiff_t(y) * unit; };
        if (p.shift > 0)
            std::copy(at(p.top + n), at(p.bottom + 1), at(p.top));
        else
            std::copy_backward(at(p.top), at(p.bottom - n + 1), at(p.bottom + 1));
    };
    move_rows(vs.shadow, cols);
    move_rows(vs.shadow_hash, 1);
    move_rows(vs.shadow_known, 1);
    move_rows(vs.shadow_hash_ok, 1);
    // The rows scrolled in are blank in the pen's background.
    const uint32_t erased =
        vs.options.bce && pen_can_erase(vs.pen) ? vs.erased_cell[pen_bg(vs.pen) - 40] : unknown_cell;
    std::fill_n(vs.shadow.begin() + ptrdiff_t(in_first) * cols, size_t(n) * cols, erased);
    std::fill_n(vs.shadow_known.begin() + in_first, n, erased != unknown_cell);
    std::fill_n(vs.shadow_hash_ok.begin() + in_first, n, erased == unknown_cell);
    for (int y = in_first; y < in_first + n; ++y) note_row(y, 0, cols - 1);
}

// Row y shows nothing that moves and takes nothing that moved: neither its
// lvb row nor what the terminal shows there is found in another row within
// reach (a status line, not a row of another view that scrolls too).
bool row_stays(int y) {
    const int limit = std::min(max_scroll, vs.rows - 1);
    shadow_row_facts(y);
    const uint64_t h = lvb_row_hash(y);
    for (int z = std::max(0, y - limit); z <= std::min(vs.rows - 1, y + limit); ++z) {
        if (z == y) continue;
        shadow_row_facts(z);
        if (vs.shadow_known[z] && vs.shadow_hash[z] == h) return false;
        if (vs.shadow_known[y] && lvb_row_hash(z) == vs.shadow_hash[y]) return false;
    }
    return true;
}

// The cursor mostly stands where the last frame ended, often the status
// line that changes again: outside the scroll's region that row is written
// first, while the cursor and pen are there.
void diff_cursor_row(const scroll_plan& p) {
    const int y = vs.cur_y;
    if (!vs.cur_known || (y >= p.top && y <= p.bottom) || vs.note_lo[y] > vs.note_hi[y] || !row_stays(y)) return;
    diff_row(y, y, vs.note_lo[y], vs.note_hi[y]);
    vs.note_lo[y] = INT_MAX;
    vs.note_hi[y] = -1;
}

void scroll_rows() {
    int changed = 0;
    for (int y = 0; y < vs.rows && changed < 2; ++y)
        if (vs.note_lo[y] <= vs.note_hi[y]) ++changed;
    if (changed < 2) return;
    std::fill(vs.lvb_hash_ok.begin(), vs.lvb_hash_ok.end(), 0);
    for (int round = 0; round < max_scrolls_per_flush; ++round) {
        if (!moved_shifts()) return;
        row_facts();
        scroll_plan plan;
        if (!find_scroll(plan)) return;
        diff_cursor_row(plan);
        apply_scroll(plan);
    }
}

}  // namespace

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
    // A scroll region left by someone else would stop relative moves.
    if (!vs.region_known) set_region(0, vs.rows - 1);
    if (vs.rows > 1) scroll_rows();
    // The row the cursor stands on first: typing changes the row the last
    // frame ended on (the status line, or the text row) and another.
    const int first = vs.cur_known ? vs.cur_y : 0;
    for (int i = 0; i < vs.rows; ++i) {
        const int y = i == 0 ? first : i <= first ? i - 1 : i;
        if (vs.note_lo[y] <= vs.note_hi[y]) diff_row(y, y, vs.note_lo[y], vs.note_hi[y]);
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
