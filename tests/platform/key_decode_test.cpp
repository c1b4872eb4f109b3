/*
 * Tests the decoder that turns terminal input bytes into key codes. Expectations come from two
 * sources: a tab-separated key table read from the test data, and scripts written in the same
 * escape notation. Both pass through unescape and feed into a fresh key_decoder per case, and the
 * keys are read back with decoder_next. Since some bytes could be a key or the start of a longer
 * sequence, the tests also play the reader's part, letting the delay pass through decoder_timeout
 * and the longer wait through decoder_wait_passed. Later tests cover pastes, malformed input, long
 * bursts and random bytes, where no unknown key may come out.
 */
#include "platform/key_decode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/keys.h"

namespace {

using keys = std::vector<key_code>;

// The notation of the key table: \e \t \r \n \b \0 \177 \xHH; a backslash
// that begins none of these is the byte itself (the row "\e\").
std::string unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        std::string_view rest = text.substr(i + 1);
        if (c != '\\' || rest.empty()) {
            out += c;
            continue;
        }
        // Each continue here belongs to the for loop, not the switch, so a matched escape skips
        // the longer forms below. Only default breaks out to them.
        switch (rest[0]) {
            case 'e': out += '\x1b'; ++i; continue;
            case 't': out += '\t'; ++i; continue;
            case 'r': out += '\r'; ++i; continue;
            case 'n': out += '\n'; ++i; continue;
            case 'b': out += '\b'; ++i; continue;
            case '0': out += '\0'; ++i; continue;
            default: break;
        }
        // Compared as a whole, so a backslash before any other digits starting with 1 stays a
        // plain backslash followed by those digits.
        if (rest.substr(0, 3) == "177") {
            out += '\x7f';
            i += 3;
        } else if (rest.size() >= 3 && rest[0] == 'x') {
            // Exactly two digits are taken, so \x07a is the byte 7 and then the letter a, where a
            // C++ literal would draw the a into the number. The first character after the x must
            // be a hex digit, or stoi throws. Values above 0x7F, such as c3, go into a char here
            // and come back as the same byte through the cast in feed.
            out += static_cast<char>(std::stoi(std::string(rest.substr(1, 2)), nullptr, 16));
            i += 3;
        } else {
            // Only the backslash is written; the character after it is handled by the next round,
            // so two backslashes in a row give two bytes.
            out += '\\';
        }
    }
    return out;
}

// One row of the table: bytes is notation after unescape, key the code those bytes must decode to.
// The notation is kept because failure messages print it, and because one test picks out rows by
// it.
struct key_row {
    std::string notation;
    std::string bytes;
    key_code key;
    std::string name;
};

// Columns are notation, name and the code in hex; whatever follows a third tab is ignored. When
// there is no third tab, t3 is npos and the length handed to substr is cut at the end of the line.
// A file that can't be opened gives an empty list, not an error, which is why loads_every_row
// checks the size.
std::vector<key_row> load_key_table() {
    std::ifstream in(TOV_TEST_DATA "/terminal-keys.tsv");
    std::vector<key_row> rows;
    std::string line;
    std::getline(in, line);  // column names
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        size_t t1 = line.find('\t');
        size_t t2 = line.find('\t', t1 + 1);
        size_t t3 = line.find('\t', t2 + 1);
        key_row row;
        row.notation = line.substr(0, t1);
        row.bytes = unescape(row.notation);
        row.name = line.substr(t1 + 1, t2 - t1 - 1);
        row.key = static_cast<key_code>(std::stoul(line.substr(t2 + 1, t3 - t2 - 1), nullptr, 16));
        rows.push_back(row);
    }
    return rows;
}

// Four hex digits put the scan code and the character side by side in failure messages: 0x1E00
// prints as 1E00, and the letter a as 0061.
std::string hex(key_code k) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", k);
    return buf;
}

// The space after each code keeps neighbours apart, so two lists give the same string only when
// they hold the same keys in the same order.
std::string hex(const keys& ks) {
    std::string s;
    for (key_code k : ks) s += hex(k) + " ";
    return s;
}

// Takes keys until decoder_next reports none. It lets no time pass, so bytes the decoder still
// holds as a possible sequence stay held.
keys drain(key_decoder& d) {
    keys out;
    key_code k;
    while (decoder_next(d, &k)) out.push_back(k);
    return out;
}

