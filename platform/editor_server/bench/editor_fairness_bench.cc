// How the editor server answers a newcomer while many clients keep it
// busy: CLIENTS clients (each a thread with a connection of its own) open
// views of 20 shared C files to read and close them, and open, change,
// save and close a file of their own, over and over; meanwhile a probe
// connects and registers anew every 50 ms (the time from connect to the
// answer), and sends a registration on a connection it keeps (a short
// request alone). Printed, for the server idle and then under the load:
// the median, 95th percentile and longest of both, the connections
// refused or never answered within 30 s, the saves done, and saves lost
// (answered "saved" with another text on disk, or not answered). Needs a
// display (run it under scripts/xvfb.sh).
//
//   editor_fairness_bench [CLIENTS [SECONDS [BYTES]]]   (200, 15, 16384)
//
// With "big", one client keeps a large file open and saves it over and
// over (a line changed, "saved" awaited) while the probe runs, for each
// size in MB: the time of a save beside the probe's figures.
//
//   editor_fairness_bench big [SECONDS [MB...]]   (20, 20 100)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_server.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kSharedFiles = 20;
const int kAnswerMs = 30000;


// A connection speaking the protocol by hand; every wait is bounded.
struct Conn {
  int fd = -1;
  int connectErr = 0;
  std::string in;

  explicit Conn(unsigned port) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons((unsigned short)port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, (struct sockaddr *)&sa, sizeof sa) != 0) connectErr = errno;
  }
  ~Conn() { close(fd); }
  bool send(const std::string &s) {
    for (size_t done = 0; done < s.size();) {
      ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += (size_t)n;
    }
    return true;
  }
  // The next message that holds WANT, "" when none came within MS.
  std::string receive(const std::string &want, int ms) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      size_t end;
      while ((end = in.find("\nE\n")) != std::string::npos) {
        std::string message = in.substr(0, end + 3);
        in.erase(0, end + 3);
        if (message.find(want) != std::string::npos) return message;
      }
      int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return "";
      struct pollfd p = {fd, POLLIN, 0};
      char buf[8192];
      ssize_t n = poll(&p, 1, left) > 0 ? read(fd, buf, sizeof buf) : 0;
      if (n <= 0) return "";
      in.append(buf, (size_t)n);
    }
  }
  long registerAs(int reg, int ms) {
    if (!send("r " + std::to_string(reg) + "\nU me\nd :0\ne 0\nE\n")) return 0;
    long orig = 0;
    sscanf(receive("I " + std::to_string(reg) + "\n", ms).c_str(), "I %*d\ni %ld", &orig);
    return orig;
  }
};

