// Helpers of the benchmark programs: timing, and running a program (the
// ctags they compare with) with its output thrown away or read.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char **environ;

using BenchClock = std::chrono::steady_clock;

inline double BenchSeconds(BenchClock::time_point a, BenchClock::time_point b)
{
  return std::chrono::duration<double>(b - a).count();
}

// Wall-clock seconds of a program with its output and warnings thrown away,
// -1 on failure.
inline double BenchRunQuiet(std::vector<std::string> args)
{
  std::vector<char *> argv;
  for (auto &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  auto t0 = BenchClock::now();
  pid_t pid;
  int err = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (err != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  auto t1 = BenchClock::now();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? BenchSeconds(t0, t1) : -1;
}

// Output of a program found on PATH (its stdout; warnings thrown away),
// "" when it does not run.
inline std::string BenchRunOutput(std::vector<std::string> args)
{
  std::vector<char *> argv;
  for (auto &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0)
    return "";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int err = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  std::string out;
  if (err == 0) {
    char buf[65536];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
      out.append(buf, (size_t)n);
    int status;
    waitpid(pid, &status, 0);
  }
  close(fds[0]);
  return out;
}
