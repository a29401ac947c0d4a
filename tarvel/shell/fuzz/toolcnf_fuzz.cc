// Fuzz target: a tool configuration file. The input is the file; what the
// reader would show is dropped.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "toolcnf.h"
#include "../../../testsupport/fuzz_input.h"

namespace {

void dropMessage(int, const char *) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = TvtFuzzScratchDir("cnf") + "/fuzz.cnf";
    TvtFuzzWriteInput(path, data, size);
    appMessageHook = dropMessage;
    AppReadToolConfig(path.c_str());
    AppFreeToolConfig();
    return 0;
}
