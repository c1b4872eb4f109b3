/*
 * Turns a stream of terminal output bytes into the screen they draw. model_feed passes each byte
 * to feed_byte, a state machine that keeps its state in term_model, so a sequence can begin in one
 * call and end in the next. Characters end up in put_char, and a complete CSI sequence goes to
 * dispatch_csi, which moves the cursor, sets pen or modes, or erases and shifts cells. Input that
 * is not understood adds a line to errors and parsing goes on. model_init has to run first,
 * because it sizes both screens and the scroll region that the rest indexes by.
 */
#include "support/term_model.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/glyphs.h"

namespace {

// Kept as a plain int in term_model::state. ground is 0, so a fresh model starts there.
enum parse_state { ground = 0, escape = 1, csi = 2, utf8 = 3 };

// ANSI colour order (red bit 0) to the PC's (blue bit 0); its own inverse.
constexpr std::array<uint8_t, 8> ansi_to_pc = {0, 4, 2, 6, 1, 5, 3, 7};

void error(term_model& m, const std::string& what) {
    m.errors += what;
    m.errors += '\n';
}

// Escapes what would garble an error line: byte 0x1b comes out as the four characters \x1b. The
// loop variable is unsigned so that bytes above 0x7f do not turn negative in the test or the
// format.
std::string printable(const std::string& seq) {
    std::string s;
    for (unsigned char c : seq) {
        if (c >= 0x20 && c < 0x7f) {
            s += char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            s += buf;
        }
    }
    return s;
}

term_cell blank() { return term_cell{}; }

// What erasing leaves, as these terminals do it (background colour erase):
// a blank in the current background, default foreground, attributes off.
term_cell erased(const term_model& m) {
    if (!m.bce) return blank();
    // The background sits in the high nibble, so a pen with bg 4 leaves attribute 0x47.
    // term_default_bg is carried over from the pen, which lets model_shows tell a background set
    // by SGR from one that never was.
    return term_cell{' ', uint8_t(7 | m.bg << 4), uint8_t(term_default_fg | (m.flags & term_default_bg))};
}

// Does no range check; callers rely on the cursor staying on the screen, which go_to and put_char
// see to.
term_cell& at(term_model& m, int x, int y) { return m.cells[size_t(y) * m.cols + x]; }

// Cells [first, last) of the screen, counted row by row.
void erase_cells(term_model& m, size_t first, size_t last) {
    std::fill(m.cells.begin() + ptrdiff_t(first), m.cells.begin() + ptrdiff_t(last), erased(m));
}

// Here last is inclusive, while erase_cells takes an end one past the range, hence the last + 1.
void blank_rows(term_model& m, int first, int last) {
    erase_cells(m, size_t(first) * m.cols, size_t(last + 1) * m.cols);
}

void move_row(term_model& m, int from, int to) {
    std::copy_n(m.cells.begin() + ptrdiff_t(from) * m.cols, m.cols,
                m.cells.begin() + ptrdiff_t(to) * m.cols);
}

// n lines deleted at row y of the scroll region: the rest moves up.
void delete_lines(term_model& m, int y, int n) {
    // Clipped to the rows left in the region, so nothing below the margin is touched. With
    // scroll_bottom 5, y 4 and n 9, n becomes 2: no row moves and rows 4 and 5 are blanked.
    n = std::min(n, m.scroll_bottom - y + 1);
    // Goes downwards so that each row is read before it is overwritten.
    for (int r = y; r + n <= m.scroll_bottom; ++r) move_row(m, r + n, r);
    blank_rows(m, m.scroll_bottom - n + 1, m.scroll_bottom);
}

void insert_lines(term_model& m, int y, int n) {
    n = std::min(n, m.scroll_bottom - y + 1);
    // Goes upwards, since the rows move down and a source must be copied before it is replaced.
    // With scroll_bottom 4, y 1 and n 2, row 2 goes to 4, row 1 to 3, and rows 1 and 2 are
    // blanked.
    for (int r = m.scroll_bottom; r - n >= y; --r) move_row(m, r - n, r);
    blank_rows(m, y, y + n - 1);
}

// Wrapping is deferred: a character in the last column leaves the cursor there with wrap_pending
// set, and only the next character moves to a new line. Filling the bottom right cell therefore
// does not scroll the screen by itself.
void put_char(term_model& m, uint8_t ch) {
    if (m.wrap_pending && m.auto_wrap) {
        m.x = 0;
        // Only the region's last row scrolls. Below the region the cursor steps down until the
        // last screen row and then stays on it.
        if (m.y == m.scroll_bottom)
            delete_lines(m, m.scroll_top, 1);
        else if (m.y < m.rows - 1)
            ++m.y;
    }
    m.wrap_pending = false;
    term_cell& c = at(m, m.x, m.y);
    c.ch = ch;
    c.flags = m.flags;
    // bg is at most 7, which leaves bit 7 free for blink: fg 7 on bg 1 with blink gives 0x97.
    // Bold, underline and reverse do not change the attribute and show only in flags.
    c.attr = uint8_t(m.fg | m.bg << 4 | ((m.flags & term_blink) ? 0x80 : 0));
    if (m.x < m.cols - 1)
        ++m.x;
    else if (m.auto_wrap)
        m.wrap_pending = true;
}

// A character without a code page 437 equivalent is reported but still drawn as '?', so the cursor
// advances and the rest of the line keeps its columns.
void put_code_point(term_model& m, uint32_t cp) {
    int ch = unicode_to_cp437(cp);
    if (ch < 0) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "no code page 437 character for U+%04X", unsigned(cp));
        error(m, buf);
        ch = '?';
    }
    put_char(m, uint8_t(ch));
}

