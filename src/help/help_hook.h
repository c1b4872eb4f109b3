#pragma once
#include <cstdint>

#include "platform/key_code.h"

// The help key works wherever keys are read: its hook sits in the key read
// and takes the help key before any reader sees it.
int16_t help_key_hook(key_code key);
