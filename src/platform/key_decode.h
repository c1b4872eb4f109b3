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

struct decoder_options {
    bool utf8 = true;         // input is UTF-8; otherwise bytes >= 0x80 are Latin-1
    bool f11_f12_shifted = false;  // rxvt and the Linux console: \e[23~ / \e[24~ are Shift-F1 / Shift-F2
};

struct key_decoder {
    decoder_options options;
    uint8_t held[64];         // bytes of the sequence not yet settled
    size_t held_len = 0;
    bool in_paste = false;    // between \e[200~ and \e[201~
    bool paste_cr = false;    // last pasted byte was CR: a following LF belongs to it
    bool skipping = false;    // inside an overlong unknown sequence, dropping to its end
    std::deque<key_code> out; // decoded keys not yet taken
};

void decoder_init(key_decoder& d, const decoder_options& options);
void decoder_feed(key_decoder& d, const uint8_t* bytes, size_t n);
// True while held bytes may still be the start of a longer sequence.
bool decoder_waiting(const key_decoder& d);
// No more bytes came within the delay: settle the held bytes.
void decoder_timeout(key_decoder& d);
// Takes the next decoded key; false when none is ready.
bool decoder_next(key_decoder& d, key_code* out);
