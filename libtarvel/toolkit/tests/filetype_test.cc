// File-type rules: a rules file and a table of sample files.
#include "toolkit/filetype.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The samples' folder, removed when the test program ends.
std::string dir()
{
    // Created on the first call and shared by the tests of this process, so a file written by one
    // test is still there for the next. The destructor runs at static destruction, after the
    // tests.
    static struct Scratch {
        std::string path;
        Scratch()
        {
            // mkdtemp overwrites the six X's in place, so the template must be a writable array,
            // not a string literal.
            char tmpl[] = "/tmp/tvft.XXXXXX";
            path = mkdtemp(tmpl) ? tmpl : "";
        }
        ~Scratch()
        {
            // The error_code overload reports failure without throwing; an exception leaving this
            // destructor would terminate the program.
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } scratch;
    return scratch.path;
}

// Replaces a file of the same name and returns its full path. The length comes from the string's
// size, so NUL bytes in the sample are written too.
std::string writeFile(const std::string &name, const std::string &bytes)
{
    std::string p = dir() + "/" + name;
    FILE *f = fopen(p.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return p;
}

// The tests rely on these forms: ">" lets the name without that suffix decide first, "&" marks a
// fallback that gives way to a firm match, text after a comma is the rule's option, and "[C]"
// lines hold the text GetModuleOption returns. "?12" looks for byte 12, the form feed in the
// "page" sample.
const char kRules[] =
    "# sample rules\n"
    ".orig >Backup\n"
    ".c C, c_opts\n"
    ".h &Header\n"
    ".hh C++\n"
    ",Makefile Makefile\n"
    "\n"
    "^\"<?xml version\" XML\n"
    "^%! PostScript\n"
    "!perl Perl\n"
    "!python Python, py\n"
    "?0 &Binary\n"
    "?12 FormFeed\n"
    "\tindented comment\n"
    "[C] -c-option  text\n"
    "[Perl] -perl\n";

// Loaded rules outlive a CheckFileType call, so they are reset on both sides of each test;
// otherwise the next rules file would not be read.
class FileTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        CheckFileTypeReset();
        rules = writeFile("rules.bind", kRules);
        // With no file to classify the call only loads the rules, and 1 (no match) is the success
        // value here.
        ASSERT_EQ(CheckFileType(rules.c_str(), nullptr, nullptr, nullptr, 0), 1);
    }
    void TearDown() override { CheckFileTypeReset(); }
    std::string classify(const std::string &path, int flags = 0, const char **opt = nullptr)
    {
        // The null rules path uses what SetUp loaded. Module is read only on result 0, the case in
        // which it is set.
        const char *module = nullptr;
        int r = CheckFileType(nullptr, path.c_str(), &module, opt, flags);
        return r == 0 ? module : r == 1 ? "<none>" : "<error>";
    }
    std::string rules;
};

TEST_F(FileTypes, ClassifiesSampleFiles)
{
    struct Case {
        const char *name, *content, *want;
    } cases[] = {
        {"io.c", "int x;\n", "C"},
        {"io.c.orig", "int x;\n", "C"},
        {"io.hh", "", "C++"},
        {"Makefile", "all:\n", "Makefile"},
        {"GNUmakefile", "all:\n", "<none>"},
        {"my.Makefile", "all:\n", "Makefile"},
        {"data.xml", "<?xml version=\"1.0\"?>\n<a/>\n", "XML"},
        {"notxml", "<?xml\n", "<none>"},
        {"doc.ps", "%!PS-Adobe\n", "PostScript"},
        {"script", "#!/usr/bin/perl -w\nprint;\n", "Perl"},
        {"script2", "#!/usr/bin/env python3", "Python"},
        {"perlnote", "# uses perl\n", "<none>"},
        {"page", "line\fnext\n", "FormFeed"},
        {"x.h", "int x;\n", "Header"},
        {"x.h.orig", "#!/usr/bin/perl\n", "Perl"},
        {"missing-file", nullptr, "<none>"},
    };
    // For x.h.orig, .orig yields to x.h, whose .h rule is only a fallback, so the #! line decides
    // and gives Perl. The plain x.h has no such line and stays Header.
    for (const Case &c : cases) {
        std::string p = c.content ? writeFile(c.name, c.content) : dir() + "/" + c.name;
        EXPECT_EQ(classify(p), c.want) << c.name;
    }
}

