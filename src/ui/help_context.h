#pragma once
#include <cstdint>

// What F1 shows at a place: a subject of the help file and where its window
// goes. group 0 means there is no help for this place; only the low 8 bits
// of group and topic take part in the lookup.
struct help_context {
    int16_t group;
    int16_t topic;
    int16_t x;  // left column of the help window, -1 centred
    int16_t y;  // top row, -1 centred
};

// The context of the place now shown; null before the editing loop starts.
// Read by the help key's hook.
extern const help_context* cur_help_context;

// Makes `next` current and returns the one before it. Every dialog sets its
// own on entry and puts the returned one back when it leaves, so contexts
// nest as the boxes do. A menu may point it at a record whose topic it
// moves with the highlighted item.
const help_context* set_help_context(const help_context* next);
