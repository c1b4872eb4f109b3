#pragma once
#include <cstdint>

// The settings file: a short header and the settings block byte for byte.
// 1 when the header matched and the block was read.
int16_t load_settings(const char* name);
