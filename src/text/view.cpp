#include "text/view.h"

mem_handle cur_view = 0;