// Moves the cursor; a target off the screen is a fault of the writer.
void go_to(term_model& m, int x, int y, const std::string& seq) {
    // Reported first and clamped afterwards, so a faulty move shows up in errors while later cell
    // indexing stays in range.
    if (x < 0 || x >= m.cols || y < 0 || y >= m.rows)
        error(m, "cursor move off the screen: ESC " + printable(seq));
    m.x = std::clamp(x, 0, m.cols - 1);
    m.y = std::clamp(y, 0, m.rows - 1);
    // An explicit move drops a deferred wrap; otherwise the next character would jump to the
    // following line instead of landing at the target.
    m.wrap_pending = false;
}

void set_private_mode(term_model& m, int mode, bool on, const std::string& seq) {
    switch (mode) {
    case 1049:
        // Only a real change swaps the buffers. Setting the mode twice would otherwise bring the
        // normal screen back while alt_screen says the alternate one shows.
        if (on != m.alt_screen) {
            m.alt_screen = on;
            std::swap(m.cells, m.other);
            // After the swap the normal screen rests in other, so this clears just the alternate
            // one. Leaving the mode swaps the normal screen back as it was.
            if (on) std::fill(m.cells.begin(), m.cells.end(), erased(m));
        }
        break;
    case 2004: m.bracketed_paste = on; break;
    case 1036: m.meta_sends_escape = on; break;
    case 25: m.cursor_visible = on; break;
    case 7:
        m.auto_wrap = on;
        if (!on) m.wrap_pending = false;
        break;
    default: error(m, "unknown private mode: ESC " + printable(seq)); break;
    }
}

void sgr(term_model& m, const std::vector<int>& params, const std::string& seq) {
    std::vector<int> ps = params;
    // A sequence without parameters, ESC [ m, is a reset, the same as ESC [ 0 m.
    if (ps.empty()) ps.push_back(0);
    for (int p : ps) {
        // A left-out parameter arrives as -1 and also resets, so ESC [ ; 1 m resets the pen and
        // then turns bold on. Parameters apply from left to right, and an unknown one does not
        // stop those after it.
        if (p <= 0) {
            m.fg = 7;
            m.bg = 0;
            m.flags = term_default_fg | term_default_bg;
        } else if (p == 1) {
            m.flags |= term_bold;
        } else if (p == 4) {
            m.flags |= term_underline;
        } else if (p == 5) {
            m.flags |= term_blink;
        } else if (p == 7) {
            m.flags |= term_reverse;
        } else if (p == 22) {
            m.flags &= ~term_bold;
        } else if (p == 24) {
            m.flags &= ~term_underline;
        } else if (p == 25) {
            m.flags &= ~term_blink;
        } else if (p == 27) {
            m.flags &= ~term_reverse;
        } else if (p >= 30 && p <= 37) {
            m.fg = ansi_to_pc[p - 30];
            m.flags &= ~term_default_fg;
        } else if (p == 39) {
            m.fg = 7;
            m.flags |= term_default_fg;
        } else if (p >= 40 && p <= 47) {
            m.bg = ansi_to_pc[p - 40];
            m.flags &= ~term_default_bg;
        } else if (p == 49) {
            m.bg = 0;
            m.flags |= term_default_bg;
        } else if (p >= 90 && p <= 97) {
            // Bright colours add 8 after the reordering: 91 gives 8 + 4 = 12. Only the foreground
            // has them, which keeps bg within three bits.
            m.fg = uint8_t(8 + ansi_to_pc[p - 90]);
            m.flags &= ~term_default_fg;
        } else {
            error(m, "unknown SGR " + std::to_string(p) + ": ESC " + printable(seq));
        }
    }
}

