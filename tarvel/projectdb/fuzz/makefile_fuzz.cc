// Fuzz target: a makefile opened as a project. The input is the makefile;
// every question reading asks ($(shell ...), a working directory outside)
// is answered no, so nothing runs and nothing is written.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "projectdb/pdb.h"
#include "projectdb/pdb_lifecycle.h"
#include "../../../testsupport/fuzz_input.h"

namespace {

int answerNo(const char *, unsigned, void *)
{
    return PDB_ANSWER_NO;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = TvtFuzzScratchDir("mk") + "/fuzz.mak";
    TvtFuzzWriteInput(path, data, size);
    // Opening works in the project's directory: back to where we were.
    static int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    PdbProject *p = PdbOpenProjectAsking(path.c_str(), nullptr, nullptr, nullptr, nullptr, answerNo, nullptr);
    if (p)
        PdbFreeProject(p);
    free(PdbGetErrorDetail());
    if (here >= 0 && fchdir(here) != 0)
        abort();
    return 0;
}
