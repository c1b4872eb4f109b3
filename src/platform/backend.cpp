/*
 * Keeps one shared backend table, which use_backend() overwrites by copy.
 */
#include "platform/backend.h"

#include "platform/tty.h"

namespace {
platform_backend current = tty_backend();
}

platform_backend& backend() { return current; }

void use_backend(const platform_backend& b) { current = b; }
