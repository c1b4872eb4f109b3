#pragma once
#include <cstdint>

#include "filelist/paths.h"

// Options, line numbers and file names from the command line and the TOV
// variable.

// The help file's fallback name comes from this path (the program, or -P).
extern char help_base[path_size];
// 1 once a settings file was loaded (at start-up, -g or -G).
extern int16_t settings_loaded;

void apply_argument(const char* text);
void apply_switch(const char* text);
void apply_env_arguments(const char* name);
// After the last argument: a +N that no file came after is reported.
void finish_arguments();

// Reads a line number as the editor does everywhere: leading blanks, an
// optional sign, digits up to the first other character.
long parse_line_number(const char* text);
