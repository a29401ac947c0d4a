// Helpers of the benchmark programs: timing, running a program (the ctags
// they compare with) with its output thrown away or read, and our own
// program beside ctags, each as a whole process.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern char **environ;

using BenchClock = std::chrono::steady_clock;

inline double BenchSeconds(BenchClock::time_point a, BenchClock::time_point b)
{
  return std::chrono::duration<double>(b - a).count();
}

// A whole process: wall-clock seconds (-1 when it did not run or failed)
// and its peak resident memory.
struct BenchProcess {
  double seconds = -1;
  long peakKB = 0;
};

// Runs a program with its output written to `out` and its warnings to
// `warnings`.  The peak is the kernel's for the child, which counts the memory
// of the process that started it (the benchmark) as well: our own program
// reports its own peak (BenchOwnPeakKB).
inline BenchProcess BenchRunProcess(std::vector<std::string> args, const std::string &out = "/dev/null",
                                    const std::string &warnings = "/dev/null")
{
  std::vector<char *> argv;
  for (auto &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, warnings.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  BenchProcess r;
  auto t0 = BenchClock::now();
  pid_t pid;
  int err = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (err != 0)
    return r;
  int status = 0;
  struct rusage ru {};
  wait4(pid, &status, 0, &ru);
  auto t1 = BenchClock::now();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    r.seconds = BenchSeconds(t0, t1);
    r.peakKB = ru.ru_maxrss;
  }
  return r;
}

// Wall-clock seconds of a program with its output and warnings thrown away,
// -1 on failure.
inline double BenchRunQuiet(std::vector<std::string> args)
{
  return BenchRunProcess(std::move(args)).seconds;
}

// This process's own peak resident memory in kB (VmHWM), 0 when unknown.
// (Not getrusage's peak: after an exec that counts the image the process
// had before, here the benchmark's.)  One read and a search, as it is part
// of the timed process.
inline long BenchOwnPeakKB()
{
  char text[4096];
  int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return 0;
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  text[n > 0 ? n : 0] = '\0';
  const char *at = strstr(text, "\nVmHWM:");
  return at ? strtol(at + 7, nullptr, 10) : 0;
}

// Lines of a file (records of a tags list).
inline long BenchCountLines(const std::string &path)
{
  long n = 0;
  if (FILE *f = fopen(path.c_str(), "r")) {
    for (int c; (c = getc(f)) != EOF;)
      n += c == '\n';
    fclose(f);
  }
  return n;
}

// Our own program, from start to the function list (`--records KEY -L
// LIST`: loads, colours and lists the records of the files), beside
// ctags on the same files (no ctags when ctagsArgs is empty), each a whole
// process: `rounds` runs in turn, the median of each; the record counts of
// the last runs, and the median of each pair's ratio (ours/ctags, 0 without
// ctags: a pair run one after the other shares the machine's load of the
// moment, so on a busy machine it swings less than the medians' ratio).
struct BenchBeside {
  BenchProcess ours, ctags;
  long ourRecords = 0, ctagsRecords = 0;
  double pairRatio = 0;
};

inline BenchBeside BenchBesideCtags(const std::string &key, const std::string &list,
                                    std::vector<std::string> ctagsArgs, const std::string &tmp,
                                    int rounds = 3)
{
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = '\0';
  std::vector<BenchProcess> ours, theirs;
  std::string ourOut = tmp + "/ours.tags", ourErr = tmp + "/ours.err", theirOut = tmp + "/ctags.tags";
  for (int i = 0; i < rounds; i++) {
    BenchProcess p = BenchRunProcess({self, "--records", key, "-L", list}, ourOut, ourErr);
    // the peak it reports on its last line
    p.peakKB = 0;
    if (FILE *f = fopen(ourErr.c_str(), "r")) {
      char line[256];
      while (fgets(line, sizeof line, f))
        sscanf(line, "peak %ld kB", &p.peakKB);
      fclose(f);
    }
    ours.push_back(p);
    theirs.push_back(ctagsArgs.empty() ? BenchProcess() : BenchRunProcess(ctagsArgs, theirOut));
  }
  auto median = [](std::vector<BenchProcess> v) {
    std::sort(v.begin(), v.end(), [](const BenchProcess &a, const BenchProcess &b) { return a.seconds < b.seconds; });
    return v[v.size() / 2];
  };
  BenchBeside r;
  std::vector<double> ratios;
  for (int i = 0; i < rounds; i++)
    if (ours[i].seconds > 0 && theirs[i].seconds > 0)
      ratios.push_back(ours[i].seconds / theirs[i].seconds);
  std::sort(ratios.begin(), ratios.end());
  r.pairRatio = ratios.empty() ? 0 : ratios[ratios.size() / 2];
  r.ours = median(ours);
  r.ctags = median(theirs);
  r.ourRecords = BenchCountLines(ourOut);
  r.ctagsRecords = ctagsArgs.empty() ? 0 : BenchCountLines(theirOut);
  return r;
}

// One line of a whole-process comparison: size, both times, the ratio,
// our peak memory per byte of text and both record counts.
inline void BenchPrintBeside(const char *name, double bytes, const BenchBeside &b)
{
  double mb = bytes / 1e6;
  printf("%-18s %7.1f MB  ours %7.3f s %6.1f MB/s peak %7.1f MB %5.2f B/B  records %ld", name, mb, b.ours.seconds,
         b.ours.seconds > 0 ? mb / b.ours.seconds : 0.0, (double)b.ours.peakKB / 1024.0,
         (double)b.ours.peakKB * 1024.0 / bytes, b.ourRecords);
  if (b.ctags.seconds > 0)
    printf("  ctags %7.3f s, %ld records  ours/ctags %5.2f\n", b.ctags.seconds, b.ctagsRecords,
           b.ours.seconds / b.ctags.seconds);
  else
    printf("  (no ctags)\n");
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
