#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/key_code.h"

// Turns the bytes a terminal sends into key_codes. A pure state machine: it
// never reads or sleeps. The reader feeds what arrived; when decoder_waiting()
// says a sequence is still open (a lone Esc, "\e[", half a UTF-8 character),
// the reader waits up to the Esc delay for more bytes and, if none come,
// calls decoder_timeout() to settle what is held.
//
// A paste whose end marker never comes must not take every later key for
// text: it ends after paste_quiet_ms without a byte, or once it holds
// paste_cap bytes. decoder_wait_ms() and decoder_wait_passed() cover both
// waits for a reader that keeps time.

// A paste with nothing arriving for this long has lost its end marker.
constexpr int paste_quiet_ms = 1000;
// The most a paste holds; the bytes after it are keys again.
constexpr size_t paste_cap_bytes = size_t(64) << 20;

struct decoder_options {
    bool utf8 = true;         // input is UTF-8; otherwise bytes >= 0x80 are Latin-1
    bool f11_f12_shifted = false;  // rxvt and the Linux console: \e[23~ / \e[24~ are Shift-F1 / Shift-F2
    size_t paste_cap = paste_cap_bytes;
};

struct key_decoder {
    decoder_options options;
    uint8_t held[64];         // bytes of the sequence not yet settled
    size_t held_len = 0;
    bool in_paste = false;    // between \e[200~ and \e[201~
    bool paste_cr = false;    // last pasted byte was CR: a following LF belongs to it
    size_t paste_bytes = 0;   // bytes of the open paste so far
    bool skipping = false;    // inside an overlong unknown sequence, dropping to its end
    std::deque<key_code> out; // decoded keys not yet taken
};

void decoder_init(key_decoder& d, const decoder_options& options);
void decoder_feed(key_decoder& d, const uint8_t* bytes, size_t n);
// True while held bytes may still be the start of a longer sequence.
bool decoder_waiting(const key_decoder& d);
// No more bytes came within the delay: settle the held bytes.
void decoder_timeout(key_decoder& d);
// How long the reader waits for a byte before calling decoder_wait_passed():
// esc_delay_ms while held bytes may still grow, paste_quiet_ms inside a
// paste, -1 (as long as it takes) otherwise.
int decoder_wait_ms(const key_decoder& d, int esc_delay_ms);
// That wait passed with no byte: the held bytes settle, or, with none held,
// an open paste ends (key_paste_end).
void decoder_wait_passed(key_decoder& d);
// Takes the next decoded key; false when none is ready.
bool decoder_next(key_decoder& d, key_code* out);
