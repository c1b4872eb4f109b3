#include "platform/key_decode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#ifndef TOV_TEST_DATA
#define TOV_TEST_DATA "/work/main/tests/data"
#endif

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
        switch (rest[0]) {
            case 'e': out += '\x1b'; ++i; continue;
            case 't': out += '\t'; ++i; continue;
            case 'r': out += '\r'; ++i; continue;
            case 'n': out += '\n'; ++i; continue;
            case 'b': out += '\b'; ++i; continue;
            case '0': out += '\0'; ++i; continue;
            default: break;
        }
        if (rest.substr(0, 3) == "177") {
            out += '\x7f';
            i += 3;
        } else if (rest.size() >= 3 && rest[0] == 'x') {
            out += static_cast<char>(std::stoi(std::string(rest.substr(1, 2)), nullptr, 16));
            i += 3;
        } else {
            out += '\\';
        }
    }
    return out;
}

struct key_row {
    std::string notation;
    std::string bytes;
    key_code key;
    std::string name;
};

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

std::string hex(key_code k) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", k);
    return buf;
}

std::string hex(const keys& ks) {
    std::string s;
    for (key_code k : ks) s += hex(k) + " ";
    return s;
}

keys drain(key_decoder& d) {
    keys out;
    key_code k;
    while (decoder_next(d, &k)) out.push_back(k);
    return out;
}

