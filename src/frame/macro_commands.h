#pragma once
#include <cstdint>

// The editor's own macro: Shift-F7 records the keys read into it until
// Alt-F7, Alt-F7 plays it.
constexpr uint16_t macro_capacity = 80;
extern uint8_t macro_buf[macro_capacity];
extern uint16_t macro_len;
extern int16_t recording;

// Shift-F7 and Alt-F7.
void record_macro();
void play_macro();
