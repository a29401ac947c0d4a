// What the revision-control tests share: a command's output and a file's
// contents.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace rctest {

// The output of COMMAND run by the shell, standard error joined.
inline std::string run(const std::string &command)
{
    std::string out;
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The contents of the file at PATH, "" when it cannot be read.
inline std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace rctest