TEST_F(FileTypes, ByteRulesFallbacksOptionsAndFlags)
{
    // The explicit length 7 keeps the embedded NULs. The literal is split after \x7f because E is
    // a hex digit and would be read as part of the escape.
    std::string bin = writeFile("prog", std::string("\x7f" "ELF\0\0\1", 7));
    EXPECT_EQ(classify(bin), "Binary");
    // Two matching fallbacks: the later one wins.
    std::string both = writeFile("both.h", std::string("a\0b", 3));
    EXPECT_EQ(classify(both), "Binary");

    const char *opt = "unset";
    // A suffix rule needs only the name, so io.c does not have to exist when this test runs alone.
    EXPECT_EQ(classify(dir() + "/io.c", 0, &opt), "C");
    EXPECT_STREQ(opt, "c_opts");
    opt = "unset";
    EXPECT_EQ(classify(writeFile("s.py", "#!/usr/bin/python\n"), 0, &opt), "Python");
    EXPECT_STREQ(opt, "py");
    EXPECT_EQ(classify(writeFile("a.hh", ""), 0, &opt), "C++");
    // The .hh rule has no option, so the "py" left by the previous call must be replaced by null.
    EXPECT_EQ(opt, nullptr);

    // With this flag .orig itself decides, where the plain call strips it and gives C.
    EXPECT_EQ(classify(dir() + "/io.c.orig", XJT_FT_STRIP_YIELDS), "Backup");
    EXPECT_EQ(classify(writeFile("pl", "#!/bin/perl\n"), XJT_FT_SUFFIX_ONLY), "<none>");

    // The text after "]" is kept as written, with its leading blank and the double blank inside.
    EXPECT_STREQ(GetModuleOption(nullptr, "C"), " -c-option  text");
    EXPECT_STREQ(GetModuleOption(nullptr, "Perl"), " -perl");
    EXPECT_EQ(GetModuleOption(nullptr, "Fortran"), nullptr);
}

TEST(FileTypeLoading, ErrorsKeepEarlierRules)
{
    CheckFileTypeReset();
    // Line five is malformed: the load returns -2 although x.a would match, rules A to D stay
    // usable, and .e after the bad line is not loaded.
    std::string bad = writeFile("bad.bind", ".a A\n.b B\n.c C\n.d D\nletter X\n.e E\n");
    EXPECT_EQ(CheckFileType(bad.c_str(), "x.a", nullptr, nullptr, 0), -2);
    const char *m = nullptr;
    EXPECT_EQ(CheckFileType(nullptr, "x.d", &m, nullptr, 0), 0);
    EXPECT_STREQ(m, "D");
    EXPECT_EQ(CheckFileType(nullptr, "x.e", &m, nullptr, 0), 1);
    // Loaded once: a later path is not read.
    EXPECT_EQ(CheckFileType(writeFile("other.bind", ".e E\n").c_str(), "x.e", &m, nullptr, 0), 1);

    struct Case {
        const char *content;
        int want;
    } cases[] = {
        {nullptr, -1},
        {"", -4},
        {".c\n", -2},        // a rule without result
    };
    for (const Case &c : cases) {
        // Without this reset, rules left from an earlier load would keep the row's file from being
        // read.
        CheckFileTypeReset();
        std::string p = c.content ? writeFile("load.bind", c.content) : dir() + "/nonexistent.bind";
        EXPECT_EQ(CheckFileType(p.c_str(), "x.c", nullptr, nullptr, 0), c.want);
        EXPECT_EQ(GetModuleOption(nullptr, "C"), nullptr);
    }
    CheckFileTypeReset();
    EXPECT_EQ(GetModuleOption((dir() + "/nonexistent.bind").c_str(), "C"), nullptr);
    CheckFileTypeReset();
}

TEST(FileTypeLoading, ShippedRulesCoverTheLanguages)
{
    CheckFileTypeReset();
    std::string bind = std::string(TARVEL_TEST_ROOT) + "/tarvel.bind";
    ASSERT_EQ(CheckFileType(bind.c_str(), nullptr, nullptr, nullptr, 0), 1);
    struct Case {
        const char *name, *content, *want;
    } cases[] = {
        {"a.c", "", "C"},          {"a.cpp", "", "CXX"},       {"a.cc", "", "CXX"},
        {"a.hpp", "", "INC"},      {"a.f", "", "FORTRAN"},     {"a.f90", "", "FORTRAN"},
        {"A.java", "", "JAVA"},    {"a.py", "", "PYTHON"},     {"a.pl", "", "PERL"},
        {"a.sh", "", "SHELL"},     {"Makefile", "", "MAKEFILE"}, {"a.mk", "", "MAKEFILE"},
        {"a.c~", "", "C"},         {"a.cpp.bak", "", "CXX"},
        {"runme", "#!/usr/bin/env python3\n", "PYTHON"},
        {"tool", "#!/usr/bin/perl -w\n", "PERL"},
        {"go", "#!/bin/sh\n", "SHELL"},
    };
    // Most samples are empty, so their names decide, with "~" and ".bak" stripped first; the last
    // three have no suffix and depend on their #! line.
    for (const Case &c : cases) {
        const char *m = nullptr;
        std::string p = writeFile(c.name, c.content);
        EXPECT_EQ(CheckFileType(nullptr, p.c_str(), &m, nullptr, 0), 0) << c.name;
        EXPECT_STREQ(m ? m : "", c.want) << c.name;
    }
    CheckFileTypeReset();
}

} // namespace
