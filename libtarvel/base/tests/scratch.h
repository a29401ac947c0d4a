// Scratch directories and whole-file reads and writes for the base tests.
#ifndef TARVEL_BASE_TESTS_SCRATCH_H
#define TARVEL_BASE_TESTS_SCRATCH_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

inline std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spit(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh directory under the build tree for each test, removed afterwards.
class ScratchDirTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string tmpl = std::string(TARVEL_TEST_BINARY_DIR) + "/scratch.XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir = buf.data();
  }
  void TearDown() override {
    chmod(dir.c_str(), 0755);
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  std::string dir;
};

#endif
