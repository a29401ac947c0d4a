// The installation root holds the program and both plug-ins, and each
// plug-in exports its table with C linkage. The version-control plug-in
// resolves its toolkit calls from the program, so this test links the
// toolkit library as the program does.
#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <string>

static std::string root(const char *name) { return std::string(TARVEL_TEST_ROOT) + "/" + name; }

TEST(Deliverables, PluginsExportTheirTablesWithCLinkage)
{
    struct { const char *file, *symbol; } plugins[] = {
        {"brev_langs.so", "StartPoints"},
        {"vc_backends.so", "VC_backends"},
    };
    for (auto &p : plugins) {
        void *h = dlopen(root(p.file).c_str(), RTLD_NOW);
        ASSERT_NE(h, nullptr) << p.file << ": " << dlerror();
        EXPECT_NE(dlsym(h, p.symbol), nullptr) << p.symbol;
        dlclose(h);
    }
}

static int runProgram(const std::string &args, std::string *out)
{
    std::string cmd = "'" + root("tarvel") + "' " + args + " 2>&1";
    FILE *f = popen(cmd.c_str(), "r");
    if (!f)
        return -1;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out->append(buf, n);
    return pclose(f);
}

TEST(Deliverables, HelpAndVersionPrintAndExitZeroInAnyCase)
{
    struct { const char *arg, *expect; } cases[] = {
        {"-help", "Usage: tarvel"}, {"--HELP", "Usage: tarvel"},
        {"-version", "tarvel "},    {"-Version", "libtarvel"},
        {"-help", "-no-logo                don't show logo on startup"},
    };
    for (auto &c : cases) {
        std::string out;
        EXPECT_EQ(runProgram(c.arg, &out), 0) << c.arg;
        EXPECT_NE(out.find(c.expect), std::string::npos) << c.arg << ": " << out;
    }
}
