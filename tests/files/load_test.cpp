// Loading text files: the line-end rules, line ends split between reads,
// the 0x1A end with write_eof, long lines cut without loss, the line limit,
// the progress numbers, the warnings, the errors that must never give a new
// empty file, and the views that loading opens and switches to.

#include "files/load.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "filelist/paths.h"
#include "fs/fs.h"
#include "memory/page_heap.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "screen/status_line.h"
#include "settings/settings.h"
#include "support/editor.h"
#include "support/modal.h"
#include "support/scratch_dir.h"
#include "text/line_edit.h"
#include "text/sheet.h"
#include "text/text_test_util.h"
#include "text/view.h"
#include "ui/message_box.h"

namespace {

namespace fsys = std::filesystem;

using text_test::lines;
using text_test::text_of;
using warning = std::pair<int16_t, int16_t>;

// Group and code as the loader passes them to load_warning. Tests compare whole vectors of these,
// so the order and the number of warnings count too: too many lines first, then split lines, then
// mixed line ends.
const warning too_many_lines{2, 101};
const warning lines_split{2, 102};
const warning mixed_ends{2, 103};

// What the load showed, when the hooks record instead of drawing.
std::vector<uint32_t> progress_seen;
// Cleared by SetUp only, so a test that loads several times must clear it before each load whose
// warnings it checks.
std::vector<warning> warnings_seen;

// The hook gets a line index counted from 0; with 1 added, index 109 is recorded as 110, the
// number a user would see.
void record_progress(uint32_t line) { progress_seen.push_back(line + 1); }

// Returns at once without waiting for a key, so a load that warns can run without a screen.
int16_t record_warning(int16_t group, int16_t code, int16_t answers) {
    warnings_seen.emplace_back(group, code);
    return answers;
}

// The brackets make empty lines and line borders visible when a comparison fails: {"a", ""}
// becomes "[a][]", and a NUL byte shows as \x00.
std::string lines_text(const lines& l) {
    std::string out;
    for (const std::string& x : l) {
        out += '[';
        // The byte must be unsigned: a negative char would be widened with its sign, and 0xff
        // would print as ffffffff instead of ff.
        for (unsigned char c : x) {
            if (c >= 0x20 && c < 0x7f) {
                out += char(c);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            }
        }
        out += ']';
    }
    return out;
}

// The rules of the loader, one character at a time, as the reference the
// buffered loader must agree with.
struct model_result {
    // The last entry is always an empty line, also when the file does not end in a line end.
    lines text;
    bool crlf = false;  // the first line end was CR LF
    bool cut = false;
    bool mixed = false;
};

// For "a\r\r\nb" the first CR is followed by another CR, which is given back, so it ends "a"
// alone; the second CR pairs with the LF and ends an empty line; "b" runs to the end. That gives
// {"a", "", "b", ""} with mixed set because of the lone CR.
model_result model_load(const std::string& file, bool eof_char_ends) {
    model_result r;
    size_t i = 0;
    bool ended = false;
    // Gives the next byte, or -1 at the end. The end is final: a 0x1A that ends the text is not
    // consumed, and later calls keep returning -1. Callers may step i back only after a result
    // that is not negative, since nothing was taken otherwise.
    auto take = [&]() -> int {
        if (ended || i >= file.size() || (eof_char_ends && file[i] == '\x1a')) {
            ended = true;
            return -1;
        }
        return static_cast<unsigned char>(file[i++]);
    };
    bool any = false, crlf = false, lf = false, cr = false;
    auto note = [&](int kind) {  // 0 LF, 1 CR LF, 2 CR
        // Only the first line end decides the style. A lone CR in first place leaves crlf false,
        // so "a\rb\r\n" counts as an LF file although its one proper pair is CR LF.
        if (!any) r.crlf = kind == 1;
        any = true;
        (kind == 0 ? lf : kind == 1 ? crlf : cr) = true;
    };
    for (;;) {
        std::string text;
        int c;
        for (;;) {
            c = take();
            if (c < 0 || c == '\n' || c == '\r') break;
            // Tested after the line-end check, so a line of exactly the limit followed by LF is
            // not cut. Only a further character that belongs to the line causes a cut.
            if (text.size() == size_t(max_line_length)) {
                --i;  // given back: the next line starts with it
                r.cut = true;
                c = 0;
                break;
            }
            text += char(c);
        }
        r.text.push_back(text);
        if (c == '\n') note(0);
        if (c == '\r') {
            int d = take();
            if (d == '\n') {
                note(1);
            } else {
                if (d >= 0) --i;
                note(2);
            }
        }
        // An end reached with text in hand does not stop the loop. The next round finds nothing,
        // adds the closing empty line and leaves.
        if (c < 0 && text.empty()) break;
    }
    // One lone CR is enough to count as mixed, even when it is the only line end in the file; CR
    // LF and LF are mixed only when both occur.
    r.mixed = cr || (crlf && lf);
    return r;
}

// The loader works on global state: heap, sheets, view ring, fault settings and two hooks. SetUp
// resets these and makes the hooks record, so the plain tests need no screen. Tests that check
// boxes or views start a child and call screen_up there, which puts the drawing hooks back.
class load_test : public testing::Test {
protected:
    void SetUp() override {
        heap_start();
        reset_text_model();
        reset_view_ring();
        write_eof = 0;
        hard_error = false;
        clear_file_faults();
        progress_seen.clear();
        warnings_seen.clear();
        load_progress = record_progress;
        load_warning = record_warning;
    }
    // The hooks and switches are globals that outlive the test object, so they go back to their
    // usual values here.
    void TearDown() override {
        load_progress = status_row;
        load_warning = show_message_plain;
        write_eof = 0;
        clear_file_faults();
    }