// One complete CSI sequence; m.seq holds "[" and everything up to the final.
void dispatch_csi(term_model& m) {
    const std::string& seq = m.seq;
    const char final = seq.back();
    size_t i = 1;
    // A private marker counts only directly after "[", and the loop below stops short of the final
    // byte.
    char marker = 0;
    if (i < seq.size() - 1 && (seq[i] == '?' || seq[i] == '<' || seq[i] == '=' || seq[i] == '>'))
        marker = seq[i++];
    std::vector<int> params;  // -1 for a parameter left out
    std::string inter;
    int cur = -1;
    bool any = false;
    for (; i < seq.size() - 1; ++i) {
        char c = seq[i];
        // Intermediate bytes (0x20 to 0x2f) must come last before the final, so a digit or
        // semicolon after one makes the sequence malformed, and it is dropped without effect.
        if (!inter.empty() && c >= 0x30) {
            error(m, "malformed sequence: ESC " + printable(seq));
            return;
        }
        if (c >= '0' && c <= '9') {
            cur = (cur < 0 ? 0 : cur) * 10 + (c - '0');
            // The cap keeps the multiplication by ten from overflowing int on a long run of
            // digits; it is still far enough out for go_to to report.
            if (cur > 100000) cur = 100000;
            any = true;
        } else if (c == ';') {
            params.push_back(cur);
            cur = -1;
            any = true;
        } else if (c >= 0x20 && c <= 0x2f) {
            inter += c;
        } else {
            error(m, "malformed sequence: ESC " + printable(seq));
            return;
        }
    }
    // any tells ESC [ m, with no parameters at all, from ESC [ ; m, which yields two left-out
    // ones.
    if (any) params.push_back(cur);
    // Zero and left-out parameters both take the default, so ESC [ 0 A moves up one row, and
    // counts passed on with default 1 are at least 1.
    auto param = [&](size_t k, int def) {
        return k < params.size() && params[k] > 0 ? params[k] : def;
    };

    if (marker == '?' && inter.empty() && (final == 'h' || final == 'l')) {
        for (int p : params) set_private_mode(m, p, final == 'h', seq);
        return;
    }
    if (marker == 0 && inter == " " && final == 'q') {
        m.cursor_shape = param(0, 0);
        return;
    }
    if (marker != 0 || !inter.empty()) {
        error(m, "unknown sequence: ESC " + printable(seq));
        return;
    }
    switch (final) {
    case 'H':
    case 'f':
        // The row comes first and both values are 1-based: ESC [ 3 ; 5 H goes to x 4, y 2.
        go_to(m, param(1, 1) - 1, param(0, 1) - 1, seq);
        break;
    case 'A':
    case 'B': {
        // xterm stops CUU and CUD at the margin of the scroll region they
        // start in, the Linux console does not: crossing one is a fault.
        const int to = m.y + (final == 'A' ? -param(0, 1) : param(0, 1));
        if ((final == 'A' && m.y >= m.scroll_top && to < m.scroll_top) ||
            (final == 'B' && m.y <= m.scroll_bottom && to > m.scroll_bottom))
            error(m, "cursor move across a scroll margin: ESC " + printable(seq));
        go_to(m, m.x, to, seq);
        break;
    }
    case 'C': go_to(m, m.x + param(0, 1), m.y, seq); break;
    case 'D': go_to(m, m.x - param(0, 1), m.y, seq); break;
    case 'm': sgr(m, params, seq); break;
    case 'r': {
        int top = param(0, 1), bottom = param(1, m.rows);
        // A region needs at least two rows. A refused one leaves both margins and the cursor as
        // they were, while an accepted one homes the cursor.
        if (top >= bottom || bottom > m.rows) {
            error(m, "bad scroll region: ESC " + printable(seq));
            break;
        }
        m.scroll_top = top - 1;
        m.scroll_bottom = bottom - 1;
        m.x = 0;
        m.y = 0;
        m.wrap_pending = false;
        break;
    }
    case 'L':
    case 'M':
        // With the cursor outside the region no line moves, but the cursor still returns to column
        // 0.
        if (m.y >= m.scroll_top && m.y <= m.scroll_bottom) {
            if (final == 'L')
                insert_lines(m, m.y, param(0, 1));
            else
                delete_lines(m, m.y, param(0, 1));
        }
        m.x = 0;
        m.wrap_pending = false;
        break;
    case 'J': {
        int mode = params.empty() || params[0] < 0 ? 0 : params[0];
        // Index of the cursor's cell counted row by row: x 5, y 2 on 80 columns is 165. Modes 0
        // and 1 both include that cell, hence here + 1 as the end in mode 1.
        size_t here = size_t(m.y) * m.cols + m.x;
        if (mode == 0)
            erase_cells(m, here, m.cells.size());
        else if (mode == 1)
            erase_cells(m, 0, here + 1);
        else if (mode == 2)
            erase_cells(m, 0, m.cells.size());
        else
            error(m, "unknown erase: ESC " + printable(seq));
        break;
    }
    case 'K': {
        int mode = params.empty() || params[0] < 0 ? 0 : params[0];
        size_t row = size_t(m.y) * m.cols, here = row + m.x;
        if (mode == 0)
            erase_cells(m, here, row + m.cols);
        else if (mode == 1)
            erase_cells(m, row, here + 1);
        else if (mode == 2)
            erase_cells(m, row, row + m.cols);
        else
            error(m, "unknown erase: ESC " + printable(seq));
        m.wrap_pending = false;
        break;
    }
    case 'X': {
        // Clipped at the right edge; the cursor stays.
        size_t here = size_t(m.y) * m.cols + m.x;
        erase_cells(m, here, here + size_t(std::min(param(0, 1), m.cols - m.x)));
        m.wrap_pending = false;
        break;
    }
    case '@':
    case 'P': {
        // ICH and DCH as xterm does them: the cells from the cursor to the
        // right edge move right (cells pushed past the edge are lost) or
        // left, and the cells opened (at the cursor, or at the right edge)
        // are erased; the cursor stays.
        const int n = std::min(param(0, 1), m.cols - m.x);
        auto row = m.cells.begin() + ptrdiff_t(m.y) * m.cols;
        // Source and target overlap, so the copy direction matters: a shift to the right has to
        // start from the end.
        if (final == '@')
            std::copy_backward(row + m.x, row + (m.cols - n), row + m.cols);
        else
            std::copy(row + (m.x + n), row + m.cols, row + m.x);
        const int opened = final == '@' ? m.x : m.cols - n;
        const size_t first = size_t(m.y) * m.cols + size_t(opened);
        erase_cells(m, first, first + size_t(n));
        m.wrap_pending = false;
        break;
    }
    default: error(m, "unknown sequence: ESC " + printable(seq)); break;
    }
}

