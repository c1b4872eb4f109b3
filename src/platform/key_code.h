#pragma once
#include <cstdint>

// A key as the editor sees it: 1-255 an ordinary character (code page 437),
// otherwise the PC scan code times 256 (F1 = 0x3B00); 0 is no key.
// keys.h names them.
using key_code = uint16_t;

// Extended codes the terminal layer adds; nothing binds them, so a reader
// that does not know them ignores them.
constexpr key_code key_paste_begin = 0xFE00;
constexpr key_code key_paste_end = 0xFF00;
