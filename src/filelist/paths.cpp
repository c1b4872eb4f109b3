#include "filelist/paths.h"

#include <unistd.h>

#include <cstring>

char cur_dir[path_size] = "/";

bool query_cur_dir() {
    char buf[path_size];
    if (!getcwd(buf, sizeof buf - 1)) {
        std::strcpy(cur_dir, "/");
        return false;
    }
    size_t len = std::strlen(buf);
    if (len == 0 || buf[len - 1] != '/') {
        buf[len++] = '/';
        buf[len] = 0;
    }
    std::memcpy(cur_dir, buf, len + 1);
    return true;
}
