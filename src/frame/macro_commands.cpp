/*
 * Records keys into one fixed buffer and plays them back; the callback that ends a recording
 * stores the length playback depends on.
 */
#include "frame/macro_commands.h"

#include "keyboard/macro.h"
#include "platform/keys.h"
#include "screen/status_line.h"
#include "ui/message_box.h"

uint8_t macro_buf[macro_capacity];
uint16_t macro_len = 0;
int16_t recording = 0;

namespace {

void finish_recording(int16_t, uint16_t length) {
    // A full buffer ends the recording silently, keeping what it holds.
    status_recording(0);
    // The length must stay below macro_capacity, so 79 at most, to leave room for this zero.
    macro_buf[length] = 0;
    macro_len = length;
    recording = 0;
}

}  // namespace

void record_macro() {
    if (recording) {
        show_message(msg_already_recording, answer_cancel, "");
        return;
    }
    recording = 1;
    status_recording(1);
    // Until finish_recording stores a length, play_macro finds 0 and does nothing.
    macro_len = 0;
    start_recording(macro_buf, macro_capacity, key_alt_f7, finish_recording);
}

void play_macro() {
    if (macro_len == 0) return;
    start_playback(macro_buf, macro_len);
}
