// The commands around the engine as a user drives them: the Search menu
// and its toggles, Search and Replace with their prompts, the repeat keys
// with their one-column step, the query box's answers, placement and
// colours, the messages, and Esc during a long search.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "keyboard/key_store.h"
#include "keyboard/macro.h"
#include "platform/video.h"
#include "ui/help_context.h"
#include "search/search_util.h"
#include "settings/settings.h"

namespace {

using namespace search_test;

// Search (or Replace) through the menu: F8, the item, the prompts.
void menu_search(const std::string& find) {
    // Starts the search with whatever flags and direction the settings hold at that moment, so a
    // test sets those first.
    feed({key_f8, 's'});
    feed(answer(find));
}
// When the settings ask for a query, this returns with the query box still open on the first
// match. The tests of the box depend on that and feed the answers themselves.
void menu_replace(const std::string& find, const std::string& with) {
    feed({key_f8, 'r'});
    feed(answer(find));
    feed(answer(with));
}

// Each key gets its own editor, so it is truly the first search command there. One key press
// closes the box, and the cursor has not moved.
TEST(search_commands, next_and_previous_before_any_search_show_8_202) {
    for (key_code k : {key_ctrl_n, key_ctrl_v}) {
        EXPECT_CHILD_PASSES([k] {
            start_editor();
            set_sheet_text({"abc"});
            keys({k});
            EXPECT_EQ(box_shown().substr(0, 6), "8/202 ");
            keys({' '});
            EXPECT_EQ(box_shown(), "");
            EXPECT_EQ(cursor(), (pos{0, 0}));
        });
    }
    EXPECT_CHILD_PASSES([] {
        start_editor();
        feed({key_f8, 'n'});
        EXPECT_EQ(box_shown().substr(0, 6), "8/202 ") << "the menu's Next";
    });
}

// The repeat keys first step one column so that they leave the match under the cursor. Ctrl-N from
// (0,3) looks from (0,4) and finds (1,0). Ctrl-V from (1,4) looks from (1,3) and finds (1,0) too.
// At column 0 there is no column to step to, so Ctrl-V finds the same match again. From (2,2) it
// looks back through "none" and reaches (1,4).
TEST(search_commands, search_then_repeat_forward_and_backward) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        settings.search_flags = 0x00A0;
        set_sheet_text({"xx abc", "abc abc", "none"}, {0, 3});
        menu_search("abc");
        EXPECT_EQ(cursor(), (pos{0, 3})) << "Search finds the abc the cursor stands on";
        EXPECT_EQ(box_shown(), "");
        keys({key_ctrl_n});
        EXPECT_EQ(cursor(), (pos{1, 0}));
        keys({key_ctrl_n});
        EXPECT_EQ(cursor(), (pos{1, 4}));
        keys({key_ctrl_n});
        EXPECT_EQ(cursor(), (pos{1, 4})) << "nothing further: the cursor goes back to its column";
        EXPECT_EQ(message_shown(), "--- Not found ---");
        keys({key_ctrl_v});
        EXPECT_EQ(cursor(), (pos{1, 0})) << "one column left first, then backward";
        EXPECT_NE(message_shown(), "--- Not found ---") << "the message went with the key";
        keys({key_ctrl_v});
        EXPECT_EQ(cursor(), (pos{1, 0})) << "at column 0 the match there is found again";
        put_cursor({2, 2});
        keys({key_ctrl_v});
        EXPECT_EQ(cursor(), (pos{1, 4}));
    });
}