    // A sheet as load_into_view leaves it before reading: no lines.
    mem_handle fresh_sheet() { return new_sheet(0); }

    // The file loaded into a fresh sheet.
    mem_handle load(const std::string& bytes) {
        dir.put("f", bytes);
        mem_handle sh = fresh_sheet();
        // With true as the last argument the sheet takes the path as its file name; with false the
        // name stays as it was, which the append test checks.
        EXPECT_EQ(load_text_file(sh, dir.path("f").c_str(), true), 1);
        return sh;
    }

    scratch_dir dir{"tov-load"};
};

// eof_char_ends is copied to write_eof before the load. style is decided by the first line end,
// and mixed says whether exactly one mixed_ends warning is expected.
struct line_end_case {
    const char* what;
    std::string bytes;
    bool eof_char_ends;
    lines text;
    int16_t style;
    bool mixed;
};

TEST_F(load_test, line_ends_by_table) {
    // 254 bytes, 0x1A among them, which stays ordinary text because this case runs with write_eof
    // off.
    const std::string all_but_ends = [] {
        std::string s;
        for (int c = 0; c < 256; ++c)
            if (c != '\r' && c != '\n') s += char(c);
        return s;
    }();
    // Some literals are split, as in "a\x1a" "b", because a hex escape would otherwise take the b
    // as a further digit. The NUL case passes its length, 6, since the string would end at the
    // first NUL without it.
    const line_end_case cases[] = {
        {"abc CR LF", "abc\r\n", false, {"abc", ""}, line_end_crlf, false},
        {"abc without a line end", "abc", false, {"abc", ""}, line_end_lf, false},
        {"empty file", "", false, {""}, line_end_lf, false},
        {"CR LF only", "\r\n", false, {"", ""}, line_end_crlf, false},
        {"a CR b CR LF", "a\rb\r\n", false, {"a", "b", ""}, line_end_lf, true},
        {"a LF b LF", "a\nb\n", false, {"a", "b", ""}, line_end_lf, false},
        {"a LF CR b", "a\n\rb", false, {"a", "", "b", ""}, line_end_lf, true},
        {"a CR CR LF b", "a\r\r\nb", false, {"a", "", "b", ""}, line_end_lf, true},
        {"a lone CR at the end", "a\r", false, {"a", ""}, line_end_lf, true},
        {"only line ends", "\n\n\n", false, {"", "", "", ""}, line_end_lf, false},
        {"only CR LF line ends", "\r\n\r\n", false, {"", "", ""}, line_end_crlf, false},
        {"CR LF then LF", "a\r\nb\n", false, {"a", "b", ""}, line_end_crlf, true},
        {"LF then CR LF", "a\nb\r\n", false, {"a", "b", ""}, line_end_lf, true},
        {"control characters and tabs", "\x01\tx\x7f\r\n\t\r\n", false, {"\x01\tx\x7f", "\t", ""}, line_end_crlf,
         false},
        {"NUL bytes", std::string("a\0b\n\0\n", 6), false, {std::string("a\0b", 3), std::string(1, '\0'), ""},
         line_end_lf, false},
        {"every byte value but the line ends", all_but_ends, false, {all_but_ends, ""}, line_end_lf, false},
        {"0x1A with write_eof", "a\x1a" "b\r\nc", true, {"a", ""}, line_end_lf, false},
        {"0x1A without write_eof", "a\x1a" "b\r\nc", false, {"a\x1a" "b", "c", ""}, line_end_crlf, false},
        {"0x1A after a lone CR", "a\r\x1a" "b\r\n", true, {"a", ""}, line_end_lf, true},
        {"0x1A after CR LF", "a\r\n\x1a\r\nb", true, {"a", ""}, line_end_crlf, false},
        {"0x1A first", "\x1a" "abc\n", true, {""}, line_end_lf, false},
        {"0x1A at the end without write_eof", "a\n\x1a", false, {"a", "\x1a", ""}, line_end_lf, false},
    };
    for (const line_end_case& c : cases) {
        SCOPED_TRACE(c.what);
        warnings_seen.clear();
        write_eof = c.eof_char_ends ? 1 : 0;
        mem_handle sh = load(c.bytes);
        EXPECT_EQ(lines_text(text_of(sh)), lines_text(c.text));
        EXPECT_EQ(sheet_at(sh)->line_end, c.style);
        EXPECT_EQ(warnings_seen, c.mixed ? std::vector<warning>{mixed_ends} : std::vector<warning>{});
        EXPECT_EQ(sheet_at(sh)->modified, 0);
        EXPECT_STREQ(sheet_at(sh)->file_name, dir.path("f").c_str());
    }
}

// Compares the buffered loader with model_load on made-up data. The seed is in the trace, so a
// failing file can be found again.
TEST_F(load_test, agrees_with_the_rules_on_mixed_data) {
    // Data with many line ends, 0x1A bytes and long runs crosses the reads
    // at every kind of place.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        std::string file;
        const size_t size = rng() % 50000;
        // About 80 of 100 rounds add one byte of any value, 16 a line end, 2 a 0x1A and 2 a run of
        // up to 19999 equal letters. Runs longer than the line limit make cuts happen. The last
        // run may go past size, but the file stays under 70000 bytes, too short to reach the line
        // limit.
        while (file.size() < size) {
            uint32_t r = rng() % 100;
            if (r < 8)
                file += '\n';
            else if (r < 16)
                file += '\r';
            else if (r < 18)
                file += '\x1a';
            else if (r < 20)
                file.append(rng() % 20000, char('a' + rng() % 26));  // a long run
            else
                file += char(rng() % 256);
        }
        // The same bytes are loaded twice: once with 0x1A as a plain character, once ending at the
        // first 0x1A.
        for (bool eof_char_ends : {false, true}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (eof_char_ends ? " with write_eof" : ""));
            warnings_seen.clear();
            write_eof = eof_char_ends ? 1 : 0;
            const model_result want = model_load(file, eof_char_ends);
            mem_handle sh = load(file);
            ASSERT_EQ(text_of(sh), want.text);
            EXPECT_EQ(sheet_at(sh)->line_end, want.crlf ? line_end_crlf : line_end_lf);
            std::vector<warning> expected;
            // The order of these two lines is the order in which the loader must warn.
            if (want.cut) expected.push_back(lines_split);
            if (want.mixed) expected.push_back(mixed_ends);
            EXPECT_EQ(warnings_seen, expected);
        }
    }
}

