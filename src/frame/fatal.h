#pragma once
#include <cstdint>

// Ends the process for an unrecoverable failure: the terminal is put back,
// then the report goes to standard output and the process exits with the
// code. Does nothing when message is null.
void fatal_error(const char* message, int16_t code);