// The length travels with the pointer, so NUL bytes inside the input reach the decoder instead of
// ending it.
void feed(key_decoder& d, std::string_view bytes) {
    decoder_feed(d, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The reader's last step: the delay passes with nothing more.
keys finish(key_decoder& d) {
    // The timeout is given only when the decoder holds something, as a reader would do. A lone Esc
    // therefore comes out as a key here, while input that is already settled is just drained.
    if (decoder_waiting(d)) decoder_timeout(d);
    return drain(d);
}

// The decoder sees the whole input at once, with the final delay only after the last byte.
keys decode_whole(const std::string& bytes, decoder_options options = {}) {
    key_decoder d;
    decoder_init(d, options);
    feed(d, bytes);
    return finish(d);
}

// Each byte is a feed of its own, with no timeout between them. The result must equal
// decode_whole's, so a sequence may be cut at any byte without changing its meaning.
keys decode_bytewise(const std::string& bytes, decoder_options options = {}) {
    key_decoder d;
    decoder_init(d, options);
    for (char c : bytes) feed(d, std::string_view(&c, 1));
    return finish(d);
}

// Read once, on first use, and shared by the tests that walk the table.
const std::vector<key_row>& key_table() {
    static const std::vector<key_row> rows = load_key_table();
    return rows;
}

TEST(key_table, loads_every_row) {
    // Guards the table tests below against passing on an unread file.
    ASSERT_GT(key_table().size(), 400u);
    // The expected string is built with a count because the literal "\0" would convert to an empty
    // string. The check also shows that unescape keeps a NUL.
    EXPECT_EQ(key_table().front().bytes, std::string(1, '\0'));
}

// The braces build a list of exactly one key, so a row fails when its bytes give no key or an
// extra one, not just a wrong one.
TEST(key_table, every_row_in_one_feed) {
    for (const key_row& row : key_table())
        EXPECT_EQ(decode_whole(row.bytes), keys{row.key})
            << row.notation << " (" << row.name << ")";
}

// Catches state that is lost between feeds, which the test above can't see.
TEST(key_table, every_row_byte_by_byte) {
    for (const key_row& row : key_table())
        EXPECT_EQ(decode_bytewise(row.bytes), keys{row.key})
            << row.notation << " (" << row.name << ")";
}

// The editor and its tests use the names of keys.h, so a wrong code there
// would bind and test the same wrong key: each name is checked against the
// key table's name for it. A row matches its name alone, before a
// parenthesis, or as one of the names it lists with " / ".
TEST(key_table, named_keys_have_the_table_codes) {
    // Every matching row must carry the code, not just the first, since several byte sequences may
    // stand for one key. The loop splits the listed names: for "X / Y" it compares "X", moves at
    // from 0 to 4, compares "Y", finds no further slash and stops with at at npos. A name that
    // itself holds " (" can match only by the full row name, because listed is cut there.
    auto check = [](const std::string& name, key_code key) {
        size_t found = 0;
        for (const key_row& row : key_table()) {
            std::string listed = row.name.substr(0, row.name.find(" ("));
            bool match = row.name == name || listed == name;
            for (size_t at = 0; !match && at != std::string::npos;) {
                size_t slash = listed.find(" / ", at);
                match = listed.substr(at, slash - at) == name;
                at = slash == std::string::npos ? slash : slash + 3;
            }
            if (!match) continue;
            ++found;
            EXPECT_EQ(hex(row.key), hex(key)) << name << ": " << row.notation;
        }
        // Without this, a name misspelled here or gone from the table would match no row and pass
        // with nothing compared.
        EXPECT_GT(found, 0u) << name << " is not in the key table";
    };
    // In alphabetical order, because the loop below derives the letter from the index: 0 is A, 25
    // is Z.
    const key_code ctrl_letters[26] = {
        key_ctrl_a, key_ctrl_b, key_ctrl_c, key_ctrl_d, key_ctrl_e, key_ctrl_f, key_ctrl_g, key_ctrl_h, key_ctrl_i,
        key_ctrl_j, key_ctrl_k, key_ctrl_l, key_ctrl_m, key_ctrl_n, key_ctrl_o, key_ctrl_p, key_ctrl_q, key_ctrl_r,
        key_ctrl_s, key_ctrl_t, key_ctrl_u, key_ctrl_v, key_ctrl_w, key_ctrl_x, key_ctrl_y, key_ctrl_z,
    };
    const key_code alt_letters[26] = {
        key_alt_a, key_alt_b, key_alt_c, key_alt_d, key_alt_e, key_alt_f, key_alt_g, key_alt_h, key_alt_i,
        key_alt_j, key_alt_k, key_alt_l, key_alt_m, key_alt_n, key_alt_o, key_alt_p, key_alt_q, key_alt_r,
        key_alt_s, key_alt_t, key_alt_u, key_alt_v, key_alt_w, key_alt_x, key_alt_y, key_alt_z,
    };
    for (int i = 0; i < 26; ++i) {
        const std::string letter(1, char('A' + i));
        // Ctrl-I and Ctrl-M are Tab and Enter, which the table names instead.
        if (letter != "I" && letter != "M") check("Ctrl-" + letter, ctrl_letters[i]);
        check("Alt-" + letter, alt_letters[i]);
        // Shift makes no difference with Alt: both names must lead to the same code.
        check("Alt-Shift-" + letter, alt_letters[i]);
    }
    const key_code alt_digits[10] = {key_alt_0, key_alt_1, key_alt_2, key_alt_3, key_alt_4,
                                     key_alt_5, key_alt_6, key_alt_7, key_alt_8, key_alt_9};
    for (int i = 0; i < 10; ++i) check("Alt-" + std::to_string(i), alt_digits[i]);
    // The bare name and the codes for it alone and with each modifier. The loop below puts the
    // prefixes in front, so {"F1", ...} checks F1, Shift-F1, Ctrl-F1 and Alt-F1.
    struct modified {
        const char* name;
        key_code plain, shift, ctrl, alt;
    };
    const modified fkeys[] = {
        {"F1", key_f1, key_shift_f1, key_ctrl_f1, key_alt_f1},
        {"F2", key_f2, key_shift_f2, key_ctrl_f2, key_alt_f2},
        {"F3", key_f3, key_shift_f3, key_ctrl_f3, key_alt_f3},
        {"F4", key_f4, key_shift_f4, key_ctrl_f4, key_alt_f4},
        {"F5", key_f5, key_shift_f5, key_ctrl_f5, key_alt_f5},
        {"F6", key_f6, key_shift_f6, key_ctrl_f6, key_alt_f6},
        {"F7", key_f7, key_shift_f7, key_ctrl_f7, key_alt_f7},
        {"F8", key_f8, key_shift_f8, key_ctrl_f8, key_alt_f8},
        {"F9", key_f9, key_shift_f9, key_ctrl_f9, key_alt_f9},
        {"F10", key_f10, key_shift_f10, key_ctrl_f10, key_alt_f10},
        {"F11", key_f11, key_shift_f11, key_ctrl_f11, key_alt_f11},
        {"F12", key_f12, key_shift_f12, key_ctrl_f12, key_alt_f12},
        // Shift with a cursor key is the key alone.
        {"Home", key_home, key_home, key_ctrl_home, key_alt_home},
        {"Up", key_up, key_up, key_ctrl_up, key_alt_up},
        {"PgUp", key_pgup, key_pgup, key_ctrl_pgup, key_alt_pgup},
        {"Left", key_left, key_left, key_ctrl_left, key_alt_left},
        {"Right", key_right, key_right, key_ctrl_right, key_alt_right},
        {"End", key_end, key_end, key_ctrl_end, key_alt_end},
        {"Down", key_down, key_down, key_ctrl_down, key_alt_down},
        {"PgDn", key_pgdn, key_pgdn, key_ctrl_pgdn, key_alt_pgdn},
        {"Ins", key_ins, key_ins, key_ctrl_ins, key_alt_ins},
        {"Del", key_del, key_del, key_ctrl_del, key_alt_del},
        {"Tab", key_tab, key_shift_tab, key_ctrl_tab, key_alt_tab},
    };
    for (const modified& k : fkeys) {
        check(k.name, k.plain);
        check(std::string("Shift-") + k.name, k.shift);
        check(std::string("Ctrl-") + k.name, k.ctrl);
        check(std::string("Alt-") + k.name, k.alt);
    }
    // Names that don't follow the prefix pattern, spelled just as the table spells them. Those
    // with a parenthesis need the whole row name to match.
    const std::pair<const char*, key_code> others[] = {
        {"Backspace", key_backspace},
        {"Ctrl-Backspace", key_ctrl_backspace},
        {"Alt-Backspace", key_alt_backspace},
        {"Enter", key_enter},
        {"Ctrl-Enter", key_ctrl_enter},
        {"Alt-Enter", key_alt_enter},
        {"Esc", key_esc},
        {"Alt-Esc", key_alt_esc},
        {"Ctrl-2", key_ctrl_2},
        {"Ctrl-\\", key_ctrl_backslash},
        {"Ctrl-]", key_ctrl_rbracket},
        {"Ctrl-6", key_ctrl_6},
        {"Ctrl--", key_ctrl_minus},
        {"Alt--", key_alt_minus},
        {"Alt-=", key_alt_equals},
        {"Alt-[", key_alt_lbracket},
        {"Alt-]", key_alt_rbracket},
        {"Alt-;", key_alt_semicolon},
        {"Alt-'", key_alt_quote},
        {"Alt-`", key_alt_backquote},
        {"Alt-\\", key_alt_backslash},
        {"Alt-,", key_alt_comma},
        {"Alt-.", key_alt_period},
        {"Alt-/", key_alt_slash},
        {"Keypad 5 (Begin)", key_pad_5},
        {"paste begins (bracketed paste)", key_paste_begin},
        {"paste ends (bracketed paste)", key_paste_end},
    };
    for (const auto& [name, key] : others) check(name, key);
}

// rxvt and the Linux console send the F11 and F12 bytes for Shift-F1 and
// Shift-F2; the rest of the table stays as it is.
TEST(key_table, f11_f12_shifted) {
    struct shifted_case {
        const char* notation;
        key_code key;
    };
    // The option changes only the plain sequences and the same ones after an extra Esc. Where the
    // bytes name the modifier themselves, by a parameter or by a final $ or ^, the key stays F11
    // or F12.
    const shifted_case cases[] = {
        {R"(\e[23~)", key_shift_f1},  {R"(\e[24~)", key_shift_f2},
        {R"(\e\e[23~)", key_alt_f1}, {R"(\e\e[24~)", key_alt_f2},  // Alt-Shift-F1 in rxvt
        {R"(\e[23;2~)", key_shift_f11}, {R"(\e[24;5~)", key_ctrl_f12},
        {R"(\e[23$)", key_shift_f11},  {R"(\e[24^)", key_ctrl_f12},
    };
    decoder_options shifted;
    shifted.f11_f12_shifted = true;
    for (const shifted_case& c : cases) {
        std::string bytes = unescape(c.notation);
        EXPECT_EQ(decode_whole(bytes, shifted), keys{c.key}) << c.notation;
        EXPECT_EQ(decode_bytewise(bytes, shifted), keys{c.key}) << c.notation;
    }
    // The four notations whose meaning the option changes are skipped, having been checked above.
    // Every other row must decode as it does without the option.
    for (const key_row& row : key_table()) {
        if (row.notation == R"(\e[23~)" || row.notation == R"(\e[24~)" ||
            row.notation == R"(\e\e[23~)" || row.notation == R"(\e\e[24~)")
            continue;
        EXPECT_EQ(decode_whole(row.bytes, shifted), keys{row.key}) << row.notation;
    }
}

// A script of feeds; `timeout` in it is the delay passing with nothing read,
// `waited` the reader's whole wait (decoder_wait_ms) passing with nothing.
const std::string timeout = "<timeout>";
// Steps are compared with these two strings before unescaping, so a script can't feed either text
// as input.
const std::string waited = "<waited>";

// One scenario: the steps are played in order on a single decoder, and expected lists all the keys
// that come out over the whole script. The default for options lets most cases leave it off.
struct script_case {
    const char* what;
    std::vector<std::string> steps;  // in the key table's notation
    keys expected;
    decoder_options options = {};
};

// Keys are collected only at the end, so those from early steps wait in the decoder's queue
// through later feeds and timeouts. finish adds a last timeout if something is still held, so a
// script that stops inside a sequence is settled too.
keys run(const script_case& c) {
    key_decoder d;
    decoder_init(d, c.options);
    for (const std::string& step : c.steps) {
        if (step == timeout)
            decoder_timeout(d);
        else if (step == waited)
            decoder_wait_passed(d);
        else
            feed(d, unescape(step));
    }
    return finish(d);
}

void run_all(const std::vector<script_case>& cases) {
    // The lists are compared as hex text so that a failure shows readable codes.
    for (const script_case& c : cases) EXPECT_EQ(hex(run(c)), hex(c.expected)) << c.what;
}

// What an Esc means depends on what follows before the delay passes. Alone it becomes Esc; with a
// letter, Alt and that letter; with [ or O it may open a sequence, and only the delay makes it
// Alt-[ or Alt-O. Once parameters have arrived there is no such key to fall back on, so \e[1;5 at
// a timeout gives nothing. A second Esc adds Alt to a following sequence, but before a plain
// letter the pair is Alt-Esc and the letter stands alone.
TEST(key_decode, esc_timing) {
    run_all({
        {"lone Esc", {R"(\e)", timeout}, {key_esc}},
        {"Esc x in one feed", {R"(\ex)"}, {key_alt_x}},
        {"Esc, then x before the delay", {R"(\e)", "x"}, {key_alt_x}},
        {"Esc, timeout, x", {R"(\e)", timeout, "x"}, {key_esc, 'x'}},
        {"Esc then [ then timeout", {R"(\e)", "[", timeout}, {key_alt_lbracket}},
        {"Esc [ then A", {R"(\e[)", "A"}, {key_up}},
        {"Esc O then timeout", {R"(\eO)", timeout}, {key_alt_o}},
        {"Esc O then P", {R"(\eO)", "P"}, {key_f1}},
        {"Esc ] then timeout", {R"(\e])", timeout}, {key_alt_rbracket}},
        {"Esc Esc then timeout", {R"(\e\e)", timeout}, {key_alt_esc}},
        {"Esc Esc then a letter", {R"(\e\ex)"}, {key_alt_esc, 'x'}},
        {"Esc Esc Esc", {R"(\e\e\e)", timeout}, {key_alt_esc, key_esc}},
        {"Esc Esc then a sequence in a later feed", {R"(\e\e)", R"([A)"}, {key_alt_up}},
        {"Esc Esc, timeout, a sequence", {R"(\e\e)", timeout, R"(\e[A)"}, {key_alt_esc, key_up}},
        {"Esc Esc [ then timeout", {R"(\e\e[)", timeout}, {key_alt_lbracket}},
        {"Esc, timeout, sequence", {R"(\e)", timeout, R"(\e[B)"}, {key_esc, key_down}},
        {"Alt with a modified sequence", {R"(\e\e[1;5C)"}, {key_alt_right}},
        {"Alt-Shift-1 is Alt-1", {R"(\e!)"}, {key_alt_1}},
        {"Alt-Shift-[ is Alt-[", {R"(\e{)"}, {key_alt_lbracket}},
        {"Alt with a character beyond ASCII", {R"(\e\xc3\xa9a)"}, {'a'}},
        {"Esc ends an open sequence", {R"(\e[1\e[B)"}, {key_down}},
        {"a control byte ends an open sequence", {R"(\e[1;)", R"(\r)"}, {key_enter}},
        {"an incomplete sequence at timeout", {R"(\e[1;5)", timeout, "a"}, {'a'}},
        {"half the Linux console F1 at timeout", {R"(\e[[)", timeout, "a"}, {'a'}},
    });
}

// The keypad's operators, Enter and 5 with Ctrl or Alt, which the key table
// does not list.
TEST(key_decode, keypad_with_modifiers) {
    // The digit between O and the final letter is the modifier: one plus 2 for Alt or 4 for Ctrl,
    // hence 3 and 5. The keypad's 5 uses the [ form instead, with the modifier as second
    // parameter.
    run_all({
        {"Ctrl-keypad *", {R"(\eO5j)"}, {key_ctrl_pad_star}},
        {"Alt-keypad *", {R"(\eO3j)"}, {key_alt_pad_star}},
        {"Ctrl-keypad +", {R"(\eO5k)"}, {key_ctrl_pad_plus}},
        {"Alt-keypad +", {R"(\eO3k)"}, {key_alt_pad_plus}},
        {"Ctrl-keypad -", {R"(\eO5m)"}, {key_ctrl_pad_minus}},
        {"Alt-keypad -", {R"(\eO3m)"}, {key_alt_pad_minus}},
        {"Ctrl-keypad /", {R"(\eO5o)"}, {key_ctrl_pad_slash}},
        {"Alt-keypad /", {R"(\eO3o)"}, {key_alt_pad_slash}},
        {"Alt-keypad Enter", {R"(\eO3M)"}, {key_alt_pad_enter}},
        {"Ctrl-keypad 5", {R"(\e[1;5E)"}, {key_ctrl_pad_5}},
    });
}

// One decoder serves all the rounds, so each timeout must leave it ready for the next opening,
// with nothing carried over.
TEST(key_decode, nothing_comes_out_while_waiting) {
    key_decoder d;
    decoder_init(d, {});
    for (const char* open : {R"(\e)", R"(\e[)", R"(\e\e)", R"(\e[1;)", R"(\xe2\x96)"}) {
        feed(d, unescape(open));
        EXPECT_TRUE(decoder_waiting(d)) << open;
        EXPECT_TRUE(drain(d).empty()) << open;
        decoder_timeout(d);
        EXPECT_FALSE(decoder_waiting(d)) << open;
        // Throws away what the timeout released, such as the Esc of the first round; otherwise the
        // next round's check for an empty queue would find it.
        drain(d);
    }
    feed(d, "ab");
    EXPECT_FALSE(decoder_waiting(d));
    // The extra parentheses keep the preprocessor from splitting the macro's argument at the comma
    // inside the braces.
    EXPECT_EQ(drain(d), (keys{'a', 'b'}));
}

// Both DEL and BS mean Backspace here, and LF is Ctrl-Enter. Inside a paste the same bytes are
// treated as text, as the paste test shows.
TEST(key_decode, plain_bytes) {
    run_all({
        {"text", {"az Z~"}, {'a', 'z', ' ', 'Z', '~'}},
        {"DEL is Backspace, BS stays", {R"(\177\b)"}, {key_backspace, key_backspace}},
        {"NUL is Ctrl-2", {R"(\0)"}, {key_ctrl_2}},
        {"LF and CR", {R"(\n\r)"}, {key_ctrl_enter, key_enter}},
    });
}

// Characters come out as their code page 437 codes: c3 a9 is U+00E9, which is 0x82 there. A
// character that page lacks gives no key at all. Malformed input is dropped as well, but a byte
// that cuts a character short is read afresh: in e2 c3 a9 the e2 is lost and c3 a9 still gives
// 0x82.
TEST(key_decode, utf8) {
    decoder_options latin1;
    // Each byte above 0x7F is then a character by itself, so e9 alone gives the 0x82 that takes
    // two bytes in UTF-8.
    latin1.utf8 = false;
    run_all({
        {"e acute", {R"(\xc3\xa9)"}, {0x82}},
        {"u umlaut", {R"(\xc3\xbc)"}, {0x81}},
        {"medium shade", {R"(\xe2\x96\x92)"}, {0xB1}},
        {"smiling face", {R"(\xe2\x98\xba)"}, {0x01}},
        {"four-byte character without a code", {R"(\xf0\x9f\x98\x80a)"}, {'a'}},
        {"euro sign without a code", {R"(\xe2\x82\xacb)"}, {'b'}},
        {"split in two feeds", {R"(\xc3)", R"(\xa9)"}, {0x82}},
        {"split in three feeds", {R"(\xe2)", R"(\x96)", R"(\x92)"}, {0xB1}},
        {"half a character at timeout", {R"(\xc3)", timeout, "a"}, {'a'}},
        {"stray continuation bytes", {R"(\x80\xbfa)"}, {'a'}},
        {"bytes UTF-8 never uses", {R"(\xc0\xc1\xf5\xffa)"}, {'a'}},
        {"overlong two-byte slash", {R"(\xc0\xafa)"}, {'a'}},
        {"overlong three-byte", {R"(\xe0\x80\xafa)"}, {'a'}},
        {"overlong four-byte", {R"(\xf0\x80\x80\xafa)"}, {'a'}},
        {"surrogate", {R"(\xed\xa0\x80a)"}, {'a'}},
        {"beyond U+10FFFF", {R"(\xf4\x90\x80\x80a)"}, {'a'}},
        {"cut short by ASCII", {R"(\xc3a)"}, {'a'}},
        {"cut short by a new lead byte", {R"(\xe2\xc3\xa9)"}, {0x82}},
        {"cut short by a key sequence", {R"(\xe2\x96\e[A)"}, {key_up}},
        {"Latin-1 e acute", {R"(\xe9)"}, {0x82}, latin1},
        {"Latin-1 u umlaut and degree", {R"(\xfc\xb0)"}, {0x81, 0xF8}, latin1},
        {"Latin-1 no-break space", {R"(\xa0)"}, {0xFF}, latin1},
        {"Latin-1 C1 and unmapped", {R"(\x85\xa9a)"}, {'a'}, latin1},
        {"Latin-1 reads UTF-8 bytes singly", {R"(\xc3\xbc)"}, {0xAC}, latin1},  // Ã has no code, ¼ is 0xAC
    });
}

// Between the markers only the exact end marker has a meaning; arrows, Esc and even another begin
// marker come out byte by byte as text. Bytes that could start the end marker are held, across
// feeds if need be, and become text when the next byte doesn't fit or the delay passes. After
// \e[20 and a timeout, a following 1~ is therefore text and the paste goes on.
TEST(key_decode, paste) {
    constexpr key_code begin = key_paste_begin, end = key_paste_end;
    decoder_options latin1;
    latin1.utf8 = false;
    // Line ends in a paste all become one CR: CR LF gives one, a lone LF gives one, LF LF gives
    // two, and CR CR LF gives two. The decoder has to remember a CR across feeds and timeouts, or
    // the LF arriving later would count as a second line.
    run_all({
        {"markers", {R"(\e[200~ab\e[201~)"}, {begin, 'a', 'b', end}},
        {"empty paste", {R"(\e[200~\e[201~)"}, {begin, end}},
        {"keys again after the end", {R"(\e[200~a\e[201~\e[A\177)"}, {begin, 'a', end, key_up, key_backspace}},
        {"CR LF, CR, LF, LF LF", {R"(\e[200~a\r\nb\rc\nd\n\ne\e[201~)"},
         {begin, 'a', '\r', 'b', '\r', 'c', '\r', 'd', '\r', '\r', 'e', end}},
        {"CR CR LF", {R"(\e[200~\r\r\n\e[201~)"}, {begin, '\r', '\r', end}},
        {"CR LF across feeds", {R"(\e[200~a\r)", R"(\nb\e[201~)"}, {begin, 'a', '\r', 'b', end}},
        {"CR LF across a timeout", {R"(\e[200~a\r)", timeout, R"(\nb\e[201~)"},
         {begin, 'a', '\r', 'b', end}},
        {"control bytes are text, NUL dropped", {R"(\e[200~\t\x01\b\177\0x\e[201~)"},
         {begin, '\t', 0x01, 0x08, 0x7F, 'x', end}},
        {"Esc and a key sequence are text", {R"(\e[200~\e[A\e\e[201~)"},
         {begin, key_esc, '[', 'A', key_esc, end}},
        {"begin marker inside is text", {R"(\e[200~\e[200~\e[201~)"},
         {begin, key_esc, '[', '2', '0', '0', '~', end}},
        {"almost the end marker", {R"(\e[200~\e[20\e[201~)"}, {begin, key_esc, '[', '2', '0', end}},
        {"end marker split across feeds", {R"(\e[200~ab\e[2)", R"(01~c)"}, {begin, 'a', 'b', end, 'c'}},
        {"Esc at timeout is text", {R"(\e[200~a\e)", timeout, R"(b\e[201~)"}, {begin, 'a', key_esc, 'b', end}},
        {"half an end marker at timeout is text", {R"(\e[200~\e[20)", timeout, R"(1~\e[201~)"},
         {begin, key_esc, '[', '2', '0', '1', '~', end}},
        {"UTF-8 in a paste", {R"(\e[200~\xc3\xa9\xe2\x82\xac\xe2\x96\x92\e[201~)"}, {begin, 0x82, 0xB1, end}},
        {"UTF-8 split in a paste", {R"(\e[200~\xc3)", R"(\xa9\e[201~)"}, {begin, 0x82, end}},
        {"Latin-1 in a paste", {R"(\e[200~\xe9\e[201~)"}, {begin, 0x82, end}, latin1},
        {"a paste with no end", {R"(\e[200~a\e[Bb)", timeout, R"(\e)", timeout},
         {begin, 'a', key_esc, '[', 'B', 'b', key_esc}},
        {"a paste that ends much later", {R"(\e[200~a)", timeout, R"(\e[201~\e[B)"}, {begin, 'a', end, key_down}},
    });
}

// A paste whose end marker is lost ends when the reader's wait passes with
// no byte, or at its size cap; then the bytes are keys again (Alt-X quits).
TEST(key_decode, paste_without_its_end) {
    // The wait works in stages: if part of an end marker is held, the first wait turns it into
    // text and only the next one ends the paste. Ending also forgets a CR, so an LF after it is a
    // key again.
    constexpr key_code begin = key_paste_begin, end = key_paste_end, alt_x = key_alt_x;
    decoder_options cap8;
    // Small caps put the limit within a few bytes. With 8, the letters a to h are text, the end
    // marker is made up after h, and i is a key. Bytes of a real end marker don't use up the cap:
    // seven letters and then the marker end the paste normally.
    cap8.paste_cap = 8;
    decoder_options cap3;
    // The third byte falls inside the second two-byte character. The paste ends only once that
    // character is complete, so both 0x82 come before the end and the x after it.
    cap3.paste_cap = 3;
    run_all({
        {"the wait ends it", {R"(\e[200~ab)", waited, R"(\ex)"}, {begin, 'a', 'b', end, alt_x}},
        {"the Esc delay does not", {R"(\e[200~ab)", timeout, R"(\ex)", waited}, {begin, 'a', 'b', key_esc, 'x', end}},
        {"held bytes settle first, as text", {R"(\e[200~a\e[20)", waited, waited, R"(\e[A)"},
         {begin, 'a', 0x1B, '[', '2', '0', end, key_up}},
        {"a CR waiting for its LF", {R"(\e[200~a\r)", waited, R"(\nb)"}, {begin, 'a', '\r', end, 0x000A, 'b'}},
        {"nothing to end outside a paste", {"a", waited, "b"}, {'a', 'b'}},
        {"the lost end marker, late, is a key of its own", {R"(\e[200~a)", waited, R"(\e[201~b)"},
         {begin, 'a', end, end, 'b'}},
        {"the cap ends it", {R"(\e[200~abcdefghij\e[B)"}, {begin, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', end, 'i', 'j', key_down}, cap8},
        {"the cap across feeds", {R"(\e[200~abcde)", R"(fghij)"}, {begin, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', end, 'i', 'j'}, cap8},
        {"the cap counts bytes, not characters", {R"(\e[200~\xc3\xa9\xc3\xa9x)"}, {begin, 0x82, 0x82, end, 'x'}, cap3},
        {"a new paste has its own count", {R"(\e[200~ab\e[201~\e[200~cdefghij)"},
         {begin, 'a', 'b', end, begin, 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', end}, cap8},
        {"an end marker within the cap ends it as usual", {R"(\e[200~abcdefg\e[201~h)"},
         {begin, 'a', 'b', 'c', 'd', 'e', 'f', 'g', end, 'h'}, cap8},
    });
}

// The given Esc delay of 25 comes back whenever bytes are held, even inside a paste. With nothing
// held, an open paste gives its own longer wait, and outside one the answer is -1.
TEST(key_decode, waits_the_reader_keeps) {
    struct wait_case {
        const char* fed;
        int want;
    };
    const wait_case cases[] = {
        {"", -1},
        {R"(ab)", -1},
        {R"(\e)", 25},
        {R"(\e[1;)", 25},
        {R"(\e[200~)", paste_quiet_ms},
        {R"(\e[200~ab)", paste_quiet_ms},
        {R"(\e[200~ab\e[20)", 25},  // maybe the end marker: the Esc delay first
        {R"(\e[200~ab\e[201~)", -1},
    };
    for (const wait_case& c : cases) {
        key_decoder d;
        decoder_init(d, {});
        feed(d, unescape(c.fed));
        EXPECT_EQ(decoder_wait_ms(d, 25), c.want) << c.fed;
    }
}

// With the default cap, a paste ends after 64 MiB; Alt-X after it is a key.
TEST(key_decode, default_paste_cap_is_64_mib) {
    // 64 chunks of 1 MiB make exactly the cap, so the end must arrive with the last byte fed. Keys
    // are counted and dropped after each chunk, which keeps the queue to about one chunk's worth.
    key_decoder d;
    decoder_init(d, {});
    feed(d, "\x1b[200~");
    const std::string chunk(1 << 20, 'x');
    size_t text = 0;
    size_t text_at_end = 0;
    key_code k = 0;
    for (int i = 0; i < 64; ++i) {
        feed(d, chunk);
        while (decoder_next(d, &k)) {
            if (k == 'x') ++text;
            // Notes how much text had come before the end. It stays 0 if no end arrives, so the
            // check below fails in that case as well as when the paste ends early.
            if (k == key_paste_end) text_at_end = text;
        }
    }
    EXPECT_EQ(text, size_t(64) << 20);
    EXPECT_EQ(text_at_end, size_t(64) << 20) << "ended at the cap, not before";
    // Were the paste still open, these two bytes would come out as an Esc and an x of text. The
    // hex escape stops at the x because that is no hex digit.
    feed(d, "\x1bx");
    EXPECT_EQ(drain(d), keys{key_alt_x});
}

// Sequences that mean no key must vanish whole. Most cases put a plain letter right behind: if too
// few bytes were dropped, the rest would show up as keys, and if too many, the letter would be
// missing. An Esc or a control byte that cuts a sequence off is not part of it and still counts,
// as in the cases ending in Up or Enter.
TEST(key_decode, dropped_sequences) {
    // These strings are in notation, not bytes, so \e takes two characters. That is why substr(2)
    // below leaves the text from the [ on, ready to follow a double Esc, and why the cut at 50
    // falls among the parameters and splits no escape.
    std::string long_csi = R"(\e[)";
    for (int i = 0; i < 100; ++i) long_csi += "1;";
    std::string long_osc = R"(\e])";
    long_osc += std::string(200, 'x');
    std::string long_private = R"(\e[?)" + std::string(100, '1');
    run_all({
        {"unknown final byte", {R"(\e[5zab)"}, {'a', 'b'}},
        {"unknown key number", {R"(\e[99~a)"}, {'a'}},
        {"unknown modifier position", {R"(\e[2;5Aa)"}, {'a'}},
        {"too many parameters", {R"(\e[1;2;3;4~a)"}, {'a'}},
        {"huge parameter", {R"(\e[99999999999~a)"}, {'a'}},
        {"sub-parameters", {R"(\e[1:2Aa)"}, {'a'}},
        {"intermediate byte", {R"(\e[1 qa)"}, {'a'}},
        {"modified paste marker", {R"(\e[200;5~a)"}, {'a'}},
        {"cursor position report", {R"(\e[12;40Ra)"}, {'a'}},
        {"device attributes", {R"(\e[?64;1;2ca)"}, {'a'}},
        {"mode report", {R"(\e[?2004;1$ya)"}, {'a'}},
        {"SGR mouse press and release", {R"(\e[<0;3;4M\e[<0;3;4ma)"}, {'a'}},
        {"urxvt mouse", {R"(\e[32;10;5Ma)"}, {'a'}},
        {"X10 mouse", {R"(\e[M !!a)"}, {'a'}},
        {"X10 mouse split", {R"(\e[M )", R"(!)", R"(!a)"}, {'a'}},
        {"focus in and out", {R"(\e[I\e[Oa)"}, {'a'}},
        {"unknown CSI u", {R"(\e[105;6ua)"}, {'a'}},
        {"unknown modifyOtherKeys", {R"(\e[27;5;105~a)"}, {'a'}},
        {"unknown SS3", {R"(\eOza)"}, {'a'}},
        {"unknown Linux console key", {R"(\e[[Za)"}, {'a'}},
        {"OSC ended by BEL", {R"(\e]11;rgb:0000/0000/0000\x07a)"}, {'a'}},
        {"OSC ended by ST", {R"(\e]0;title\e\x5ca)"}, {'a'}},
        {"OSC split before ST", {R"(\e]0;title\e)", R"(\x5ca)"}, {'a'}},
        {"DCS", {R"(\eP1$r0m\e\x5ca)"}, {'a'}},
        {"OSC cut by a sequence", {R"(\e]0;ti\e[A)"}, {key_up}},
        {"OSC cut by a control byte", {R"(\e]0;ti\r)"}, {key_enter}},
        {"overlong parameter list", {long_csi + "Aa"}, {'a'}},
        {"overlong parameter list in feeds", {long_csi.substr(0, 50), long_csi.substr(50), "Ab"}, {'b'}},
        {"overlong sequence whose tail looks like a key", {R"(\e[)" + std::string(100, '0') + "Aa"}, {'a'}},
        {"overlong parameter list cut by Esc", {long_csi + R"(\e[A)"}, {key_up}},
        {"overlong private sequence", {long_private + R"($yb)"}, {'b'}},
        {"overlong parameter list at timeout", {long_csi, timeout, "c"}, {'c'}},
        {"overlong OSC", {long_osc + R"(\x07b)"}, {'b'}},
        {"overlong OSC ended by ST", {long_osc + R"(\e)", R"(\x5cb)"}, {'b'}},
        {"overlong OSC at timeout", {long_osc, timeout, "c"}, {'c'}},
        {"Alt with an overlong sequence", {R"(\e\e)" + long_csi.substr(2) + "Ad"}, {'d'}},
    });
}

// The first burst is 20000 bytes in a single feed, giving 10000 keys before any is taken out. A
// queue that dropped or reordered keys when full would show here.
TEST(key_decode, burst_keeps_every_key_in_order) {
    std::string burst;
    keys expected;
    for (int i = 0; i < 5000; ++i) {
        burst += static_cast<char>('a' + i % 26);
        burst += "\x1b[A";
        expected.push_back(static_cast<key_code>('a' + i % 26));
        expected.push_back(key_up);
    }
    EXPECT_EQ(decode_whole(burst), expected);

    std::string paste = "\x1b[200~" + std::string(20000, 'x') + "\x1b[201~";
    keys pasted = decode_whole(paste);
    // Every x plus the two markers. It is an ASSERT because front and back must not be called on
    // an empty list.
    ASSERT_EQ(pasted.size(), 20002u);
    EXPECT_EQ(pasted.front(), key_paste_begin);
    EXPECT_EQ(pasted.back(), key_paste_end);
}

// Codes a PC keyboard gives, and the two paste markers: the decoder must
// never make up another.
bool known_key(key_code k) {
    // Plain characters have a zero high byte. The other codes have a zero low byte and the scan
    // code above it, so a value with both parts set, such as 0x1E41, is refused by the next line.
    // Zero itself is not a character and must pass the scan code list.
    if (k >= 0x01 && k <= 0xFF) return true;
    if (k & 0xFF) return false;
    unsigned scan = k >> 8;
    // Both bounds are included: in(0x10, 0x19) admits ten codes.
    auto in = [scan](unsigned lo, unsigned hi) { return scan >= lo && scan <= hi; };
    return in(0x10, 0x19) || in(0x1E, 0x26) || in(0x2C, 0x32) ||  // Alt-letter
           in(0x78, 0x83) ||                                      // Alt-digit, Alt--, Alt-=
           in(0x3B, 0x44) || in(0x54, 0x71) || in(0x85, 0x8C) ||  // function keys
           in(0x47, 0x53) || in(0x73, 0x77) || scan == 0x84 ||    // cursor keys, Ctrl ones
           in(0x8D, 0x99) || scan == 0x9B || scan == 0x9D || in(0x9F, 0xA6) ||
           scan == 0x01 || scan == 0x03 || scan == 0x0E || scan == 0x0F || scan == 0x1A ||
           scan == 0x1B || scan == 0x1C || in(0x27, 0x29) || scan == 0x2B ||
           in(0x33, 0x35) || scan == 0x37 || scan == 0x4A || scan == 0x4E ||
           k == key_paste_begin || k == key_paste_end;
}

TEST(key_decode, random_bytes_give_only_known_keys) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(12345);
    // Heavy on the bytes that open and shape sequences.
    const std::string alphabet = std::string("\x1b\x1b\x1b[[O];;~^$@<?M\x07\\012345789AaPZu") +
                                 std::string("\r\n\t\x7f\0\x80\xc3\xe2\xf0\xa9", 10);
    // The second round switches both options at once, covering Latin-1 input together with the
    // shifted F11 and F12.
    for (bool utf8 : {true, false}) {
        key_decoder d;
        decoder_options options;
        options.utf8 = utf8;
        options.f11_f12_shifted = !utf8;
        decoder_init(d, options);
        size_t produced = 0;
        for (int chunk = 0; chunk < 2000; ++chunk) {
            std::string bytes;
            // From 1 to 40 bytes; about a quarter are arbitrary and the others come from the
            // alphabet, where Esc and [ appear more than once to be picked more often. The
            // alphabet's second part is given its length, 10, because it holds a NUL that would
            // otherwise end it.
            size_t len = rng() % 40 + 1;
            for (size_t i = 0; i < len; ++i)
                bytes += rng() % 4 == 0 ? static_cast<char>(rng() % 256)
                                        : alphabet[rng() % alphabet.size()];
            // Begin markers follow chunks 0, 97, 194 and so on, and end markers come 50 chunks
            // later, so both modes get a good share of the input.
            if (chunk % 97 == 0) bytes += "\x1b[200~";  // visit paste mode too
            if (chunk % 97 == 50) bytes += "\x1b[201~";
            feed(d, bytes);
            // Only about half of the pending waits run out. In the others the held bytes meet the
            // next chunk, which tests sequences continued across feeds.
            if (decoder_waiting(d) && rng() % 2) decoder_timeout(d);
            for (key_code k : drain(d)) {
                ++produced;
                ASSERT_TRUE(known_key(k)) << hex(k) << " after " << produced << " keys";
            }
        }
        for (key_code k : finish(d)) EXPECT_TRUE(known_key(k)) << hex(k);
        EXPECT_FALSE(decoder_waiting(d));
        // A decoder that gave nothing would pass every check in the loop, so a minimum number of
        // keys is required.
        EXPECT_GT(produced, 1000u);
    }
}

}  // namespace
