#pragma once
#include <cstdint>

#include "platform/key_code.h"

// What sits inside the key read: the key hook, which sees every key before
// its reader and may swallow it, and the keystroke recorder and playback.

// Returns 0 to swallow the key, non-zero to let it through. Empty at start.
using key_hook_fn = int16_t (*)(key_code key);
extern key_hook_fn key_hook;

// The key the installed hook answers to (F1 once the editing loop runs).
extern key_code hook_key;

// Puts `hook` in the key hook slot for `key`, remembering the hook it
// displaces as its successor; key 0 puts the successor back.
void install_hook_key(key_code key, key_hook_fn hook);

// What the installed hook does with a key that is not its own: hands it to
// the remembered hook, or lets it through when there is none.
int16_t pass_to_successor(key_code key);

// The recorder appends each key read to a buffer: a code below 255 as one
// byte, any other as 0xFF and the code low byte first, the whole ended by a
// zero byte. Reading the stop key, or a key that no longer fits, ends the
// recording through the finish callback (reason 0 stop key, 1 buffer full).
using finish_recording_fn = void (*)(int16_t reason, uint16_t length);
void start_recording(uint8_t* buffer, uint16_t capacity, key_code stop_key, finish_recording_fn finish);
bool recorder_active();

// Called by the key read for each key the hook let through; true when the
// key was swallowed (the stop key).
bool record_key(key_code key);

// Plays the first `length` bytes of a recording as keys.
void start_playback(const uint8_t* macro, uint16_t length);
// The next played key; false when nothing plays.
bool playback_next(key_code* key);
