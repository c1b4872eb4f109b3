#pragma once
// The renderer's own state and the calls its pieces make to each other:
// the pen tables (video_pen.cpp), cursor moves (video_cursor.cpp), row
// diffing (video_rows.cpp), in-row shifts (video_shift.cpp), scroll
// detection (video_scroll.cpp) and the public face (video.cpp). Nothing outside src/platform/ includes this;
// the rest of the editor has video.h.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/video.h"

namespace video_internal {

// A shadow cell the terminal may show anything in.
constexpr uint32_t unknown_cell = 0xffffffffu;
// A pen (SGR state) nobody knows, after start or after another program ran.
constexpr uint32_t unknown_pen = 0xffffffffu;

// Rows a terminal scroll may move at once; beyond that a view jumped and
// shares nothing with the old screen.
constexpr int max_scroll = 48;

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

// What a blank drawn with pen p looks like: the foreground and bold do not
// show; the background, underline, blink and reverse do.
constexpr uint32_t blank_key_of(uint32_t p) { return p & ~(0xffu | uint32_t(pen_bold) << 16); }

// The terminal erases with pen p without a doubt only when nothing but the
// background (and bold, which a blank does not show) is set: the Linux
// console would carry blink into erased cells, others not.
constexpr bool pen_can_erase(uint32_t p) { return p != unknown_pen && (pen_flags(p) & ~pen_bold) == 0; }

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

inline int num_len(int n) {
    int k = 1;
    while (n >= 10) {
        n /= 10;
        ++k;
    }
    return k;
}

// "\e[r;cH" with the 1s left out.
inline int cup_len(int x, int y) {
    return 3 + (y > 0 ? num_len(y + 1) : 0) + (x > 0 ? 1 + num_len(x + 1) : 0);
}

// "\e[nC" and friends, n left out when 1.
inline int rel_len(int n) { return 3 + (n > 1 ? num_len(n) : 0); }

// What video_leave() writes on most terminals (video.cpp); the state starts
// out with it.
extern const std::string_view leave_terminal;

// The attributes of an lvb row, the cells in each and how many of those are
// blanks: what the pen for rows a scroll brings in is chosen from. Most
// rows hold a few attributes; n < 0: more than fit.
constexpr int summary_attrs = 8;
struct row_summary {
    int n = 0;
    std::array<uint8_t, summary_attrs> attr{};
    std::array<uint16_t, summary_attrs> uses{};
    std::array<uint16_t, summary_attrs> blanks{};
};

// The scroll search's table of row hashes.
struct hash_slot {
    uint64_t hash = 0;
    uint32_t generation = 0;
    int old_first = -1;  // the top shadow row with the hash
    int old_count = 0;   // shadow rows with the hash
    int new_count = 0;   // rows of the frame to come with the hash
};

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
    // The hash of each lvb row, worked out at most once a flush (the lvb
    // does not change during one); reset when a flush starts.
    std::vector<uint64_t> lvb_hash;
    std::vector<uint8_t> lvb_hash_ok;
    // Scratch of the scroll search, kept to avoid allocating per flush.
    std::vector<uint8_t> row_changed;  // noted, and the terminal shows otherwise
    std::vector<uint8_t> facts_ok;     // row_clean and row_diff worked out
    std::vector<uint8_t> row_clean;
    std::vector<int> row_diff;
    std::vector<uint8_t> row_covered;  // in a run of matching rows found already
    // Rows by hash: open addressing, a slot in use when it has this
    // search's generation; next_old chains the shadow rows of a hash from
    // the top down.
    std::vector<hash_slot> slots;
    uint32_t slot_generation = 0;
    std::vector<int> next_old;
    std::vector<uint8_t> summary_ok;   // per lvb row: row_summary worked out this flush
    std::vector<row_summary> summary;
    std::vector<uint32_t> row_save;    // a shadow row kept while another way is tried
};

extern video_state vs;

// --- Cells against the shadow ---------------------------------------------
// Inline: the row diff and the scroll search call them cell by cell.

// Shadow cell s shows what lvb cell c asks for: the same cell, or both
// blanks that look alike.
inline bool same_look(uint32_t s, cell c) {
    if (s == c) return true;
    if (s == unknown_cell || !vs.blank_glyph[s & 0xff] || !vs.blank_glyph[c & 0xff]) return false;
    return vs.blank_key[s >> 8] == vs.blank_key[c >> 8];
}

// Cell c (of the lvb, or known in the shadow) looks like a cell erased while
// the background was bg.
inline bool looks_erased(uint32_t c, uint8_t bg) {
    if (c == unknown_cell || !vs.blank_glyph[c & 0xff]) return false;
    const uint8_t a = uint8_t(c >> 8);
    return vs.erasable[a] && pen_bg(vs.pens[a]) == bg;
}

// The first column from lo up to hi where the terminal does not show the
// lvb cell, or hi + 1. Most noted cells are unchanged (a scroll notes whole
// rows), so blocks of them are passed without a branch per cell.
inline int first_change(const cell* row, const uint32_t* sh, int lo, int hi) {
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

// Cells from lo up to hi that the terminal shows otherwise; blocks that
// show right are passed as in first_change.
inline int changes_in(const cell* row, const uint32_t* sh, int lo, int hi) {
    int n = 0;
    for (int x = first_change(row, sh, lo, hi); x <= hi; x = first_change(row, sh, x, hi)) {
        const int end = std::min(hi + 1, x + 8);
        for (; x < end; ++x) n += sh[x] != row[x];
    }
    return n;
}

// --- Bytes into the flush's buffer ----------------------------------------

inline void append(std::string_view s) { vs.out.append(s); }

inline void append_seq(const seq_buf& b) { vs.out.append(b.data, size_t(b.len)); }

inline void append_csi(int n, char final, bool omit_one) {
    seq_buf b;
    b.put('\x1b');
    b.put('[');
    if (!(omit_one && n == 1)) b.num(n);
    b.put(final);
    append_seq(b);
}

// --- Across the pieces ----------------------------------------------------

// video_pen.cpp: the attribute tables, and SGR from pen to pen.
void build_tables();
int sgr_len(uint32_t from, uint32_t to);
void set_pen(uint32_t p);

// video_cursor.cpp: where CUU/CUD may go, and the cheapest move.
bool vertical_ok(int from, int to, int top, int bottom);
bool vertical_ok(int from, int to);
void move_to(int x, int y);
int move_cost(bool known, int fx, int fy, int tx, int ty);

// video_rows.cpp: terminal row dst made to show lvb row src in [lo, hi].
void diff_row(int src, int dst, int lo, int hi);

// video_shift.cpp: terminal row y made to show lvb row y in [lo, hi], by
// an in-row shift (ICH, DCH) and the cells left over when that is shorter.
void update_row(int y, int lo, int hi);

// video_scroll.cpp: the scroll region, the terminal scrolls of a flush, and
// the hash of an lvb row (once a flush).
void set_region(int top, int bottom);
void scroll_rows();
uint64_t lvb_row_hash(int y);

// video.cpp: columns lo..hi of row y are to be compared at the next flush.
void note_row(int y, int lo, int hi);

}  // namespace video_internal
