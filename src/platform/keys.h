/*
 * Gives compile-time names to the codes that stand for key presses, so that code comparing a key
 * need not spell out numbers. Nothing here runs or holds state. The low byte separates the two
 * kinds: it is nonzero for a character key and zero for a key known by its scan code, which then
 * sits in the high byte. The value 0 belongs to neither kind and stays free to mean no key.
 * Modifiers are not separate bits: each combination has a code of its own, so Ctrl or Alt cannot
 * be masked off a code to find the plain key.
 */
#pragma once
#include "platform/key_code.h"

// The keys by name, as a PC keyboard codes them: a character key is its
// character, every other key its scan code times 256. Shift with a cursor
// key, and Shift with an Alt letter or digit, give the unshifted code; where
// two keys share a code (Ctrl-H and Backspace) both names are here. The
// paste markers the terminal layer adds are in key_code.h.

// Character keys.
constexpr key_code key_ctrl_a = 0x01;
// A Ctrl letter is the low five bits of its ASCII code: B is 0x42, and 0x42 & 0x1F is 0x02.
constexpr key_code key_ctrl_b = 0x02;
constexpr key_code key_ctrl_c = 0x03;
constexpr key_code key_ctrl_d = 0x04;
constexpr key_code key_ctrl_e = 0x05;
constexpr key_code key_ctrl_f = 0x06;
constexpr key_code key_ctrl_g = 0x07;
// Equal to key_backspace; likewise Ctrl-I is key_tab, Ctrl-J key_ctrl_enter and Ctrl-M key_enter.
// A switch that lists both names of such a pair does not compile, and a binding on one name also
// catches the other.
constexpr key_code key_ctrl_h = 0x08;
constexpr key_code key_ctrl_i = 0x09;
constexpr key_code key_ctrl_j = 0x0A;
constexpr key_code key_ctrl_k = 0x0B;
constexpr key_code key_ctrl_l = 0x0C;
constexpr key_code key_ctrl_m = 0x0D;
constexpr key_code key_ctrl_n = 0x0E;
constexpr key_code key_ctrl_o = 0x0F;
constexpr key_code key_ctrl_p = 0x10;
constexpr key_code key_ctrl_q = 0x11;
constexpr key_code key_ctrl_r = 0x12;
constexpr key_code key_ctrl_s = 0x13;
constexpr key_code key_ctrl_t = 0x14;
constexpr key_code key_ctrl_u = 0x15;
constexpr key_code key_ctrl_v = 0x16;
constexpr key_code key_ctrl_w = 0x17;
constexpr key_code key_ctrl_x = 0x18;
constexpr key_code key_ctrl_y = 0x19;
constexpr key_code key_ctrl_z = 0x1A;
// The five-bit rule goes on past Z: backslash is 0x5C, which gives 0x1C. The value skipped before
// it, 0x1B, is what Ctrl-[ would give and is named key_esc.
constexpr key_code key_ctrl_backslash = 0x1C;
constexpr key_code key_ctrl_rbracket = 0x1D;
// From ^ (0x5E), which is Shift-6 on a US keyboard; the next one comes from _ (0x5F), which shares
// the minus key.
constexpr key_code key_ctrl_6 = 0x1E;
constexpr key_code key_ctrl_minus = 0x1F;

constexpr key_code key_backspace = 0x08;
constexpr key_code key_tab = 0x09;
constexpr key_code key_ctrl_enter = 0x0A;
constexpr key_code key_enter = 0x0D;
constexpr key_code key_esc = 0x1B;
constexpr key_code key_space = 0x20;
// Many terminals send this byte for plain Backspace, so the byte alone does not tell the two keys
// apart.
constexpr key_code key_ctrl_backspace = 0x7F;

// Ctrl-2 (Ctrl-@, Ctrl-Space on a terminal): the character 0 would be no
// key, so the PC gives it a scan code.
constexpr key_code key_ctrl_2 = 0x0300;

// Alt with a letter.
constexpr key_code key_alt_q = 0x1000;
constexpr key_code key_alt_w = 0x1100;
constexpr key_code key_alt_e = 0x1200;
constexpr key_code key_alt_r = 0x1300;
constexpr key_code key_alt_t = 0x1400;
constexpr key_code key_alt_y = 0x1500;
constexpr key_code key_alt_u = 0x1600;
constexpr key_code key_alt_i = 0x1700;
constexpr key_code key_alt_o = 0x1800;
constexpr key_code key_alt_p = 0x1900;
// Scan codes follow the rows of the keyboard, not the alphabet: Q to P are 0x10 to 0x19, A to L
// 0x1E to 0x26, Z to M 0x2C to 0x32. An Alt letter therefore needs a table; arithmetic on the
// character does not give its code.
constexpr key_code key_alt_a = 0x1E00;
constexpr key_code key_alt_s = 0x1F00;
constexpr key_code key_alt_d = 0x2000;
constexpr key_code key_alt_f = 0x2100;
constexpr key_code key_alt_g = 0x2200;
constexpr key_code key_alt_h = 0x2300;
constexpr key_code key_alt_j = 0x2400;
constexpr key_code key_alt_k = 0x2500;
constexpr key_code key_alt_l = 0x2600;
constexpr key_code key_alt_z = 0x2C00;
constexpr key_code key_alt_x = 0x2D00;
constexpr key_code key_alt_c = 0x2E00;
constexpr key_code key_alt_v = 0x2F00;
constexpr key_code key_alt_b = 0x3000;
constexpr key_code key_alt_n = 0x3100;
constexpr key_code key_alt_m = 0x3200;