TEST(search_commands, the_toggles_change_the_settings_and_the_menu_shows_again) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        settings.search_flags = 0x00A0;
        settings.search_direction = 1;
        keys({key_f8});
        // Reads the screen afresh on each call and returns the 21 columns from the label on,
        // enough for both label and value. A question mark means the label is nowhere on the
        // screen, which is how the test sees that the menu has closed.
        const auto item = [](const char* label) {
            const std::string s = screen_text();
            const size_t at = s.find(label);
            return at == std::string::npos ? std::string("?") : s.substr(at, 21);
        };
        EXPECT_EQ(item("Direction"), "Direction     FORWARD");
        EXPECT_EQ(item("Case sensitive"), "Case sensitive    NO ");
        EXPECT_EQ(item("Match words"), "Match words only  NO ");
        EXPECT_EQ(item("Query"), "Query replace     YES");
        // The four letters are fed in one go. Each can only act if the menu came back after the
        // one before it, so the new values also prove that it did.
        feed({'d', 'c', 'm', 'q'});
        EXPECT_EQ(item("Direction"), "Direction    BACKWARD") << "the menu is open again";
        EXPECT_EQ(item("Case sensitive"), "Case sensitive    YES");
        EXPECT_EQ(item("Match words"), "Match words only  YES");
        EXPECT_EQ(item("Query"), "Query replace     NO ");
        EXPECT_EQ(settings.search_direction, -1);
        // The flags began as 0x00A0, shown as case sensitive NO and query YES. The toggles cleared
        // both of those bits and set the one for whole words, which leaves 0x0100.
        EXPECT_EQ(settings.search_flags, 0x0100);
        keys({key_esc});
        EXPECT_EQ(item("Direction"), "?") << "Esc closes it";

        // Under the menu bar as well.
        feed({key_esc, key_right, key_right, key_enter});
        EXPECT_EQ(item("Direction"), "Direction    BACKWARD");
        keys({'d'});
        EXPECT_EQ(item("Direction"), "Direction     FORWARD") << "shown again under the bar";
        EXPECT_EQ(settings.search_direction, 1);
    });
}

TEST(search_commands, case_sensitive_whole_words_and_direction_take_effect) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        settings.search_flags = 0;  // case sensitive, no query
        set_sheet_text({"abc Abc"});
        menu_search("Abc");
        EXPECT_EQ(cursor(), (pos{0, 4}));
        put_cursor({0, 0});
        // Both bits are needed for the result: whole words passes over the abc inside abcd, and
        // folding lets abc match Abc at column 5.
        settings.search_flags = search_ignore_case | search_whole_words;
        set_sheet_text({"abcd Abc"});
        menu_search("abc");
        EXPECT_EQ(cursor(), (pos{0, 5}));
        settings.search_direction = -1;
        set_sheet_text({"abc abc x"}, {0, 8});
        menu_search("abc");
        EXPECT_EQ(cursor(), (pos{0, 4})) << "Search goes in search_direction";
        // The cursor is on the second abc and the direction is backward. Had Next followed it, the
        // abc at column 0 would have been found; going forward there is only the x.
        keys({key_ctrl_n});
        EXPECT_EQ(message_shown(), "--- Not found ---") << "Next ignores the direction";
    });
}

// The Lines block covers rows 1 and 2, which hold three of the five matches. The cursor is put on
// row 0, itself a match outside the block, before both commands, so leaving the block would show
// at once.
TEST(search_commands, with_a_block_shown_every_command_stays_inside_it) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        settings.search_flags = 0;
        set_sheet_text({"ab", "ab", "ab ab", "ab"});
        mark_block(block_lines, {1, 0}, {3, 0});
        put_cursor({0, 0});
        menu_search("ab");
        EXPECT_EQ(cursor(), (pos{1, 0}));
        // Two presses: the first goes to (2,0), the second to (2,3), the last match in the block.
        keys({key_ctrl_n});
        keys({key_ctrl_n});
        EXPECT_EQ(cursor(), (pos{2, 3}));
        keys({key_ctrl_n});
        EXPECT_EQ(message_shown(), "--- Not found ---");
        put_cursor({0, 0});
        menu_replace("ab", "X");
        // Rows 0 and 3 must keep their ab. With no query flag set, the replacements run through
        // without a box.
        EXPECT_EQ(text(), (lines{"ab", "X", "X X", "ab"}));
        EXPECT_EQ(message_shown(), "Replaced 3 occurances");
    });
}

// An empty message means that none may appear: the status line must show its usual text.
struct answer_case {
    const char* name;
    std::vector<key_code> answers;
    lines want;
    std::string message;
};

