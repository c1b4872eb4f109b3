// Shift-F7 records the keys read until Alt-F7; Alt-F7 plays them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/macro_commands.h"
#include "platform/keys.h"
#include "support/editor.h"

namespace {

std::vector<uint8_t> recorded() { return std::vector<uint8_t>(macro_buf, macro_buf + macro_len); }

TEST(macro_commands, record_shows_the_sign_and_keeps_the_keys_read_until_alt_f7) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        keys({key_shift_f7});
        EXPECT_EQ(screen_row(24)[0], 'R');
        keys({'a', 'b', key_enter, key_up, key_f1, key_alt_f7});
        EXPECT_EQ(screen_row(24)[0], ' ');
        EXPECT_EQ(recorded(), (std::vector<uint8_t>{0x61, 0x62, 0x0D, 0xFF, 0x00, 0x48}))
            << "F1 goes to help and is not recorded; Alt-F7 ends the recording";
        EXPECT_EQ(macro_buf[macro_len], 0);
        keys({key_alt_x, 'n'});  // the typed text is not saved
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(macro_commands, recording_twice_is_refused_and_goes_on) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        keys({key_shift_f7, 'a', key_shift_f7});
        std::string box = screen_text();
        EXPECT_NE(box.find("already recording a macro."), std::string::npos) << box;
        EXPECT_NE(box.find("cannot nest recording sessions"), std::string::npos) << box;
        EXPECT_NE(box.find("ESC-cancel"), std::string::npos) << box;
        keys({key_esc, 'b', key_alt_f7});
        // The box's own Esc was read while recording, like every key.
        EXPECT_EQ(recorded(), (std::vector<uint8_t>{'a', 0xFF, 0x00, 0x5A, 0x1B, 'b'}));
        keys({key_alt_x, 'n'});  // the typed text is not saved
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(macro_commands, an_empty_recording_plays_nothing_and_recording_starts_again) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        keys({key_shift_f7, key_alt_f7});
        EXPECT_EQ(macro_len, 0);
        keys({key_alt_f7});  // nothing to play
        EXPECT_FALSE(editor_ended());
        keys({key_shift_f7, 'z', key_alt_f7});
        EXPECT_EQ(recorded(), (std::vector<uint8_t>{'z'}));
        keys({key_alt_x, 'n'});  // the typed text is not saved
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(macro_commands, playing_feeds_the_recorded_keys_to_the_editor) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        // A recorded Alt-X quits when played.
        keys({key_shift_f7, key_f9, key_alt_f7});
        macro_buf[0] = 0xFF;
        macro_buf[1] = 0x00;
        macro_buf[2] = 0x2D;
        macro_len = 3;
        keys({key_alt_f7});
        EXPECT_EQ(wait_exit(), 0);
    });
}

}  // namespace
