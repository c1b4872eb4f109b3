// Cursor moves: the cheapest way from where the cursor stands to a cell,
// relative, absolute, or by writing again cells the terminal already shows.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "platform/video_state.h"

namespace video_internal {
namespace {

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

}  // namespace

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

}  // namespace video_internal