// The sheet holds five matches. For N Y A the first is kept, the second replaced, and A takes the
// third and the two on the next line, which makes four. Other keys leave the box waiting on the
// same match, so x and F9 use none up. A run that replaces nothing after finding a match reports
// neither a count of zero nor "Not found".
TEST(search_commands, the_query_box_answers) {
    const lines five = {"a a a", "a a"};
    const std::vector<answer_case> cases = {
        {"N Y A over five: 2 to 5", {'n', 'y', 'a'}, {"a b b", "b b"}, "Replaced 4 occurances"},
        {"Y each time", {'y', 'y', 'y', 'y', 'y'}, {"b b b", "b b"}, "Replaced 5 occurances"},
        {"lower and capital letters alike, others ignored", {'x', key_f9, 'Y', 'N', 'o'}, {"b a b", "a a"},
         "Replaced 2 occurances"},
        {"O replaces and stops", {'o'}, {"b a a", "a a"}, "Replaced 1 occurances"},
        {"Esc stops without replacing", {'y', key_esc}, {"b a a", "a a"}, "Replaced 1 occurances"},
        {"Esc at the first: nothing and no count", {key_esc}, five, ""},
        {"N each time", {'n', 'n', 'n', 'n', 'n'}, five, ""},
    };
    for (const answer_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_CHILD_PASSES([&] {
            start_editor();
            settings.search_flags = 0x00A0;
            set_sheet_text(five);
            menu_replace("a", "b");
            feed(c.answers);
            EXPECT_EQ(box_shown(), "");
            EXPECT_EQ(screen_text().find("Y-Yes"), std::string::npos) << "the query box is gone";
            EXPECT_EQ(text(), c.want);
            if (c.message.empty())
                EXPECT_NE(screen_row(status_row).find("ESC=menus"), std::string::npos) << "no message";
            else
                EXPECT_EQ(message_shown(), c.message);
        });
    }
}

// The failed Replace leaves the cursor at the top, so the second one covers the whole sheet. It
// counts four: three in "aaa" and, by folding, the A in "xAx". The inserted text is not searched
// again.
TEST(search_commands, replace_without_a_match_and_replace_all_without_questions) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        settings.search_flags = search_ignore_case;
        set_sheet_text({"aaa", "xAx"});
        menu_replace("q", "z");
        EXPECT_EQ(message_shown(), "--- Not found ---");
        menu_replace("a", "aa");
        EXPECT_EQ(text(), (lines{"aaaaaa", "xaax"}));
        EXPECT_EQ(message_shown(), "Replaced 4 occurances");
        keys({key_ctrl_v});  // Previous repeats the replacement backward from the cursor
        EXPECT_EQ(screen_text().find("Y-Yes"), std::string::npos);
    });
}

// The match is where the cursor must stand while the box is open; the expected place of the box is
// worked out from it.
struct box_case {
    const char* name;
    lines text;
    pos match;
    std::string find, with;
    bool in_block;
};

