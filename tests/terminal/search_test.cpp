// Search and replace in the real program: F8, Replace with the query box
// over a real file, the answers Y, N and A, the file saved and read back.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "terminal/tmux.h"

namespace {

const std::string tov = TOV_BINARY;

bool has(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

TEST(terminal_search, replace_with_the_query_box_answers_y_n_a_and_saves) {
    tmux_session t;
    std::ofstream(t.dir + "/pets.txt", std::ios::binary) << "cat dog cat\ncat\nbird cat\n";
    t.run(reporting_command_line(tov + " pets.txt"));
    ASSERT_TRUE(t.wait_for_editor()) << t.capture();

    t.send("F8");
    ASSERT_TRUE(t.wait_for_screen_text("Query replace")) << t.capture();
    t.send("r", true);
    ASSERT_TRUE(t.wait_for_screen_text("Find:")) << t.capture();
    t.send("cat", true);
    t.send("Enter");
    ASSERT_TRUE(t.wait_for_screen_text("Replace:")) << t.capture();
    t.send("cow", true);
    t.send("Enter");
    ASSERT_TRUE(t.wait_for_screen_text("Y-Yes  N-No  O-Once  A-Replace All  ESC-Cancel")) << t.capture();
    // Typed ahead: the box reads each answer from the key store in turn.
    t.send("y", true);
    t.send("n", true);
    t.send("a", true);
    ASSERT_TRUE(t.wait_for_screen_text("Replaced 3 occurances")) << t.capture();
    EXPECT_FALSE(has(t.capture(), "Y-Yes")) << t.capture();

    t.send("M-s");
    t.send("M-x");
    ASSERT_TRUE(t.wait_for_text("status=0")) << t.capture();
    EXPECT_EQ(t.read("pets.txt"), "cow dog cat\ncow\nbird cow\n");
}

}  // namespace
