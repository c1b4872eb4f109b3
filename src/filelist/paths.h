#pragma once
#include <cstddef>
#include <cstdint>

// Full paths of up to 255 bytes (the terminator makes 256).
constexpr size_t path_size = 256;
constexpr size_t max_path_length = path_size - 1;

// The current directory with a trailing "/"; empty when it cannot be had,
// so that names stay relative to the process's own working directory.
extern char cur_dir[path_size];

// Records the current directory in cur_dir; false when it cannot be had
// (or does not fit), leaving cur_dir empty.
bool query_cur_dir();

// Completes name in place to a full path: relative names from default_dir
// (cur_dir when null), "~/" from $HOME, "." and ".." resolved, doubled
// slashes made one; a directory (a trailing "/") gets "*." so that it lists.
// Every other byte is kept as it is. A result longer than 255 bytes (or
// than the buffer holds) is refused with "Filename is too long" and the
// name stays as it was: 0. Otherwise 1.
int16_t full_path(char* name, size_t name_size, const char* default_dir);

// 1 when the name holds "*" or "?".
int16_t has_wildcard(const char* name);

// Just after the path's last "/" (the path itself when it has none).
char* name_part(char* path);
const char* name_part(const char* path);

// Replaces the part after the last "/" by name; 0, changing nothing, when
// the result would not fit in 255 bytes or the buffer.
int16_t set_name_part(char* path, size_t capacity, const char* name);

// Moves a path-and-pattern into its subdirectory dir_name, or with ".." to
// its parent, keeping the pattern: /work/*.c with sub gives /work/sub/*.c,
// with ".." /*.c. "." and ".." in "/" change nothing. 0, changing nothing,
// when the result would not fit.
int16_t descend(char* path, size_t capacity, const char* dir_name);

// Builds a name from a pattern and a base name: the pattern is completed
// against the base's directory, and its wildcards in the last component
// take the base name's characters ("*.bak" on /src/main.txt gives
// /src/main.bak). 0 when the result does not fit (after the message).
int16_t apply_pattern(char* result, size_t result_size, const char* base, const char* pattern);

// Adds "." + ext to a file name whose last component has no ".", when no
// file of that name exists and one with the extension does; otherwise the
// name stays as given (Makefile stays Makefile). 1 when it was added.
int16_t apply_default_extension(char* path, size_t capacity, const char* ext);
