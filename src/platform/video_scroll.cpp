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

// Rows are hashed four cells to a step, in four lanes that do not wait on
// each other. A known shadow cell holds the same 16 bits as the lvb cell it
// shows, so a row and what it shows hash alike.
uint64_t hash_step(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001b3ull; }
constexpr uint64_t hash_start = 0xcbf29ce484222325ull;

template <typename T>
uint64_t four_cells(const T* c) {
    return uint64_t(c[0] & 0xffff) | uint64_t(c[1] & 0xffff) << 16 | uint64_t(c[2] & 0xffff) << 32 |
           uint64_t(c[3] & 0xffff) << 48;
}

template <typename T>
uint64_t row_hash(const T* row, int cols) {
    uint64_t h0 = hash_start, h1 = hash_start + 1, h2 = hash_start + 2, h3 = hash_start + 3;
    int x = 0;
    for (; x + 16 <= cols; x += 16) {
        h0 = hash_step(h0, four_cells(row + x));
        h1 = hash_step(h1, four_cells(row + x + 4));
        h2 = hash_step(h2, four_cells(row + x + 8));
        h3 = hash_step(h3, four_cells(row + x + 12));
    }
    for (; x + 4 <= cols; x += 4) h0 = hash_step(h0, four_cells(row + x));
    for (; x < cols; ++x) h0 = hash_step(h0, row[x] & 0xffff);
    uint64_t h = hash_step(hash_step(hash_step(h0, h1 ^ (h1 >> 29)), h2 ^ (h2 >> 29)), h3 ^ (h3 >> 29));
    return h ^ (h >> 32);
}

}  // namespace

// The lvb does not change during a flush, so each row is hashed once.
uint64_t lvb_row_hash(int y) {
    if (!vs.lvb_hash_ok[y]) {
        vs.lvb_hash[y] = row_hash(&vs.lvb[size_t(y) * vs.cols], vs.cols);
        vs.lvb_hash_ok[y] = 1;
    }
    return vs.lvb_hash[y];
}

