/*
 * Swaps the current help context and returns the previous one for restoring.
 */
#include "ui/help_context.h"

const help_context* cur_help_context = nullptr;

const help_context* set_help_context(const help_context* next) {
    const help_context* previous = cur_help_context;
    cur_help_context = next;
    return previous;
}
