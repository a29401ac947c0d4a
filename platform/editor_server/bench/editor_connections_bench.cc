// How the editor server handles its connections, one measure a mode
// (needs a display; run it under scripts/xvfb.sh):
//
//   editor_connections_bench originators CONNS REGS
//     CONNS connections register REGS originators each; then one of them
//     closes, then all the others at once: the time until a registration
//     on a connection kept beside them is answered, after each.
//   editor_connections_bench crowd IDLE CLIENTS SECONDS
//     IDLE idle registered connections are held while CLIENTS threads
//     connect, register and close over and over: registrations answered,
//     connections closed unanswered, idle connections still open.
//   editor_connections_bench flood THREADS SECONDS SOCKETS
//     SOCKETS more loopback sockets on the machine (held by the bench);
//     the peer check's time on one connection; then THREADS threads open
//     and close connections as fast as they can for SECONDS: a newcomer
//     registers every half second meanwhile (answered or not within 5 s),
//     and once the flood ends the time until a newcomer is answered.
//   editor_connections_bench replace
//     a replace of one line of 12,200 bytes, 12,300 bytes, 100 kB and
//     4 MB - 1 kB, sent on one line, and a request of 4 MB + 1 kB: what
//     the server answers and in what time.
//
// The server is build's tarvel_editor, or the program TARVEL_BENCH_EDITOR
// names.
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
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_server.h"
#include "protocol/peercheck.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A socket connected to PORT on the loopback address (-1 when refused).
int connectTo(unsigned port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in sa = {};
  sa.sin_family = AF_INET;
  sa.sin_port = htons((unsigned short)port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, (struct sockaddr *)&sa, sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A socket listening on a free loopback port (exits when none), its port
// in *PORT.
int listenLoopback(unsigned *port) {
  int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in sa = {};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (bind(l, (struct sockaddr *)&sa, sizeof sa) != 0 || listen(l, 4096) != 0) {
    perror("listen");
    exit(1);
  }
  getsockname(l, (struct sockaddr *)&sa, &len);
  *port = ntohs(sa.sin_port);
  return l;
}

// A connection speaking the protocol by hand; every wait is bounded.
struct Conn {
  int fd;
  std::string in;
  explicit Conn(unsigned port) : fd(connectTo(port)) {}
  ~Conn() {
    if (fd >= 0) close(fd);
  }
  bool send(const std::string &s) {
    for (size_t done = 0; fd >= 0 && done < s.size();) {
      ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += (size_t)n;
    }
    return fd >= 0;
  }
  // What came up to and with the first NEEDLE; "" when it did not come
  // within MS milliseconds, "EOF" when the server closed.
  std::string receive(const std::string &needle, int ms) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      size_t at = in.find(needle);
      if (at != std::string::npos) {
        std::string got = in.substr(0, at + needle.size());
        in.erase(0, at + needle.size());
        return got;
      }
      int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      struct pollfd p = {fd, POLLIN, 0};
      if (fd < 0 || left <= 0 || poll(&p, 1, left) <= 0) return "";
      char buf[65536];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return "EOF";
      in.append(buf, (size_t)n);
    }
  }
  // The originator id of a registration, 0 when not answered within MS.
  long registerAs(long reg, int ms) {
    if (!send("r " + std::to_string(reg) + "\nU me\nd :0\ne 0\nE\n")) return 0;
    std::string need = "I " + std::to_string(reg) + "\ni ";
    std::string got = receive(need, ms);
    if (got.empty() || got == "EOF") return 0;
    return atol(receive("\nE\n", ms).c_str());
  }
};

