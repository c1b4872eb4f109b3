#include "help/help_hook.h"

#include "keyboard/macro.h"

int16_t help_key_hook(key_code key) {
    if (key != hook_key) return pass_to_successor(key);
    // The help key itself: the viewer shows the current context's subject
    // once the help file reader exists; until then the key is only taken.
    return 0;
}