std::string cText(size_t bytes, long value) {
  std::string t = "int value = " + std::to_string(value) + ";\n";
  for (int i = 0; t.size() < bytes; i++)
    t += "int f" + std::to_string(i) + "(int x) {\n  return x * " + std::to_string(i % 97) + "; /* n */\n}\n";
  return t;
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Totals {
  std::atomic<long> saves{0}, lost{0}, stuck{0}, refused{0};
};

// One client's work until STOP: a shared file viewed and closed, its own
// file changed, saved (checked on disk) and closed.
void clientLoop(unsigned port, int index, const std::string &dir, size_t bytes, std::atomic<bool> *stop,
                Totals *totals) {
  Conn c(port);
  if (c.connectErr) {
    totals->refused++;
    return;
  }
  long orig = c.registerAs(1, kAnswerMs);
  if (!orig) {
    totals->stuck++;
    return;
  }
  std::string own = dir + "/own" + std::to_string(index) + ".c";
  long value = 0, request = 1;
  for (int round = 0; !*stop; round++) {
    std::string shared = dir + "/shared" + std::to_string((index + round) % kSharedFiles) + ".c";
    auto open = [&](const std::string &path, bool view) {
      long req = request++;
      c.send("o 0 " + std::to_string(req) + " 1\ni " + std::to_string(orig) + "\nP " + path + "\nU me\n" +
             (view ? "O view\n" : "") + "E\n");
      long v = 0;
      sscanf(c.receive("R ", kAnswerMs).c_str(), "R %ld", &v);
      return v;
    };
    long sv = open(shared, true);
    long ov = open(own, false);
    if (sv <= 0 || ov <= 0) {
      totals->stuck++;
      return;
    }
    std::string vs = std::to_string(ov);
    c.send("s " + vs + " 0\nO replace 1 \"= " + std::to_string(value) + ";\" \"= " + std::to_string(value + 1) +
           ";\"\nO dosave\nE\n");
    std::string said = c.receive("O saved", kAnswerMs);
    value++;
    if (said.empty()) {
      totals->lost++;
      return;
    }
    if (readFile(own) != cText(bytes, value)) totals->lost++;
    else totals->saves++;
    for (long v : {sv, ov}) {
      c.send("s " + std::to_string(v) + " 0\nO kill\nE\n");
      c.receive("O close", kAnswerMs);
    }
  }
}

struct Figures {
  std::vector<double> connectMs, shortMs;
  long refused = 0, unanswered = 0;
};

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, (size_t)(q * (double)(v.size() - 1) + 0.5))];
}

// Probes the server for SECONDS: a new connection registering, and a
// registration on a connection kept.
Figures probe(unsigned port, double seconds) {
  Figures f;
  Conn kept(port);
  kept.registerAs(1, kAnswerMs);
  int reg = 2;
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    auto t0 = Clock::now();
    {
      Conn c(port);
      if (c.connectErr) f.refused++;
      else if (!c.registerAs(7, kAnswerMs)) f.unanswered++;
      else f.connectMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    auto t1 = Clock::now();
    if (!kept.registerAs(reg++, kAnswerMs)) f.unanswered++;
    else f.shortMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t1).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return f;
}

void print(const char *what, const Figures &f) {
  printf("  %-34s connect+register ms: median %.1f p95 %.1f max %.1f (%zu); short request ms: median %.1f p95 "
         "%.1f max %.1f; refused %ld, unanswered %ld\n",
         what, quantile(f.connectMs, 0.5), quantile(f.connectMs, 0.95), quantile(f.connectMs, 1.0),
         f.connectMs.size(), quantile(f.shortMs, 0.5), quantile(f.shortMs, 0.95), quantile(f.shortMs, 1.0),
         f.refused, f.unanswered);
}

