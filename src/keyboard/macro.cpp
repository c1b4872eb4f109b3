/*
 * Records keys into a byte buffer and plays them back, and keeps the hook that sees keys before
 * their reader. The key read offers each key to the recorder, which encodes it until the stop key
 * or a full buffer calls the finish callback; playback then decodes a private copy of those bytes.
 * One recorder, one playback and one remembered hook exist, all shared static state.
 */
#include "keyboard/macro.h"

#include <cstdlib>
#include <cstring>

#include "help/help_hook.h"
#include "platform/keys.h"
#include "screen/status_line.h"
#include "ui/message_box.h"

key_hook_fn key_hook = nullptr;
key_code hook_key = 0;
uint8_t macro_buf[macro_capacity];
uint16_t macro_len = 0;
int16_t recording = 0;

namespace {

key_hook_fn help_successor = nullptr;

void finish_recording(int16_t, uint16_t length) {
    // A full buffer ends the recording silently, keeping what it holds.
    status_recording(0);
    // Always within the buffer: record_key keeps this byte free.
    macro_buf[length] = 0;
    macro_len = length;
    recording = 0;
}

struct key_recorder {
    bool active = false;
    uint8_t* buffer = nullptr;
    uint16_t capacity = 0;
    key_code stop_key = 0;
    finish_recording_fn finish = nullptr;
    uint16_t length = 0;
};

key_recorder recorder;

struct key_playback {
    // Null when nothing plays; otherwise at least one key is left.
    uint8_t* keys = nullptr;  // zero-terminated copy of the macro
    uint16_t position = 0;
};

key_playback playback;

}  // namespace

void start_recording(uint8_t* buffer, uint16_t capacity, key_code stop_key, finish_recording_fn finish) {
    recorder.buffer = buffer;
    recorder.capacity = capacity;
    recorder.stop_key = stop_key;
    recorder.finish = finish;
    recorder.length = 0;
    recorder.active = true;
}

bool recorder_active() { return recorder.active; }

bool record_key(key_code key) {
    if (!recorder.active) return false;
    if (key == recorder.stop_key) {
        // Inactive before the callback runs, so finish already sees the recording ended. The stop
        // key itself is not stored.
        recorder.active = false;
        recorder.finish(0, recorder.length);
        return true;
    }
    // 255 takes the long form too, as its single byte would read as the marker. Key 0x4100 becomes
    // FF 00 41.
    uint16_t entry = key < 255 ? 1 : 3;
    // One byte stays free for the terminator.
    if (recorder.length + entry + 1 > recorder.capacity) {
        recorder.active = false;
        recorder.finish(1, recorder.length);
        // The key that did not fit still reaches its reader, unrecorded.
        return false;
    }
    uint8_t* at = recorder.buffer + recorder.length;
    if (entry == 1) {
        at[0] = static_cast<uint8_t>(key);
    } else {
        at[0] = 0xff;
        at[1] = static_cast<uint8_t>(key & 0xff);
        at[2] = static_cast<uint8_t>(key >> 8);
    }
    recorder.length = static_cast<uint16_t>(recorder.length + entry);
    return false;
}

void start_playback(const uint8_t* macro, uint16_t length) {
    if (length == 0) return;
    // A new macro replaces one still playing. The copy lets macro_buf be recorded over meanwhile.
    std::free(playback.keys);
    playback.keys = static_cast<uint8_t*>(std::malloc(length + 1u));
    if (!playback.keys) return;
    std::memcpy(playback.keys, macro, length);
    playback.keys[length] = 0;
    playback.position = 0;
}

bool playback_next(key_code* key) {
    if (!playback.keys) return false;
    const uint8_t* at = playback.keys + playback.position;
    if (at[0] == 0xff) {
        *key = static_cast<key_code>(at[1] | at[2] << 8);
        playback.position = static_cast<uint16_t>(playback.position + 3);
    } else {
        *key = at[0];
        playback.position = static_cast<uint16_t>(playback.position + 1);
    }
    // Tested only where an entry starts, so a zero byte inside a three-byte entry does not end the
    // playback.
    if (playback.keys[playback.position] == 0) {
        std::free(playback.keys);
        playback.keys = nullptr;
    }
    return true;
}

void install_hook_key(key_code key) {
    if (key == 0) {
        key_hook = help_successor;
        return;
    }
    hook_key = key;
    // A second install only changes the key. Remembering help_key_hook as its own successor would
    // make pass_to_successor recurse without end.
    if (key_hook != help_key_hook) {
        help_successor = key_hook;
        key_hook = help_key_hook;
    }
}

int16_t pass_to_successor(key_code key) { return help_successor ? help_successor(key) : 1; }

void record_macro() {
    if (recording) {
        show_message(9, 200, answer_cancel, "");
        return;
    }
    recording = 1;
    status_recording(1);
    // Until the recording finishes, play_macro finds nothing to play.
    macro_len = 0;
    start_recording(macro_buf, macro_capacity, key_alt_f7, finish_recording);
}

void play_macro() {
    if (macro_len == 0) return;
    start_playback(macro_buf, macro_len);
}