void feed(key_decoder& d, std::string_view bytes) {
    decoder_feed(d, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The reader's last step: the delay passes with nothing more.
keys finish(key_decoder& d) {
    if (decoder_waiting(d)) decoder_timeout(d);
    return drain(d);
}

keys decode_whole(const std::string& bytes, decoder_options options = {}) {
    key_decoder d;
    decoder_init(d, options);
    feed(d, bytes);
    return finish(d);
}

keys decode_bytewise(const std::string& bytes, decoder_options options = {}) {
    key_decoder d;
    decoder_init(d, options);
    for (char c : bytes) feed(d, std::string_view(&c, 1));
    return finish(d);
}

const std::vector<key_row>& key_table() {
    static const std::vector<key_row> rows = load_key_table();
    return rows;
}

TEST(KeyTable, LoadsEveryRow) {
    // Guards the table tests below against passing on an unread file.
    ASSERT_GT(key_table().size(), 400u);
    EXPECT_EQ(key_table().front().bytes, std::string(1, '\0'));
}

TEST(KeyTable, EveryRowInOneFeed) {
    for (const key_row& row : key_table())
        EXPECT_EQ(decode_whole(row.bytes), keys{row.key})
            << row.notation << " (" << row.name << ")";
}

TEST(KeyTable, EveryRowByteByByte) {
    for (const key_row& row : key_table())
        EXPECT_EQ(decode_bytewise(row.bytes), keys{row.key})
            << row.notation << " (" << row.name << ")";
}

// rxvt and the Linux console send the F11 and F12 bytes for Shift-F1 and
// Shift-F2; the rest of the table stays as it is.
TEST(KeyTable, F11F12Shifted) {
    struct shifted_case {
        const char* notation;
        key_code key;
    };
    const shifted_case cases[] = {
        {R"(\e[23~)", 0x5400},  {R"(\e[24~)", 0x5500},
        {R"(\e\e[23~)", 0x6800}, {R"(\e\e[24~)", 0x6900},  // Alt-Shift-F1 in rxvt
        {R"(\e[23;2~)", 0x8700}, {R"(\e[24;5~)", 0x8A00},
        {R"(\e[23$)", 0x8700},  {R"(\e[24^)", 0x8A00},
    };
    decoder_options shifted;
    shifted.f11_f12_shifted = true;
    for (const shifted_case& c : cases) {
        std::string bytes = unescape(c.notation);
        EXPECT_EQ(decode_whole(bytes, shifted), keys{c.key}) << c.notation;
        EXPECT_EQ(decode_bytewise(bytes, shifted), keys{c.key}) << c.notation;
    }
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
const std::string waited = "<waited>";

struct script_case {
    const char* what;
    std::vector<std::string> steps;  // in the key table's notation
    keys expected;
    decoder_options options = {};
};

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
    for (const script_case& c : cases) EXPECT_EQ(hex(run(c)), hex(c.expected)) << c.what;
}

TEST(KeyDecode, EscTiming) {
    run_all({
        {"lone Esc", {R"(\e)", timeout}, {0x001B}},
        {"Esc x in one feed", {R"(\ex)"}, {0x2D00}},
        {"Esc, then x before the delay", {R"(\e)", "x"}, {0x2D00}},
        {"Esc, timeout, x", {R"(\e)", timeout, "x"}, {0x001B, 'x'}},
        {"Esc then [ then timeout", {R"(\e)", "[", timeout}, {0x1A00}},
        {"Esc [ then A", {R"(\e[)", "A"}, {0x4800}},
        {"Esc O then timeout", {R"(\eO)", timeout}, {0x1800}},
        {"Esc O then P", {R"(\eO)", "P"}, {0x3B00}},
        {"Esc ] then timeout", {R"(\e])", timeout}, {0x1B00}},
        {"Esc Esc then timeout", {R"(\e\e)", timeout}, {0x0100}},
        {"Esc Esc then a letter", {R"(\e\ex)"}, {0x0100, 'x'}},
        {"Esc Esc Esc", {R"(\e\e\e)", timeout}, {0x0100, 0x001B}},
        {"Esc Esc then a sequence in a later feed", {R"(\e\e)", R"([A)"}, {0x9800}},
        {"Esc Esc, timeout, a sequence", {R"(\e\e)", timeout, R"(\e[A)"}, {0x0100, 0x4800}},
        {"Esc Esc [ then timeout", {R"(\e\e[)", timeout}, {0x1A00}},
        {"Esc, timeout, sequence", {R"(\e)", timeout, R"(\e[B)"}, {0x001B, 0x5000}},
        {"Alt with a modified sequence", {R"(\e\e[1;5C)"}, {0x9D00}},
        {"Alt-Shift-1 is Alt-1", {R"(\e!)"}, {0x7800}},
        {"Alt-Shift-[ is Alt-[", {R"(\e{)"}, {0x1A00}},
        {"Alt with a character beyond ASCII", {R"(\e\xc3\xa9a)"}, {'a'}},
        {"Esc ends an open sequence", {R"(\e[1\e[B)"}, {0x5000}},
        {"a control byte ends an open sequence", {R"(\e[1;)", R"(\r)"}, {0x000D}},
        {"an incomplete sequence at timeout", {R"(\e[1;5)", timeout, "a"}, {'a'}},
        {"half the Linux console F1 at timeout", {R"(\e[[)", timeout, "a"}, {'a'}},
    });
}

TEST(KeyDecode, NothingComesOutWhileWaiting) {
    key_decoder d;
    decoder_init(d, {});
    for (const char* open : {R"(\e)", R"(\e[)", R"(\e\e)", R"(\e[1;)", R"(\xe2\x96)"}) {
        feed(d, unescape(open));
        EXPECT_TRUE(decoder_waiting(d)) << open;
        EXPECT_TRUE(drain(d).empty()) << open;
        decoder_timeout(d);
        EXPECT_FALSE(decoder_waiting(d)) << open;
        drain(d);
    }
    feed(d, "ab");
    EXPECT_FALSE(decoder_waiting(d));
    EXPECT_EQ(drain(d), (keys{'a', 'b'}));
}

TEST(KeyDecode, PlainBytes) {
    run_all({
        {"text", {"az Z~"}, {'a', 'z', ' ', 'Z', '~'}},
        {"DEL is Backspace, BS stays", {R"(\177\b)"}, {0x0008, 0x0008}},
        {"NUL is Ctrl-2", {R"(\0)"}, {0x0300}},
        {"LF and CR", {R"(\n\r)"}, {0x000A, 0x000D}},
    });
}

TEST(KeyDecode, Utf8) {
    decoder_options latin1;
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
        {"cut short by a key sequence", {R"(\xe2\x96\e[A)"}, {0x4800}},
        {"Latin-1 e acute", {R"(\xe9)"}, {0x82}, latin1},
        {"Latin-1 u umlaut and degree", {R"(\xfc\xb0)"}, {0x81, 0xF8}, latin1},
        {"Latin-1 no-break space", {R"(\xa0)"}, {0xFF}, latin1},
        {"Latin-1 C1 and unmapped", {R"(\x85\xa9a)"}, {'a'}, latin1},
        {"Latin-1 reads UTF-8 bytes singly", {R"(\xc3\xbc)"}, {0xAC}, latin1},  // Ã has no code, ¼ is 0xAC
    });
}

