// The editor server's resident memory while clients open, save and close
// views, on each of its two editing surfaces (the source editor widget and,
// with -xmtext, the Motif text widget), each server a process of its own:
// CLIENTS registered clients each open a C file of BYTES bytes of its own,
// save it and close it, round after round, until OPENS views were opened;
// then every view is closed. Printed: resident memory at start, after the
// first round (fonts, language modules and caches in), every fifth of the
// way, and at the end, with the memory kept per view opened since the
// first round. Needs a display (run it under scripts/xvfb.sh).
//
//   editor_memory_bench [OPENS [CLIENTS [BYTES]]]   (10000, 50, 65536)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "bench_server.h"

namespace {

// The servers' test control lines (for their heap figures) are made here.
std::string controlDir;

long residentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return atol(line.c_str() + 6);
  return -1;
}

// The server's heap through its control line: bytes in use and bytes held
// from the system (in kB; -1 when it does not answer).
struct Heap {
  long used = -1, held = -1;
};

Heap heapOf(pid_t pid) {
  Heap h;
  std::string base = controlDir + "/tarvel_editor-" + std::to_string(pid);
  std::ifstream probe(base + ".out");
  probe.seekg(0, std::ios::end);
  std::streamoff from = probe.tellg();
  {
    std::ofstream ctl(base + ".ctl");
    if (!ctl) return h;
    ctl << "heap\n";
  }
  for (int tries = 0; tries < 600; tries++) {
    std::ifstream in(base + ".out");
    in.seekg(from);
    std::string line;
    bool end = false;
    while (std::getline(in, line)) {
      size_t used, freeBytes, held;
      if (sscanf(line.c_str(), "heap %zu %zu %zu", &used, &freeBytes, &held) == 3) {
        h.used = (long)(used / 1024);
        h.held = (long)(held / 1024);
      } else if (line == "end" && h.used >= 0) {
        end = true;
      }
    }
    if (end) break;
    usleep(50000);
  }
  return h;
}

// Resident memory and, when the server answers, its heap.
void printMemory(const char *what, pid_t pid, long resident) {
  Heap h = heapOf(pid);
  printf("  %-22s %8ld kB", what, resident);
  if (h.used >= 0) printf("  (heap: %ld kB in use, %ld kB held)", h.used, h.held);
}

// A client speaking the protocol by hand.
struct Client {
  int fd = -1;
  std::string in;
  long orig = 0;

  explicit Client(unsigned port) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons((unsigned short)port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, (struct sockaddr *)&sa, sizeof sa) != 0) {
      perror("connect");
      exit(1);
    }
  }
  ~Client() { close(fd); }
  void send(const std::string &s) {
    for (size_t done = 0; done < s.size();) {
      ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
      if (n <= 0) {
        fprintf(stderr, "the server closed a connection\n");
        exit(1);
      }
      done += (size_t)n;
    }
  }
  // The next message (up to its end line) that holds WANT.
  std::string receive(const std::string &want) {
    for (;;) {
      size_t end;
      while ((end = in.find("\nE\n")) != std::string::npos) {
        std::string message = in.substr(0, end + 3);
        in.erase(0, end + 3);
        if (message.find(want) != std::string::npos) return message;
      }
      struct pollfd p = {fd, POLLIN, 0};
      char buf[4096];
      ssize_t n = poll(&p, 1, 60000) > 0 ? read(fd, buf, sizeof buf) : 0;
      if (n <= 0) {
        fprintf(stderr, "no answer from the server (waiting for %s)\n", want.c_str());
        exit(1);
      }
      in.append(buf, (size_t)n);
    }
  }
};

std::string cText(size_t bytes) {
  std::string t;
  for (int i = 0; t.size() < bytes; i++)
    t += "int f" + std::to_string(i) + "(int x) {\n  return x * " + std::to_string(i % 97) + "; /* n */\n}\n";
  return t;
}

double kbPerView(long from, long to, long views) { return views > 0 ? (double)(to - from) / (double)views : 0; }

