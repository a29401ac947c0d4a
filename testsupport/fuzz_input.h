// What the fuzz harnesses that read files share: a scratch folder of the
// process and writing one input into it.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

// Removes folder DIR with what it holds when the process exits (an
// abort leaves it, with the input that failed).
inline void TvtFuzzRemoveAtExit(const char *dir)
{
    static std::vector<std::string> *removed = nullptr; // never freed: read at exit
    if (!removed) {
        removed = new std::vector<std::string>;
        atexit([] {
            std::error_code ignored;
            for (const std::string &d : *removed)
                std::filesystem::remove_all(d, ignored);
        });
    }
    removed->push_back(dir);
}

// The scratch folder of the process, made at the first call
// (/tmp/tarvel-fuzz-TAG-XXXXXX, named by that call's TAG) and removed at
// its exit; the process aborts when it cannot be made.
inline const std::string &TvtFuzzScratchDir(const char *tag)
{
    static std::string dir = [tag] {
        std::string pattern = std::string("/tmp/tarvel-fuzz-") + tag + "-XXXXXX";
        if (!mkdtemp(pattern.data()))
            abort();
        TvtFuzzRemoveAtExit(pattern.c_str());
        return pattern;
    }();
    return dir;
}

// Writes the SIZE bytes of DATA to PATH, aborting when it cannot.
inline void TvtFuzzWriteInput(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);
}
