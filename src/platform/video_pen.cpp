// The pen tables: what each PC attribute looks like as SGR state, and the
// SGR that goes from one pen to another.

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/glyphs.h"
#include "platform/video_state.h"

namespace video_internal {
namespace {

// PC colour index (blue is bit 0, red bit 2) to ANSI order (red bit 0, blue
// bit 2): swapping the two bits works both ways.
constexpr std::array<uint8_t, 8> pc_to_ansi = {0, 4, 2, 6, 1, 5, 3, 7};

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

}  // namespace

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

}  // namespace video_internal