TEST_F(load_test, a_cr_lf_split_between_two_reads_is_one_line_end) {
    // CR LF lines fill the first read up to a line whose CR is its last
    // byte; the LF is the next read's first. 8192 is a heap page, the
    // design's buffer.
    for (const uint32_t boundary : {8192u, load_buffer_bytes}) {
        SCOPED_TRACE(boundary);
        warnings_seen.clear();
        std::string file;
        size_t full_lines = 0;
        // For a boundary of 8192, lines of 64 bytes are added until the file has 8064 bytes, which
        // makes 126 lines. last_length is then 8191 - 8064 = 127, so the CR lands at offset 8191
        // and its LF at 8192.
        for (; file.size() + 128 < boundary; ++full_lines) file += std::string(62, 'x') + "\r\n";
        const size_t last_length = boundary - 1 - file.size();
        file += std::string(last_length, 'y') + "\r\nlast\r\n";
        // Both offsets are checked first; if the sizes above change and the pair no longer
        // straddles the boundary, the test stops instead of passing for nothing.
        ASSERT_EQ(file[boundary - 1], '\r');
        ASSERT_EQ(file[boundary], '\n');
        mem_handle sh = load(file);
        const lines got = text_of(sh);
        ASSERT_EQ(got.size(), full_lines + 3);
        EXPECT_EQ(got[full_lines - 1], std::string(62, 'x'));
        EXPECT_EQ(got[full_lines], std::string(last_length, 'y'));
        EXPECT_EQ(got[full_lines + 1], "last");
        EXPECT_EQ(got[full_lines + 2], "");
        EXPECT_EQ(sheet_at(sh)->line_end, line_end_crlf);
        // A loader that forgot the CR between reads would count a lone CR and then a lone LF,
        // giving an extra empty line above and a mixed_ends warning here.
        EXPECT_TRUE(warnings_seen.empty()) << "one kind of line end";
    }
}

TEST_F(load_test, long_lines_are_cut_at_the_record_limit_without_loss) {
    const size_t limit = size_t(max_line_length);
    std::string megabyte;
    // The letters run through the alphabet and switch case every 8184 characters, the length of
    // one piece, so neighbouring pieces differ and a lost, doubled or swapped character shows in
    // the joined text.
    for (size_t i = 0; i < 1024 * 1024; ++i) megabyte += char('a' + i % 26 + (i / 8184) % 2 * ('A' - 'a'));
    const struct {
        const char* what;
        std::string line;
    } cases[] = {
        {"exactly the limit", std::string(limit, 'x')},
        {"one more", std::string(limit, 'x') + "y"},
        {"twice the limit", std::string(limit, 'x') + std::string(limit, 'y')},
        {"a megabyte", megabyte},
    };
    for (const auto& c : cases) {
        // With an empty end, "next" becomes part of the long line. Even the line of exactly the
        // limit is then 8188 characters long and has to be cut.
        for (const std::string end : {"\n", "\r\n", ""}) {
            SCOPED_TRACE(std::string(c.what) + (end.empty() ? " running into the next line" : ""));
            warnings_seen.clear();
            mem_handle sh = load(c.line + end + "next" + (end.empty() ? "\n" : end));
            // The pieces, in order, are the physical line; the file's
            // next line follows.
            const std::string physical = c.line + (end.empty() ? "next" : "");
            // Rounds up. The megabyte of 1048576 characters fills 128 pieces of 8184 and leaves
            // 1024 for a 129th; with a line end after it, "next" and the closing empty line make
            // 131 lines.
            const size_t pieces = (physical.size() + limit - 1) / limit;
            const lines got = text_of(sh);
            ASSERT_EQ(got.size(), pieces + (end.empty() ? 1 : 2));
            std::string joined;
            for (size_t i = 0; i < pieces; ++i) {
                EXPECT_EQ(got[i].size(), std::min(limit, physical.size() - i * limit)) << "piece " << i;
                joined += got[i];
            }
            // Compared inside EXPECT_TRUE so that a failure does not print two strings of up to a
            // megabyte.
            EXPECT_TRUE(joined == physical) << "characters lost or changed";
            if (!end.empty()) {
                EXPECT_EQ(got[pieces], "next");
            }
            EXPECT_EQ(got.back(), "");
            // One warning for the whole load, however many pieces the line was cut into.
            EXPECT_EQ(warnings_seen,
                      physical.size() > limit ? std::vector<warning>{lines_split} : std::vector<warning>{});
            // Every record fits a heap block with its room.
            const sheet* s = sheet_at(sh);
            for (uint32_t i = 0; i < s->line_count; ++i) {
                const line* l = line_at(s, i);
                // The two checks together mean that a piece of the full length has no spare room
                // at all: its capacity equals its length. The usual room for typing must not push
                // a record past the limit.
                EXPECT_LE(l->capacity, max_line_length);
                EXPECT_GE(l->capacity, l->length);
            }
        }
    }
}