void feed_byte(term_model& m, uint8_t b);

void utf8_byte(term_model& m, uint8_t b) {
    // The byte that breaks the sequence is not part of it, so it is read again from ground and an
    // ESC or a letter is not lost. The state must change first, or feed_byte would come straight
    // back here.
    if ((b & 0xc0) != 0x80) {
        error(m, "UTF-8 sequence cut short");
        m.state = ground;
        feed_byte(m, b);
        return;
    }
    // Each continuation byte adds six bits: e2 89 a1 goes from 0x2 through 0x89 to 0x2261.
    m.code_point = m.code_point << 6 | (b & 0x3f);
    if (--m.utf8_left > 0) return;
    m.state = ground;
    // Smallest code point allowed for each sequence length, indexed by utf8_len. It rejects
    // overlong forms: e0 80 80 decodes to 0, below the 0x800 that three bytes require.
    static constexpr uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    uint32_t cp = m.code_point;
    if (cp < least[m.utf8_len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "invalid UTF-8 for U+%04X", unsigned(cp));
        error(m, buf);
        return;
    }
    put_code_point(m, cp);
}

void feed_byte(term_model& m, uint8_t b) {
    switch (m.state) {
    case ground:
        if (b == 0x1b) {
            m.state = escape;
            m.seq.clear();
        } else if (b == '\r') {
            m.x = 0;
            m.wrap_pending = false;
        } else if (b == 0x07) {
            ++m.bells;
        } else if (b >= 0x20 && b < 0x7f) {
            put_char(m, b);
        } else if (b < 0x20 || b == 0x7f) {
            // Line feed, backspace and tab land here too: they are reported and do not move the
            // cursor.
            char buf[32];
            std::snprintf(buf, sizeof buf, "raw control byte 0x%02x", b);
            error(m, buf);
        } else if (b >= 0xc2 && b <= 0xdf) {
            // Lead bytes begin at 0xc2, because 0xc0 and 0xc1 could only start overlong forms of
            // values below 0x80.
            m.state = utf8;
            m.code_point = b & 0x1f;
            m.utf8_left = 1;
            m.utf8_len = 2;
        } else if (b >= 0xe0 && b <= 0xef) {
            m.state = utf8;
            m.code_point = b & 0x0f;
            m.utf8_left = 2;
            m.utf8_len = 3;
        } else if (b >= 0xf0 && b <= 0xf4) {
            m.state = utf8;
            m.code_point = b & 0x07;
            m.utf8_left = 3;
            m.utf8_len = 4;
        } else {
            char buf[40];
            std::snprintf(buf, sizeof buf, "invalid UTF-8 byte 0x%02x", b);
            error(m, buf);
        }
        break;
    case escape:
        if (b == '[') {
            m.seq = "[";
            m.state = csi;
        } else if (b == 'D' || b == 'M') {
            // IND and RI: a move down or up that scrolls the region at its
            // margin.
            m.state = ground;
            m.wrap_pending = false;
            // At the margin the region scrolls and the cursor stays. Elsewhere the cursor moves
            // one row, and at the screen's own edge outside the region nothing happens.
            if (b == 'D' && m.y == m.scroll_bottom)
                delete_lines(m, m.scroll_top, 1);
            else if (b == 'M' && m.y == m.scroll_top)
                insert_lines(m, m.scroll_top, 1);
            else if (b == 'D' && m.y < m.rows - 1)
                ++m.y;
            else if (b == 'M' && m.y > 0)
                --m.y;
        } else {
            m.state = ground;
            error(m, "unknown sequence: ESC " + printable(std::string(1, char(b))));
        }
        break;
    case csi:
        if (b >= 0x20 && b <= 0x3f) {
            m.seq += char(b);
            // Bounds seq when no final byte comes. What follows is then read as ordinary input and
            // may be drawn as text.
            if (m.seq.size() > 64) {
                error(m, "sequence too long: ESC " + printable(m.seq));
                m.state = ground;
            }
        } else if (b >= 0x40 && b <= 0x7e) {
            m.seq += char(b);
            m.state = ground;
            dispatch_csi(m);
        } else {
            // Only a control byte, 0x7f or a byte above it gets here. It is fed again from ground,
            // so an ESC that interrupts a sequence starts a new one.
            error(m, "sequence broken by byte " + printable(std::string(1, char(b))) +
                         ": ESC " + printable(m.seq));
            m.state = ground;
            feed_byte(m, b);
        }
        break;
    case utf8:
        utf8_byte(m, b);
        break;
    }
}

}  // namespace