// Where the query box goes and how it is coloured, against the cursor's
// place on the screen once the box shows.
TEST(search_commands, the_query_box_placement_and_colours) {
    const std::string long_with(60, 'w');
    lines tall(60, "....");
    tall[30] = "..abc";
    const std::vector<box_case> cases = {
        {"below the cursor, left edge raised to 0", {"x abc"}, {0, 2}, "abc", "XYZ", false},
        {"above the cursor near the bottom", tall, {30, 2}, "abc", "XYZ", false},
        {"lowered to keep the right edge", {std::string(70, '.') + "abc"}, {0, 70}, "abc", "XYZ", false},
        {"as wide as a long replacement", {std::string(40, '.') + "abc"}, {0, 40}, "abc", long_with, false},
        {"in a block: the block cursor colour", {"x abc"}, {0, 2}, "abc", "XYZ", true},
    };
    for (const box_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_CHILD_PASSES([&] {
            start_editor();
            settings.search_flags = 0x00A0;
            set_sheet_text(c.text);
            if (c.in_block) mark_block(block_lines, {0, 0}, {1, 0});
            put_cursor({0, 0});
            menu_replace(c.find, c.with);
            // An ASSERT, because the geometry below is computed from the cursor and would mislead
            // if it stood elsewhere.
            ASSERT_EQ(cursor(), c.match);
            const view* v = cv();
            const window* vw = window_at(v->win);
            // Turns the sheet position into a screen cell: the window's corner, plus the offset of
            // the text area, plus the distance from the first row and column in view.
            const int crow = vw->box.ul.y + v->text_top + (c.match.row - int32_t(v->top_row));
            const int ccol = vw->box.ul.x + 1 + (c.match.col - v->left_col);
            // The answers line is 46 characters long and sets the least width; a longer pattern or
            // replacement widens the box, as the 60 letters do.
            const int w = std::max<int>({46, int(c.with.size()), int(c.find.size())});
            // One row stays free between the cursor and the box. Seven rows fit on a 25-row screen
            // only from row 18 upwards, so a larger top moves the box above, where its last row is
            // crow - 1.
            int top = crow + 2;
            if (top > 25 - 7) top = crow - 7;
            // The box begins 20 columns left of the cursor, then is moved to stay on the screen.
            // At width 46 the largest left is 32, which puts the right border in column 79; at
            // width 60 it is 18.
            const int left = std::clamp(ccol - 20, 0, 80 - w - 2);
            EXPECT_EQ(screen_row(top + 1).substr(size_t(left + 1), 8), "Replace ");
            EXPECT_EQ(screen_row(top + 2).substr(size_t(left + 1), c.find.size()), c.find);
            EXPECT_EQ(screen_row(top + 3).substr(size_t(left + 1), 5), "with ");
            EXPECT_EQ(screen_row(top + 4).substr(size_t(left + 1), c.with.size()), c.with);
            EXPECT_EQ(screen_row(top + 5).substr(size_t(left + 1), 46),
                      "Y-Yes  N-No  O-Once  A-Replace All  ESC-Cancel");
            const uint8_t* dialog = settings.colour_table[colours_dialog];
            EXPECT_EQ(screen_cell(left, top) >> 8, dialog[role_border]) << "the frame";
            EXPECT_EQ(screen_cell(left + 1, top + 1) >> 8, dialog[role_normal]);
            EXPECT_EQ(screen_cell(left + 1, top + 2) >> 8, dialog[role_block_cursor]);
            EXPECT_EQ(screen_cell(left + 1, top + 4) >> 8, dialog[role_block_cursor]);
            EXPECT_EQ(screen_cell(left + 1, top + 5) >> 8, dialog[role_block]);
            EXPECT_EQ(screen_cell(left + w + 1, top + 6) >> 8, dialog[role_border]) << "7 rows, W + 2 columns";
            // The whole match is coloured, not just the cell under the cursor, so the loop checks
            // as many cells as the pattern has characters.
            const uint8_t match_attr = v->colours[c.in_block ? role_block_cursor : role_cursor];
            for (int k = 0; k < int(c.find.size()); ++k)
                EXPECT_EQ(screen_cell(ccol + k, crow) >> 8, match_attr) << "match cell " << k;
            // There is no second match in these texts, so N ends the run and the highlight has to
            // go. In a block the cells return to the block colour, not the normal one.
            keys({'n'});
            EXPECT_EQ(screen_cell(ccol + 1, crow) >> 8, v->colours[c.in_block ? role_block : role_normal])
                << "the match's cells get their colour back";
        });
    }
}

// The test holds Ctrl-N in the key hook until the Esc typed after it is
// in the key store, so the search surely finds a key waiting at its poll.
std::atomic<bool> esc_waited{false};
// The hook that was in place before the test; hold_ctrl_n passes each key on to it, so its effects
// are kept.
key_hook_fn hook_before = nullptr;

