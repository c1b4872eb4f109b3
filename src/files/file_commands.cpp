#include "files/file_commands.h"

#include "files/load.h"
#include "text/sheet.h"
#include "text/view.h"

int16_t load_command() { return load_into_view(nullptr); }

int16_t open_command() {
    new_current_sheet();
    new_view(1);
    if (load_into_view(nullptr)) return 1;
    // The new sheet has nothing to ask about: it goes with its view.
    close_view();
    ensure_view();
    return 0;
}
