#include "settings/settings_file.h"

// Reading settings files comes with the options work; until then every
// start runs on the built-in defaults.
int16_t load_settings(const char*) { return 0; }
