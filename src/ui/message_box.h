#pragma once
#include <cstdint>

#include "ui/message_table.h"

// Answer keys a box offers, as a bit set; a box returns the bit of the
// answer chosen.
constexpr int16_t answer_continue = 1;  // SPACE-continue
constexpr int16_t answer_abort = 2;     // ESC-abort
constexpr int16_t answer_retry = 4;     // RETURN-retry
constexpr int16_t answer_cancel = 8;    // ESC-cancel
constexpr int16_t answer_yes = 16;      // Y-yes
constexpr int16_t answer_no = 32;       // N-no

// Shows message (group, code) of the message table with an extra line of
// text (usually a file name; never null) and waits for one of the offered
// answers.
int16_t show_message(int16_t group, int16_t code, int16_t answers, const char* extra);
int16_t show_message_plain(int16_t group, int16_t code, int16_t answers);
inline int16_t show_message(message_id m, int16_t answers, const char* extra) {
    return show_message(m.group, m.code, answers, extra);
}
inline int16_t show_message_plain(message_id m, int16_t answers) { return show_message_plain(m.group, m.code, answers); }

// An error of the system's file services: the error's locus and class, the
// system's own text for the code, and the file in use.
int16_t critical_error_box(int16_t locus, int16_t error_class, int code, int16_t answers, const char* file_name);