TEST_F(load_test, records_keep_room_for_typing) {
    mem_handle sh = load("abc\n\nxyz");
    const sheet* s = sheet_at(sh);
    // The four lines "abc", "", "xyz" and the closing "" get capacities of 8, 5, 8 and 5.
    for (uint32_t i = 0; i < s->line_count; ++i) EXPECT_EQ(line_at(s, i)->capacity, line_at(s, i)->length + 5);
}

// Each line holds its own index as text, so the last kept line shows where loading stopped. With
// max_lines - 1 line ends the last line is the empty one after them; with more, it is the text
// max_lines - 1 and the rest of the file is dropped.
TEST_F(load_test, stops_at_the_line_limit_with_one_warning) {
    const struct {
        const char* what;
        uint32_t line_ends;
        bool too_many;
    } cases[] = {
        // The text after the last line end is a line too, so a file of
        // max_lines line ends already needs one line more than a sheet holds.
        {"one line below the limit", max_lines - 1, false},
        {"the limit's worth of line ends", max_lines, true},
        {"one line more", max_lines + 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        warnings_seen.clear();
        std::string file;
        for (uint32_t i = 0; i < c.line_ends; ++i) file += std::to_string(i) + "\n";
        // Each case starts on a new heap, since three sheets of the full line count would
        // otherwise pile up. Handles from the case before mean nothing after this.
        heap_start();
        reset_text_model();
        mem_handle sh = load(file);
        const sheet* s = sheet_at(sh);
        ASSERT_EQ(s->line_count, max_lines);
        EXPECT_EQ(line_chars(line_at(s, max_lines - 2)), std::to_string(max_lines - 2));
        EXPECT_EQ(line_chars(line_at(s, max_lines - 1)), c.too_many ? std::to_string(max_lines - 1) : "");
        EXPECT_EQ(warnings_seen, c.too_many ? std::vector<warning>{too_many_lines} : std::vector<warning>{});
    }
}

// Resident memory in KiB, from the kernel's own account.
long resident_kib() {
    // Reads word by word until "VmRSS:" and takes the number after it. The result is -1 if the
    // status file has no such entry or cannot be read.
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
    return -1;
}

// A file far past the line limit: its first lines load, the warning comes
// once, and memory grows with what was kept, not with the file.
TEST_F(load_test, a_100_mb_file_loads_its_first_lines_in_bounded_memory) {
    const std::string name = dir.path("big");
    {
        std::ofstream out(name, std::ios::binary);
        std::string chunk;
        // A chunk is 10000 lines of 100 bytes, so a hundred chunks make a million lines and
        // 100000000 bytes, nearly four times the lines a sheet holds.
        for (int i = 0; i < 10000; ++i) chunk += std::string(99, char('a' + i % 26)) + "\n";
        for (int i = 0; i < 100; ++i) out.write(chunk.data(), std::streamsize(chunk.size()));
        ASSERT_TRUE(out.good());
    }
    // Measured after the block above has finished with its stream and chunk, so that the
    // difference covers the load and not the making of the file.
    const long before = resident_kib();
    mem_handle sh = fresh_sheet();
    ASSERT_EQ(load_text_file(sh, name.c_str(), true), 1);
    const long grown = resident_kib() - before;
    const sheet* s = sheet_at(sh);
    ASSERT_EQ(s->line_count, max_lines);
    EXPECT_EQ(line_chars(line_at(s, max_lines - 1)), std::string(99, char('a' + (max_lines - 1) % 10000 % 26)));
    EXPECT_EQ(warnings_seen, std::vector<warning>{too_many_lines});
    // What is kept: 262144 records of 99 characters, 5 of room and a header.
    const long kept_kib = long(max_lines) * (99 + 5 + 8) / 1024;
    // 262144 records of 112 bytes are 28672 KiB. With 16384 KiB of slack the bound is 45056 KiB,
    // less than half the size of the file, so a loader that held the whole file in memory would
    // fail here.
    EXPECT_LT(grown, kept_kib + 16 * 1024) << "kept " << kept_kib << " KiB";
}

// Loading into a sheet with text appends to it. An empty last line gives way to the first new
// line, while a last line with text stays, so both cases end in the same three lines.
TEST_F(load_test, appends_after_the_last_line_that_is_not_empty) {
    dir.put("one", "one\n");
    dir.put("two", "two\n");
    const struct {
        const char* what;
        bool drop_empty_last;
        lines want;
    } cases[] = {
        {"last line empty", false, {"one", "two", ""}},
        {"last line not empty", true, {"one", "two", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mem_handle sh = new_current_sheet();
        ASSERT_EQ(load_text_file(sh, dir.path("one").c_str(), false), 1);
        ASSERT_EQ(text_of(sh), (lines{"one", ""}));
        if (c.drop_empty_last) {
            // Removes the empty line after "one", leaving a sheet whose last line has text. It
            // works on the current sheet, which is why the sheet was made with new_current_sheet.
            ASSERT_EQ(delete_lines(1, 1), 1);
        }
        sheet_at(sh)->modified = 0;
        // Differs from the LF ends of "two" on purpose: if the load took over the style of the
        // file, the check below would fail.
        sheet_at(sh)->line_end = line_end_crlf;
        EXPECT_EQ(load_text_file(sh, dir.path("two").c_str(), false), 1);
        EXPECT_EQ(text_of(sh), c.want);
        EXPECT_STREQ(sheet_at(sh)->file_name, "") << "the name was not asked for";
        EXPECT_EQ(sheet_at(sh)->modified, 0);
        EXPECT_EQ(sheet_at(sh)->line_end, line_end_crlf) << "the sheet's own text keeps its style";
    }
    // Into a new sheet's one empty line: the file alone.
    mem_handle sh = new_current_sheet();
    EXPECT_EQ(load_text_file(sh, dir.path("two").c_str(), false), 1);
    EXPECT_EQ(text_of(sh), (lines{"two", ""}));
}

TEST_F(load_test, progress_every_ten_lines_from_the_hundredth) {
    std::string file;
    for (int i = 0; i < 134; ++i) file += "x\n";
    load(file);  // 135 lines
    EXPECT_EQ(progress_seen, (std::vector<uint32_t>{110, 120, 130}));

    // A sheet that already holds 150 lines counts from its first new line.
    progress_seen.clear();
    dir.put("more", std::string(25, '\n'));
    mem_handle sh = load(std::string(149, '\n'));
    ASSERT_EQ(sheet_at(sh)->line_count, 150u);
    EXPECT_EQ(progress_seen, (std::vector<uint32_t>{110, 120, 130, 140, 150}));
    progress_seen.clear();
    EXPECT_EQ(load_text_file(sh, dir.path("more").c_str(), false), 1);  // the empty last line goes first
    EXPECT_EQ(sheet_at(sh)->line_count, 149u + 26u);
    EXPECT_EQ(progress_seen, (std::vector<uint32_t>{159, 169}));

    progress_seen.clear();
    load(std::string(98, '\n'));  // 99 lines
    EXPECT_TRUE(progress_seen.empty());
}

// A result of 0 with hard_error still false means that the file does not exist, as opposed to one
// that cannot be read. The name is kept and the sheet has no lines yet; open_file_view turns this
// case into a new empty sheet.
TEST_F(load_test, a_missing_file_fails_quietly_and_keeps_the_name) {
    mem_handle sh = fresh_sheet();
    EXPECT_EQ(load_text_file(sh, dir.path("missing.c").c_str(), true), 0);
    EXPECT_FALSE(hard_error);
    EXPECT_EQ(sheet_at(sh)->line_count, 0u);
    EXPECT_STREQ(sheet_at(sh)->file_name, dir.path("missing.c").c_str());
}

// ---- With the screen: boxes, views and standard input ----

// Heap, screen, keyboard and status line in the child, on a fresh model.
void screen_up() {
    screen_with_status_and_keys();
    load_progress = status_row;
    load_warning = show_message_plain;
    write_eof = 0;
}

bool shows(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

// One file breaks three rules at once: two lines of 9000 characters, a CR LF next to LF ends, and
// more lines than a sheet holds.
TEST_F(load_test, warnings_show_once_each_with_esc_abort) {
    std::string file = std::string(9000, 'x') + "\r\n" + std::string(9000, 'y') + "\n";
    for (uint32_t i = 0; i < max_lines; ++i) file += "\n";
    dir.put("big", file);
    EXPECT_CHILD_PASSES([&] {
        screen_up();
        mem_handle sh = new_sheet(0);
        // Space does not answer them: each box waits for its Esc.
        boxed a = answering({' ', key_esc, key_esc, key_esc},
                            [&] { return load_text_file(sh, dir.path("big").c_str(), false); });
        EXPECT_EQ(a.result, 1);
        // Each screen is taken before its key is given. Space leaves the first box up, so screens
        // 0 and 1 show the same box and screens 1 to 3 show the three warnings, hence the i + 1
        // below.
        ASSERT_EQ(a.screens.size(), 4u);
        const char* texts[][2] = {
            {"File is too big, maximum is 256K lines", "File Save will overwrite original and truncate"},
            {"Lines longer than 8184 characters were split", "File Save will write them as several lines"},
            {"Line ends of more than one kind in file", "File Save will write one kind"},
        };
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(shows(a.screens[i + 1], "Warning:")) << a.screens[i + 1];
            EXPECT_TRUE(shows(a.screens[i + 1], texts[i][0])) << a.screens[i + 1];
            EXPECT_TRUE(shows(a.screens[i + 1], texts[i][1])) << a.screens[i + 1];
        }
        EXPECT_TRUE(shows(a.screens[0], texts[0][0])) << "Space does not answer it";
        EXPECT_TRUE(shows(a.screens[3], "ESC-abort"));
        EXPECT_EQ(sheet_at(sh)->line_count, max_lines);
    });
}

TEST_F(load_test, progress_shows_on_the_status_line) {
    dir.put("f", std::string(134, '\n'));
    EXPECT_CHILD_PASSES([&] {
        screen_up();
        mem_handle sh = new_sheet(0);
        boxed a = answering({}, [&] { return load_text_file(sh, dir.path("f").c_str(), false); });
        EXPECT_EQ(a.result, 1);
        // Drawing has to be flushed before the screen is read. The sheet has 135 lines, so the
        // last report on the row is 130, and the blanks after it belong to the field.
        video_flush();
        EXPECT_EQ(screen_row(24).substr(63, 7), "130    ");
    });
}

// A directory, an unreadable file, a failed read: the error box, and never
// a new empty file under the name.
TEST_F(load_test, files_that_cannot_be_read_are_not_new_files) {
    fsys::create_directory(dir.path("sub"));
    dir.put("text.c", "some text\n");
    // Three buffers long, so a second read is certain to happen and the fault can strike after
    // part of the text has already been loaded.
    dir.put("big.c", std::string(3 * load_buffer_bytes, 'x'));
    const struct {
        const char* what;
        std::string name;
        file_op op;
        int error;
        int nth;
    } cases[] = {
        {"a directory", dir.path("sub"), file_op::count, 0, 0},
        {"EACCES on open", dir.path("text.c"), file_op::open, EACCES, 1},
        {"EIO on open", dir.path("text.c"), file_op::open, EIO, 1},
        {"EIO on the first read", dir.path("text.c"), file_op::read, EIO, 1},
        {"EIO on a later read", dir.path("big.c"), file_op::read, EIO, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_CHILD_PASSES([&] {
            screen_up();
            new_current_sheet();
            new_view(0);
            const mem_handle v = cur_view;
            const mem_handle sh = view_of(v)->sheet;
            // Armed only now, so that nothing done while setting up uses up the fault. The
            // directory case, marked by file_op::count, needs none because the directory itself
            // cannot be read.
            if (c.op != file_op::count) arm_file_fault(c.op, c.nth, c.error, 1000);
            boxed a = answering({key_esc}, [&] { return load_into_view(c.name.c_str()); });
            EXPECT_EQ(a.result, 0);
            EXPECT_TRUE(hard_error);
            ASSERT_EQ(a.screens.size(), 1u);
            EXPECT_TRUE(shows(a.screens[0], "ERROR:")) << a.screens[0];
            EXPECT_TRUE(shows(a.screens[0], c.name)) << a.screens[0];
            // Whatever was read before the error is gone: the sheet is back to one empty line and
            // no name. A name kept here would let a later save replace the real file with this
            // empty text.
            EXPECT_EQ(sheet_at(sh)->line_count, 1u);
            EXPECT_EQ(line_length(sh, 0), 0);
            EXPECT_STREQ(sheet_at(sh)->file_name, "") << "never saved over under its name";

            // open_file_view leaves no empty view behind.
            new_current_sheet();
            new_view(0);
            // Counted after the new view is made, so the check below sees whether open_file_view
            // took away the one it opened for the failed load.
            const uint16_t views = view_count;
            hard_error = false;
            if (c.op != file_op::count) arm_file_fault(c.op, c.nth, c.error, 1000);
            a = answering({key_esc}, [&] { return open_file_view(c.name.c_str(), false); });
            EXPECT_EQ(a.result, 0);
            EXPECT_EQ(view_count, views);
            EXPECT_EQ(find_view(c.name.c_str()), 0u);
        });
    }
}

// A named pipe or a device that reads for ever is never read (the open
// would wait for a writer, the read for ever): the box says what it is,
// and it is no new file under its name. /dev/null is an empty file.
TEST_F(load_test, what_is_no_regular_file_is_not_loaded) {
    const std::string pipe = dir.path("pipe");
    // The pipe has no writer, so a plain blocking open for reading would not return. The file type
    // must therefore be found out before the open.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    const struct {
        const char* what;
        std::string name;
        const char* said;
    } cases[] = {
        {"a named pipe", pipe, "Not a regular file: a named pipe (FIFO)"},
        {"a device that reads for ever", "/dev/zero", "Not a regular file: a character device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_CHILD_PASSES([&] {
            screen_up();
            boxed a = answering({key_esc}, [&] { return open_file_view(c.name.c_str(), false); });
            EXPECT_EQ(a.result, 0);
            ASSERT_EQ(a.screens.size(), 1u);
            EXPECT_TRUE(shows(a.screens[0], c.said)) << a.screens[0];
            EXPECT_TRUE(shows(a.screens[0], c.name)) << a.screens[0];
            EXPECT_TRUE(hard_error);
            EXPECT_EQ(view_count, 0u) << "no view left behind";
        });
    }
    EXPECT_CHILD_PASSES([&] {
        screen_up();
        boxed a = answering({}, [&] { return open_file_view("/dev/null", false); });
        EXPECT_EQ(a.result, 1);
        EXPECT_TRUE(a.screens.empty());
        ASSERT_NE(cur_view, 0u);
        const sheet* s = sheet_at(view_of(cur_view)->sheet);
        // /dev/null is a character device like /dev/zero, yet it must load as an empty file with
        // no box. A check of the file type alone cannot tell the two apart.
        EXPECT_EQ(text_of(view_of(cur_view)->sheet), (lines{""}));
        EXPECT_STREQ(s->file_name, "/dev/null");
        EXPECT_EQ(s->modified, 0);
    });
}

TEST_F(load_test, a_file_without_read_permission_is_not_a_new_file) {
    // Root can open a file whatever its permission bits say, so the chmod below would not make the
    // load fail.
    SKIP_AS_ROOT() << " (the fault cases above stand in)";
    dir.put("locked.c", "secret\n");
    ASSERT_EQ(chmod(dir.path("locked.c").c_str(), 0), 0);
    EXPECT_CHILD_PASSES([&] {
        screen_up();
        boxed a = answering({key_esc}, [&] { return open_file_view(dir.path("locked.c").c_str(), false); });
        EXPECT_EQ(a.result, 0);
        EXPECT_TRUE(hard_error);
        ASSERT_EQ(a.screens.size(), 1u);
        EXPECT_TRUE(shows(a.screens[0], dir.path("locked.c")));
        EXPECT_EQ(find_view(dir.path("locked.c").c_str()), 0u);
        EXPECT_EQ(view_count, 0u);
    });
}

TEST_F(load_test, a_read_retried_after_an_error_loads_the_file) {
    dir.put("text.c", "some text\n");
    EXPECT_CHILD_PASSES([&] {
        screen_up();
        // The fault strikes the first read. Enter in the error box tries again, and the whole text
        // must then be there, with nothing missing or doubled from the failed attempt.
        arm_file_fault(file_op::read, 1, EIO);
        boxed a = answering({key_enter}, [&] { return open_file_view(dir.path("text.c").c_str(), false); });
        EXPECT_EQ(a.result, 1);
        EXPECT_EQ(a.screens.size(), 1u);
        EXPECT_EQ(text_of(view_of(cur_view)->sheet), (lines{"some text", ""}));
    });
}

// The counterpart of the unreadable files above: a name that does not exist gives result 1, no box
// and a sheet that carries the name, holds one empty line and counts as unmodified.
TEST_F(load_test, a_missing_file_is_a_new_empty_sheet_under_its_name) {
    EXPECT_CHILD_PASSES([&] {
        screen_up();
        boxed a = answering({}, [&] { return open_file_view(dir.path("new.c").c_str(), false); });
        EXPECT_EQ(a.result, 1);
        EXPECT_TRUE(a.screens.empty()) << "no box";
        EXPECT_FALSE(hard_error);
        ASSERT_NE(cur_view, 0u);
        const sheet* s = sheet_at(view_of(cur_view)->sheet);
        EXPECT_EQ(text_of(view_of(cur_view)->sheet), (lines{""}));
        EXPECT_STREQ(s->file_name, dir.path("new.c").c_str());
        EXPECT_EQ(s->modified, 0);
        EXPECT_EQ(view_count, 1u);
    });
}

TEST_F(load_test, a_name_already_shown_switches_to_its_view) {
    dir.put("a.c", "first a\n");
    dir.put("b.c", "first b\n");
    EXPECT_CHILD_PASSES([&] {
        screen_up();
        ASSERT_EQ(open_file_view(dir.path("a.c").c_str(), false), 1);
        const mem_handle va = cur_view;
        ASSERT_EQ(open_file_view(dir.path("b.c").c_str(), false), 1);
        const mem_handle vb = cur_view;
        EXPECT_NE(va, vb);
        // Changes the file behind the open view, so the text in the sheet tells whether the file
        // was read again.
        dir.put("a.c", "second a\n");

        // A relative name or a different spelling of the same path finds it.
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        // Names are completed from cur_dir, so it has to be refreshed after chdir. This test
        // creates no directory sub, so "./sub/../a.c" can match only if the name is folded as text
        // rather than looked up on disk.
        ASSERT_TRUE(query_cur_dir());
        EXPECT_EQ(open_file_view("./sub/../a.c", false), 1);
        EXPECT_EQ(view_count, 2u);
        EXPECT_EQ(cur_view, va);
        EXPECT_EQ(front_view, va);
        EXPECT_EQ(text_of(view_of(va)->sheet), (lines{"first a", ""})) << "not read again";

        // With reload the file is read again into the same view.
        EXPECT_EQ(open_file_view(dir.path("a.c").c_str(), true), 1);
        EXPECT_EQ(view_count, 2u);
        EXPECT_EQ(cur_view, va);
        EXPECT_EQ(text_of(view_of(va)->sheet), (lines{"second a", ""}));
    });
}

TEST_F(load_test, names_with_any_bytes_load_as_they_are) {
    // A blank, quotes, a line feed and bytes that are not valid UTF-8. A Unix file name may hold
    // any byte but the slash and NUL, so none of these may be altered or refused.
    const std::vector<std::string> names = {"a b.c", "it's \"q\".c", "new\nline.c", "\xff\xfe.c"};
    for (size_t i = 0; i < names.size(); ++i) dir.put(names[i], "file " + std::to_string(i) + "\n");
    EXPECT_CHILD_PASSES([&] {
        screen_up();
        for (size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i]);
            ASSERT_EQ(open_file_view(dir.path(names[i]).c_str(), false), 1);
            const mem_handle sh = view_of(cur_view)->sheet;
            EXPECT_STREQ(sheet_at(sh)->file_name, dir.path(names[i]).c_str());
            EXPECT_EQ(text_of(sh), (lines{"file " + std::to_string(i), ""}));
        }
        EXPECT_EQ(view_count, names.size());
    });
}

