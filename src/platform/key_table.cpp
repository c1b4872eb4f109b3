#include "platform/key_table.h"

#include <array>

namespace {

// A key's PC codes alone and with Shift, Ctrl and Alt; 0 where the PC has no
// such code, and the key then answers as if that modifier were not held.
struct key_row {
    key_code plain, shift, ctrl, alt;
};

// The PC's precedence: Alt over Ctrl over Shift (Ctrl-Alt-Left is Alt-Left).
constexpr key_code with_mods(const key_row& row, unsigned mods) {
    if ((mods & mod_alt) && row.alt) return row.alt;
    if ((mods & mod_ctrl) && row.ctrl) return row.ctrl;
    if ((mods & mod_shift) && row.shift) return row.shift;
    return row.plain;
}

constexpr key_row up{0x4800, 0x4800, 0x8D00, 0x9800};
constexpr key_row down{0x5000, 0x5000, 0x9100, 0xA000};
constexpr key_row right{0x4D00, 0x4D00, 0x7400, 0x9D00};
constexpr key_row left{0x4B00, 0x4B00, 0x7300, 0x9B00};
constexpr key_row home{0x4700, 0x4700, 0x7700, 0x9700};
constexpr key_row end{0x4F00, 0x4F00, 0x7500, 0x9F00};
constexpr key_row pgup{0x4900, 0x4900, 0x8400, 0x9900};
constexpr key_row pgdn{0x5100, 0x5100, 0x7600, 0xA100};
constexpr key_row ins{0x5200, 0x5200, 0x9200, 0xA200};
constexpr key_row del{0x5300, 0x5300, 0x9300, 0xA300};
constexpr key_row begin{0x4C00, 0x4C00, 0x8F00, 0};  // keypad 5, NumLock off
constexpr key_row tab{0x0009, 0x0F00, 0x9400, 0xA500};
constexpr key_row enter{0x000D, 0x000D, 0x000A, 0x1C00};
constexpr key_row backspace{0x0008, 0x0008, 0x007F, 0x0E00};

constexpr key_row fkey(int n) {  // n = 1 ... 12
    if (n == 11) return {0x8500, 0x8700, 0x8900, 0x8B00};
    if (n == 12) return {0x8600, 0x8800, 0x8A00, 0x8C00};
    auto code = [n](int f1) { return static_cast<key_code>((f1 + n - 1) << 8); };
    return {code(0x3B), code(0x54), code(0x5E), code(0x68)};
}

// A character key of the keypad; Alt and Ctrl reach the PC's keypad codes.
constexpr key_row pad(char ch, key_code ctrl = 0, key_code alt = 0) {
    auto code = static_cast<key_code>(ch);
    return {code, code, ctrl, alt};
}

struct final_key {
    uint8_t final;
    key_row row;
    unsigned mods;  // modifiers the sequence itself stands for
};

// CSI [1;m] letter.
constexpr std::array csi_letters{
    final_key{'A', up, 0},        final_key{'B', down, 0},
    final_key{'C', right, 0},     final_key{'D', left, 0},
    final_key{'E', begin, 0},     final_key{'G', begin, 0},  // G: Linux console
    final_key{'F', end, 0},       final_key{'H', home, 0},
    final_key{'P', fkey(1), 0},   final_key{'Q', fkey(2), 0},
    final_key{'R', fkey(3), 0},   final_key{'S', fkey(4), 0},
    final_key{'Z', tab, mod_shift},
    // rxvt's Shift-arrows
    final_key{'a', up, mod_shift},    final_key{'b', down, mod_shift},
    final_key{'c', right, mod_shift}, final_key{'d', left, mod_shift},
};

// SS3 [m] letter: DECCKM cursor keys, F1-F4 and the DECKPAM keypad.
constexpr std::array ss3_finals{
    final_key{'A', up, 0},       final_key{'B', down, 0},
    final_key{'C', right, 0},    final_key{'D', left, 0},
    final_key{'E', begin, 0},    final_key{'F', end, 0},
    final_key{'H', home, 0},
    final_key{'P', fkey(1), 0},  final_key{'Q', fkey(2), 0},
    final_key{'R', fkey(3), 0},  final_key{'S', fkey(4), 0},
    // rxvt's Ctrl-arrows
    final_key{'a', up, mod_ctrl},    final_key{'b', down, mod_ctrl},
    final_key{'c', right, mod_ctrl}, final_key{'d', left, mod_ctrl},
    final_key{'M', {0x000D, 0x000D, 0x000A, 0xA600}, 0},
    final_key{'j', pad('*', 0x9600, 0x3700), 0},
    final_key{'k', pad('+', 0x9000, 0x4E00), 0},
    final_key{'l', pad('+', 0x9000, 0x4E00), 0},  // xterm's KP_Separator, the console's +
    final_key{'m', pad('-', 0x8E00, 0x4A00), 0},
    final_key{'n', pad('.'), 0},
    final_key{'o', pad('/', 0x9500, 0xA400), 0},
    final_key{'X', pad('='), 0},
    final_key{'p', pad('0'), 0}, final_key{'q', pad('1'), 0},
    final_key{'r', pad('2'), 0}, final_key{'s', pad('3'), 0},
    final_key{'t', pad('4'), 0}, final_key{'u', pad('5'), 0},
    final_key{'v', pad('6'), 0}, final_key{'w', pad('7'), 0},
    final_key{'x', pad('8'), 0}, final_key{'y', pad('9'), 0},
};

struct vt_key {
    uint16_t number;
    key_row row;
    unsigned mods;
};

// VT220 key numbers, CSI n ~. Home and End come as 1 and 4 (tmux, screen,
// the console) or 7 and 8 (rxvt); rxvt and the console number Shift-F3 ...
// Shift-F10 as F13 ... F20.
constexpr std::array vt_keys{
    vt_key{1, home, 0},     vt_key{2, ins, 0},      vt_key{3, del, 0},
    vt_key{4, end, 0},      vt_key{5, pgup, 0},     vt_key{6, pgdn, 0},
    vt_key{7, home, 0},     vt_key{8, end, 0},
    vt_key{11, fkey(1), 0}, vt_key{12, fkey(2), 0}, vt_key{13, fkey(3), 0},
    vt_key{14, fkey(4), 0}, vt_key{15, fkey(5), 0}, vt_key{17, fkey(6), 0},
    vt_key{18, fkey(7), 0}, vt_key{19, fkey(8), 0}, vt_key{20, fkey(9), 0},
    vt_key{21, fkey(10), 0}, vt_key{23, fkey(11), 0}, vt_key{24, fkey(12), 0},
    vt_key{25, fkey(3), mod_shift},  vt_key{26, fkey(4), mod_shift},
    vt_key{28, fkey(5), mod_shift},  vt_key{29, fkey(6), mod_shift},
    vt_key{31, fkey(7), mod_shift},  vt_key{32, fkey(8), mod_shift},
    vt_key{33, fkey(9), mod_shift},  vt_key{34, fkey(10), mod_shift},
};

// xterm's parameter m is 1 + the modifier bits; Meta and kitty's lock bits
// above them have no PC meaning.
constexpr unsigned param_mods(uint16_t m) {
    return m == 0 ? 0 : (m - 1u) & (mod_shift | mod_alt | mod_ctrl);
}

template <typename Table>
const final_key* find_final(const Table& table, uint8_t final) {
    for (const final_key& k : table)
        if (k.final == final) return &k;
    return nullptr;
}

// The keys that CSI u and modifyOtherKeys carry by their character code.
// Only these three have PC codes the legacy bytes cannot give.
const key_row* coded_key(uint16_t code) {
    switch (code) {
        case 9: return &tab;
        case 13: return &enter;
        case 127: return &backspace;
        default: return nullptr;
    }
}

key_code coded(uint16_t code, unsigned mods) {
    const key_row* row = coded_key(code);
    return row ? with_mods(*row, mods) : 0;
}

key_code vt_sequence(const key_params& p, uint8_t final, unsigned mods,
                     const decoder_options& options) {
    if (p.count == 0) return 0;
    uint16_t number = p.value[0];
    if (final == '~') {
        if (number == 27)  // modifyOtherKeys: 27;m;code
            return p.count == 3 ? coded(p.value[2], mods | param_mods(p.value[1])) : 0;
        if (p.count == 1 && number == 200) return key_paste_begin;
        if (p.count == 1 && number == 201) return key_paste_end;
        if (p.count > 2) return 0;
        if (p.count == 2) mods |= param_mods(p.value[1]);
        // rxvt and the console send these bytes for Shift-F1 and Shift-F2,
        // and nothing binds F11 or F12.
        if (options.f11_f12_shifted && p.count == 1 && (number == 23 || number == 24))
            return with_mods(fkey(number - 22), mods | mod_shift);
    } else {
        // rxvt puts the modifier in the final byte and takes no parameter.
        if (p.count != 1) return 0;
        if (final == '^') mods |= mod_ctrl;
        if (final == '$') mods |= mod_shift;
        if (final == '@') mods |= mod_ctrl | mod_shift;
    }
    for (const vt_key& k : vt_keys)
        if (k.number == number) return with_mods(k.row, mods | k.mods);
    return 0;
}

constexpr std::array<key_code, 128> make_esc_bytes() {
    std::array<key_code, 128> t{};
    constexpr uint8_t letters[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
    };
    for (int i = 0; i < 26; ++i) {
        auto code = static_cast<key_code>(letters[i] << 8);
        t['a' + i] = t['A' + i] = code;
        t[1 + i] = code;  // Ctrl-Alt-letter: Alt wins
    }
    // Digits and punctuation with their shifted forms on a US keyboard: the
    // PC gives Alt-Shift-1 the code of Alt-1.
    constexpr char digits[] = "1234567890";
    constexpr char shifted_digits[] = "!@#$%^&*()";
    for (int i = 0; i < 10; ++i)
        t[static_cast<uint8_t>(digits[i])] = t[static_cast<uint8_t>(shifted_digits[i])] =
            static_cast<key_code>((0x78 + i) << 8);
    struct punct {
        char plain, shifted;
        uint8_t scan;
    };
    constexpr punct puncts[] = {
        {'-', '_', 0x82}, {'=', '+', 0x83}, {'[', '{', 0x1A}, {']', '}', 0x1B},
        {';', ':', 0x27}, {'\'', '"', 0x28}, {'`', '~', 0x29}, {'\\', '|', 0x2B},
        {',', '<', 0x33}, {'.', '>', 0x34}, {'/', '?', 0x35},
    };
    for (const punct& p : puncts)
        t[static_cast<uint8_t>(p.plain)] = t[static_cast<uint8_t>(p.shifted)] =
            static_cast<key_code>(p.scan << 8);
    t[' '] = 0x0020;  // the PC's Alt-Space is a plain space
    t[0x00] = 0x7900;  // Ctrl-Alt-2
    t[0x08] = 0x0E00;  // Ctrl-Alt-Backspace
    t[0x09] = 0xA500;  // Alt-Tab
    t[0x0D] = 0x1C00;  // Alt-Enter
    t[0x1B] = 0x0100;  // Alt-Esc
    t[0x1C] = 0x2B00;  // Ctrl-Alt-backslash
    t[0x1D] = 0x1B00;  // Ctrl-Alt-]
    t[0x1E] = 0x7D00;  // Ctrl-Alt-6
    t[0x1F] = 0x8200;  // Ctrl-Alt--
    t[0x7F] = 0x0E00;  // Alt-Backspace
    return t;
}

constexpr std::array<key_code, 128> esc_bytes = make_esc_bytes();

}  // namespace

