#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A small terminal for tests: it takes the bytes the editor writes and keeps
// the screen they draw, so a test reads back characters and attributes
// instead of comparing escape sequences.
//
// It knows what the editor sends and nothing more: printable ASCII and UTF-8
// (turned back into code page 437), CR, BEL (counted in `bells`), CUP (H and
// f), CUU/CUD/CUF/CUB, SGR 0 1 4 5 7 22 24 25 27 30-37 39 40-47 49 90-97,
// DECSTBM, IND, RI, IL, DL, ED 0/1/2, EL 0/1/2, ECH, DECSCUSR (the space-q
// cursor shape), and the private modes 1049 (alternate screen), 2004
// (bracketed paste), 1036 (meta sends escape), 25 (cursor visible) and 7
// (auto-wrap). Anything else (an unknown sequence, another raw control byte,
// invalid UTF-8, a character code page 437 lacks, a cursor move off the
// screen or across a scroll margin) is appended as one line to `errors`; a
// test that expects clean output checks that `errors` stays empty. Sequences
// may be split across feeds.
//
// Erasing works as in xterm, VTE, kitty, the Linux console and the rest
// (background colour erase): the cells that ED, EL, ECH, IL, DL and a scroll
// clear become blanks in the current SGR background with the default
// foreground (term_default_fg, attr colour 7) and no bold, underline, blink
// or reverse.
//
// ICH and DCH (CSI n @, CSI n P) shift the rest of the cursor's row right or
// left as xterm does, and the cells they open are erased as above.
//
// Use:
//     term_model m;
//     model_init(m, 25, 80);
//     model_feed(m, bytes, len);          // as often as output comes
//     model_row(m, 3)                     // row 3 as code page 437 characters
//     model_cell(m, 0, 3)                 // char | attr << 8, like an lvb cell

// term_cell.flags: SGR state the PC attribute does not hold.
constexpr uint8_t term_bold = 0x01;
constexpr uint8_t term_underline = 0x02;
constexpr uint8_t term_blink = 0x04;
constexpr uint8_t term_reverse = 0x08;
constexpr uint8_t term_default_fg = 0x10;  // SGR 39 or reset: attr shows colour 7
constexpr uint8_t term_default_bg = 0x20;  // SGR 49 or reset: attr shows colour 0

struct term_cell {
    uint8_t ch = ' ';     // code page 437 character
    uint8_t attr = 0x07;  // PC attribute: fg | bg << 4 | blink << 7
    uint8_t flags = term_default_fg | term_default_bg;
};

struct term_model {
    int rows = 0;
    int cols = 0;
    std::vector<term_cell> cells;  // rows x cols, the screen shown now
    std::vector<term_cell> other;  // the normal screen while the alternate one shows
    int x = 0;                     // cursor, 0-based
    int y = 0;
    bool wrap_pending = false;     // auto-wrap on and the last column written

    // Erasing in the current background; off, in the default colours (GNU
    // screen without "defbce on").
    bool bce = true;

    // Modes, as a terminal starts.
    bool alt_screen = false;
    bool bracketed_paste = false;
    bool cursor_visible = true;
    bool auto_wrap = true;
    bool meta_sends_escape = false;
    int cursor_shape = -1;         // last DECSCUSR parameter, -1 before any
    int scroll_top = 0;            // scroll region, 0-based, inclusive
    int scroll_bottom = 0;

    // The pen SGR has set.
    uint8_t fg = 7;
    uint8_t bg = 0;
    uint8_t flags = term_default_fg | term_default_bg;

    uint64_t bytes = 0;            // bytes fed so far
    uint64_t feeds = 0;            // model_feed calls so far
    uint64_t bells = 0;            // BEL bytes heard
    std::string errors;            // one line per thing not understood

    // Parser state between feeds.
    int state = 0;
    std::string seq;               // bytes of the open sequence after ESC
    uint32_t code_point = 0;
    int utf8_left = 0;
    int utf8_len = 0;
};

// A blank screen of rows x cols, default modes, cursor home, no errors.
void model_init(term_model& m, int rows, int cols, bool bce = true);
void model_feed(term_model& m, const char* data, size_t len);
// Row y as code page 437 characters, one byte per column.
std::string model_row(const term_model& m, int y);
// char | attr << 8 of the cell at column x, row y.
uint16_t model_cell(const term_model& m, int x, int y);
// term_cell.flags of the cell at column x, row y.
uint8_t model_flags(const term_model& m, int x, int y);
// The cell at column x, row y looks as lvb cell `want` (char | attr << 8,
// character 0 a blank) asks on a colour terminal: the same character in
// the same attribute, in colours SGR set, except that a blank shows no
// foreground (an erased one has the default foreground), so blanks compare
// by background and blink only. The check for what a user would see;
// model_cell tells the foreground of a blank too.
bool model_shows(const term_model& m, int x, int y, uint16_t want);