namespace {

// The hash of shadow row y, and whether all its cells are known; from the
// cache unless the row changed since.
void shadow_row_facts(int y) {
    if (vs.shadow_hash_ok[y]) return;
    const uint32_t* sh = &vs.shadow[size_t(y) * vs.cols];
    vs.shadow_hash[y] = row_hash(sh, vs.cols);
    vs.shadow_known[y] = std::find(sh, sh + vs.cols, unknown_cell) == sh + vs.cols;
    vs.shadow_hash_ok[y] = 1;
}

bool noted(int y) { return vs.note_lo[y] <= vs.note_hi[y]; }

// Noted row y differs from what the terminal shows there.
bool noted_row_changed(int y) {
    const int hi = vs.note_hi[y];
    return first_change(&vs.lvb[size_t(y) * vs.cols], &vs.shadow[size_t(y) * vs.cols], vs.note_lo[y], hi) <= hi;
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

// What is known of row y against what the terminal shows in it, worked
// out when first asked in a round: unnoted rows and the cells beside a
// noted span must already show right (a scroll would carry them elsewhere
// otherwise), and the cells of the span that differ.
void need_facts(int y) {
    if (vs.facts_ok[y]) return;
    shadow_row_facts(y);
    const uint32_t* sh = &vs.shadow[size_t(y) * vs.cols];
    vs.row_clean[y] = clean_outside_notes(y, sh);
    vs.row_diff[y] = noted_changes(y, sh);
    vs.facts_ok[y] = 1;
}

bool row_clean(int y) {
    need_facts(y);
    return vs.row_clean[y];
}

int row_diff(int y) {
    need_facts(y);
    return vs.row_diff[y];
}

// lvb row y shows what the terminal shows in row z.
bool row_matches(int y, int z) {
    shadow_row_facts(z);
    if (!vs.shadow_known[z] || lvb_row_hash(y) != vs.shadow_hash[z]) return false;
    return first_change(&vs.lvb[size_t(y) * vs.cols], &vs.shadow[size_t(z) * vs.cols], 0, vs.cols - 1) == vs.cols;
}

// Cells of lvb row y that would still need writing if it showed terminal
// row z; -1 when row z holds unknown cells or a cell outside y's noted span
// would come out wrong (only the noted span is diffed afterwards).
int residue(int y, int z) {
    shadow_row_facts(z);
    if (!vs.shadow_known[z] || !row_clean(y)) return -1;
    const uint32_t* sh = &vs.shadow[size_t(z) * vs.cols];
    if (!clean_outside_notes(y, sh)) return -1;
    return noted_changes(y, sh);
}

// The attributes of lvb row y, counted once a flush.
const row_summary& summary_of(int y) {
    row_summary& s = vs.summary[y];
    if (vs.summary_ok[y]) return s;
    vs.summary_ok[y] = 1;
    s.n = 0;
    const cell* row = &vs.lvb[size_t(y) * vs.cols];
    int last = -1;
    for (int x = 0; x < vs.cols; ++x) {
        const uint8_t a = uint8_t(row[x] >> 8);
        int i = last;
        if (i < 0 || s.attr[size_t(i)] != a) {
            for (i = 0; i < s.n && s.attr[size_t(i)] != a; ++i) {
            }
            if (i == s.n) {
                if (s.n == summary_attrs) {
                    s.n = -1;
                    return s;
                }
                s.attr[size_t(i)] = a;
                s.uses[size_t(i)] = 0;
                s.blanks[size_t(i)] = 0;
                ++s.n;
            }
            last = i;
        }
        ++s.uses[size_t(i)];
        s.blanks[size_t(i)] += vs.blank_glyph[row[x] & 0xff];
    }
    return s;
}

struct scroll_plan {
    int top = 0, bottom = 0;  // region, terminal rows
    int shift = 0;            // > 0: rows move up (delete lines at top)
    int saving = 0;
    int exact_a = 0, exact_b = -1;  // rows whose lvb the terminal shows whole, shift rows on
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
    std::array<uint8_t, 256> seen; // the attributes met, in seen_n
    int seen_n = 0;
    auto use = [&](uint8_t a, int count, int blank_count) {
        if (uses[a] == 0) seen[size_t(seen_n++)] = a;
        uses[a] += count;
        if (vs.erasable[a]) blanks[pen_bg(vs.pens[a]) - 40] += blank_count;
    };
    for (int y = first; y < first + n; ++y) {
        const row_summary& sum = summary_of(y);
        if (sum.n >= 0) {
            for (int i = 0; i < sum.n; ++i) use(sum.attr[size_t(i)], sum.uses[size_t(i)], sum.blanks[size_t(i)]);
            continue;
        }
        const cell* row = &vs.lvb[size_t(y) * cols];
        for (int x = 0; x < cols; ++x) use(uint8_t(row[x] >> 8), 1, vs.blank_glyph[row[x] & 0xff]);
    }
    const int cells = n * cols;
    int best_bg = int(std::max_element(blanks.begin(), blanks.end()) - blanks.begin());
    // The attribute in that background most used, the lowest of equals; one
    // not used at all only when no used one has that background.
    int best_attr = -1;
    for (int i = 0; i < seen_n; ++i) {
        const int a = seen[size_t(i)];
        if (vs.erasable[a] && pen_bg(vs.pens[a]) - 40 == best_bg &&
            (best_attr < 0 || uses[a] > uses[best_attr] || (uses[a] == uses[best_attr] && a < best_attr)))
            best_attr = a;
    }
    for (int a = 0; a < 256 && best_attr < 0; ++a)
        if (vs.erasable[a] && pen_bg(vs.pens[a]) - 40 == best_bg) best_attr = a;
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
    const int exact_a = a, exact_b = b;
    int saving = 0;  // the matching rows' changes, and what the rows taken in save
    for (int y = a; y <= b; ++y) saving += row_diff(y);
    auto take_in = [&](int y) {
        const int z = y + shift;
        if (y < 0 || y >= vs.rows || z < 0 || z >= vs.rows) return false;
        // The rows scrolled in lie beyond the run's far end: keep them inside
        // the screen.
        if (shift > 0 ? y + n >= vs.rows : y - n < 0) return false;
        const int r = residue(y, z);
        if (r < 0 || r >= row_diff(y)) return false;
        saving += row_diff(y) - r;
        return true;
    };
    while (take_in(b + 1)) ++b;
    while (take_in(a - 1)) --a;
    while (a <= b && row_diff(a) == 0) ++a;
    while (b >= a && row_diff(b) == 0) --b;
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
    for (int y = in_first; y < in_first + n; ++y) saving += row_diff(y);
    // The scroll sequences cost two bytes at least (one IND): a run that
    // cannot pay for them is not weighed further.
    if (saving - 2 <= best.saving) return;
    const fill_plan fill = plan_fill(in_first, n);
    saving -= fill.cost;
    if (saving <= best.saving) return;
    saving -= plan_scroll_seq(top, bottom, shift).cost;
    if (saving > best.saving) best = {top, bottom, shift, saving, exact_a, exact_b};
}

// The candidate scrolls come from the rows' hashes, the classic way: a
// changed row whose hash occurs once among the rows the terminal shows and
// once in the frame to come is taken to have moved there, and the run of
// rows around it that moved alike is grown out from it, each row checked
// cell by cell. Rows that repeat (blank lines, lone braces) are only taken
// along by such runs; a changed row left out of every run may still have
// moved to the nearest row above or below that shows the same. So the
// rows are hashed once and compared a few times each, whatever the shift.
struct run_finder {
    scroll_plan& best;
    int limit;
    int found = 0;
    std::array<std::array<int, 3>, 64> runs{};  // a, b, shift of the runs weighed

    bool covered(int y, int shift) const {
        for (int i = 0; i < found; ++i)
            if (runs[size_t(i)][2] == shift && y >= runs[size_t(i)][0] && y <= runs[size_t(i)][1]) return true;
        return false;
    }

    void try_shift(int y, int shift) {
        if (shift == 0 || std::abs(shift) > limit || found == int(runs.size())) return;
        const int rows = vs.rows;
        auto matches = [&](int r) {
            const int z = r + shift;
            return r >= 0 && r < rows && z >= 0 && z < rows && row_clean(r) && row_matches(r, z);
        };
        if (covered(y, shift) || !matches(y)) return;
        int a = y, b = y;
        while (matches(a - 1)) --a;
        while (matches(b + 1)) ++b;
        runs[size_t(found++)] = {a, b, shift};
        for (int r = a; r <= b; ++r) vs.row_covered[r] = 1;
        weigh_run(a, b, shift, best);
    }
};

// The slot of hash h, or null when no shadow row has it; insert: a slot
// for it either way.
hash_slot* slot_of(uint64_t h, bool insert) {
    const size_t mask = vs.slots.size() - 1;
    for (size_t i = size_t((h * 0x9e3779b97f4a7c15ull) >> 40) & mask;; i = (i + 1) & mask) {
        hash_slot& s = vs.slots[i];
        if (s.generation != vs.slot_generation) {
            if (!insert) return nullptr;
            s = {h, vs.slot_generation, -1, 0, 0};
            return &s;
        }
        if (s.hash == h) return &s;
    }
}

bool find_scroll(scroll_plan& best) {
    best = {};
    const int rows = vs.rows;
    std::fill(vs.facts_ok.begin(), vs.facts_ok.end(), 0);
    int changed = 0;
    for (int y = 0; y < rows; ++y) {
        vs.row_changed[y] = noted(y) && noted_row_changed(y);
        vs.row_covered[y] = 0;
        changed += vs.row_changed[y];
    }
    if (changed == 0) return false;
    // The rows the terminal shows, and the frame to come: a changed row as
    // the lvb has it, any other as it shows.
    if (++vs.slot_generation == 0) {
        std::fill(vs.slots.begin(), vs.slots.end(), hash_slot{});
        vs.slot_generation = 1;
    }
    for (int y = rows - 1; y >= 0; --y) {
        shadow_row_facts(y);
        if (!vs.shadow_known[y]) continue;
        hash_slot* s = slot_of(vs.shadow_hash[y], true);
        vs.next_old[y] = s->old_first;
        s->old_first = y;
        ++s->old_count;
    }
    for (int y = 0; y < rows; ++y) {
        const bool known = vs.row_changed[y] || vs.shadow_known[y];
        if (hash_slot* s = known ? slot_of(vs.row_changed[y] ? lvb_row_hash(y) : vs.shadow_hash[y], false) : nullptr)
            ++s->new_count;
    }

    run_finder finder{best, std::min(max_scroll, rows - 1)};
    for (int y = 0; y < rows; ++y) {
        if (!vs.row_changed[y]) continue;
        const hash_slot* s = slot_of(vs.lvb_hash[y], false);
        if (s && s->old_count == 1 && s->new_count == 1) finder.try_shift(y, s->old_first - y);
    }
    for (int y = 0; y < rows; ++y) {
        if (!vs.row_changed[y] || vs.row_covered[y]) continue;
        const hash_slot* s = slot_of(vs.lvb_hash[y], false);
        if (!s) continue;
        // The nearest such rows above and below.
        int above = -1, z = s->old_first;
        for (; z >= 0 && z <= y; z = vs.next_old[z])
            if (z < y) above = z;
        if (z >= 0) finder.try_shift(y, z - y);
        if (above >= 0) finder.try_shift(y, above - y);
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
        if ((y < p.exact_a || y > p.exact_b) && noted(y)) diff_row(y, y + p.shift, vs.note_lo[y], vs.note_hi[y]);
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
    // The rows that moved show their lvb rows whole now: the exact ones
    // came so, the others were written before the scroll and were clean
    // beside their spans. Nothing is left to compare in them.
    for (int y = first_moved; y <= last_moved; ++y) {
        vs.note_lo[y] = INT_MAX;
        vs.note_hi[y] = -1;
    }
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
    update_row(y, vs.note_lo[y], vs.note_hi[y]);
    vs.note_lo[y] = INT_MAX;
    vs.note_hi[y] = -1;
}

}  // namespace

void scroll_rows() {
    int changed = 0;
    for (int y = 0; y < vs.rows && changed < 2; ++y)
        if (noted(y)) ++changed;
    if (changed < 2) return;
    std::fill(vs.summary_ok.begin(), vs.summary_ok.end(), 0);
    for (int round = 0; round < max_scrolls_per_flush; ++round) {
        scroll_plan plan;
        if (!find_scroll(plan)) return;
        diff_cursor_row(plan);
        apply_scroll(plan);
    }
}

}  // namespace video_internal
