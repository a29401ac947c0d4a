// Helpers of the tool configuration tests: the messages shown, fixture
// files, scratch directories, and a clean configuration per test.
#pragma once

#include <gtest/gtest.h>

#include "dialogs_testutil.h"
#include "toolcnf.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> messages;

inline void captureMessage(int, const char *text) { messages.push_back(text); }

inline Widget tvtTop()
{
    XtAppContext app = tvtApp();
    (void)app;
    return xjtTopLevel;
}

// The whole of the file at PATH ("" when it cannot be read).
inline std::string fileText(const std::filesystem::path &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string fixture(const char *name)
{
    return std::filesystem::weakly_canonical(std::string(TARVEL_TEST_SOURCE_DIR) + "/tests/fixtures/cnf/" + name)
        .string();
}

struct TempDir {
    std::string path;
    TempDir()
    {
        char tmpl[] = "/tmp/tarvel-cnf-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    // Writes NAME with TEXT; returns its path.
    std::string write(const std::string &name, const std::string &text) const
    {
        std::string p = path + "/" + name;
        std::ofstream(p) << text;
        return p;
    }
    // Output (stdout) of a shell command run in the directory.
    std::string run(const std::string &command) const
    {
        std::string full = "cd '" + path + "' && " + command;
        std::string out;
        if (FILE *p = popen(full.c_str(), "r")) {
            char buf[512];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0)
                out.append(buf, n);
            pclose(p);
        }
        return out;
    }
};

// Each test starts without a configuration, with messages captured rather
// than shown, and a home directory of its own (no ~/.tarvel files).
class CnfTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static TempDir home; // removed when the program ends
        setenv("HOME", home.path.c_str(), 1);
        tvtApp();
    }
    void SetUp() override
    {
        messages.clear();
        appMessageHook = captureMessage;
        AppFreeToolConfig();
    }
    void TearDown() override
    {
        appMessageHook = nullptr;
        AppFreeToolConfig();
    }
    int readFixture(const char *name) { return AppReadToolConfig(fixture(name).c_str()); }
};
