#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

// One scratch directory per fuzzing process, made on first use and removed again at exit.
inline const std::filesystem::path& scratchDirectory()
{
    struct Directory
    {
        std::filesystem::path path;
        Directory()
        {
            char pattern[] = "/tmp/vplatform-fuzz-XXXXXX";
            if (!mkdtemp(pattern))
                std::abort();
            path = pattern;
        }
        ~Directory()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Directory dir;
    return dir.path;
}
