#pragma once
#include <atomic>
#include <cstdint>

#include "platform/key_code.h"
#include "platform/threads.h"

// Keys are read on a thread of their own and wait in the key store until
// the main thread takes them, so typing ahead is never lost while the
// editor paints, loads or searches.

constexpr uint16_t key_store_size = 1024;

extern wake_word key_gate;    // a main thread with no key to take sleeps on it until one is stored
extern mutex_sem store_lock;  // guards the store
extern mutex_sem child_lock;  // held by the main thread while a child program owns the terminal

// The one-key pushback slot of the line editor; returned before any stored key.
extern key_code pushback;

// 0x20 when NumLock was on at the last stored key.
extern std::atomic<int16_t> numlock_state;

// What the main thread does when a signal asks the editor to end (the
// terminal hung up, the system shuts down). Must not return. The program
// installs the emergency save here; the default puts the terminal back and
// ends by the signal.
extern void (*on_terminate_request)(int signo);

void keyboard_thread();
bool start_keyboard();

// The next key; blocks while none is available.
key_code read_key();
// 1 when a key waits (or the editor has been asked to end), else 0.
int16_t key_pending();
// Keys waiting in the store.
uint16_t key_count();

int16_t set_numlock(int16_t on);

// A child program is about to use the terminal: the keyboard thread stops
// reading it until child_end().
void child_begin();
void child_end();
