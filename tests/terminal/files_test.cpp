// Files in the real program: a pipe read as a sheet, and the emergency save
// when the editor is made to end with unsaved text.

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>

#include "terminal/tmux.h"

namespace {

// The tests splice this path unquoted into shell command lines, so it must hold no blanks or
// characters special to a shell.
const std::string tov = TOV_BINARY;

// The stream is a temporary: it is flushed and closed at the end of the statement, so the whole
// file is on disk before the editor is started on it.
void put(tmux_session& t, const std::string& name, const std::string& text) {
    std::ofstream(t.dir + "/" + name, std::ios::binary) << text;
}

bool exists(tmux_session& t, const std::string& name) { return std::ifstream(t.dir + "/" + name).good(); }

TEST(terminal_files, a_pipe_on_standard_input_becomes_a_sheet_and_keys_come_from_the_terminal) {
    tmux_session t;
    // The doubled backslashes reach the shell's printf as \n, which makes the line ends. The
    // status echoed is that of the last command in the pipe, the editor.
    t.run("printf 'first line\\nsecond line\\n' | " + tov + " -; echo \"status=$?\"");
    ASSERT_TRUE(t.wait_for_screen_text("second line")) << t.capture();
    EXPECT_NE(t.capture().find("first line"), std::string::npos);
    // The keyboard works although standard input was the pipe.
    t.send("End");
    // "first line!" can only appear if the cursor began on the first line, since End moves along
    // one line.
    t.send("!", true);
    ASSERT_TRUE(t.wait_for_text("first line!")) << t.capture();
    t.send("M-x");
    ASSERT_TRUE(t.wait_for_text("Save file?")) << "the piped text has no file behind it: " << t.capture();
    t.send("n");
    ASSERT_TRUE(t.wait_for_text("status=0")) << t.capture();
}

class emergency : public testing::TestWithParam<ending_signal> {};

TEST_P(emergency, every_changed_sheet_is_saved_beside_its_file_and_the_originals_stay) {
    tmux_session t;
    put(t, "a.txt", "alpha\n");
    put(t, "b.txt", "beta\n");
    put(t, "c.txt", "gamma\n");
    put(t, "a.txt.save", "an older save\n");
    t.run("stty -g > before.txt; " + reporting_command_line(tov + " a.txt b.txt c.txt"));
    ASSERT_TRUE(t.wait_for_screen_text("gamma")) << t.capture();
    // c.txt is current: change it and a.txt, leave b.txt alone.
    t.send("C", true);
    // Two presses lead from c.txt to a.txt. The name is awaited before "A" is typed, so that the
    // letter goes to that sheet.
    t.send("M-n");
    t.send("M-n");
    ASSERT_TRUE(t.wait_for_text("a.txt")) << t.capture();
    t.send("A", true);
    ASSERT_TRUE(t.wait_for_text("Aalpha")) << t.capture();
    std::string pid = editor_pid(t);
    shell_output("kill -" + std::string(GetParam().name) + " " + pid);
    // A shell reports death by a signal as 128 plus its number: HUP is 1 and gives 129, TERM is 15
    // and gives 143. An ordinary exit with status 0 would fail here.
    ASSERT_TRUE(t.wait_for_text("status=" + std::to_string(128 + GetParam().number))) << t.capture();

    EXPECT_EQ(t.read("a.txt"), "alpha\n");
    EXPECT_EQ(t.read("b.txt"), "beta\n");
    EXPECT_EQ(t.read("c.txt"), "gamma\n");
    EXPECT_EQ(t.read("a.txt.save"), "an older save\n") << "an existing save is never overwritten";
    // a.txt.save was taken beforehand, so this save moves on to the suffix .1, while c.txt.save
    // was free and is used as it is.
    EXPECT_EQ(t.read("a.txt.save.1"), "Aalpha\n");
    EXPECT_EQ(t.read("c.txt.save"), "Cgamma\n");
    EXPECT_FALSE(exists(t, "b.txt.save")) << "an unchanged sheet is not saved";
    expect_modes_restored(t);
}

INSTANTIATE_TEST_SUITE_P(all, emergency,
                         testing::Values(ending_signal{"HUP", SIGHUP}, ending_signal{"TERM", SIGTERM}),
                         [](const testing::TestParamInfo<ending_signal>& info) { return info.param.name; });

TEST(terminal_files, an_unnamed_changed_sheet_is_saved_in_the_current_directory) {
    tmux_session t;
    t.run(reporting_command_line(tov));
    ASSERT_TRUE(t.wait_for_editor()) << t.capture();
    t.send("unnamed text", true);
    ASSERT_TRUE(t.wait_for_text("unnamed text")) << t.capture();
    std::string pid = editor_pid(t);
    shell_output("kill -TERM " + pid);
    ASSERT_TRUE(t.wait_for_text("status=143")) << t.capture();
    // The process id stands in for the missing file name. The text has no line end because Enter
    // was never pressed.
    EXPECT_EQ(t.read("tov." + pid + ".save"), "unnamed text");
}

}  // namespace