TEST(KeyDecode, Paste) {
    constexpr key_code begin = key_paste_begin, end = key_paste_end;
    decoder_options latin1;
    latin1.utf8 = false;
    run_all({
        {"markers", {R"(\e[200~ab\e[201~)"}, {begin, 'a', 'b', end}},
        {"empty paste", {R"(\e[200~\e[201~)"}, {begin, end}},
        {"keys again after the end", {R"(\e[200~a\e[201~\e[A\177)"}, {begin, 'a', end, 0x4800, 0x0008}},
        {"CR LF, CR, LF, LF LF", {R"(\e[200~a\r\nb\rc\nd\n\ne\e[201~)"},
         {begin, 'a', '\r', 'b', '\r', 'c', '\r', 'd', '\r', '\r', 'e', end}},
        {"CR CR LF", {R"(\e[200~\r\r\n\e[201~)"}, {begin, '\r', '\r', end}},
        {"CR LF across feeds", {R"(\e[200~a\r)", R"(\nb\e[201~)"}, {begin, 'a', '\r', 'b', end}},
        {"CR LF across a timeout", {R"(\e[200~a\r)", timeout, R"(\nb\e[201~)"},
         {begin, 'a', '\r', 'b', end}},
        {"control bytes are text, NUL dropped", {R"(\e[200~\t\x01\b\177\0x\e[201~)"},
         {begin, '\t', 0x01, 0x08, 0x7F, 'x', end}},
        {"Esc and a key sequence are text", {R"(\e[200~\e[A\e\e[201~)"},
         {begin, 0x1B, '[', 'A', 0x1B, end}},
        {"begin marker inside is text", {R"(\e[200~\e[200~\e[201~)"},
         {begin, 0x1B, '[', '2', '0', '0', '~', end}},
        {"almost the end marker", {R"(\e[200~\e[20\e[201~)"}, {begin, 0x1B, '[', '2', '0', end}},
        {"end marker split across feeds", {R"(\e[200~ab\e[2)", R"(01~c)"}, {begin, 'a', 'b', end, 'c'}},
        {"Esc at timeout is text", {R"(\e[200~a\e)", timeout, R"(b\e[201~)"}, {begin, 'a', 0x1B, 'b', end}},
        {"half an end marker at timeout is text", {R"(\e[200~\e[20)", timeout, R"(1~\e[201~)"},
         {begin, 0x1B, '[', '2', '0', '1', '~', end}},
        {"UTF-8 in a paste", {R"(\e[200~\xc3\xa9\xe2\x82\xac\xe2\x96\x92\e[201~)"}, {begin, 0x82, 0xB1, end}},
        {"UTF-8 split in a paste", {R"(\e[200~\xc3)", R"(\xa9\e[201~)"}, {begin, 0x82, end}},
        {"Latin-1 in a paste", {R"(\e[200~\xe9\e[201~)"}, {begin, 0x82, end}, latin1},
        {"a paste with no end", {R"(\e[200~a\e[Bb)", timeout, R"(\e)", timeout},
         {begin, 'a', 0x1B, '[', 'B', 'b', 0x1B}},
        {"a paste that ends much later", {R"(\e[200~a)", timeout, R"(\e[201~\e[B)"}, {begin, 'a', end, 0x5000}},
    });
}

