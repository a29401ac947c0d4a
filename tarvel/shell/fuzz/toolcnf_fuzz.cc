// Fuzz target: a tool configuration file. The input is the file; what the
// reader would show is dropped.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "toolcnf.h"

namespace {

void dropMessage(int, const char *) {}

const std::string &scratchDir()
{
    static std::string dir = [] {
        char name[] = "/tmp/tarvel-fuzz-cnf-XXXXXX";
        if (!mkdtemp(name))
            abort();
        return std::string(name);
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = scratchDir() + "/fuzz.cnf";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);
    appMessageHook = dropMessage;
    AppReadToolConfig(path.c_str());
    AppFreeToolConfig();
    return 0;
}
