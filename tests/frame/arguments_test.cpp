// Options and references from the command line and the TOV variable.

#include "frame/arguments.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "settings/settings.h"
#include "support/editor.h"
#include "support/modal.h"

namespace {

// Applies the argument on a thread of its own; when it shows a box,
// returns what the screen showed and answers it with Space.
std::string apply_and_answer(const char* argument) {
    // A single Space is queued, enough for one box. An accepted argument shows none, so the tests
    // compare the result with "".
    std::vector<std::string> shown = run_modal([argument] { apply_argument(argument); }, {' '});
    return shown.empty() ? std::string() : shown[0];
}

// Called first in each child so that settings, help_base and settings_loaded hold known values
// before an argument is applied.
void start() {
    screen_and_keys();
    reset_settings();
    help_base[0] = 0;
    settings_loaded = 0;
}

std::string extension() { return std::string(settings.def_extension); }

// Leading blanks and a sign are taken, then digits up to the first other character, so "7x9" gives
// 7. No digits give 0, and a number too large to hold stops at 999999999.
TEST(line_number, reads_like_the_editor_everywhere) {
    struct row {
        const char* text;
        long value;
    };
    const row rows[] = {
        {"25", 25}, {"   25", 25}, {"-3", -3}, {"+7", 7}, {"12:", 12}, {"", 0},
        {"abc", 0}, {"0", 0},     {"7x9", 7}, {"99999999999999999999", 999999999},
    };
    for (const row& r : rows) EXPECT_EQ(parse_line_number(r.text), r.value) << '"' << r.text << '"';
}

// Each step starts from the value left by the one before: CPP must be in place for the refused
// -eLONG to show that it changed nothing.
TEST(arguments, extension_switch_sets_clears_and_refuses_what_does_not_fit) {
    EXPECT_CHILD_PASSES([] {
        start();
        EXPECT_EQ(apply_and_answer("-eH"), "");
        EXPECT_EQ(extension(), "H");
        EXPECT_EQ(apply_and_answer("-eCPP"), "");
        EXPECT_EQ(extension(), "CPP");
        std::string shown = apply_and_answer("-eLONG");
        EXPECT_NE(shown.find("bad option switch"), std::string::npos) << shown;
        EXPECT_NE(shown.find("-eLONG"), std::string::npos) << shown;
        EXPECT_EQ(extension(), "CPP") << "four characters do not fit: refused, not cut";
        EXPECT_EQ(apply_and_answer("-e"), "");
        EXPECT_EQ(extension(), "");
    });
}

TEST(arguments, bad_switches_show_the_whole_argument_and_change_nothing) {
    EXPECT_CHILD_PASSES([] {
        start();
        // The whole block is compared at the end, so a change to a setting other than the
        // extension is caught too.
        settings_block before = settings;
        for (const char* a : {"-x", "-S", "--frobnicate"}) {
            std::string shown = apply_and_answer(a);
            EXPECT_NE(shown.find("Error:   20   201"), std::string::npos) << shown;
            // The blank after the argument shows that its end was not cut off.
            EXPECT_NE(shown.find(std::string("\xba") + a + " "), std::string::npos) << shown;  // after the frame
            EXPECT_NE(shown.find("SPACE-continue"), std::string::npos) << shown;
        }
        // These are taken without a box, even where the settings file does not exist. Case
        // matters: -s passes here while -S is refused above.
        for (const char* a : {"-s", "@/tmp/swap", "-G/nonexistent/tov.ini", "-g/nonexistent/tov.ini"})
            EXPECT_EQ(apply_and_answer(a), "") << a;
        EXPECT_EQ(std::memcmp(&before, &settings, sizeof settings), 0);
        EXPECT_EQ(settings_loaded, 0);
    });
}

TEST(arguments, a_line_number_without_a_file_is_reported) {
    EXPECT_CHILD_PASSES([] {
        start();
        std::string shown = apply_and_answer("#25");
        EXPECT_NE(shown.find("#<line> option given with no file loaded"), std::string::npos) << shown;
        // +25 is for the next file named; when none comes, the end of the
        // arguments says so.
        EXPECT_EQ(apply_and_answer("+25"), "");
        std::vector<std::string> at_end = run_modal(finish_arguments, {' '});
        ASSERT_EQ(at_end.size(), 1u);
        EXPECT_NE(at_end[0].find("#<line> option given with no file loaded"), std::string::npos) << at_end[0];
        // No key is queued because no box may come: the first call has used up the waiting +25.
        EXPECT_TRUE(run_modal(finish_arguments, {}).empty()) << "reported once";
    });
}

TEST(arguments, help_base_switch_takes_a_path_that_fits_and_refuses_a_longer_one) {
    EXPECT_CHILD_PASSES([] {
        start();
        EXPECT_EQ(apply_and_answer("-P/opt/x/y"), "");
        EXPECT_STREQ(help_base, "/opt/x/y");
        // The path after -P is a slash and path_size letters, path_size + 1 characters in all.
        std::string longer = "-P/" + std::string(path_size, 'a');
        std::string shown = apply_and_answer(longer.c_str());
        EXPECT_NE(shown.find("Filename is too long"), std::string::npos) << shown;
        EXPECT_STREQ(help_base, "/opt/x/y");
    });
}

TEST(arguments, references_expand_in_order_and_never_loop) {
    EXPECT_CHILD_PASSES([] {
        start();
        // A sets "A", then B sets "B". The references back to A and B inside B are skipped;
        // expanding A again would leave "A" as the result.
        setenv("TOV_TEST_A", "-eA  &TOV_TEST_B", 1);
        setenv("TOV_TEST_B", "-eB &TOV_TEST_A &TOV_TEST_B", 1);
        apply_env_arguments("TOV_TEST_A");
        EXPECT_EQ(extension(), "B");

        // Only the reference to itself is dropped; the -eS after it still counts.
        setenv("TOV_TEST_SELF", "&TOV_TEST_SELF -eS", 1);
        EXPECT_EQ(apply_and_answer("&TOV_TEST_SELF"), "");
        EXPECT_EQ(extension(), "S");

        EXPECT_EQ(apply_and_answer("&TOV_TEST_UNSET_VARIABLE"), "");
        EXPECT_EQ(extension(), "S");
    });
}

TEST(arguments, only_the_blank_separates_words) {
    EXPECT_CHILD_PASSES([] {
        start();
        // The extension would be X, a tab and -eY, five characters where three fit. It is refused,
        // so the "C" that start() set remains.
        setenv("TOV_TEST_WORDS", "   -eX\t-eY   ", 1);
        std::string shown = apply_and_answer("&TOV_TEST_WORDS");
        EXPECT_NE(shown.find("bad option switch"), std::string::npos) << "-eX<tab>-eY is one word, too long";
        EXPECT_EQ(extension(), "C");
    });
}

}  // namespace