void originators(unsigned port, int conns, int regs) {
  Conn probe(port);
  probe.registerAs(1, 10000);
  std::vector<std::unique_ptr<Conn>> held;
  auto t0 = Clock::now();
  for (int i = 0; i < conns; i++) {
    held.push_back(std::make_unique<Conn>(port));
    std::string batch;
    for (int r = 1; r <= regs; r++) batch += "r " + std::to_string(r) + "\nU me\nd :0\ne 0\nE\n";
    held.back()->send(batch);
  }
  long refused = 0;
  for (auto &c : held) {
    std::string all = c->receive("I " + std::to_string(regs) + "\ni ", 600000);
    all += c->receive("\nE\n", 10000);
    for (size_t at = 0; (at = all.find("\ni 0\n", at)) != std::string::npos; at++) refused++;
  }
  printf("  %d connections x %d registrations: registered in %.2f s (%ld refused)\n", conns, regs, since(t0),
         refused);
  long reg = 2;
  auto t1 = Clock::now();
  held.pop_back();
  long answered = probe.registerAs(reg++, 600000);
  printf("  one connection closed: a registration answered after %.3f s%s\n", since(t1), answered ? "" : " (none)");
  auto t2 = Clock::now();
  held.clear();
  answered = probe.registerAs(reg++, 600000);
  printf("  the other %d closed at once: answered after %.3f s%s\n", conns - 1, since(t2), answered ? "" : " (none)");
}

