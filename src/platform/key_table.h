#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/key_code.h"
#include "platform/key_decode.h"

// What the terminals' escape sequences mean as PC keys. The decoder finds
// where a sequence ends and splits out its parameters; these tables say which
// key it is. Every function answers 0 for a sequence that is no key.

// Modifier bits as xterm's parameter carries them (parameter - 1).
constexpr unsigned mod_shift = 1;
constexpr unsigned mod_alt = 2;
constexpr unsigned mod_ctrl = 4;

// Numeric parameters of a CSI or SS3 sequence; an empty one is 0. No key
// takes more than three.
struct key_params {
    uint16_t value[3] = {};
    size_t count = 0;
};

// CSI sequence: parameters, then the final byte ('~', a letter, 'u', or
// rxvt's '^', '$', '@'). `mods` are modifiers the bytes before it added (an
// Esc prefix is Alt).
key_code csi_key(const key_params& params, uint8_t final, unsigned mods,
                 const decoder_options& options);

// SS3 sequence (Esc O): cursor keys, F1-F4, the application keypad.
key_code ss3_key(const key_params& params, uint8_t final, unsigned mods);

// The Linux console's F1-F5, Esc [ [ A ... Esc [ [ E.
key_code linux_console_key(uint8_t final, unsigned mods);

// Esc followed by one byte below 0x80: the Alt combination.
key_code esc_byte_key(uint8_t byte);