TEST_F(load_test, reload_asks_about_unsaved_changes) {
    dir.put("a.c", "on disk\n");
    EXPECT_CHILD_PASSES([&] {
        screen_up();
        ASSERT_EQ(open_file_view(dir.path("a.c").c_str(), false), 1);
        // Set by hand without an edit; the flag alone must bring up the question. Esc there
        // cancels the reload, and the sheet keeps its changes.
        sheet_at(view_of(cur_view)->sheet)->modified = 1;
        boxed a = answering({key_esc}, [&] { return open_file_view(dir.path("a.c").c_str(), true); });
        EXPECT_EQ(a.result, 0) << "cancelled";
        ASSERT_EQ(a.screens.size(), 1u);
        EXPECT_TRUE(shows(a.screens[0], "Save file?"));
        EXPECT_EQ(sheet_at(view_of(cur_view)->sheet)->modified, 1) << "the sheet is unchanged";
        EXPECT_EQ(view_count, 1u);
    });
}

// No name asks at "Load:" (left here with Esc); a given name with wildcards
// would need the filelist and fails.
TEST_F(load_test, no_name_asks_and_a_given_wildcard_name_fails) {
    dir.put("a.c", "x\n");
    EXPECT_CHILD_PASSES([&] {
        screen_up();
        new_current_sheet();
        new_view(0);
        boxed a = answering({key_esc}, [&] { return load_into_view(nullptr); });
        EXPECT_EQ(a.result, 0);
        ASSERT_EQ(a.screens.size(), 1u);
        EXPECT_TRUE(shows(a.screens[0], "Load:")) << a.screens[0];
        // No keys are supplied, so the call has to fail without asking anything. The one view
        // counted below is the view made at the start.
        a = answering({}, [&] { return open_file_view(dir.path("*.c").c_str(), false); });
        EXPECT_EQ(a.result, 0);
        EXPECT_EQ(view_count, 1u);
    });
}

