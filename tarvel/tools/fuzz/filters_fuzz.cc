// Fuzz target: the build-output filters. An input with a NUL byte is a
// filters file (before the NUL) and output lines (behind it); any other
// input is output lines read with the shipped filters. Every line goes
// through the classifier, as the log window reads a build.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "erl.h"

namespace {

bool shippedLoaded = false;

void classify(const std::string &lines, bool anyOutput)
{
    ErlState state{};
    state.anyOutput = anyOutput;
    size_t at = 0;
    while (at < lines.size()) {
        size_t end = lines.find('\n', at);
        if (end == std::string::npos)
            end = lines.size();
        char *line = strdup(lines.substr(at, end - at).c_str());
        ErlClassifyLine(&line, &state);
        free(line);
        at = end + 1;
    }
    ErlStateRelease(&state);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        ErlFreeFilters();
        shippedLoaded = false;
        free(ErlReadFiltersText(text.substr(0, nul).c_str(), "fuzz.filters"));
        text.erase(0, nul + 1);
    } else if (!shippedLoaded) {
        ErlFreeFilters();
        char *message = ErlReadFilters(TARVEL_FILTERS_FILE);
        if (message)
            abort(); // the shipped file must read
        shippedLoaded = true;
    }
    classify(text, false);
    classify(text, true);
    return 0;
}