key_code csi_key(const key_params& p, uint8_t final, unsigned mods,
                 const decoder_options& options) {
    switch (final) {
        case '~':
        case '^':
        case '$':
        case '@':
            return vt_sequence(p, final, mods, options);
        case 'u':  // CSI code [; m] u
            if (p.count == 0 || p.count > 2) return 0;
            return coded(p.value[0], mods | (p.count == 2 ? param_mods(p.value[1]) : 0));
        default:
            break;
    }
    const final_key* k = find_final(csi_letters, final);
    if (!k) return 0;
    // No parameter, or 1;m (xterm puts the modifier second).
    if (p.count > 2 || (p.count >= 1 && p.value[0] > 1)) return 0;
    if (p.count == 2) mods |= param_mods(p.value[1]);
    return with_mods(k->row, mods | k->mods);
}

key_code ss3_key(const key_params& p, uint8_t final, unsigned mods) {
    const final_key* k = find_final(ss3_finals, final);
    if (!k) return 0;
    // Older xterms sent the modifier as SS3's only parameter (Esc O 2 P).
    if (p.count == 1) {
        mods |= param_mods(p.value[0]);
    } else if (p.count == 2 && p.value[0] <= 1) {
        mods |= param_mods(p.value[1]);
    } else if (p.count != 0) {
        return 0;
    }
    return with_mods(k->row, mods | k->mods);
}

key_code linux_console_key(uint8_t final, unsigned mods) {
    if (final < 'A' || final > 'E') return 0;
    return with_mods(fkey(final - 'A' + 1), mods);
}

key_code esc_byte_key(uint8_t byte) { return byte < esc_bytes.size() ? esc_bytes[byte] : 0; }
