// Starting the editor server for the benchmarks that drive it as a
// process of its own on a free port.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

struct BenchServer {
  pid_t pid = -1;
  unsigned port = 0;
};

// Starts tarvel_editor with the option SURFACE ("" for none) and, when
// CONTROL is not empty, its test control line in that folder; exits when
// it does not start.
inline BenchServer StartBenchServer(const char *surface, const std::string &control) {
  BenchServer s;
  int out[2];
  if (pipe(out) != 0) {
    perror("pipe");
    exit(1);
  }
  s.pid = fork();
  if (s.pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    if (!control.empty()) setenv("TARVEL_TEST_CONTROL", control.c_str(), 1);
    // (another build's server when TARVEL_BENCH_EDITOR names it)
    const char *other = getenv("TARVEL_BENCH_EDITOR");
    std::string exe = other && *other ? other : std::string(TARVEL_BENCH_ROOT) + "/tarvel_editor";
    if (*surface) execl(exe.c_str(), exe.c_str(), "-port", "0", surface, (char *)nullptr);
    else execl(exe.c_str(), exe.c_str(), "-port", "0", (char *)nullptr);
    _exit(127);
  }
  close(out[1]);
  FILE *f = fdopen(out[0], "r");
  char line[64] = "";
  if (!fgets(line, sizeof line, f) || sscanf(line, "port %u", &s.port) != 1) {
    fprintf(stderr, "tarvel_editor did not start\n");
    exit(1);
  }
  fclose(f);
  return s;
}
