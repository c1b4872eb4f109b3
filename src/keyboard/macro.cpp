#include "keyboard/macro.h"

#include <cstdlib>
#include <cstring>

key_hook_fn key_hook = nullptr;
key_code hook_key = 0;

namespace {

struct key_recorder {
    bool active = false;
    uint8_t* buffer = nullptr;
    uint16_t capacity = 0;
    key_code stop_key = 0;
    finish_recording_fn finish = nullptr;
    uint16_t length = 0;
};

struct key_playback {
    uint8_t* keys = nullptr;  // zero-terminated copy of the macro
    uint16_t position = 0;
};

struct macro_state {
    key_hook_fn hook_successor = nullptr;  // the hook the installed one displaced
    key_recorder recorder;
    key_playback playback;
};

macro_state ms;

}  // namespace

void start_recording(uint8_t* buffer, uint16_t capacity, key_code stop_key, finish_recording_fn finish) {
    ms.recorder.buffer = buffer;
    ms.recorder.capacity = capacity;
    ms.recorder.stop_key = stop_key;
    ms.recorder.finish = finish;
    ms.recorder.length = 0;
    ms.recorder.active = true;
}

bool recorder_active() { return ms.recorder.active; }

bool record_key(key_code key) {
    if (!ms.recorder.active) return false;
    if (key == ms.recorder.stop_key) {
        ms.recorder.active = false;
        ms.recorder.finish(0, ms.recorder.length);
        return true;
    }
    uint16_t entry = key < 255 ? 1 : 3;
    // One byte stays free for the terminator.
    if (ms.recorder.length + entry + 1 > ms.recorder.capacity) {
        ms.recorder.active = false;
        ms.recorder.finish(1, ms.recorder.length);
        return false;
    }
    uint8_t* at = ms.recorder.buffer + ms.recorder.length;
    if (entry == 1) {
        at[0] = static_cast<uint8_t>(key);
    } else {
        at[0] = 0xff;
        at[1] = static_cast<uint8_t>(key & 0xff);
        at[2] = static_cast<uint8_t>(key >> 8);
    }
    ms.recorder.length = static_cast<uint16_t>(ms.recorder.length + entry);
    return false;
}

void start_playback(const uint8_t* macro, uint16_t length) {
    if (length == 0) return;
    std::free(ms.playback.keys);
    ms.playback.keys = static_cast<uint8_t*>(std::malloc(length + 1u));
    if (!ms.playback.keys) return;
    std::memcpy(ms.playback.keys, macro, length);
    ms.playback.keys[length] = 0;
    ms.playback.position = 0;
}

bool playback_next(key_code* key) {
    if (!ms.playback.keys) return false;
    const uint8_t* at = ms.playback.keys + ms.playback.position;
    if (at[0] == 0xff) {
        *key = static_cast<key_code>(at[1] | at[2] << 8);
        ms.playback.position = static_cast<uint16_t>(ms.playback.position + 3);
    } else {
        *key = at[0];
        ms.playback.position = static_cast<uint16_t>(ms.playback.position + 1);
    }
    if (ms.playback.keys[ms.playback.position] == 0) {
        std::free(ms.playback.keys);
        ms.playback.keys = nullptr;
    }
    return true;
}

void install_hook_key(key_code key, key_hook_fn hook) {
    if (key == 0) {
        key_hook = ms.hook_successor;
        return;
    }
    hook_key = key;
    if (key_hook != hook) {
        ms.hook_successor = key_hook;
        key_hook = hook;
    }
}

int16_t pass_to_successor(key_code key) { return ms.hook_successor ? ms.hook_successor(key) : 1; }
