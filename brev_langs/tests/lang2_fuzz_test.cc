// The Java, JavaScript, Fortran, Pascal, Ada, CORBA IDL, Caml, Modula-2 and
// x86 assembler modules under mutated samples (see lang_fuzz_support.h).
#include "lang_fuzz_support.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

namespace {

// The seeds: `fixed` (seeds that found incremental differences once), or
// the range FIRST-LAST in TARVEL_FUZZ_SEEDS for a longer run by hand.
std::vector<unsigned> fuzzSeeds(std::vector<unsigned> fixed)
{
  unsigned first, last;
  const char *range = getenv("TARVEL_FUZZ_SEEDS");
  if (range && sscanf(range, "%u-%u", &first, &last) == 2 && first <= last) {
    std::vector<unsigned> seeds;
    for (unsigned s = first; s <= last; s++)
      seeds.push_back(s);
    return seeds;
  }
  return fixed;
}

// Each language's samples mutated with a fixed seed: no crash, no
// sanitizer report, and incremental colouring equal to a fresh one.
void fuzz(const char *key, std::vector<unsigned> seeds)
{
  FuzzOptions o;
  // openers of these languages besides the shared ones
  for (const char *s : {"begin ", "BEGIN ", "procedure p is ", "function f() {", "(*", "{ ",
                        "module m\n", "interface I {", "if (x) then\n", "do i = 1, 2\n", "&\n",
                        "     &", "12h", "case x of ", "CASE x OF ", "label:", "%define X \\"})
    o.openers.push_back(s);
  const ParserDescription *d = Language(key);
  ASSERT_NE(d, nullptr) << key;
  std::vector<std::string> samples = FuzzSamplesIn(std::string(TARVEL_TEST_SOURCE_DIR) + "/" + key);
  ASSERT_FALSE(samples.empty()) << key;
  for (unsigned seed : fuzzSeeds(seeds))
    EXPECT_EQ(FuzzLanguage(d, samples, seed, o), "") << key << " seed " << seed;
}

// (Java's deeply nested mutations make large dumps: its seeds in three tests)
TEST(Lang2Fuzz, Java) { fuzz("java", {31, 3}); }
TEST(Lang2Fuzz, JavaRecordsBegunAgain) { fuzz("java", {4, 7}); }
TEST(Lang2Fuzz, JavaRenamedClasses) { fuzz("java", {21, 40}); }
TEST(Lang2Fuzz, JavaScript) { fuzz("js", {31, 28}); }
TEST(Lang2Fuzz, FortranFreeForm) { fuzz("fortran95", {31, 6, 33}); }
TEST(Lang2Fuzz, FortranFixedForm) { fuzz("fortran", {31, 9, 23}); }
TEST(Lang2Fuzz, Pascal) { fuzz("pascal", {31, 13, 16}); }
TEST(Lang2Fuzz, Ada) { fuzz("ada", {31, 2, 6, 17}); }
TEST(Lang2Fuzz, Idl) { fuzz("idl", {31, 7, 35, 40}); }
TEST(Lang2Fuzz, Caml) { fuzz("caml", {31}); }
TEST(Lang2Fuzz, Modula) { fuzz("modula", {31, 9, 11}); }
TEST(Lang2Fuzz, Asm) { fuzz("asm86", {31}); }

} // namespace
