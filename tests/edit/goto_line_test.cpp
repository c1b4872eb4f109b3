// Ctrl-G, "Goto line:" in the running editor: the range of the sheet's
// lines, the number remembered, the column as Home sets it, and a pasted
// number.

#include <gtest/gtest.h>

#include <string>

#include "edit/edit_test_util.h"
#include "edit/motion.h"

namespace {

using namespace edit_test;

// 40 lines; line 20 (index 19) is indented by four.
lines forty() {
    lines t = numbered(40);
    t[19] = "    twenty";
    return t;
}

bool prompt_open() { return screen_row(2).substr(2, 10) == "Goto line:"; }
std::string field() { return screen_row(3).substr(2, 12); }

TEST(goto_line, only_line_numbers_of_the_sheet_are_taken) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        set_sheet_text(forty(), {2, 8});
        keys({key_ctrl_g});
        ASSERT_TRUE(prompt_open()) << screen_text();
        EXPECT_EQ(field(), "1\xae          ") << "the first value is 1";
        // 0, 41, nothing and a lone sign are refused; letters do not type.
        for (const std::vector<key_code>& refused :
             {std::vector<key_code>{'0'}, {'4', '1'}, {key_f2}, {'-'}, {'x'}}) {
            for (key_code k : refused) keys({k});
            keys({key_enter});
            EXPECT_TRUE(prompt_open()) << "asked again";
            EXPECT_EQ(cursor(), (pos{2, 8}));
        }
        keys({'2', '0', key_enter});
        EXPECT_FALSE(prompt_open());
        EXPECT_EQ(cursor(), (pos{19, 4})) << "the indentation, left of the cursor's column";
        EXPECT_EQ(goto_line_value, 20);

        // The number is remembered; Esc leaves the cursor.
        keys({key_ctrl_g});
        EXPECT_EQ(field(), "20\xae         ");
        keys({'3', key_esc});
        EXPECT_FALSE(prompt_open());
        EXPECT_EQ(cursor(), (pos{19, 4}));
        EXPECT_EQ(goto_line_value, 20);

        // From column 4 the indentation of "line 40" (none) gives column 0.
        keys({key_ctrl_g, '4', '0', key_enter});
        EXPECT_EQ(cursor(), (pos{39, 0}));
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

// A number pasted into the prompt: its line end is not Enter.
TEST(goto_line, a_pasted_number_is_typed) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        set_sheet_text(forty());
        keys({key_ctrl_g});
        bytes("\x1b[200~3\r3\x1b[201~");
        EXPECT_TRUE(prompt_open()) << "the pasted line end did not end the prompt";
        EXPECT_EQ(field(), "33          ");
        keys({key_enter});
        EXPECT_EQ(cursor(), (pos{32, 0}));
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

}  // namespace
