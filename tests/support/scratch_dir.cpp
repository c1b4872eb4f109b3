/*
 * Creates a uniquely named directory, reads and writes files in it by joining directory and name
 * as strings, and deletes the tree on destruction.
 */
#include "support/scratch_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fsys = std::filesystem;

scratch_dir::scratch_dir(const std::string& prefix) {
    std::string name = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X's inside name, so the real path is known only after the call.
    if (!mkdtemp(name.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp " + name);
    dir_ = name + "/";
}

scratch_dir::~scratch_dir() {
    // Permissions first, each directory before the walk goes into it, so
    // that everything can go.
    std::error_code ec;
    fsys::permissions(dir_, fsys::perms::owner_all, fsys::perm_options::add, ec);
    for (const auto& e : fsys::recursive_directory_iterator(dir_, ec))
        if (!e.is_symlink()) fsys::permissions(e.path(), fsys::perms::owner_all, fsys::perm_options::add, ec);
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fsys::remove_all(dir_, ec);
}

std::string scratch_dir::path(const std::string& name) const { return dir_ + name; }

void scratch_dir::put(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
}

std::optional<std::string> scratch_dir::get(const std::string& name) const {
    // symlink_status looks at a link itself, where exists() on the path would follow it.
    if (!fsys::exists(fsys::symlink_status(path(name)))) return std::nullopt;
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
