#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

// The process environment and small services of the system.

// Value of an environment variable, or null when it is not set.
const char* env_get(const char* name);

// Looks for a file named `name` in each directory listed in the variable
// (':'-separated, an empty entry meaning the current directory). On success
// the full path goes to out (at most out_size bytes with the terminator) and
// the result is true; a path that does not fit counts as not found.
bool search_env_path(const char* variable, const char* name, char* out, size_t out_size);

// True when a file of that name exists and can be opened for reading.
bool file_readable(const char* path);

// True when the locale's character set is UTF-8.
bool locale_is_utf8();

// This process's id.
int32_t process_id();

// The running program's own file as the system knows it; false when it
// cannot tell or the path does not fit in out_size bytes.
bool own_program_path(char* out, size_t out_size);

// The user's home directory from the user database, or null.
const char* user_database_home();

// The current directory into out; false (errno set) when it cannot be had.
bool current_directory(char* out, size_t out_size);

// True when standard input is a terminal.
bool stdin_is_terminal();

// Ends the process at once with the status: no exit handlers run.
[[noreturn]] void exit_now(int status);

// The local date and time now; false when the system cannot tell.
bool local_time_now(std::tm* out);

// Milliseconds sleep.
void sleep_ms(int ms);