// Alt with a digit or a punctuation key of the main keyboard.
constexpr key_code key_alt_1 = 0x7800;
// For digits 1 to 9 the high byte is 0x77 plus the digit, so 5 gives 0x7C. The digit 0 breaks the
// rule: it comes after 9, at 0x81, as on the keyboard.
constexpr key_code key_alt_2 = 0x7900;
constexpr key_code key_alt_3 = 0x7A00;
constexpr key_code key_alt_4 = 0x7B00;
constexpr key_code key_alt_5 = 0x7C00;
constexpr key_code key_alt_6 = 0x7D00;
constexpr key_code key_alt_7 = 0x7E00;
constexpr key_code key_alt_8 = 0x7F00;
// From 0x8000 up the top bit of 16 is set: a signed 16-bit variable would not hold these codes as
// positive values.
constexpr key_code key_alt_9 = 0x8000;
constexpr key_code key_alt_0 = 0x8100;
constexpr key_code key_alt_minus = 0x8200;
constexpr key_code key_alt_equals = 0x8300;
// The punctuation keys from here on fill gaps in the letter rows: the brackets follow P at 0x19,
// the semicolon follows L at 0x26, the comma follows M at 0x32.
constexpr key_code key_alt_lbracket = 0x1A00;
constexpr key_code key_alt_rbracket = 0x1B00;
constexpr key_code key_alt_semicolon = 0x2700;
constexpr key_code key_alt_quote = 0x2800;
constexpr key_code key_alt_backquote = 0x2900;
constexpr key_code key_alt_backslash = 0x2B00;
constexpr key_code key_alt_comma = 0x3300;
constexpr key_code key_alt_period = 0x3400;
constexpr key_code key_alt_slash = 0x3500;

// Alt and Shift with the editing keys that are characters alone.
constexpr key_code key_alt_esc = 0x0100;
constexpr key_code key_alt_backspace = 0x0E00;
// This is Tab's own scan code, 0x0F; it is free for the shifted key because plain Tab is the
// character 0x09.
constexpr key_code key_shift_tab = 0x0F00;
constexpr key_code key_ctrl_tab = 0x9400;
constexpr key_code key_alt_tab = 0xA500;
constexpr key_code key_alt_enter = 0x1C00;

// Function keys.
constexpr key_code key_f1 = 0x3B00;
constexpr key_code key_f2 = 0x3C00;
constexpr key_code key_f3 = 0x3D00;
constexpr key_code key_f4 = 0x3E00;
constexpr key_code key_f5 = 0x3F00;
constexpr key_code key_f6 = 0x4000;
constexpr key_code key_f7 = 0x4100;
constexpr key_code key_f8 = 0x4200;
constexpr key_code key_f9 = 0x4300;
constexpr key_code key_f10 = 0x4400;
// Not next to F10 at 0x44: ranges and offsets that work for F1 to F10 must treat F11 and F12
// apart.
constexpr key_code key_f11 = 0x8500;
constexpr key_code key_f12 = 0x8600;

// Shift adds 0x19 to the high byte for F1 to F10: 0x3B becomes 0x54.
constexpr key_code key_shift_f1 = 0x5400;
constexpr key_code key_shift_f2 = 0x5500;
constexpr key_code key_shift_f3 = 0x5600;
constexpr key_code key_shift_f4 = 0x5700;
constexpr key_code key_shift_f5 = 0x5800;
constexpr key_code key_shift_f6 = 0x5900;
constexpr key_code key_shift_f7 = 0x5A00;
constexpr key_code key_shift_f8 = 0x5B00;
constexpr key_code key_shift_f9 = 0x5C00;
constexpr key_code key_shift_f10 = 0x5D00;
constexpr key_code key_shift_f11 = 0x8700;
constexpr key_code key_shift_f12 = 0x8800;

