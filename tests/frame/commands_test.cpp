// The small commands of the key loop: Alt-T types the date and time, Alt-K
// a key code, Alt-L opens the file a compiler message names.

#include "frame/commands.h"

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "edit/edit_test_util.h"
#include "support/scratch_dir.h"
#include "text/line_edit.h"

namespace {

using namespace edit_test;

// ---- Reading compiler messages ----

struct message_case {
    const char* text;
    // When false, only the return value is checked; file, line and column are not compared.
    bool found;
    std::string file;
    uint32_t line;
    // 0 when the message gives no column.
    uint32_t column;
};

// The name ends at the first colon that is followed by digits and another colon. In "foo.c:x:1:"
// the first colon is followed by x, so the name runs on to "foo.c:x" and the line is 1. A second
// number is a column only if a colon closes it too, and a line number too large for 32 bits
// becomes 0xffffffff.
TEST(loop_commands, compiler_messages_in_the_file_line_column_form) {
    const std::vector<message_case> cases = {
        {"foo.c:12:3: error: expected ';'", true, "foo.c", 12, 3},
        {"foo.c:12: warning: unused", true, "foo.c", 12, 0},
        {"src/a.c:7:int x;", true, "src/a.c", 7, 0},  // grep -n
        {"foo.c:12:3 error", true, "foo.c", 12, 0},   // no colon after the column
        {"a:b.c:4:5:", true, "a:b.c", 4, 5},
        {"foo.c:99999999999:", true, "foo.c", 0xffffffffu, 0},
        {"foo.c:12", false, "", 0, 0},
        {"foo.c:x:1:", true, "foo.c:x", 1, 0},  // a name may hold colons
        {"foo.c:x:", false, "", 0, 0},
        {":12:", false, "", 0, 0},
        {" foo.c:12:", false, "", 0, 0},  // not at the start of the line
        {"Error foo.c 12: syntax error", false, "", 0, 0},
        {"", false, "", 0, 0},
    };
    for (const message_case& c : cases) {
        SCOPED_TRACE(c.text);
        error_place p;
        ASSERT_EQ(parse_compiler_form(c.text, &p), c.found);
        if (!c.found) continue;
        EXPECT_EQ(p.file, c.file);
        EXPECT_EQ(p.line, c.line);
        EXPECT_EQ(p.column, c.column);
    }
}

// The command line's form of a place: the numbers end the word.
TEST(loop_commands, places_named_as_a_whole_word) {
    const std::vector<message_case> cases = {
        {"file.c:120:5", true, "file.c", 120, 5},
        {"file.c:120", true, "file.c", 120, 0},
        {"a:b.c:4", true, "a:b.c", 4, 0},    // a name may hold colons
        {"a:1:2:3", true, "a:1", 2, 3},       // from a's colon the numbers do not end the word
        {"file.c:120:", false, "", 0, 0},     // the compiler form is not this one
        {"file.c:120:5:", false, "", 0, 0},
        {"file.c:12x", false, "", 0, 0},
        {"file.c:", false, "", 0, 0},
        {":12", false, "", 0, 0},
        {"file.c", false, "", 0, 0},
        {"", false, "", 0, 0},
    };
    for (const message_case& c : cases) {
        SCOPED_TRACE(c.text);
        error_place p;
        ASSERT_EQ(parse_file_place(c.text, &p), c.found);
        if (!c.found) continue;
        EXPECT_EQ(p.file, c.file);
        EXPECT_EQ(p.line, c.line);
        EXPECT_EQ(p.column, c.column);
    }
    // The next reading, when the first names no file.
    error_place p;
    ASSERT_TRUE(parse_file_place("x:1:2", &p));
    EXPECT_EQ(p.file, "x");
    ASSERT_TRUE(parse_file_place("x:1:2", &p, p.file.size() + 1));
    EXPECT_EQ(p.file, "x:1");
    EXPECT_EQ(p.line, 2u);
    // p still held column 2 from the first reading, so this also shows that a reading without a
    // column clears it.
    EXPECT_EQ(p.column, 0u);
    // From index 4 only the "2" is left, with no colon to split at. That is how a caller going
    // through the readings learns there are no more.
    EXPECT_FALSE(parse_file_place("x:1:2", &p, 4));
}

TEST(loop_commands, compiler_messages_of_three_words) {
    const std::vector<message_case> cases = {
        {"Error foo.c 12: syntax error", true, "foo.c", 12, 0},
        {"  Warning\tbar.h   7", true, "bar.h", 7, 0},
        {"Error foo.c x12:", true, "foo.c", 0, 0},
        {"Warning", false, "", 0, 0},
        {"Error foo.c", false, "", 0, 0},
    };
    for (const message_case& c : cases) {
        SCOPED_TRACE(c.text);
        error_place p;
        ASSERT_EQ(parse_three_words(c.text, &p), c.found);
        if (!c.found) continue;
        EXPECT_EQ(p.file, c.file);
        EXPECT_EQ(p.line, c.line);
    }
}

// ---- Alt-L in the editor ----

// foo.c of 40 lines "line 1" .. "line 40" in the directory; the editor
// started in it.
void start_in(const scratch_dir& dir) {
    std::string foo;
    for (int i = 1; i <= 40; ++i) foo += "line " + std::to_string(i) + "\n";
    dir.put("foo.c", foo);
    // The messages name foo.c without a directory, so the editor has to run in the scratch
    // directory to find it.
    EXPECT_EQ(chdir(dir.path().c_str()), 0);
    start_editor();
}

struct jump_case {
    const char* name;
    std::string message;
    const char* file;  // opened, in the scratch directory; null: no new view
    // Rows and columns count from 0 while messages count from 1: 12:3 becomes {11, 2}.
    pos want;
    // The sheet row expected at the top of the view.
    uint32_t want_top;
};

TEST(loop_commands, alt_l_opens_the_file_of_the_message_at_its_line) {
    const std::vector<jump_case> cases = {
        {"three words", "Error foo.c 12: syntax error", "foo.c", {11, 0}, 10},
        {"file, line and column", "foo.c:12:3: error: expected", "foo.c", {11, 2}, 10},
        {"file and line", "foo.c:30: note: here", "foo.c", {29, 0}, 18},
        {"a line past the end", "Error foo.c 99:", "foo.c", {40, 0}, 29},
        {"line 0 is the last line", "Error foo.c 0:", "foo.c", {40, 0}, 29},
        {"a missing file in the colon form falls back to three words", "gone.c:3: foo.c 7:", "foo.c", {6, 0}, 6},
        {"a new file", "Error new.c 5:", "new.c", {0, 0}, 0},
        {"one word", "Warning", nullptr, {0, 0}, 0},
        {"two words", "Error foo.c", nullptr, {0, 0}, 0},
    };
    // Made out here, it goes however the child ends.
    const scratch_dir dir("tov-alt-l");
    EXPECT_CHILD_PASSES([&] {
        start_in(dir);
        const mem_handle first = cur_view;
        // Each jump leaves its view open, so by the end there are eight to step through. The limit
        // of 20 keeps a lost first view from looping for ever; the ASSERT_EQ after the call
        // reports it.
        auto back_to_first = [first] {
            for (int i = 0; i < 20 && cur_view != first; ++i) keys({key_alt_n});
        };
        for (const jump_case& c : cases) {
            SCOPED_TRACE(c.name);
            // The cursor stands inside the message, at column 4, and the message is still read
            // from the start of its line.
            set_sheet_text({"first line", c.message}, {1, 4});
            refresh();
            const uint16_t views = view_count;
            keys({key_alt_l});
            if (!c.file) {
                EXPECT_EQ(view_count, views);
                EXPECT_EQ(cur_view, first);
                continue;
            }
            // A new view is expected even when foo.c is already open in views from earlier cases.
            ASSERT_EQ(view_count, views + 1);
            EXPECT_EQ(std::string(current_sheet()->file_name), dir.path(c.file));
            EXPECT_EQ(cursor(), c.want);
            EXPECT_EQ(cv()->top_row, c.want_top);
            const int text_row = int(uint32_t(c.want.row) - c.want_top);
            // Row 40 and the new file have no "line N" text to look for.
            if (std::string(c.file) == "foo.c" && c.want.row < 40) {
                const std::string number = std::to_string(c.want.row + 1);
                EXPECT_EQ(screen_row(1 + text_row).substr(1, 8), ("line " + number + "   ").substr(0, 8));
            }
            back_to_first();
            ASSERT_EQ(cur_view, first);
            EXPECT_EQ(text(), (lines{"first line", c.message})) << "the message's line stays as it was";
            EXPECT_EQ(cursor(), (pos{1, 4}));
        }
    });
}

// ---- Alt-K and Alt-T ----

TEST(loop_commands, alt_k_types_the_code_of_the_next_key) {
    struct code_case {
        key_code key;
        const char* typed;
    };
    const std::vector<code_case> cases = {
        {key_ctrl_left, "29440"}, {key_enter, "13"}, {'a', "97"}, {key_f2, "15360"}, {key_esc, "27"}, {key_alt_k, "9472"},
    };
    EXPECT_CHILD_PASSES([&] {
        start_editor();
        for (const code_case& c : cases) {
            SCOPED_TRACE(c.typed);
            set_sheet_text({"<>"}, {0, 1});
            keys({key_alt_k, c.key});
            EXPECT_EQ(text(), (lines{std::string("<") + c.typed + ">"}));
            EXPECT_EQ(cursor(), (pos{0, int16_t(1 + std::string(c.typed).size())}));
        }
        set_sheet_text({"abcdefg"}, {0, 1});
        // Ins switches to overwriting, so the two digits of 97 replace "bc" and the line keeps its
        // seven characters.
        keys({key_ins, key_alt_k, 'a'});
        EXPECT_EQ(text(), (lines{"a97defg"})) << "overwrite mode applies";
    });
}

// The date and time as Alt-T types them, for the seconds around now.
std::vector<std::string> date_times_around(time_t from, time_t to) {
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::vector<std::string> out;
    for (time_t t = from; t <= to; ++t) {
        tm parts{};
        localtime_r(&t, &parts);
        char text[64];
        // Three letters, three letters, two digits, eight for the time and four for the year, with
        // four blanks between them, make the 24 characters the tests count on.
        std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d", days[parts.tm_wday], months[parts.tm_mon],
                      parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, parts.tm_year + 1900);
        out.push_back(text);
    }
    return out;
}