TEST_F(load_test, standard_input_goes_into_an_unnamed_modified_sheet) {
    EXPECT_CHILD_PASSES([&] {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::string text;
        for (int i = 0; i < 2000; ++i) text += "commit " + std::to_string(i) + "\r\n";
        // Writing from a second thread lets the load start reading while text still comes in, so
        // the test does not depend on the pipe having room for all of it.
        std::thread writer([&] {
            EXPECT_EQ(write(fds[1], text.data(), text.size()), ssize_t(text.size()));
            // The load ends only when the last write end is closed; left open, the reader would
            // wait for more.
            close(fds[1]);
        });
        ASSERT_EQ(dup2(fds[0], 0), 0);
        close(fds[0]);
        screen_up();
        boxed a = answering({}, [] { return load_stdin_sheet(); });
        writer.join();
        EXPECT_EQ(a.result, 1);
        ASSERT_NE(cur_view, 0u);
        const sheet* s = sheet_at(view_of(cur_view)->sheet);
        EXPECT_EQ(s->line_count, 2001u);
        EXPECT_EQ(line_chars(line_at(s, 1999)), "commit 1999");
        EXPECT_STREQ(s->file_name, "");
        // Modified from the start, because no file holds this text and quitting has to ask about
        // it.
        EXPECT_EQ(s->modified, 1);
        EXPECT_EQ(s->line_end, line_end_crlf);
    });
}

