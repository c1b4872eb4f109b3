#pragma once
#include <cstddef>
#include <cstdint>

// The logical video buffer (lvb) and what the terminal shows of it.
//
// Everything the editor draws lands in the lvb, a rows x cols array of cells
// (low byte a code page 437 character, high byte a PC attribute). Showing a
// span only notes that those cells may have changed; video_flush() compares
// the noted rows with a shadow of what the terminal shows and writes just the
// differences (cursor moves, SGR changes, glyphs, and a terminal scroll when
// rows merely moved) in one write().

using cell = uint16_t;

struct video_options {
    bool utf8 = true;           // glyphs as UTF-8; otherwise ASCII stand-ins
    bool mono = false;          // attributes drawn as a monochrome adapter shows them
    bool linux_console = false; // TERM=linux: no cursor-shape reset, clear the screen on leaving
    // The terminal erases (ECH, EL, the rows a scroll brings in) in the
    // current background colour, as xterm, VTE, kitty, tmux and the Linux
    // console do; GNU screen only with "defbce on". Off: nothing erased is
    // taken for more than unknown.
    bool bce = true;
    // Where the bytes go; one call per flush.
    void (*sink)(const char* data, size_t len) = nullptr;
};

struct video_stats {
    uint64_t bytes = 0;   // bytes handed to the sink
    uint64_t writes = 0;  // sink calls
};

// Allocates the lvb (filled with grey blanks, 0x0720) and forgets what the
// terminal shows. May be called again to start over with a new size.
void video_open(int16_t rows, int16_t cols, const video_options& options);
cell* video_lvb();
int16_t video_rows();
int16_t video_cols();
void video_set_mono(bool mono);

// VioShowBuf: the byte range [offset, offset + length) of the lvb (two bytes
// a cell) is to be shown. Flushes by itself when 50 ms have passed since the
// last write, so progress shown during long work reaches the terminal.
void video_show(uint32_t byte_offset, uint32_t byte_length);

// Writes what the noted spans changed; nothing when nothing changed.
void video_flush();

// The clock behind the 50 ms flush: milliseconds of a steady clock. The 50 ms
// count from the first show that is not yet written, so the first change after
// a wait for a key never goes out alone. Tests install their own clock;
// nullptr puts the steady clock back.
using video_clock = int64_t (*)();
void video_set_clock(video_clock clock);

// The terminal's contents are unknown (it showed another screen, it was
// resized, it came back from a stop): the next flush rewrites every cell.
void video_invalidate();

// Terminal modes for the editor's run: the alternate screen, bracketed
// paste, meta-sends-escape, hidden cursor, no auto-wrap. video_leave() undoes
// them in reverse order. Both write at once.
void video_enter();
void video_leave();
// The bytes video_leave() writes, for a signal handler that cannot call it.
const char* video_leave_bytes(size_t* len);

video_stats video_get_stats();
