// Row diffing: writes the cells of a row the terminal shows otherwise,
// erasing runs of blanks where that is shorter and taking the changes of a
// row in the order that needs the fewest moves and SGRs.

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

#include "platform/video_state.h"

namespace video_internal {
namespace {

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

}  // namespace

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
    // stand for what shows, so the rows hash alike. A row written whole
    // hashes as its lvb row, when that was hashed this flush.
    std::copy(row + lo, row + hi + 1, sh + lo);
    if (lo == 0 && hi == vs.cols - 1 && vs.lvb_hash_ok[src]) {
        vs.shadow_hash[dst] = vs.lvb_hash[src];
        vs.shadow_known[dst] = 1;
        vs.shadow_hash_ok[dst] = 1;
    }
}

}  // namespace video_internal
