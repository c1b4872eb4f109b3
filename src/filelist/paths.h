#pragma once
#include <cstddef>

// Full paths of up to 255 bytes (the terminator makes 256).
constexpr size_t path_size = 256;

// The current directory with a trailing "/".
extern char cur_dir[path_size];

// Records the current directory in cur_dir; false when it cannot be had
// (or does not fit), leaving cur_dir "/".
bool query_cur_dir();
