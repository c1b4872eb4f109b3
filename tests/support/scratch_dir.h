#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

// A fresh directory under /tmp for one test, removed with everything in it
// when the object goes, even where the test took permissions away. Made in
// the parent of a run_child() body it outlives a child that crashes.
//
//   scratch_dir dir("tov-save");
//   dir.put("a.c", "text\n");
//   open_file(dir.path("a.c"));
//   EXPECT_EQ(dir.get("a.c"), "text\n");
struct scratch_dir {
    // /tmp/<prefix>-XXXXXX; throws when it cannot be made.
    explicit scratch_dir(const std::string& prefix = "tov-test");
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    // The directory with its '/', then name.
    std::string path(const std::string& name = "") const;
    // Writes the file, bytes as they are.
    void put(const std::string& name, const std::string& bytes) const;
    // The file's bytes; nullopt when nothing has that name (a dangling link
    // is something: it reads as empty).
    std::optional<std::string> get(const std::string& name) const;

private:
    std::string dir_;  // ends in '/'
};

// A root user may read and write anything, so permission cases only bind
// others. More may be streamed into the reason:
//   SKIP_AS_ROOT() << " (the fault cases stand in)";
#define SKIP_AS_ROOT()          \
    switch (0)                  \
    case 0:                     \
    default:                    \
        if (geteuid() != 0) {   \
        } else                  \
            GTEST_SKIP() << "permissions do not bind root"
