// The file-name prompts: what "Load:" and "Save:" make of what is typed,
// the names they refuse (and open again on), and the boxes they show.

#include "filelist/name_prompt.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "filelist/paths.h"
#include "platform/keys.h"
#include "support/editor.h"
#include "support/modal.h"

namespace {

// What each screen shows: the prompt's label, the message box's numbers, or
// nothing known.
std::string seen(const std::string& screen) {
    // Works on one captured screen; at() makes a screen with too few rows throw instead of being
    // read out of range.
    const std::vector<std::string> rows = lines_of(screen);
    // The message box is looked for first, so a screen that shows both a box and a prompt counts
    // as the box. Its two numbers are five columns wide each and come out as "10/200".
    if (rows.at(10)[10] == '\xba') return trimmed(rows[10].substr(21, 5)) + "/" + trimmed(rows[10].substr(26, 5));
    if (rows.at(1)[1] == '\xda') return trimmed(rows[2].substr(2, 28));
    // No expected list holds this, so an unknown screen fails the comparison.
    return "?";
}

// Keeps the order of the screens. There is one for each key read, which is why the expected lists
// are as long as the key lists: "Notes.Txt" and Enter make ten.
std::vector<std::string> seen_all(const std::vector<std::string>& screens) {
    std::vector<std::string> s;
    for (const std::string& screen : screens) s.push_back(seen(screen));
    return s;
}

const std::vector<key_code> enter{key_enter};

// A refused name brings the same prompt back without a message, so the screens read "Load:"
// throughout. In the wildcard case the second refusal leaves the text for Home and two Dels, which
// take "*." off the front and leave "Tc".
TEST(load_name, the_prompt_completes_and_refuses_what_names_no_single_file) {
    const struct {
        const char* what;
        const char* initial;
        std::vector<key_code> keys;
        int16_t result;
        // Compared only when the result is not 0; a cancelled case leaves it empty.
        std::string name;
        std::vector<std::string> shown;
    } cases[] = {
        {"the first key replaces *.*, and the case stays", "*.*", keys_of("Notes.Txt\r"), 1, "/w/Notes.Txt",
         std::vector<std::string>(10, "Load:")},
        {"a relative path is resolved", "*.*", keys_of("../x/./y.c\r"), 1, "/x/y.c",
         std::vector<std::string>(11, "Load:")},
        {"Esc cancels", "*.*", {'a', key_esc}, 0, "", {"Load:", "Load:"}},
        {"a wildcard opens the prompt again, on the text as typed", "*.TXT",
         {key_enter, key_left, key_backspace, 'c', key_enter, key_home, key_del, key_del, key_enter}, 1, "/w/Tc",
         std::vector<std::string>(9, "Load:")},
        {"so does an empty name", "x", std::vector<key_code>{key_f2, key_enter, 'b', key_enter}, 1, "/w/b",
         std::vector<std::string>(4, "Load:")},
        {"a directory lists, so it is refused", "*.*", keys_of("sub/\r") + std::vector<key_code>{key_esc}, 0, "",
         std::vector<std::string>(6, "Load:")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_CHILD_PASSES([&] {
            screen_with_status_and_keys();
            char name[path_size] = "";
            boxed b = answering(c.keys, [&] { return prompt_load_name(c.initial, name, sizeof name, "/w/"); });
            EXPECT_EQ(b.result, c.result);
            if (c.result) {
                EXPECT_EQ(std::string(name), c.name);
            }
            EXPECT_EQ(seen_all(b.screens), c.shown);
        });
    }
}

// 255 bytes at most: a name that completes to 256 is refused with (10, 200)
// and never cut, and the prompt opens again.
TEST(load_name, a_name_past_255_bytes_is_refused) {
    EXPECT_CHILD_PASSES([] {
        screen_with_status_and_keys();
        const std::string dir = "/w/";
        // With the three bytes of "/w/" this makes exactly 255, the longest name accepted; the
        // next one makes 256.
        const std::string fits(255 - dir.size(), 'f');
        const std::string too_long(256 - dir.size(), 'f');
        char name[path_size] = "";
        // The first Enter is refused, the blank closes the message box, and Backspace takes one f
        // off the text, which is still at its full 253 bytes. The last Enter then succeeds. Had
        // the refusal cut or cleared the text, the name would come out shorter than dir + fits.
        boxed b = answering({key_enter, ' ', key_backspace, key_enter},
                            [&] { return prompt_load_name(too_long.c_str(), name, sizeof name, dir.c_str()); });
        EXPECT_EQ(b.result, 1);
        EXPECT_EQ(std::string(name), dir + fits);
        EXPECT_EQ(seen_all(b.screens), (std::vector<std::string>{"Load:", "10/200", "Load:", "Load:"}));
        EXPECT_NE(b.screens[1].find("Filename is too long"), std::string::npos);
    });
}

// A name given without the prompt is only completed; a refusal ends it.
TEST(load_name, a_given_name_is_completed_without_a_prompt) {
    EXPECT_CHILD_PASSES([] {
        screen_with_status_and_keys();
        char name[path_size] = "a/../b.c";
        // A null initial text means no prompt: the buffer is both the name given and the place for
        // the completed one, and there are no keys to answer with.
        boxed b = answering({}, [&] { return prompt_load_name(nullptr, name, sizeof name, "/w/"); });
        EXPECT_EQ(b.result, 1);
        EXPECT_STREQ(name, "/w/b.c");
        char wild[path_size] = "*.c";
        b = answering({}, [&] { return prompt_load_name(nullptr, wild, sizeof wild, "/w/"); });
        EXPECT_EQ(b.result, 0) << "no filelist to choose from yet";
    });
}

// A "*" takes the matching part of the old name, so "*.bak" over "/src/main.txt" gives
// "/src/main.bak". A bare name stays in the old file's directory, while one starting with "./" is
// resolved from the default directory "/w/". With no old name there is nothing to fill a "*" from,
// and the answer is refused.
TEST(save_name, the_answer_is_a_pattern_over_the_old_name) {
    const struct {
        const char* what;
        std::string old;
        std::vector<key_code> keys;
        int16_t result;
        // Checked for a cancelled prompt too: there it equals the old name, since Esc must leave
        // the caller's buffer as it was, even after refused answers.
        std::string name;
    } cases[] = {
        {"a new extension", "/src/main.txt", keys_of("*.bak\r"), 1, "/src/main.bak"},
        {"another name beside the old one", "/src/main.txt", keys_of("other.txt\r"), 1, "/src/other.txt"},
        {"Enter keeps the name", "/src/main.txt", enter, 1, "/src/main.txt"},
        {"typed over with the same name", "/src/main.txt", keys_of("/src/main.txt\r"), 1, "/src/main.txt"},
        {"a name from the default directory", "/src/main.txt", keys_of("./x.txt\r"), 1, "/w/x.txt"},
        {"another directory", "/src/main.txt", keys_of("/tmp/*.c\r"), 1, "/tmp/main.c"},
        {"Esc keeps the old name", "/src/main.txt", keys_of("x") + std::vector<key_code>{key_esc}, 0,
         "/src/main.txt"},
        {"a sheet without a name takes the answer", "", keys_of("New.c\r"), 1, "/w/New.c"},
        {"a wildcard names no file", "", keys_of("*.c\r") + std::vector<key_code>{key_f2, 'a', key_enter}, 1,
         "/w/a"},
        {"an empty answer asks again", "/src/main.txt", std::vector<key_code>{key_f2, key_enter, key_esc}, 0,
         "/src/main.txt"},
        {"so does a wildcard left in a directory", "/src/main.txt",
         keys_of("/s*/x\r") + std::vector<key_code>{key_esc}, 0, "/src/main.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_CHILD_PASSES([&] {
            screen_with_status_and_keys();
            char name[path_size];
            // The buffer goes in holding the old name and comes back with the new one.
            std::snprintf(name, sizeof name, "%s", c.old.c_str());
            boxed b = answering(c.keys, [&] { return prompt_save_name(name, sizeof name, "/w/"); });
            EXPECT_EQ(b.result, c.result);
            EXPECT_EQ(std::string(name), c.name);
            // Guards the access to the first screen below. The field compared there is 28 columns
            // wide: for "/src/main.txt", 13 characters, the mark and 14 blanks.
            ASSERT_FALSE(b.screens.empty());
            // The prompt opens on the old name, with the mark that typing
            // replaces it.
            EXPECT_EQ(lines_of(b.screens[0]).at(3).substr(2, 28),
                      c.old.empty() ? std::string(28, ' ') : (c.old + "\xae").append(27 - c.old.size(), ' '));
            // These refusals show no message box, unlike a name that is too long when loading.
            for (const std::string& screen : b.screens) EXPECT_EQ(seen(screen), "Save:");
            // One screen for each key means that all keys were read. Had the prompt accepted "*.c"
            // in the case without an old name, it would have stopped after four of the seven.
            EXPECT_EQ(b.screens.size(), c.keys.size()) << "a refused name opens the prompt again";
        });
    }
}

}  // namespace