int16_t hold_ctrl_n(key_code key) {
    if (key == key_ctrl_n) {
        // The wait is bounded, so if no Esc arrives the test fails at its check of esc_waited
        // after ten seconds and does not hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (key_count() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        esc_waited = key_count() > 0;
    }
    return hook_before ? hook_before(key) : 1;
}

// The first search shows that the target can be reached from the top. The second starts from the
// same place for the same text, so its failure comes from the Esc and not from a missing match.
TEST(search_commands, esc_stops_a_long_search) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        settings.search_flags = 0;
        lines t(5000, "no match here");
        t.back() = "target";
        set_sheet_text(t);
        menu_search("target");
        ASSERT_EQ(cursor(), (pos{4999, 0})) << "the search reaches the last line";
        put_cursor({0, 0});
        // The old hook must be saved before the new one goes in. In the other order hold_ctrl_n
        // would store itself and call itself without end.
        hook_before = key_hook;
        key_hook = hold_ctrl_n;
        keys({key_ctrl_n, key_esc});
        key_hook = hook_before;
        EXPECT_TRUE(esc_waited);
        EXPECT_EQ(cursor(), (pos{0, 0})) << "stopped before the match";
        EXPECT_EQ(message_shown(), "--- Not found ---");
        // An Esc left in the store would be handled next as a command of its own.
        EXPECT_EQ(key_count(), 0) << "the Esc was taken by the search";
    });
}

// Called from the test while the editor waits: nothing repaints the status
// line afterwards, so it still shows the last line the run reported.
TEST(search_commands, a_long_search_shows_the_line_it_has_reached) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        set_sheet_text(lines(1000, "no match"));
        // The pattern is not in the sheet, so the run passes over all 1000 lines and the status
        // line keeps the last number reported.
        engine_run("target", nullptr, {0, 0}, 1, 0);
        video_flush();
        const int forward = std::stoi(shown_line_number(status_row));
        // With a report every tenth line, the last one falls among the final ten whatever line the
        // counting begins on, so the test accepts 991 to 1000. Backward the same reasoning gives 1
        // to 10.
        EXPECT_GE(forward, 991) << "every tenth line forward";
        EXPECT_LE(forward, 1000);
        engine_run("target", nullptr, {999, 0}, -1, 0);
        video_flush();
        const int backward = std::stoi(shown_line_number(status_row));
        EXPECT_GE(backward, 1) << "backward once 100 lines were scanned";
        EXPECT_LE(backward, 10);
    });
}

// Covers Esc at Replace's first prompt, at its second after "b" was already given, and at Search's
// prompt. A half-answered command must not be remembered, so Ctrl-N afterwards acts as it does in
// a fresh editor.
TEST(search_commands, esc_at_either_prompt_ends_the_command) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        set_sheet_text({"abc"});
        feed({key_f8, 'r', key_esc});
        feed({key_f8, 'r'});
        feed(answer("b"));
        keys({key_esc});
        feed({key_f8, 's', key_esc});
        EXPECT_EQ(text(), (lines{"abc"}));
        EXPECT_EQ(cursor(), (pos{0, 0}));
        EXPECT_EQ(last_operation, last_was_nothing);
        keys({key_ctrl_n});
        EXPECT_EQ(box_shown().substr(0, 6), "8/202 ") << "nothing to repeat yet";
    });
}

TEST(search_commands, the_query_box_has_its_help_context_while_it_waits) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        settings.search_flags = 0x00A0;
        set_sheet_text({"abc"});
        // The pointer itself is saved, since the check at the end is that the very same context is
        // back, not one with equal numbers.
        const help_context* before = cur_help_context;
        menu_replace("b", "x");
        // Stops the test here if no context is set, as the next lines read through the pointer.
        ASSERT_NE(cur_help_context, nullptr);
        EXPECT_EQ(cur_help_context->group, 6);
        EXPECT_EQ(cur_help_context->topic, 20);
        // The sheet has one b, so Y replaces it and ends the run, which closes the box.
        keys({'y'});
        EXPECT_EQ(cur_help_context, before) << "put back";
        EXPECT_EQ(text(), (lines{"axc"}));
    });
}

}  // namespace
