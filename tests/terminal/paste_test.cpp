// Pasting in the real program in a real terminal: a paste whose end marker
// never comes ends when no byte has come for a while, and keys are keys
// again after it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "terminal/tmux.h"

namespace {

const std::string tov = TOV_BINARY;

TEST(terminal, a_paste_that_lost_its_end_marker_ends_and_alt_x_quits) {
    tmux_session t;
    t.run(tov + " pasted.txt; echo \"status=$?\"");
    ASSERT_TRUE(t.wait_for_editor()) << t.capture();
    // The begin marker and the text as raw bytes: tmux's own paste would
    // bring the end marker too.
    ASSERT_EQ(std::system(("tmux -L " + t.socket + " send-keys -H 1b 5b 32 30 30 7e 61 62 63").c_str()), 0);
    // The text shows once the paste has ended and was applied.
    ASSERT_TRUE(t.wait_for_screen_text("\xe2\x95\x91" "abc ")) << t.capture();
    t.send("M-x");
    ASSERT_TRUE(t.wait_for_screen_text("Save file?")) << t.capture();
    t.send("n");
    ASSERT_TRUE(t.wait_for_text("status=0")) << t.capture();
}

}  // namespace