void run(const char *surface, const char *label, long opens, int clientCount, const std::string &dir) {
  BenchServer server = StartBenchServer(surface, controlDir);
  printf("%s (%ld opens by %d clients)\n", label, opens, clientCount);
  std::vector<Client *> clients;
  for (int i = 0; i < clientCount; i++) {
    Client *c = new Client(server.port);
    c->send("r 1\nU me\nd :0\ne 0\nE\n");
    sscanf(c->receive("I 1\n").c_str(), "I %*d\ni %ld", &c->orig);
    clients.push_back(c);
  }
  long start = residentKb(server.pid), warm = 0, opened = 0, request = 1;
  printMemory("start", server.pid, start);
  printf("\n");
  auto began = std::chrono::steady_clock::now();
  while (opened < opens) {
    // The round: each client opens its file, saves it and closes it.
    std::vector<long> views;
    for (int i = 0; i < clientCount && opened + (long)views.size() < opens; i++) {
      std::string path = dir + "/f" + std::to_string(i) + ".c";
      clients[(size_t)i]->send("o 0 " + std::to_string(request++) + " 1\ni " + std::to_string(clients[(size_t)i]->orig) +
                               "\nP " + path + "\nU me\nE\n");
      views.push_back(0);
    }
    for (size_t i = 0; i < views.size(); i++) {
      sscanf(clients[i]->receive("R ").c_str(), "R %ld", &views[i]);
      if (views[i] <= 0) {
        fprintf(stderr, "an open was refused\n");
        exit(1);
      }
      clients[i]->send("s " + std::to_string(views[i]) + " 0\nO dosave\nE\n");
    }
    for (size_t i = 0; i < views.size(); i++) {
      clients[i]->receive("O saved");
      clients[i]->send("s " + std::to_string(views[i]) + " 0\nO close\nE\n");
    }
    for (size_t i = 0; i < views.size(); i++) clients[i]->receive("O close");
    long before = opened;
    opened += (long)views.size();
    if (!warm) {
      usleep(300000);
      warm = residentKb(server.pid);
      printMemory("after the first round", server.pid, warm);
      printf("\n");
    } else if (before * 5 / opens != opened * 5 / opens || opened == opens) {
      usleep(300000);
      long now = residentKb(server.pid);
      std::string what = "after " + std::to_string(opened) + " opens";
      printMemory(what.c_str(), server.pid, now);
      printf("  %.2f kB a view since the first round\n", kbPerView(warm, now, opened - clientCount));
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  for (Client *c : clients) delete c;
  usleep(500000);
  long end = residentKb(server.pid);
  printMemory("end", server.pid, end);
  printf("\n");
  printf("  end, every view closed, clients gone %ld kB: %+ld kB since the first round (%.3f kB a view), "
         "%.0f opens a second\n\n",
         end, end - warm, kbPerView(warm, end, opened - clientCount), (double)opened / seconds);
  kill(server.pid, SIGTERM);
  waitpid(server.pid, nullptr, 0);
}

}  // namespace

int main(int argc, char **argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  long opens = argc > 1 ? atol(argv[1]) : 10000;
  int clients = argc > 2 ? atoi(argv[2]) : 50;
  size_t bytes = argc > 3 ? (size_t)atol(argv[3]) : 65536;
  if (opens < clients || clients < 1) {
    fprintf(stderr, "usage: %s [OPENS [CLIENTS [BYTES]]] (OPENS >= CLIENTS >= 1)\n", argv[0]);
    return 2;
  }
  char tmpl[] = "/tmp/editor_memory_bench_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  controlDir = dir + "/control";
  mkdir(controlDir.c_str(), 0700);
  std::string text = cText(bytes);
  for (int i = 0; i < clients; i++) std::ofstream(dir + "/f" + std::to_string(i) + ".c") << text;
  run("", "source editor widget", opens, clients, dir);
  run("-xmtext", "Motif text widget (-xmtext)", opens, clients, dir);
  std::string rm = "rm -rf '" + dir + "'";
  return system(rm.c_str()) == 0 ? 0 : 1;
}
