#include "frame/fatal.h"

#include <cstdio>

#include "platform/env.h"
#include "platform/terminal.h"

void fatal_error(const char* message, int16_t code) {
    if (!message) return;
    // Printed after the terminal is back: on the alternate screen the
    // report would vanish with it.
    term_restore();
    std::printf(" \nA critical error occurred!\n\n");
    std::printf(" Please report this to Zelvo support\n");
    std::printf(" %s       %d\n\n", message, static_cast<int>(static_cast<uint16_t>(code)));
    std::fflush(stdout);
    exit_now(code);
}
