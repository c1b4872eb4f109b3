#pragma once

#include "filelist/paths.h"

// The program's path (from the system where it can tell, else the first
// command-line word); only the help-file search reads it.
extern char prog_path[path_size];

// The whole run: start-up, the main loop, the user's screen put back.
// Returns the exit status of a normal quit.
int tov_main(int argc, char** argv);
