// Fuzz target: the state file of a project window (.NAME.tv_prj beside
// the makefile), read into a fresh window record as opening a project
// does. Questions and messages are answered without a display.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "prjwin.h"
#include "../../../testsupport/fuzz_input.h"

namespace {

int answer(Widget, const char *, int, const char *)
{
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &dir = TvtFuzzScratchDir("state");
    TvtFuzzWriteInput(dir + "/.demo.tv_prj", data, size);
    prjConditProc = answer;
    ProjectWindow *w = PrjNewWindowRecord(nullptr, False, (dir + "/demo.mak").c_str(), nullptr, nullptr, nullptr,
                                          nullptr);
    if (!w)
        abort();
    PrjReadStateFile(w);
    PrjFreeWindowRecord(w);
    return 0;
}
