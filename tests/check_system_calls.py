#!/usr/bin/env python3
"""Checks that only the platform layer and the file-system layer call the system.

Usage: check_system_calls.py SRC_DIR OBJECT_DIR

OBJECT_DIR holds the library's objects as CMake lays them out
(OBJECT_DIR/<folder>/<name>.cpp.o for SRC_DIR/<folder>/<name>.cpp). Every
symbol an object outside src/platform/ and src/fs/ leaves undefined must be
the editor's own, C++ (mangled), the C++ runtime's, or a function of the
ISO C library; anything else is a system call made in the wrong place and is
printed with the object that makes it.
"""
import os
import subprocess
import sys

SYSTEM_FOLDERS = {"platform", "fs"}

# The ISO C library as the editor may use it anywhere, plus strnlen (a pure
# string function).
C_LIBRARY = set("""
abort abs atexit atoi atol bsearch calloc exit free getenv labs malloc qsort realloc strtod strtol strtoll strtoul
strtoull memchr memcmp memcpy memmove memset strcat strchr strcmp strcoll strcpy strcspn strerror strlen strncat
strncmp strncpy strnlen strpbrk strrchr strspn strstr strtok strxfrm fclose fflush fgetc fgets fopen fprintf fputc
fputs fread fwrite printf putchar puts snprintf sprintf sscanf vfprintf vsnprintf stdin stdout stderr
isalnum isalpha isdigit islower isprint isspace isupper isxdigit tolower toupper
clock difftime mktime time localtime gmtime strftime setlocale __errno_location
""".split())

# What the compiler's own code refers to.
RUNTIME_PREFIXES = ("_Z", "__cxa_", "_Unwind_", "__gxx_personality", "__stack_chk", "__dso_handle",
                    "_GLOBAL_OFFSET_TABLE_", "__asan_", "__ubsan_", "__sanitizer_", "__tls_get_addr")


def nm(args, path):
    out = subprocess.run(["nm"] + args + [path], capture_output=True, text=True, check=True).stdout
    return [line.split()[-1] for line in out.splitlines() if line.strip()]


def objects(src, obj_dir):
    for folder in sorted(os.listdir(src)):
        if not os.path.isdir(os.path.join(src, folder)):
            continue
        for name in sorted(os.listdir(os.path.join(src, folder))):
            if name.endswith(".cpp"):
                yield folder, os.path.join(obj_dir, folder, name + ".o")


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    src, obj_dir = sys.argv[1], sys.argv[2]
    found = list(objects(src, obj_dir))
    missing = [o for _, o in found if not os.path.exists(o)]
    if missing:
        print("objects not built: " + ", ".join(missing))
        return 1
    ours = set()
    for _, o in found:
        ours.update(nm(["--defined-only"], o))
    problems = []
    for folder, o in found:
        if folder in SYSTEM_FOLDERS:
            continue
        for sym in nm(["-u"], o):
            base = sym.split("@")[0]
            if base in ours or base in C_LIBRARY or base.startswith(RUNTIME_PREFIXES):
                continue
            # Code std::thread, std::mutex and the atomics put inline where
            # they are used.
            if base in ("pthread_mutex_lock", "pthread_mutex_unlock", "sched_yield", "__gthread_active_ptr",
                        "__libc_single_threaded"):
                continue
            problems.append(f"{os.path.relpath(o, obj_dir)}: {base}")
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} system call(s) outside src/platform/ and src/fs/")
        return 1
    print("only src/platform/ and src/fs/ call the system")
    return 0


if __name__ == "__main__":
    sys.exit(main())