TEST_F(load_test, a_cr_lf_split_between_two_short_reads_of_a_pipe) {
    // A pipe returns what is in it: the writer puts the LF in only once the
    // reader has taken everything up to the CR. The pipe is standard input
    // ("-"), the one pipe a load reads (a named pipe is refused).
    EXPECT_CHILD_PASSES([&] {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // FIONREAD gives the number of bytes still unread in the pipe. Once it is 0, the reader
        // has taken "abc\r", so the LF can come only with a later read. left starts at 1 so that
        // the pipe is asked at least once.
        std::thread writer([fd = fds[1]] {
            ASSERT_EQ(write(fd, "abc\r", 4), 4);
            for (int left = 1; left > 0;) {
                ASSERT_EQ(ioctl(fd, FIONREAD, &left), 0);
                if (left > 0) std::this_thread::yield();
            }
            ASSERT_EQ(write(fd, "\ndef\r\n", 6), 6);
            close(fd);
        });
        ASSERT_EQ(dup2(fds[0], 0), 0);
        close(fds[0]);
        screen_up();
        // Has to follow screen_up, which installs the drawing hook. With the recorder, a wrong
        // mixed_ends warning lands in warnings_seen instead of a box that waits for a key.
        load_warning = record_warning;
        boxed a = answering({}, [] { return load_stdin_sheet(); });
        writer.join();
        EXPECT_EQ(a.result, 1);
        ASSERT_NE(cur_view, 0u);
        const mem_handle sh = view_of(cur_view)->sheet;
        EXPECT_EQ(text_of(sh), (lines{"abc", "def", ""}));
        EXPECT_EQ(sheet_at(sh)->line_end, line_end_crlf);
        EXPECT_TRUE(warnings_seen.empty());
    });
}