void crowd(unsigned port, int idleCount, int clients, double seconds) {
  std::vector<std::unique_ptr<Conn>> idle;
  for (int i = 0; i < idleCount; i++) {
    idle.push_back(std::make_unique<Conn>(port));
    idle.back()->registerAs(1, 10000);
  }
  std::atomic<bool> stop{false};
  std::atomic<long> answered{0}, dropped{0}, silent{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < clients; t++)
    threads.emplace_back([&] {
      while (!stop) {
        Conn c(port);
        if (!c.send("r 1\nU me\nd :0\ne 0\nE\n")) {
          dropped++;
          continue;
        }
        std::string got = c.receive("I 1\ni ", 5000);
        if (got.empty()) silent++;
        else if (got == "EOF") dropped++;
        else answered++;
      }
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto &t : threads) t.join();
  long alive = 0;
  for (auto &c : idle)
    if (c->receive("\x01", 50) != "EOF") alive++;  // (what it was told, then its end)
  printf("  %d idle, %d clients for %.0f s: %ld registrations answered, %ld connections closed unanswered, "
         "%ld unanswered in 5 s; %ld of the idle still open\n",
         idleCount, clients, seconds, answered.load(), dropped.load(), silent.load(), alive);
}

// The peer check's time on one accepted connection, in microseconds.
double peerCheckUs() {
  unsigned port;
  int l = listenLoopback(&port);
  int c = connectTo(port);
  int s = accept(l, nullptr, nullptr);
  const int rounds = 20;
  auto t0 = Clock::now();
  for (int i = 0; i < rounds; i++)
    if (BrevPeerCheck(s) != 0) fprintf(stderr, "peer check failed\n");
  double us = since(t0) * 1e6 / rounds;
  close(c);
  close(s);
  close(l);
  return us;
}

void flood(unsigned port, int threadCount, double seconds, int sockets) {
  // Connected pairs, each two sockets, to a listener of the bench's own.
  unsigned own;
  int l = listenLoopback(&own);
  std::vector<int> held;
  for (int i = 0; i < sockets / 2; i++) {
    int c = connectTo(own);
    int s = accept(l, nullptr, nullptr);
    if (c < 0 || s < 0) {
      fprintf(stderr, "only %d sockets held\n", i * 2);
      break;
    }
    held.push_back(c);
    held.push_back(s);
  }
  printf("  %zu sockets more on the machine: peer check %.0f us\n", held.size(), peerCheckUs());
  Conn idleProbe(port);
  auto t0 = Clock::now();
  long idleReg = idleProbe.registerAs(1, 10000);
  printf("  idle: a newcomer answered in %.3f s%s\n", since(t0), idleReg ? "" : " (none)");
  std::atomic<bool> stop{false};
  std::atomic<long> opened{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; t++)
    threads.emplace_back([&] {
      while (!stop) {
        int fd = connectTo(port);
        if (fd >= 0) {
          opened++;
          close(fd);
        }
      }
    });
  auto began = Clock::now();
  int tried = 0, answered = 0;
  double longest = 0;
  while (since(began) < seconds) {
    auto t = Clock::now();
    Conn c(port);
    tried++;
    if (c.registerAs(1, 5000)) {
      answered++;
      longest = std::max(longest, since(t));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  stop = true;
  for (auto &t : threads) t.join();
  auto ended = Clock::now();
  printf("  flood: %ld connections in %.1f s (%.0f a second); newcomers answered within 5 s: %d of %d "
         "(longest %.3f s)\n",
         opened.load(), since(began), (double)opened.load() / since(began), answered, tried, longest);
  long after = 0;
  while (!after && since(ended) < 120) {
    Conn c(port);
    after = c.registerAs(1, 1000);
  }
  printf("  after the flood: a newcomer answered %.3f s after its end%s\n", since(ended),
         after ? "" : " (none in 120 s)");
  for (int fd : held) close(fd);
  close(l);
}

void replace(unsigned port) {
  char tmpl[] = "/tmp/editor_connections_bench_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::unique_ptr<Conn> c;
  long orig = 0, request = 1;
  for (size_t length : {(size_t)12200, (size_t)12300, (size_t)100000, (size_t)(4u << 20) - 1024,
                        (size_t)(4u << 20) + 1024}) {
    std::string path = dir + "/f" + std::to_string(length), line(length, 'x');
    std::ofstream(path) << "a\n" << line << "\n";
    if (!c) {  // (again after a connection the server dropped)
      c = std::make_unique<Conn>(port);
      orig = c->registerAs(1, 10000);
    }
    c->send("o 0 " + std::to_string(request++) + " 1\ni " + std::to_string(orig) + "\nP " + path + "\nU me\nE\n");
    long view = 0;
    sscanf(c->receive("\nE\n", 30000).c_str(), "R %ld", &view);
    auto t0 = Clock::now();
    c->send("s " + std::to_string(view) + " 0\nO replace 2 \"" + line + "\" \"y\"\nE\n");
    std::string said = c->receive("\nE\n", 30000);
    double took = since(t0);
    std::string what;
    size_t message = said.find("O message ");
    if (said.find("O changes") != std::string::npos) what = "applied";
    else if (message != std::string::npos) what = "answered: " + said.substr(message + 10, said.size() - message - 13);
    else what = said.empty() ? "no answer in 30 s" : "the connection dropped unanswered";
    printf("  a line of %zu bytes: %s, %.3f s\n", length, what.c_str(), took);
    if (said.empty() || said == "EOF") c.reset();
  }
  std::string rm = "rm -rf '" + dir + "'";
  if (system(rm.c_str()) != 0) fprintf(stderr, "could not remove %s\n", dir.c_str());
}

}  // namespace

int main(int argc, char **argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  signal(SIGPIPE, SIG_IGN);
  std::string mode = argc > 1 ? argv[1] : "";
  auto arg = [&](int i, double dflt) { return argc > i ? atof(argv[i]) : dflt; };
  if (mode != "originators" && mode != "crowd" && mode != "flood" && mode != "replace") {
    fprintf(stderr,
            "usage: %s originators CONNS REGS | crowd IDLE CLIENTS SECONDS | flood THREADS SECONDS SOCKETS | "
            "replace\n",
            argv[0]);
    return 2;
  }
  BenchServer server = StartBenchServer("", "");
  printf("editor server, %s\n", mode.c_str());
  if (mode == "originators") originators(server.port, (int)arg(2, 2), (int)arg(3, 1000));
  else if (mode == "crowd") crowd(server.port, (int)arg(2, 250), (int)arg(3, 20), arg(4, 15));
  else if (mode == "flood") flood(server.port, (int)arg(2, 4), arg(3, 12), (int)arg(4, 10000));
  else replace(server.port);
  kill(server.pid, SIGTERM);
  waitpid(server.pid, nullptr, 0);
  return 0;
}
