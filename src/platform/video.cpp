#include "platform/video.h"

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
    uint32_t pen = unknown_pen;
    std::array<uint32_t, 256> pens{};
    std::array<std::string_view, 256> glyphs{};
    std::array<char, 256> ascii{};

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

int64_t steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t now_ms() { return vs.clock ? vs.clock() : steady_ms(); }

void build_tables() {
    for (int a = 0; a < 256; ++a) vs.pens[a] = pen_of(uint8_t(a), vs.options.mono);
    for (int c = 0; c < 256; ++c) {
        char ch = cp437_ascii(uint8_t(c));
        // The table is printable ASCII; this keeps it so whatever it holds.
        if (ch < 0x20 || ch > 0x7e) ch = '?';
        vs.ascii[c] = ch;
    }
    for (int c = 0; c < 256; ++c)
        vs.glyphs[c] = vs.options.utf8 ? cp437_utf8(uint8_t(c))
                                       : std::string_view(&vs.ascii[c], 1);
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
void append_sgr(uint32_t from, uint32_t to) {
    seq_buf full;
    full.num(0);
    if (pen_fg(to) != default_fg) full.param(pen_fg(to));
    if (pen_bg(to) != default_bg) full.param(pen_bg(to));
    uint8_t tf = pen_flags(to);
    if (tf & pen_bold) full.param(1);
    if (tf & pen_underline) full.param(4);
    if (tf & pen_blink) full.param(5);
    if (tf & pen_reverse) full.param(7);

    const seq_buf* use = &full;
    seq_buf diff;
    if (from != unknown_pen) {
        if (pen_fg(from) != pen_fg(to)) diff.param(pen_fg(to));
        if (pen_bg(from) != pen_bg(to)) diff.param(pen_bg(to));
        uint8_t changed = pen_flags(from) ^ tf;
        if (changed & pen_bold) diff.param(tf & pen_bold ? 1 : 22);
        if (changed & pen_underline) diff.param(tf & pen_underline ? 4 : 24);
        if (changed & pen_blink) diff.param(tf & pen_blink ? 5 : 25);
        if (changed & pen_reverse) diff.param(tf & pen_reverse ? 7 : 27);
        if (diff.len <= full.len) use = &diff;
    }
    vs.out += "\x1b[";
    append_seq(*use);
    vs.out += 'm';
}

// Cost of moving right from column `from` to `to` on row y by writing again
// what the terminal already shows there; INT_MAX when a cell is unknown or
// needs another pen, or when the cost reaches `limit`.
int rewrite_cost(int y, int from, int to, int limit) {
    if (vs.pen == unknown_pen) return INT_MAX;
    const uint32_t* sh = &vs.shadow[size_t(y) * vs.cols];
    int cost = 0;
    for (int k = from; k < to; ++k) {
        uint32_t s = sh[k];
        if (s == unknown_cell || vs.pens[s >> 8] != vs.pen) return INT_MAX;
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
void move_to(int x, int y) {
    if (vs.cur_known && vs.cur_x == x && vs.cur_y == y) return;
    bool relative = false;
    horiz_move h{};
    if (vs.cur_known) {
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

void diff_row(int y, int lo, int hi) {
    const cell* row = &vs.lvb[size_t(y) * vs.cols];
    uint32_t* sh = &vs.shadow[size_t(y) * vs.cols];
    for (int x = first_change(row, sh, lo, hi); x <= hi; x = first_change(row, sh, x + 1, hi)) {
        cell c = row[x];
        vs.shadow_hash_ok[y] = 0;
        move_to(x, y);
        uint32_t p = vs.pens[c >> 8];
        if (p != vs.pen) {
            append_sgr(vs.pen, p);
            vs.pen = p;
        }
        append(vs.glyphs[c & 0xff]);
        sh[x] = c;
        // Terminals differ on where the cursor stands after the last column
        // (pending wrap or not), so nothing is assumed.
        if (x == vs.cols - 1)
            vs.cur_known = false;
        else
            vs.cur_x = x + 1;
    }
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

void row_facts() {
    const int rows = vs.rows, cols = vs.cols;
    for (int y = 0; y < rows; ++y) {
        shadow_row_facts(y);
        const cell* row = &vs.lvb[size_t(y) * cols];
        const uint32_t* sh = &vs.shadow[size_t(y) * cols];
        // Unnoted rows and the cells beside a noted span must already show
        // right; a scroll would carry them elsewhere otherwise.
        const int lo = std::min(vs.note_lo[y], cols), hi = vs.note_hi[y];
        vs.row_clean[y] = first_change(row, sh, 0, lo - 1) == lo && first_change(row, sh, hi + 1, cols - 1) == cols;
        vs.row_diff[y] = lo <= hi ? changes_in(row, sh, lo, hi) : 0;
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
    const int cols = vs.cols;
    const cell* row = &vs.lvb[size_t(y) * cols];
    const uint32_t* sh = &vs.shadow[size_t(z) * cols];
    const int lo = std::min(vs.note_lo[y], cols), hi = vs.note_hi[y];
    if (first_change(row, sh, 0, lo - 1) != lo || first_change(row, sh, hi + 1, cols - 1) != cols) return -1;
    return lo <= hi ? changes_in(row, sh, lo, hi) : 0;
}

struct scroll_plan {
    int top = 0, bottom = 0;  // region, terminal rows
    int shift = 0;            // > 0: rows move up (delete lines at top)
    int saving = 0;
};

int scroll_seq_len(int top, int bottom, int n) {
    return 4 + num_len(top + 1) + num_len(bottom + 1) + cup_len(0, top) + rel_len(n) + 3;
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
    for (int y = in_first; y < in_first + n; ++y) saving -= vs.cols - vs.row_diff[y];
    saving -= scroll_seq_len(top, bottom, n);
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
    seq_buf b;
    b.put('\x1b');
    b.put('[');
    b.num(p.top + 1);
    b.put(';');
    b.num(p.bottom + 1);
    b.put('r');
    append_seq(b);
    append_cup(0, p.top);
    append_csi(n, p.shift > 0 ? 'M' : 'L', true);
    vs.out += "\x1b[r";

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
    const int in_first = p.shift > 0 ? p.bottom - n + 1 : p.top;
    // The rows scrolled in are blank in a colour nobody can be sure of.
    std::fill_n(vs.shadow.begin() + ptrdiff_t(in_first) * cols, size_t(n) * cols, unknown_cell);
    std::fill_n(vs.shadow_known.begin() + in_first, n, 0);
    std::fill_n(vs.shadow_hash_ok.begin() + in_first, n, 1);
    for (int y = in_first; y < in_first + n; ++y) note_row(y, 0, cols - 1);
    vs.cur_known = false;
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
    if (vs.rows > 1) scroll_rows();
    for (int y = 0; y < vs.rows; ++y)
        if (vs.note_lo[y] <= vs.note_hi[y]) diff_row(y, vs.note_lo[y], vs.note_hi[y]);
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
