// Scroll detection: finds rows of the lvb that the terminal already shows
// a few rows away and moves them there with a terminal scroll, so a
// scrolled view costs a scroll and the rows it brings in, not every row.

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "platform/video_state.h"

namespace video_internal {
namespace {

// A frame seldom scrolls more than a couple of regions (split views).
constexpr int max_scrolls_per_flush = 4;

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

}  // namespace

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

namespace {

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

}  // namespace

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

}  // namespace video_internal
