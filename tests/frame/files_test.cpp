// Files named on the command line, Alt-Q and the quit path with its
// unsaved-changes questions, through the whole editor.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/editor.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/view.h"

namespace {

constexpr key_code alt_q = 0x1000, alt_x = 0x2D00, alt_n = 0x3100, esc = 0x1B;

struct temp_dir {
    std::string path;
    temp_dir() {
        char tmpl[] = "/tmp/tov-files-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~temp_dir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const std::string& name) const { return path + "/" + name; }
    void put(const std::string& name, const std::string& text) const { std::ofstream(file(name)) << text; }
    std::string get(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

std::string sheet_name() { return current_sheet()->file_name; }
int32_t cursor_row() { return mark_of(current_sheet(), view_of(cur_view)->cursor_mark)->row; }

std::string numbered(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

TEST(command_line, opens_each_file_and_moves_the_cursor_to_the_line_given) {
    temp_dir d;
    d.put("a.c", numbered(40));
    d.put("b.txt", numbered(40));
    EXPECT_CHILD_PASSES([&] {
        start_editor({.args = {d.file("a.c"), "#25", d.file("b.txt"), "+7", d.file("a.c")}, .terminal = {}});
        EXPECT_EQ(view_count, 2) << "a.c named twice has one view";
        EXPECT_EQ(sheet_name(), d.file("a.c")) << "naming it again made it current";
        EXPECT_EQ(cursor_row(), 24);
        keys({alt_n});
        EXPECT_EQ(sheet_name(), d.file("b.txt"));
        EXPECT_EQ(cursor_row(), 6);
        keys({alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(command_line, a_line_number_before_any_file_is_reported_and_the_file_still_opens) {
    temp_dir d;
    d.put("a.c", numbered(40));
    EXPECT_CHILD_PASSES([&] {
        start_editor({.args = {"#25", d.file("a.c"), "#0"}, .terminal = {}});
        EXPECT_NE(screen_text().find("#<line> option given with no file loaded"), std::string::npos) << screen_text();
        keys({' '});
        EXPECT_EQ(sheet_name(), d.file("a.c"));
        EXPECT_EQ(cursor_row(), 40) << "#0 is the last line";
        keys({alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(command_line, name_colon_line_opens_the_name_at_that_line_unless_the_whole_name_exists) {
    temp_dir d;
    d.put("a.c", numbered(40));
    d.put("odd:3", "a file with a colon\n");
    EXPECT_CHILD_PASSES([&] {
        start_editor({.args = {d.file("a.c:12"), d.file("odd:3")}, .terminal = {}});
        EXPECT_EQ(sheet_name(), d.file("odd:3"));
        keys({alt_n});
        EXPECT_EQ(sheet_name(), d.file("a.c"));
        EXPECT_EQ(cursor_row(), 11);
        keys({alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(close_view_key, alt_q_on_the_only_unchanged_view_leaves_an_empty_unnamed_view) {
    temp_dir d;
    d.put("a.c", "text\n");
    EXPECT_CHILD_PASSES([&] {
        start_editor({.args = {d.file("a.c")}, .terminal = {}});
        keys({alt_q});
        EXPECT_EQ(view_count, 1);
        EXPECT_EQ(sheet_name(), "");
        EXPECT_EQ(current_sheet()->line_count, 1u);
        keys({alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(close_view_key, alt_q_on_a_changed_sheet_asks_and_esc_keeps_it) {
    temp_dir d;
    d.put("a.c", "text\n");
    EXPECT_CHILD_PASSES([&] {
        start_editor({.args = {d.file("a.c")}, .terminal = {}});
        keys({'x', alt_q});
        EXPECT_NE(screen_text().find("Save file?"), std::string::npos) << screen_text();
        keys({esc});
        EXPECT_EQ(sheet_name(), d.file("a.c"));
        EXPECT_EQ(current_sheet()->modified, 1);
        keys({alt_q, 'n'});
        EXPECT_EQ(sheet_name(), "");
        keys({alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
    EXPECT_EQ(d.get("a.c"), "text\n") << "N saves nothing";
}

TEST(quit_path, asks_for_each_changed_sheet_and_esc_at_the_second_keeps_both) {
    temp_dir d;
    d.put("a.c", "aaa\n");
    d.put("b.c", "bbb\n");
    EXPECT_CHILD_PASSES([&] {
        start_editor({.args = {d.file("a.c"), d.file("b.c")}, .terminal = {}});
        keys({'1', alt_n, '2'});  // both sheets changed
        keys({alt_x});
        EXPECT_NE(screen_text().find("Save file?"), std::string::npos);
        keys({'y'});  // the first question: saved
        EXPECT_NE(screen_text().find("Save file?"), std::string::npos) << "a second question";
        keys({esc});
        EXPECT_FALSE(editor_ended());
        EXPECT_EQ(view_count, 2);
        keys({alt_x, 'n'});  // only the sheet still changed is asked about
        EXPECT_EQ(wait_exit(), 0);
    });
    // b.c was opened last, so its view is the front one and was asked about
    // first (and saved); a.c, changed after Alt-N, was not saved.
    EXPECT_EQ(d.get("b.c"), "1bbb\n");
    EXPECT_EQ(d.get("a.c"), "aaa\n");
}

}  // namespace
