// The Java, JavaScript, Fortran, Pascal, Ada, CORBA IDL, Caml, Modula-2 and
// x86 assembler modules under mutated samples (see lang_fuzz_support.h).
#include "lang_fuzz_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::vector<std::string> samplesOf(const char *folder)
{
  std::vector<std::string> out;
  for (const auto &f : std::filesystem::directory_iterator(std::string(TARVEL_TEST_SOURCE_DIR) + "/" + folder))
    if (f.path().extension() != ".golden") {
      std::ifstream in(f.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      out.push_back(s.str());
    }
  std::sort(out.begin(), out.end());
  return out;
}

// Each language's samples mutated with a fixed seed: no crash, no
// sanitizer report, and incremental colouring equal to a fresh one.
void fuzz(const char *key)
{
  FuzzOptions o;
  // openers of these languages besides the shared ones
  for (const char *s : {"begin ", "BEGIN ", "procedure p is ", "function f() {", "(*", "{ ",
                        "module m\n", "interface I {", "if (x) then\n", "do i = 1, 2\n", "&\n",
                        "     &", "12h", "case x of ", "CASE x OF ", "label:", "%define X \\"})
    o.openers.push_back(s);
  const ParserDescription *d = Language(key);
  ASSERT_NE(d, nullptr) << key;
  std::vector<std::string> samples = samplesOf(key);
  ASSERT_FALSE(samples.empty()) << key;
  EXPECT_EQ(FuzzLanguage(d, samples, 31, o), "") << key;
}

TEST(Lang2Fuzz, Java) { fuzz("java"); }
TEST(Lang2Fuzz, JavaScript) { fuzz("js"); }
TEST(Lang2Fuzz, FortranFreeForm) { fuzz("fortran95"); }
TEST(Lang2Fuzz, FortranFixedForm) { fuzz("fortran"); }
TEST(Lang2Fuzz, Pascal) { fuzz("pascal"); }
TEST(Lang2Fuzz, Ada) { fuzz("ada"); }
TEST(Lang2Fuzz, Idl) { fuzz("idl"); }
TEST(Lang2Fuzz, Caml) { fuzz("caml"); }
TEST(Lang2Fuzz, Modula) { fuzz("modula"); }
TEST(Lang2Fuzz, Asm) { fuzz("asm86"); }

} // namespace