// One client's saves of the file PATH (BYTES bytes of cText) until STOP,
// each a line changed and "saved" awaited: their times into *SAVEMS. False
// when the file did not open or a save was not answered.
bool saveOverAndOver(unsigned port, const std::string &path, std::atomic<bool> *stop, std::atomic<bool> *opened,
                     std::vector<double> *saveMs) {
  Conn c(port);
  long orig = c.connectErr ? 0 : c.registerAs(1, kAnswerMs);
  if (!orig) return false;
  c.send("o 0 2 1\ni " + std::to_string(orig) + "\nP " + path + "\nU me\nE\n");
  long v = 0;
  sscanf(c.receive("R ", kAnswerMs).c_str(), "R %ld", &v);
  *opened = true;
  if (v <= 0) return false;
  for (long value = 0; !*stop; value++) {
    auto t0 = Clock::now();
    c.send("s " + std::to_string(v) + " 0\nO replace 1 \"= " + std::to_string(value) + ";\" \"= " +
           std::to_string(value + 1) + ";\"\nO dosave\nE\n");
    if (c.receive("O saved", 4 * kAnswerMs).empty()) return false;
    saveMs->push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  c.send("s " + std::to_string(v) + " 0\nO kill\nE\n");
  c.receive("O close", kAnswerMs);
  return true;
}

// The "big" run: for each size of SIZES (MB), the probe while one client
// saves a file of that size over and over.
int bigSaves(double seconds, const std::vector<long> &sizes) {
  char tmpl[] = "/tmp/editor_fairness_bench_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  BenchServer server = StartBenchServer("", "");
  printf("editor server, one client saving a large file over and over, %.0f s each\n", seconds);
  print("idle", probe(server.port, std::min(seconds, 3.0)));
  int failed = 0;
  for (long mb : sizes) {
    std::string path = dir + "/big" + std::to_string(mb) + ".c";
    std::ofstream(path) << cText((size_t)mb << 20, 0);
    std::atomic<bool> stop{false}, opened{false};
    std::vector<double> saveMs;
    bool ok = true;
    std::thread saver([&] { ok = saveOverAndOver(server.port, path, &stop, &opened, &saveMs); });
    while (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string what = "saving " + std::to_string(mb) + " MB";
    Figures f = probe(server.port, seconds);
    stop = true;
    saver.join();
    print(what.c_str(), f);
    printf("  %-34s save s: median %.2f p95 %.2f (%zu saves)%s\n", "", quantile(saveMs, 0.5) / 1000,
           quantile(saveMs, 0.95) / 1000, saveMs.size(), ok ? "" : "; a save was not answered");
    failed += !ok;
    unlink(path.c_str());
  }
  kill(server.pid, SIGTERM);
  waitpid(server.pid, nullptr, 0);
  std::string rm = "rm -rf '" + dir + "'";
  return system(rm.c_str()) == 0 && !failed ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  signal(SIGPIPE, SIG_IGN);
  if (argc > 1 && !strcmp(argv[1], "big")) {
    std::vector<long> sizes;
    for (int i = 3; i < argc; i++) sizes.push_back(atol(argv[i]));
    if (sizes.empty()) sizes = {20, 100};
    return bigSaves(argc > 2 ? atof(argv[2]) : 20, sizes);
  }
  int clients = argc > 1 ? atoi(argv[1]) : 200;
  double seconds = argc > 2 ? atof(argv[2]) : 15;
  size_t bytes = argc > 3 ? (size_t)atol(argv[3]) : 16384;
  if (clients < 1 || clients > 1000 || seconds <= 0) {
    fprintf(stderr, "usage: %s [CLIENTS [SECONDS [BYTES]]] (1 <= CLIENTS <= 1000)\n", argv[0]);
    return 2;
  }
  char tmpl[] = "/tmp/editor_fairness_bench_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  for (int i = 0; i < kSharedFiles; i++) std::ofstream(dir + "/shared" + std::to_string(i) + ".c") << cText(bytes, 0);
  for (int i = 0; i < clients; i++) std::ofstream(dir + "/own" + std::to_string(i) + ".c") << cText(bytes, 0);
  BenchServer server = StartBenchServer("", "");
  printf("editor server, %d clients, %.0f s, files of %zu bytes\n", clients, seconds, bytes);
  print("idle", probe(server.port, std::min(seconds, 3.0)));
  std::atomic<bool> stop{false};
  Totals totals;
  std::vector<std::thread> threads;
  auto began = Clock::now();
  for (int i = 0; i < clients; i++)
    threads.emplace_back(clientLoop, server.port, i, dir, bytes, &stop, &totals);
  print("under load", probe(server.port, seconds));
  stop = true;
  for (std::thread &t : threads) t.join();
  double took = std::chrono::duration<double>(Clock::now() - began).count();
  printf("  load: %ld saves checked on disk (%.1f a second), %ld lost, %ld clients stuck, %ld refused\n\n",
         totals.saves.load(), (double)totals.saves.load() / took, totals.lost.load(), totals.stuck.load(),
         totals.refused.load());
  kill(server.pid, SIGTERM);
  waitpid(server.pid, nullptr, 0);
  std::string rm = "rm -rf '" + dir + "'";
  return system(rm.c_str()) == 0 ? 0 : 1;
}
