#pragma once
#include "platform/backend.h"

// The controlling terminal as the editor's screen and keyboard.
platform_backend tty_backend();

// Read keys from /dev/tty instead of standard input (standard input is a
// pipe holding text to edit). Must be set before the keyboard is opened.
void tty_keyboard_from_dev_tty(bool on);
