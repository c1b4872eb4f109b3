#include "platform/key_decode.h"

#include <cstring>

#include "platform/glyphs.h"
#include "platform/key_table.h"

// The held bytes are parsed afresh after every byte that arrives. A parse
// either waits for more, or settles a prefix of the held bytes: one key, or
// nothing for a dropped sequence. Bytes after that prefix are parsed again,
// so a byte that cannot continue a sequence (an Esc, a control byte) ends
// it and then counts on its own.

namespace {

constexpr uint8_t esc = 0x1B;

struct parse_result {
    bool partial;  // the held bytes may still grow into a longer sequence
    size_t len;    // bytes settled
    key_code key;  // 0: settled as nothing
};

constexpr parse_result wait_more{true, 0, 0};

constexpr parse_result settled(size_t len, key_code key) { return {false, len, key}; }

// The bytes the parser looks at. `at_end`: no more will come (the delay
// passed), so nothing may wait.
struct held_bytes {
    const uint8_t* s;
    size_t n;
    bool at_end;

    held_bytes from(size_t i) const { return {s + i, n - i, at_end}; }
};

key_code cp437_key(uint32_t cp) {
    int ch = unicode_to_cp437(cp);
    return ch > 0 ? static_cast<key_code>(ch) : 0;
}

// A character of 0x80 and above: one UTF-8 sequence, or one Latin-1 byte.
parse_result parse_char(held_bytes h, const decoder_options& options) {
    uint8_t lead = h.s[0];
    if (!options.utf8) return settled(1, cp437_key(lead));
    size_t more;
    uint32_t cp;
    // The second byte's range also rules out overlong forms, surrogates and
    // code points beyond U+10FFFF.
    uint8_t lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return settled(1, 0);  // a stray continuation byte, or one UTF-8 never uses
    }
    for (size_t i = 1; i <= more; ++i) {
        if (i == h.n) return h.at_end ? settled(h.n, 0) : wait_more;
        uint8_t b = h.s[i];
        if (b < lo || b > hi) return settled(i, 0);
        cp = cp << 6 | (b & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return settled(more + 1, cp437_key(cp));
}

key_code plain_byte_key(uint8_t b) {
    if (b == 0x00) return 0x0300;  // Ctrl-Space and Ctrl-@: the PC's Ctrl-2, never 0
    if (b == 0x7F) return 0x0008;  // what every terminal sends for Backspace
    return b;
}

// Splits CSI/SS3 parameter bytes into numbers; false for anything no key
// sends (sub-parameters, private markers, too many or too large numbers).
bool split_params(const uint8_t* s, size_t n, key_params& p) {
    p = key_params{};
    if (n == 0) return true;
    p.count = 1;
    uint32_t value = 0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = s[i];
        if (b == ';') {
            if (p.count == 3) return false;
            p.value[p.count++ - 1] = static_cast<uint16_t>(value);
            value = 0;
        } else if (b >= '0' && b <= '9') {
            value = value * 10 + (b - '0');
            if (value > 0xFFFF) return false;
        } else {
            return false;
        }
    }
    p.value[p.count - 1] = static_cast<uint16_t>(value);
    return true;
}

constexpr bool is_final(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// Esc [ ...
parse_result parse_csi(held_bytes h, unsigned mods, const decoder_options& options) {
    if (h.n == 2) return h.at_end ? settled(2, esc_byte_key('[')) : wait_more;
    // The Linux console's F1-F5 are Esc [ [ A ... E: the second '[' would be
    // a final byte to the generic parser.
    if (h.s[2] == '[') {
        if (h.n == 3) return h.at_end ? settled(3, 0) : wait_more;
        uint8_t f = h.s[3];
        if (f < 0x20 || f > 0x7E) return settled(3, 0);
        return settled(4, linux_console_key(f, mods));
    }
    // X10 mouse report: three raw bytes follow, whatever they are.
    if (h.s[2] == 'M') {
        if (h.n < 6) return h.at_end ? settled(h.n, 0) : wait_more;
        return settled(6, 0);
    }
    bool private_marker = h.s[2] >= '<' && h.s[2] <= '?';
    for (size_t i = 2; i < h.n; ++i) {
        uint8_t b = h.s[i];
        // rxvt ends Shift-keys with '$', an intermediate byte to ECMA-48; only
        // replies to private queries (never made) use it that way.
        bool rxvt_shift = b == '$' && !private_marker;
        if (is_final(b) || rxvt_shift) {
            key_params p;
            bool ok = !private_marker && split_params(h.s + 2, i - 2, p);
            return settled(i + 1, ok ? csi_key(p, b, mods, options) : 0);
        }
        if (b < 0x20 || b > 0x3F) return settled(i, 0);
    }
    return h.at_end ? settled(h.n, 0) : wait_more;
}

// Esc O ...
parse_result parse_ss3(held_bytes h, unsigned mods) {
    if (h.n == 2) return h.at_end ? settled(2, esc_byte_key('O')) : wait_more;
    for (size_t i = 2; i < h.n; ++i) {
        uint8_t b = h.s[i];
        if (is_final(b)) {
            key_params p;
            bool ok = split_params(h.s + 2, i - 2, p);
            return settled(i + 1, ok ? ss3_key(p, b, mods) : 0);
        }
        if (b < 0x30 || b > 0x3F) return settled(i, 0);
    }
    return h.at_end ? settled(h.n, 0) : wait_more;
}

// OSC (Esc ]) and DCS (Esc P), ended by BEL or ST (Esc \). Alone they are
// Alt-] and Alt-Shift-P. A control byte other than those cannot be in the
// string: it ends it, so a stray Esc ] cannot swallow the keys after it.
parse_result parse_string(held_bytes h) {
    for (size_t i = 2; i < h.n; ++i) {
        uint8_t b = h.s[i];
        if (b == 0x07) return settled(i + 1, 0);
        if (b == esc) {
            if (i + 1 == h.n) break;
            return h.s[i + 1] == '\\' ? settled(i + 2, 0) : settled(i, 0);
        }
        if (b < 0x20) return settled(i, 0);
    }
    if (!h.at_end) return wait_more;
    return settled(h.n, h.n == 2 ? esc_byte_key(h.s[1]) : 0);
}

// Esc and a byte that is not Esc.
parse_result parse_escape(held_bytes h, unsigned mods, const decoder_options& options) {
    uint8_t b = h.s[1];
    if (b == '[') return parse_csi(h, mods, options);
    if (b == 'O') return parse_ss3(h, mods);
    if (b == ']' || b == 'P') return parse_string(h);
    if (b < 0x80) return settled(2, esc_byte_key(b));
    // Alt with a character beyond ASCII: the PC has no such key.
    parse_result r = parse_char(h.from(1), options);
    return r.partial ? r : settled(r.len + 1, 0);
}

parse_result parse_keys(held_bytes h, const decoder_options& options) {
    uint8_t b = h.s[0];
    if (b != esc) return b < 0x80 ? settled(1, plain_byte_key(b)) : parse_char(h, options);
    if (h.n == 1) return h.at_end ? settled(1, 0x001B) : wait_more;
    if (h.s[1] != esc) return parse_escape(h, 0, options);
    // Esc Esc: Alt + the key sequence after it (rxvt's Alt keys), else Alt-Esc.
    if (h.n == 2) return h.at_end ? settled(2, 0x0100) : wait_more;
    if (h.s[2] != '[' && h.s[2] != 'O') return settled(2, 0x0100);
    parse_result r = parse_escape(h.from(1), mod_alt, options);
    return r.partial ? r : settled(r.len + 1, r.key);
}

// Inside a paste every byte is text; only the end marker is looked for.
parse_result parse_paste(held_bytes h, const decoder_options& options) {
    static constexpr uint8_t end_marker[] = {esc, '[', '2', '0', '1', '~'};
    uint8_t b = h.s[0];
    if (b == esc) {
        for (size_t i = 1; i < h.n; ++i)
            if (h.s[i] != end_marker[i]) return settled(1, esc);
        if (h.n == sizeof end_marker) return settled(h.n, key_paste_end);
        return h.at_end ? settled(1, esc) : wait_more;
    }
    if (b < 0x80) return settled(1, b);  // NUL comes out as 0: dropped
    return parse_char(h, options);
}

void deliver(key_decoder& d, key_code key) {
    if (d.in_paste) {
        if (key == key_paste_end) {
            d.in_paste = false;
        } else if (key == 0) {
            return;
        } else if (key == '\n') {
            // CR, LF and CR LF are each one line end.
            bool after_cr = d.paste_cr;
            d.paste_cr = false;
            if (after_cr) return;
            key = '\r';
        } else {
            d.paste_cr = key == '\r';
        }
    } else {
        if (key == 0) return;
        if (key == key_paste_begin) {
            d.in_paste = true;
            d.paste_cr = false;
            d.paste_bytes = 0;
        }
    }
    d.out.push_back(key);
}

void end_paste(key_decoder& d) {
    if (d.in_paste) deliver(d, key_paste_end);
}

void settle_held(key_decoder& d, bool at_end) {
    while (d.held_len > 0) {
        held_bytes h{d.held, d.held_len, at_end};
        const bool pasted = d.in_paste;
        parse_result r = pasted ? parse_paste(h, d.options) : parse_keys(h, d.options);
        if (r.partial) return;
        key_code key = d.skipping ? 0 : r.key;
        d.skipping = false;
        d.held_len -= r.len;
        std::memmove(d.held, d.held + r.len, d.held_len);
        deliver(d, key);
        if (pasted && d.in_paste) {
            d.paste_bytes += r.len;
            if (d.paste_bytes >= d.options.paste_cap) end_paste(d);
        }
    }
}

// Only a CSI, SS3 or control string outgrows the buffer. What decides how it
// ends is its start (the introducer and the first byte, which shows a
// private marker) and, in a string, a last Esc that may begin ST; the rest
// goes, and the sequence is dropped when it ends.
void shrink_held(key_decoder& d) {
    size_t start = d.held[1] == esc ? 1 : 0;
    bool string = d.held[start + 1] == ']' || d.held[start + 1] == 'P';
    bool last_esc = d.held[d.held_len - 1] == esc;
    d.held_len = start + (string ? 2 : 3);
    if (string && last_esc) d.held[d.held_len++] = esc;
    d.skipping = true;
}

}  // namespace

void decoder_init(key_decoder& d, const decoder_options& options) {
    d = key_decoder{};
    d.options = options;
}

void decoder_feed(key_decoder& d, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (d.held_len == sizeof d.held) shrink_held(d);
        d.held[d.held_len++] = bytes[i];
        settle_held(d, false);
    }
}

bool decoder_waiting(const key_decoder& d) { return d.held_len > 0; }

void decoder_timeout(key_decoder& d) { settle_held(d, true); }

int decoder_wait_ms(const key_decoder& d, int esc_delay_ms) {
    if (decoder_waiting(d)) return esc_delay_ms;
    return d.in_paste ? paste_quiet_ms : -1;
}

void decoder_wait_passed(key_decoder& d) {
    if (decoder_waiting(d))
        decoder_timeout(d);
    else
        end_paste(d);
}

bool decoder_next(key_decoder& d, key_code* out) {
    if (d.out.empty()) return false;
    *out = d.out.front();
    d.out.pop_front();
    return true;
}
