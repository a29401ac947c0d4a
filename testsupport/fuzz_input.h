// What the fuzz harnesses that read files share: a scratch folder of the
// process and writing one input into it.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

// The scratch folder of the process, made at the first call
// (/tmp/tarvel-fuzz-TAG-XXXXXX, named by that call's TAG); the process
// aborts when it cannot be made.
inline const std::string &TvtFuzzScratchDir(const char *tag)
{
    static std::string dir = [tag] {
        std::string pattern = std::string("/tmp/tarvel-fuzz-") + tag + "-XXXXXX";
        if (!mkdtemp(pattern.data()))
            abort();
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
