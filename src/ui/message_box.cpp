#include "ui/message_box.h"

// No window system yet to draw the box on: a message is taken as answered
// with the first answer it offers, as the user's first choice would be.
int16_t show_message(int16_t, int16_t, int16_t answers, const char*) {
    return static_cast<int16_t>(answers & -answers);
}

int16_t show_message_plain(int16_t group, int16_t code, int16_t answers) {
    return show_message(group, code, answers, "");
}