// A paste whose end marker is lost ends when the reader's wait passes with
// no byte, or at its size cap; then the bytes are keys again (Alt-X quits).
TEST(KeyDecode, PasteWithoutItsEnd) {
    constexpr key_code begin = key_paste_begin, end = key_paste_end, alt_x = 0x2D00;
    decoder_options cap8;
    cap8.paste_cap = 8;
    decoder_options cap3;
    cap3.paste_cap = 3;
    run_all({
        {"the wait ends it", {R"(\e[200~ab)", waited, R"(\ex)"}, {begin, 'a', 'b', end, alt_x}},
        {"the Esc delay does not", {R"(\e[200~ab)", timeout, R"(\ex)", waited}, {begin, 'a', 'b', 0x1B, 'x', end}},
        {"held bytes settle first, as text", {R"(\e[200~a\e[20)", waited, waited, R"(\e[A)"},
         {begin, 'a', 0x1B, '[', '2', '0', end, 0x4800}},
        {"a CR waiting for its LF", {R"(\e[200~a\r)", waited, R"(\nb)"}, {begin, 'a', '\r', end, 0x000A, 'b'}},
        {"nothing to end outside a paste", {"a", waited, "b"}, {'a', 'b'}},
        {"the lost end marker, late, is a key of its own", {R"(\e[200~a)", waited, R"(\e[201~b)"},
         {begin, 'a', end, end, 'b'}},
        {"the cap ends it", {R"(\e[200~abcdefghij\e[B)"}, {begin, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', end, 'i', 'j', 0x5000}, cap8},
        {"the cap across feeds", {R"(\e[200~abcde)", R"(fghij)"}, {begin, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', end, 'i', 'j'}, cap8},
        {"the cap counts bytes, not characters", {R"(\e[200~\xc3\xa9\xc3\xa9x)"}, {begin, 0x82, 0x82, end, 'x'}, cap3},
        {"a new paste has its own count", {R"(\e[200~ab\e[201~\e[200~cdefghij)"},
         {begin, 'a', 'b', end, begin, 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', end}, cap8},
        {"an end marker within the cap ends it as usual", {R"(\e[200~abcdefg\e[201~h)"},
         {begin, 'a', 'b', 'c', 'd', 'e', 'f', 'g', end, 'h'}, cap8},
    });
}

TEST(KeyDecode, WaitsTheReaderKeeps) {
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
TEST(KeyDecode, DefaultPasteCapIs64MiB) {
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
            if (k == key_paste_end) text_at_end = text;
        }
    }
    EXPECT_EQ(text, size_t(64) << 20);
    EXPECT_EQ(text_at_end, size_t(64) << 20) << "ended at the cap, not before";
    feed(d, "\x1bx");
    EXPECT_EQ(drain(d), keys{0x2D00});
}

TEST(KeyDecode, DroppedSequences) {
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
        {"OSC cut by a sequence", {R"(\e]0;ti\e[A)"}, {0x4800}},
        {"OSC cut by a control byte", {R"(\e]0;ti\r)"}, {0x000D}},
        {"overlong parameter list", {long_csi + "Aa"}, {'a'}},
        {"overlong parameter list in feeds", {long_csi.substr(0, 50), long_csi.substr(50), "Ab"}, {'b'}},
        {"overlong sequence whose tail looks like a key", {R"(\e[)" + std::string(100, '0') + "Aa"}, {'a'}},
        {"overlong parameter list cut by Esc", {long_csi + R"(\e[A)"}, {0x4800}},
        {"overlong private sequence", {long_private + R"($yb)"}, {'b'}},
        {"overlong parameter list at timeout", {long_csi, timeout, "c"}, {'c'}},
        {"overlong OSC", {long_osc + R"(\x07b)"}, {'b'}},
        {"overlong OSC ended by ST", {long_osc + R"(\e)", R"(\x5cb)"}, {'b'}},
        {"overlong OSC at timeout", {long_osc, timeout, "c"}, {'c'}},
        {"Alt with an overlong sequence", {R"(\e\e)" + long_csi.substr(2) + "Ad"}, {'d'}},
    });
}

TEST(KeyDecode, BurstKeepsEveryKeyInOrder) {
    std::string burst;
    keys expected;
    for (int i = 0; i < 5000; ++i) {
        burst += static_cast<char>('a' + i % 26);
        burst += "\x1b[A";
        expected.push_back(static_cast<key_code>('a' + i % 26));
        expected.push_back(0x4800);
    }
    EXPECT_EQ(decode_whole(burst), expected);

    std::string paste = "\x1b[200~" + std::string(20000, 'x') + "\x1b[201~";
    keys pasted = decode_whole(paste);
    ASSERT_EQ(pasted.size(), 20002u);
    EXPECT_EQ(pasted.front(), key_paste_begin);
    EXPECT_EQ(pasted.back(), key_paste_end);
}

// Codes a PC keyboard gives, and the two paste markers: the decoder must
// never make up another.
bool known_key(key_code k) {
    if (k >= 0x01 && k <= 0xFF) return true;
    if (k & 0xFF) return false;
    unsigned scan = k >> 8;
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

TEST(KeyDecode, RandomBytesGiveOnlyKnownKeys) {
    std::mt19937 rng(12345);
    // Heavy on the bytes that open and shape sequences.
    const std::string alphabet = std::string("\x1b\x1b\x1b[[O];;~^$@<?M\x07\\012345789AaPZu") +
                                 std::string("\r\n\t\x7f\0\x80\xc3\xe2\xf0\xa9", 10);
    for (bool utf8 : {true, false}) {
        key_decoder d;
        decoder_options options;
        options.utf8 = utf8;
        options.f11_f12_shifted = !utf8;
        decoder_init(d, options);
        size_t produced = 0;
        for (int chunk = 0; chunk < 2000; ++chunk) {
            std::string bytes;
            size_t len = rng() % 40 + 1;
            for (size_t i = 0; i < len; ++i)
                bytes += rng() % 4 == 0 ? static_cast<char>(rng() % 256)
                                        : alphabet[rng() % alphabet.size()];
            if (chunk % 97 == 0) bytes += "\x1b[200~";  // visit paste mode too
            if (chunk % 97 == 50) bytes += "\x1b[201~";
            feed(d, bytes);
            if (decoder_waiting(d) && rng() % 2) decoder_timeout(d);
            for (key_code k : drain(d)) {
                ++produced;
                ASSERT_TRUE(known_key(k)) << hex(k) << " after " << produced << " keys";
            }
        }
        for (key_code k : finish(d)) EXPECT_TRUE(known_key(k)) << hex(k);
        EXPECT_FALSE(decoder_waiting(d));
        EXPECT_GT(produced, 1000u);
    }
}

}  // namespace
