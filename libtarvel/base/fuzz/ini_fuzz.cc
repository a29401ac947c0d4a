// Fuzz target: an ini file as the IDE finds it (its options, a project
// window's state file). The input is the file; its first section and the
// sections the state file uses are read, then an entry is set and one
// removed, as saving rewrites the file.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "base/ini.h"
#include "../../../testsupport/fuzz_input.h"

namespace {

void readSection(const std::string &path, const std::string &section)
{
    char **keys = nullptr, **values = nullptr;
    int count = 0;
    XjtReadIni(path.c_str(), section.c_str(), &keys, &values, &count);
    for (int i = 0; i < count; i++) {
        free(keys[i]);
        free(values[i]);
    }
    free(keys);
    free(values);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    std::string path = TvtFuzzScratchDir("ini") + "/fuzz.ini";
    TvtFuzzWriteInput(path, data, size);
    std::string first;
    size_t open = text.find('['), close = text.find(']', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && close != std::string::npos)
        first = text.substr(open + 1, close - open - 1);
    for (const std::string &section : {first, std::string("Project Options"), std::string("Opened Items"),
                                       std::string("Edited Nodes"), std::string("Tarvel Options")})
        readSection(path, section);
    const char *keys[] = {"Geometry", "k"}, *values[] = {"1x1+0+0", nullptr};
    XjtWriteIni(path.c_str(), first.c_str(), keys, values, 2);
    XjtDeleteIni(path.c_str(), first.c_str(), "k", nullptr);
    XjtDeleteIni(path.c_str(), "Opened Items", nullptr, "x");
    readSection(path, first);
    return 0;
}
