#pragma once
#include <cstdint>

// Answer keys a message box offers, as a bit set; the box returns the bit
// of the answer chosen.
constexpr int16_t answer_continue = 1;  // SPACE-continue
constexpr int16_t answer_abort = 2;     // ESC-abort
constexpr int16_t answer_retry = 4;     // RETURN-retry
constexpr int16_t answer_cancel = 8;    // ESC-cancel
constexpr int16_t answer_yes = 16;      // Y-yes
constexpr int16_t answer_no = 32;       // N-no

// Shows message (group, code) of the message table with the extra text
// and waits for one of the offered answers.
int16_t show_message(int16_t group, int16_t code, int16_t answers, const char* extra);
int16_t show_message_plain(int16_t group, int16_t code, int16_t answers);
