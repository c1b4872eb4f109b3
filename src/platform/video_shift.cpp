// In-row shifts: a row whose new content is what the terminal shows there
// moved right or left by a few cells from some column (a character typed
// or deleted inside a line) is shifted on the terminal with ICH or DCH, and
// only what still differs is written. Every terminal served in colour has
// both; the monochrome rendering (a dumb terminal among them) uses neither.
// ICH and DCH move the cells up to the row's right edge, and the cells they
// open are erased like those of ECH, so the shifted row is diffed whole
// afterwards, and the shift is taken only when that comes out shorter.

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/video_state.h"

namespace video_internal {
namespace {

// Shifts further than this are left to rewriting: a pasted word or two.
constexpr int max_shift = 16;
// Shifts tried per row: trying costs a diff of the row, and a row seldom
// moves in two ways at once.
constexpr int max_candidates = 1;
// Cells a shift must put right to be tried: its sequences and moves cost
// about that many bytes (rows of a new page that look alike by chance
// come below it).
constexpr int min_gain = 8;

struct shift_try {
    int x = 0;        // the column the cells move from
    int k = 0;        // cells moved
    bool insert = false;
    int gain = 0;     // cells the shift puts right, less those it spoils
    // Where the moved cells end when the cells after them (a frame,
    // another window) had better stay: the opposite sequence at that end
    // takes them back; -1: the row's edge will do.
    int end = -1;
};

// What a trial may change, to go back to.
struct row_state {
    size_t out_len;
    int cur_x, cur_y;
    bool cur_known;
    uint32_t pen;
    uint64_t hash;
    uint8_t known, hash_ok;
};

row_state save_row(int y) {
    const uint32_t* sh = &vs.shadow[size_t(y) * vs.cols];
    std::copy(sh, sh + vs.cols, vs.row_save.begin());
    return {vs.out.size(), vs.cur_x, vs.cur_y, vs.cur_known, vs.pen,
            vs.shadow_hash[y], vs.shadow_known[y], vs.shadow_hash_ok[y]};
}

void restore_row(int y, const row_state& s) {
    vs.out.resize(s.out_len);
    std::copy(vs.row_save.begin(), vs.row_save.begin() + vs.cols, vs.shadow.begin() + ptrdiff_t(y) * vs.cols);
    vs.cur_x = s.cur_x;
    vs.cur_y = s.cur_y;
    vs.cur_known = s.cur_known;
    vs.pen = s.pen;
    vs.shadow_hash[y] = s.hash;
    vs.shadow_known[y] = s.known;
    vs.shadow_hash_ok[y] = s.hash_ok;
}

// Cells in [from, to] where lvb row `row` equals terminal cells `sh`
// `off` columns on (sh[x + off]); cells whose partner lies off the row
// count as different.
int matches_at(const cell* row, const uint32_t* sh, int from, int to, int off) {
    int n = 0;
    from = std::max(from, -off);
    to = std::min(to, vs.cols - 1 - off);
    for (int x = from; x <= to; ++x) n += sh[x + off] == row[x];
    return n;
}

// The cells from column `at` on, `len` of them, equal the terminal's `off`
// columns on.
bool run_matches(const cell* row, const uint32_t* sh, int at, int len, int off) {
    if (at + off < 0 || at + len - 1 + off >= vs.cols || at + len - 1 >= vs.cols) return false;
    for (int i = 0; i < len; ++i)
        if (sh[at + i + off] != row[at + i]) return false;
    return true;
}

// The shifts worth trying on row y, best first: the cells from the first
// changed one on are the terminal's moved by k (a run of three cells
// beginning there or one on, where the cursor's colour may have moved
// along, says so), and moving them puts more cells right than it spoils.
int find_shifts(int y, int lo, int hi, std::array<shift_try, max_candidates>& out) {
    const int cols = vs.cols;
    const cell* row = &vs.lvb[size_t(y) * cols];
    const uint32_t* sh = &vs.shadow[size_t(y) * cols];
    const int p = first_change(row, sh, lo, hi);
    if (p > hi) return 0;
    int q = hi;
    while (sh[q] == row[q]) --q;
    // A shift costs a few bytes before it writes anything.
    if (q - p < 3) return 0;
    // Only the noted span may change; the cells beside it must show right
    // already, as the shift moves them too.
    if (first_change(row, sh, 0, lo - 1) != lo || first_change(row, sh, hi + 1, cols - 1) != cols) return 0;
    const int unshifted = matches_at(row, sh, p, q, 0);
    int n = 0;
    auto offer = [&](shift_try t) {
        if (t.gain < min_gain) return;
        int i = n < max_candidates ? n++ : max_candidates;
        if (i == max_candidates) {
            if (t.gain <= out[max_candidates - 1].gain) return;
            i = max_candidates - 1;
        }
        for (; i > 0 && out[size_t(i - 1)].gain < t.gain; --i) out[size_t(i)] = out[size_t(i - 1)];
        out[size_t(i)] = t;
    };
    // Where the moved cells end. Inserting: where they stop matching the
    // cells after the last change. Deleting: after the last change, unless
    // the cells after it match the moved ones to the edge and the cells
    // opened there are to be blanks of one look.
    auto end_of = [&](int k, bool insert) {
        if (insert) {
            int f = q + 1;
            while (f < cols && sh[f - k] == row[f]) ++f;
            return f == cols ? -1 : f - 1;
        }
        if (q == cols - 1) return -1;
        for (int f = q + 1; f + k < cols; ++f)
            if (sh[f + k] != row[f]) return q;
        for (int f = cols - k; f < cols; ++f)
            if (!looks_erased(row[f], pen_bg(vs.pens[row[cols - 1] >> 8]))) return q;
        return -1;
    };
    const int limit = std::min(max_shift, q - p);
    for (int k = 1; k <= limit; ++k) {
        // Inserted at p: lvb cell x shows terminal cell x - k.
        if (run_matches(row, sh, p + k, 3, -k) || run_matches(row, sh, p + k + 1, 3, -k))
            offer({p, k, true, matches_at(row, sh, p + k, q, -k) - unshifted, end_of(k, true)});
        // Deleted at p: lvb cell x shows terminal cell x + k.
        if (run_matches(row, sh, p, 3, k) || run_matches(row, sh, p + 1, 3, k))
            offer({p, k, false, matches_at(row, sh, p, q, k) - unshifted, end_of(k, false)});
    }
    return n;
}

// An ICH (insert) or DCH of k cells at column x, and the shadow row as it
// leaves it: the opened cells are erased in the pen's background where the
// terminal erases so, else unknown.
void shift_cells(int y, int x, int k, bool insert) {
    move_to(x, y);
    append_csi(k, insert ? '@' : 'P', true);
    const int cols = vs.cols;
    uint32_t* sh = &vs.shadow[size_t(y) * cols];
    const uint32_t opened =
        vs.options.bce && pen_can_erase(vs.pen) ? vs.erased_cell[pen_bg(vs.pen) - 40] : unknown_cell;
    if (insert) {
        std::copy_backward(sh + x, sh + cols - k, sh + cols);
        std::fill(sh + x, sh + x + k, opened);
    } else {
        std::copy(sh + x + k, sh + cols, sh + x);
        std::fill(sh + cols - k, sh + cols, opened);
    }
    vs.shadow_hash_ok[y] = 0;
}

// The shift, ending after column `end` or (end < 0) running to the row's
// edge. Bounded, the cells past the end are first moved in over the cells
// that are to be lost (inserting) or put back after (deleting), so they
// stay where they were.
void apply_shift(int y, const shift_try& t, int end, uint32_t pen) {
    if (pen != unknown_pen) set_pen(pen);
    const int back = end + 1 - t.k;  // where the cells past the end are taken back
    if (end >= 0 && t.insert) shift_cells(y, back, t.k, false);
    shift_cells(y, t.x, t.k, t.insert);
    if (end >= 0 && !t.insert) shift_cells(y, back, t.k, true);
}

// The pen to have when the cells open: the one the opened cells are to
// show as blanks, or (inserting) the one the text written into them needs
// next anyway; unknown_pen: the current one will do.
uint32_t pen_for(int y, const shift_try& t) {
    if (!vs.options.bce) return unknown_pen;
    const cell* row = &vs.lvb[size_t(y) * vs.cols];
    const cell c = row[t.insert ? t.x : t.end >= 0 ? t.end + 1 - t.k : vs.cols - t.k];
    const uint32_t want = vs.pens[c >> 8];
    return want != vs.pen && pen_can_erase(want) ? want : unknown_pen;
}

}  // namespace

void update_row(int y, int lo, int hi) {
    std::array<shift_try, max_candidates> shifts;
    const int n = vs.options.mono || vs.cols < 2 ? 0 : find_shifts(y, lo, hi, shifts);
    if (n == 0) {
        diff_row(y, y, lo, hi);
        return;
    }
    // The shift tried first, then the plain diff, which stays when it is no
    // longer: most tries lose, and then nothing is done again.
    const shift_try& t = shifts[0];
    const uint32_t pen = pen_for(y, t);
    const row_state before = save_row(y);
    apply_shift(y, t, t.end, pen);
    diff_row(y, y, 0, vs.cols - 1);
    const size_t shifted = vs.out.size() - before.out_len;
    restore_row(y, before);
    diff_row(y, y, lo, hi);
    if (vs.out.size() - before.out_len <= shifted) return;
    restore_row(y, before);
    apply_shift(y, t, t.end, pen);
    diff_row(y, y, 0, vs.cols - 1);
}

}  // namespace video_internal