void model_init(term_model& m, int rows, int cols, bool bce) {
    // Also clears errors, counters and parser state, so a model can be used again.
    m = term_model{};
    m.bce = bce;
    // At least one cell must exist: the cursor starts at 0, 0, and the clamps in go_to need an
    // upper bound that is not negative.
    m.rows = std::max(rows, 1);
    m.cols = std::max(cols, 1);
    m.cells.assign(size_t(m.rows) * m.cols, blank());
    m.other.assign(size_t(m.rows) * m.cols, blank());
    m.scroll_top = 0;
    m.scroll_bottom = m.rows - 1;
}

void model_feed(term_model& m, const char* data, size_t len) {
    m.feeds += 1;
    m.bytes += len;
    for (size_t i = 0; i < len; ++i) feed_byte(m, uint8_t(data[i]));
}

// A row off the screen reads as all blanks, not as an error.
std::string model_row(const term_model& m, int y) {
    std::string s(size_t(m.cols), ' ');
    if (y < 0 || y >= m.rows) return s;
    for (int x = 0; x < m.cols; ++x) s[x] = char(m.cells[size_t(y) * m.cols + x].ch);
    return s;
}

uint16_t model_cell(const term_model& m, int x, int y) {
    if (x < 0 || x >= m.cols || y < 0 || y >= m.rows) return 0;
    const term_cell& c = m.cells[size_t(y) * m.cols + x];
    return uint16_t(c.ch | c.attr << 8);
}

uint8_t model_flags(const term_model& m, int x, int y) {
    if (x < 0 || x >= m.cols || y < 0 || y >= m.rows) return 0;
    return m.cells[size_t(y) * m.cols + x].flags;
}

// Takes a wanted 0x1e20 as met by a blank with attribute 0x17, since only the high nibble counts
// there. A cell in the default background never matches, even when the wanted background is 0.
bool model_shows(const term_model& m, int x, int y, uint16_t want) {
    if (x < 0 || x >= m.cols || y < 0 || y >= m.rows) return false;
    const term_cell& c = m.cells[size_t(y) * m.cols + x];
    const uint8_t ch = (want & 0xff) == 0 ? ' ' : uint8_t(want & 0xff);
    const uint8_t attr = uint8_t(want >> 8);
    if (c.ch != ch || (c.flags & term_default_bg)) return false;
    if (ch == ' ') return (c.attr & 0xf0) == (attr & 0xf0);
    return c.attr == attr && !(c.flags & term_default_fg);
}