// Ctrl adds 0x23 for F1 to F10, so F1's 0x3B becomes 0x5E, right after Shift-F10.
constexpr key_code key_ctrl_f1 = 0x5E00;
constexpr key_code key_ctrl_f2 = 0x5F00;
constexpr key_code key_ctrl_f3 = 0x6000;
constexpr key_code key_ctrl_f4 = 0x6100;
constexpr key_code key_ctrl_f5 = 0x6200;
constexpr key_code key_ctrl_f6 = 0x6300;
constexpr key_code key_ctrl_f7 = 0x6400;
constexpr key_code key_ctrl_f8 = 0x6500;
constexpr key_code key_ctrl_f9 = 0x6600;
constexpr key_code key_ctrl_f10 = 0x6700;
constexpr key_code key_ctrl_f11 = 0x8900;
constexpr key_code key_ctrl_f12 = 0x8A00;

// Alt adds 0x2D for F1 to F10. F11 and F12 instead go up by 2 with each step from plain to Shift,
// Ctrl and Alt: F11 is 0x85, 0x87, 0x89, 0x8B.
constexpr key_code key_alt_f1 = 0x6800;
constexpr key_code key_alt_f2 = 0x6900;
constexpr key_code key_alt_f3 = 0x6A00;
constexpr key_code key_alt_f4 = 0x6B00;
constexpr key_code key_alt_f5 = 0x6C00;
constexpr key_code key_alt_f6 = 0x6D00;
constexpr key_code key_alt_f7 = 0x6E00;
constexpr key_code key_alt_f8 = 0x6F00;
constexpr key_code key_alt_f9 = 0x7000;
constexpr key_code key_alt_f10 = 0x7100;
constexpr key_code key_alt_f11 = 0x8B00;
constexpr key_code key_alt_f12 = 0x8C00;

// The cursor block, and the keypad's 5 with NumLock off.
constexpr key_code key_home = 0x4700;
constexpr key_code key_up = 0x4800;
constexpr key_code key_pgup = 0x4900;
// The block has holes at 0x4A and 0x4E, which are the keypad's minus and plus and are used below
// with Alt.
constexpr key_code key_left = 0x4B00;
constexpr key_code key_pad_5 = 0x4C00;
constexpr key_code key_right = 0x4D00;
constexpr key_code key_end = 0x4F00;
constexpr key_code key_down = 0x5000;
constexpr key_code key_pgdn = 0x5100;
constexpr key_code key_ins = 0x5200;
constexpr key_code key_del = 0x5300;

// With Ctrl there is no common offset from the plain codes: Home goes from 0x47 to 0x77, Up from
// 0x48 to 0x8D. Each key has to be looked up.
constexpr key_code key_ctrl_home = 0x7700;
constexpr key_code key_ctrl_up = 0x8D00;
constexpr key_code key_ctrl_pgup = 0x8400;
constexpr key_code key_ctrl_left = 0x7300;
constexpr key_code key_ctrl_pad_5 = 0x8F00;
constexpr key_code key_ctrl_right = 0x7400;
constexpr key_code key_ctrl_end = 0x7500;
constexpr key_code key_ctrl_down = 0x9100;
constexpr key_code key_ctrl_pgdn = 0x7600;
constexpr key_code key_ctrl_ins = 0x9200;
constexpr key_code key_ctrl_del = 0x9300;

// With Alt the high byte is the plain one plus 0x50: Home's 0x47 becomes 0x97, and Del's 0x53
// becomes 0xA3.
constexpr key_code key_alt_home = 0x9700;
constexpr key_code key_alt_up = 0x9800;
constexpr key_code key_alt_pgup = 0x9900;
constexpr key_code key_alt_left = 0x9B00;
constexpr key_code key_alt_right = 0x9D00;
constexpr key_code key_alt_end = 0x9F00;
constexpr key_code key_alt_down = 0xA000;
constexpr key_code key_alt_pgdn = 0xA100;
constexpr key_code key_alt_ins = 0xA200;
constexpr key_code key_alt_del = 0xA300;

// The keypad's operators and Enter with Ctrl or Alt; alone they are their
// characters.
constexpr key_code key_ctrl_pad_minus = 0x8E00;
constexpr key_code key_ctrl_pad_plus = 0x9000;
constexpr key_code key_ctrl_pad_slash = 0x9500;
constexpr key_code key_ctrl_pad_star = 0x9600;
constexpr key_code key_alt_pad_star = 0x3700;
// Differs from key_alt_minus (0x8200) on the main keyboard, so a command meant for both keys must
// test both codes.
constexpr key_code key_alt_pad_minus = 0x4A00;
constexpr key_code key_alt_pad_plus = 0x4E00;
constexpr key_code key_alt_pad_slash = 0xA400;
// Likewise distinct from key_alt_enter (0x1C00). This is the highest code named here.
constexpr key_code key_alt_pad_enter = 0xA600;