bool one_of(const std::string& s, const std::vector<std::string>& choices) {
    return std::find(choices.begin(), choices.end(), s) != choices.end();
}

TEST(loop_commands, alt_t_types_the_date_and_time_in_both_modes) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        set_sheet_text({"<>"}, {0, 1});
        // Read before the key goes in; the closing time is read after it, so the typed second lies
        // between the two.
        const time_t before = time(nullptr);
        keys({key_alt_t});
        std::string line = text()[0];
        // The 24 characters and the two brackets.
        ASSERT_EQ(line.size(), 26u);
        EXPECT_EQ(line.front(), '<');
        EXPECT_EQ(line.back(), '>');
        EXPECT_TRUE(one_of(line.substr(1, 24), date_times_around(before, time(nullptr)))) << line;
        EXPECT_EQ(cursor(), (pos{0, 25}));

        const std::string dots(30, '.');
        set_sheet_text({"X" + dots}, {0, 1});
        keys({key_ins});
        const time_t again = time(nullptr);
        keys({key_alt_t});
        line = text()[0];
        ASSERT_EQ(line.size(), 31u) << "the 24 characters after the cursor are replaced";
        EXPECT_TRUE(one_of(line.substr(1, 24), date_times_around(again, time(nullptr)))) << line;
        // The line is X and 30 dots. Overwriting columns 1 to 24 leaves the last six dots from
        // column 25 on.
        EXPECT_EQ(line.substr(25), dots.substr(24));
        EXPECT_EQ(cursor(), (pos{0, 25}));

        // Where the 24 characters do not fit, none go in.
        const std::string full(size_t(max_line_length) - 10, 'a');
        set_sheet_text({full}, {0, 5});
        // Back to inserting, where the line has to grow by 24 and only 10 places are free.
        keys({key_ins});
        const uint64_t bells_before = bells();
        keys({key_alt_t});
        EXPECT_EQ(bells(), bells_before + 1);
        EXPECT_TRUE(text() == lines{full});
        // A refused Alt-T must not mark the sheet as changed, or closing it would ask about
        // saving.
        EXPECT_EQ(current_sheet()->modified, 0);
    });
}

}  // namespace