// ---- The whole editor ----

TEST_F(load_test, the_command_line_opens_each_file_in_a_view) {
    dir.put("a.c", "int a;\n");
    dir.put("b.txt", "text of b\nsecond line\n");
    EXPECT_CHILD_PASSES([&] {
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        start_editor({.args = {"a.c", "b.txt"}, .terminal = {}});
        EXPECT_EQ(view_count, 2u);
        ASSERT_NE(cur_view, 0u);
        EXPECT_EQ(front_view, cur_view);
        // The view of the file named last is the current one.
        EXPECT_STREQ(sheet_at(view_of(cur_view)->sheet)->file_name, dir.path("b.txt").c_str());
        EXPECT_EQ(screen_row(1).substr(1, 9), "text of b");
        EXPECT_EQ(screen_row(2).substr(1, 11), "second line");
        EXPECT_TRUE(shows(screen_row(24), dir.path("b.txt"))) << screen_row(24);
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
    EXPECT_CHILD_PASSES([&] {
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        // The second mention of a.c finds the view of the first, so there is one view and not two.
        start_editor({.args = {"a.c", "a.c"}, .terminal = {}});
        EXPECT_EQ(view_count, 1u);
        EXPECT_EQ(screen_row(1).substr(1, 6), "int a;");
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

// A named pipe named on the command line, or on a line under Alt-L, gives
// its box at once instead of an editor that waits for ever before its
// first screen.
TEST_F(load_test, a_named_pipe_to_open_gives_its_box_at_once) {
    ASSERT_EQ(mkfifo(dir.path("pipe").c_str(), 0644), 0);
    // A line in the form of a compiler message, whose file name is the pipe; Alt-L tries to open
    // that name from within the editor.
    dir.put("errors", "pipe:1: error\n");
    EXPECT_CHILD_PASSES([&] {
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        start_editor({.args = {"pipe"}, .terminal = {}});
        // The editor must still be running with the box on its screen, so the failed load of its
        // only argument does not end it.
        ASSERT_FALSE(editor_ended());
        EXPECT_TRUE(shows(screen_text(), "Not a regular file: a named pipe (FIFO)")) << screen_text();
        keys({key_esc});
        EXPECT_FALSE(shows(screen_text(), "Not a regular file")) << screen_text();
        ASSERT_EQ(open_file_view(dir.path("errors").c_str(), false), 1);
        keys({key_alt_l});  // Alt-L on "pipe:1: error"
        EXPECT_TRUE(shows(screen_text(), "Not a regular file: a named pipe (FIFO)")) << screen_text();
        keys({key_esc});
        // After the failed jump the view of the message file is still the current one.
        EXPECT_STREQ(sheet_at(view_of(cur_view)->sheet)->file_name, dir.path("errors").c_str());
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

}  // namespace
