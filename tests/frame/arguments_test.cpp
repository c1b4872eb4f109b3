// Options and references from the command line and the TOV variable.

#include "frame/arguments.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "settings/settings.h"

namespace {

class arguments : public testing::Test {
protected:
    void SetUp() override {
        reset_settings();
        help_base[0] = 0;
        settings_loaded = 0;
    }
    static std::string extension() { return std::string(settings.def_extension); }
};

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

TEST_F(arguments, extension_switch_sets_clears_and_refuses_what_does_not_fit) {
    apply_argument("-eH");
    EXPECT_EQ(extension(), "H");
    apply_argument("-eCPP");
    EXPECT_EQ(extension(), "CPP");
    apply_argument("-eLONG");
    EXPECT_EQ(extension(), "CPP") << "four characters do not fit: refused, not cut";
    apply_argument("-e");
    EXPECT_EQ(extension(), "");
}

TEST_F(arguments, help_base_switch_takes_a_path_that_fits_and_refuses_a_longer_one) {
    apply_argument("-P/opt/x/y");
    EXPECT_STREQ(help_base, "/opt/x/y");
    std::string longer = "-P/" + std::string(path_size, 'a');
    apply_argument(longer.c_str());
    EXPECT_STREQ(help_base, "/opt/x/y");
}

TEST_F(arguments, accepted_and_bad_switches_change_nothing) {
    settings_block before = settings;
    for (const char* a : {"-s", "-x", "-S", "@/tmp/swap", "--frobnicate", "-G/nonexistent/tov.ini"})
        apply_argument(a);
    EXPECT_EQ(std::memcmp(&before, &settings, sizeof settings), 0);
    EXPECT_EQ(settings_loaded, 0);
}

TEST_F(arguments, references_expand_in_order_and_never_loop) {
    setenv("TOV_TEST_A", "-eA  &TOV_TEST_B", 1);
    setenv("TOV_TEST_B", "-eB &TOV_TEST_A &TOV_TEST_B", 1);
    apply_env_arguments("TOV_TEST_A");
    EXPECT_EQ(extension(), "B");

    setenv("TOV_TEST_SELF", "&TOV_TEST_SELF -eS", 1);
    apply_argument("&TOV_TEST_SELF");
    EXPECT_EQ(extension(), "S");

    apply_argument("&TOV_TEST_UNSET_VARIABLE");
    EXPECT_EQ(extension(), "S");
}

TEST_F(arguments, only_the_blank_separates_words) {
    setenv("TOV_TEST_WORDS", "   -eX\t-eY   ", 1);
    apply_env_arguments("TOV_TEST_WORDS");
    EXPECT_EQ(extension(), "C") << "-eX<tab>-eY is one word, too long for an extension";
}

}  // namespace
