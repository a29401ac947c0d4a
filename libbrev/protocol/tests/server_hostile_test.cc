// Our editor server against hostile clients of its own user, speaking the
// protocol by hand: files it must not open, lose or write to the wrong
// place, texts and numbers it must bound, and peers that must not stall it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/editreq.h"
#include "protocol/peercheck.h"
#include "server_harness.h"

namespace {

// The processor time (user and system) the process PID has used, in
// milliseconds; 0 when it cannot be read.
long cpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  // After the name: state is field 3, utime 14, stime 15.
  for (int i = 3; i <= 13 && rest >> field; i++) {
  }
  rest >> utime >> stime;
  return (utime + stime) * 1000 / sysconf(_SC_CLK_TCK);
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A field line whose value may be longer than a line: the rest follows on
// continuation lines.
std::string wrapped(const std::string &prefix, const std::string &value) {
  std::string out = prefix;
  for (size_t i = 0; i < value.size(); i += EDITREQ_WRAP_WIDTH) {
    if (i) out += "\n/";
    out += value.substr(i, EDITREQ_WRAP_WIDTH);
  }
  return out + "\n";
}

class HostileServer : public ::testing::Test {
 protected:
  Server server;
  std::string dir;

  void SetUp() override {
    ASSERT_TRUE(server.start(0)) << server.problem;
    char tmpl[] = "/tmp/srv_hostile_XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override {
    server.kill();
    std::filesystem::remove_all(dir);
  }
  // Registers on C; returns the originator id the server gave.
  long registerOn(RawClient &c, int reg = 1) {
    c.send("r " + std::to_string(reg) + "\nU me\nd :0\ne 0\nE\n");
    std::string info = c.receiveUntil("\nE\n", 30000);
    long id = 0;
    if (sscanf(info.c_str(), "I %*d\ni %ld", &id) != 1) ADD_FAILURE() << "no answer: " << info;
    return id;
  }
  // Sends an open (a reload into VIEW when given) and returns the answer.
  std::string open(RawClient &c, long orig, long request, const std::string &path, long view = 0) {
    c.send("o " + std::to_string(view) + " " + std::to_string(request) + " 1\ni " +
           std::to_string(orig) + "\nP " + path + "\nU me\nE\n");
    return c.receiveUntil("\nE\n", 5000);
  }
  static long viewOf(const std::string &answer) {
    long view = 0;
    sscanf(answer.c_str(), "R %ld", &view);
    return view;
  }
  static std::string refusal(long request, long orig, const std::string &text) {
    return "R 0 " + std::to_string(request) + "\ni " + std::to_string(orig) + "\nO message " +
           text + "\nE\n";
  }
  // True when the server still answers a registration on a new connection.
  bool alive() {
    RawClient probe(server.port);
    return probe.fd >= 0 && registerOn(probe, 99) > 0;
  }
};

TEST_F(HostileServer, OnlyRegularFilesWithinTheMemoryLimitAreOpened) {
  // A limit the user set (here as an option): a file of its size opens,
  // one byte more is refused.
  server.kill();
  ASSERT_TRUE(server.start(0, {"-memory_limit", "64K"})) << server.problem;
  RawClient c(server.port);
  long orig = registerOn(c);
  std::string fifo = dir + "/fifo", big = dir + "/big", fits = dir + "/fits";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  std::ofstream(big) << std::string(65536, 'x') << "\n";
  std::ofstream(fits) << std::string(65535, 'x') << "\n";
  struct Case {
    std::string path, reason;
  } cases[] = {
      {fifo, "Not a regular file"},
      {"/dev/zero", "Not a regular file"},
      {dir, "Is a directory"},
      {big, "File too large to edit (65537 bytes; this editor holds at most 65536)"},
  };
  long request = 10;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.path);
    EXPECT_EQ(refusal(request, orig, "Can't open " + k.path + ": " + k.reason),
              open(c, orig, request, k.path));
    request++;
  }
  EXPECT_GT(viewOf(open(c, orig, request++, fits)), 0);
  std::string ok = dir + "/ok.txt";
  std::ofstream(ok) << "fine\n";
  EXPECT_GT(viewOf(open(c, orig, request, ok)), 0);
}

TEST_F(HostileServer, AMemoryLimitThatIsNoSizeIsRefusedAtStart) {
  server.kill();
  for (const char *bad : {"lots", "-1", "12T", "99999999999999999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(server.start(0, {"-memory_limit", bad}));
    EXPECT_NE(std::string::npos, server.problem.find("bad memory limit")) << server.problem;
    server.kill();
  }
}

TEST_F(HostileServer, BytesTheEditorCannotHoldAreNeverSavedOver) {
  RawClient c(server.port);
  long orig = registerOn(c);
  const std::string text("a\0b\nline2\n", 10);
  std::string path = dir + "/nul.bin";
  std::ofstream(path, std::ios::binary) << text;
  std::string answer = open(c, orig, 1, path);
  long view = viewOf(answer);
  ASSERT_GT(view, 0);
  std::string v = std::to_string(view);
  std::string said = "s " + v + " 0\nO message The file holds bytes (NUL) this editor cannot keep: opened read-only\nE\n";
  if (answer.find(said) == std::string::npos) {
    EXPECT_EQ(said, c.receiveUntil("\nE\n", 5000));
  }
  c.send("s " + v + " 0\nO replace 2 \"line2\" \"gone\"\nO dosave\nE\n");
  EXPECT_EQ("s " + v + " 0\nO message Not replaced on line 2 of " + path + ": the file was opened read-only\nE\n",
            c.receiveUntil("\nE\n", 5000));
  EXPECT_EQ("s " + v + " 0\nO message Can't save " + path +
                ": this editor cannot keep the file's bytes (NUL)\nE\n",
            c.receiveUntil("\nE\n", 5000));
  // The view stayed unmodified (read-only), so it closes without a save.
  c.send("s " + v + " 0\nO close\nE\n");
  EXPECT_EQ("s " + v + " 0\nO close\nE\n", c.receiveUntil("\nE\n", 5000));
  EXPECT_EQ(text, readFile(path));
}

TEST_F(HostileServer, FailedReloadLeavesTheViewOnItsFile) {
  RawClient c(server.port);
  long orig = registerOn(c);
  std::string path = dir + "/a.txt", fifo = dir + "/fifo";
  std::ofstream(path) << "one\n";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  long view = viewOf(open(c, orig, 1, path));
  ASSERT_GT(view, 0);
  std::string v = std::to_string(view);
  c.send("s " + v + " 0\nO replace 1 \"one\" \"two\"\nE\n");
  EXPECT_EQ("S " + v + "\ni " + std::to_string(orig) + "\nO changes\nE\n",
            c.receiveUntil("\nE\n", 5000));
  struct Case {
    std::string path, reason;
  } cases[] = {
      {dir + "/missing.txt", "No such file or directory"},
      {fifo, "Not a regular file"},
  };
  long request = 2;
  for (const Case &k : cases) {
    EXPECT_EQ(refusal(request, orig, "Can't open " + k.path + ": " + k.reason),
              open(c, orig, request, k.path, view));
    request++;
  }
  c.send("s " + v + " 0\nO dosave\nE\n");
  EXPECT_EQ("S " + v + "\ni " + std::to_string(orig) + "\nO saved\nE\n",
            c.receiveUntil("\nE\n", 5000));
  EXPECT_EQ("two\n", readFile(path));
  EXPECT_FALSE(std::filesystem::exists(dir + "/missing.txt"));
}

TEST_F(HostileServer, OverlongTextsAndHugeNumbersAreBounded) {
  RawClient c(server.port);
  long orig = registerOn(c);
  std::string path = dir + "/t.txt";
  std::ofstream(path) << "one\ntwo\n";
  long view = viewOf(open(c, orig, 1, path));
  ASSERT_GT(view, 0);
  std::string v = std::to_string(view);
  const std::string huge(262000, 'T');
  const std::string big = "9223372036854775807";
  c.send("s " + v + " 0\n" + wrapped("O message ", huge) + wrapped("O title ", huge) +
         wrapped("O module ", huge) + "O line " + big + "\nO column " + big + "\nO bookmark " +
         big + " x\nO replace " + big + " \"a\" \"b\"\nO line 2\nO column " + big +
         "\nO column -" + big + "\nE\n");
  // The replace of a line past any is answered.
  EXPECT_NE(std::string::npos, c.receiveUntil("\nE\n", 5000).find("O message Not replaced on line " + big))
      << "the replace was dropped unsaid";
  EXPECT_GT(registerOn(c, 2), 0);  // served after the message above
  EXPECT_TRUE(alive());
  Display *dpy = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, dpy);
  std::string name;
  EXPECT_NE((Window)None, findWindow(dpy, "TTTT", true, &name));
  EXPECT_EQ(200u, name.size());
  XCloseDisplay(dpy);
  // A menu title and items of any length.
  c.send("M " + v + " " + std::string(12000, 'M') + "\ni " + std::string(12000, 'i') + "\nm\n");
  EXPECT_GT(registerOn(c, 3), 0);
  EXPECT_TRUE(alive());
}

// A replace of any length up to the message's bound is carried out
// whole, and one that cannot be is answered: a save never follows a
// replace dropped without a word.
TEST_F(HostileServer, LongReplacesAreTakenWholeOrAnswered) {
  RawClient c(server.port);
  long orig = registerOn(c);
  const std::string longFrom(5000, 'f'), longTo(10000, 't');
  struct Case {
    const char *name;
    std::string text, replace, saved, said;  // SAID: the answer to the replace ("" none)
  } cases[] = {
      {"long new text", "a\nb\n", "2 \"b\" \"" + longTo + "\"", "a\n" + longTo + "\n", ""},
      {"long old text", "a\n" + longFrom + "\n", "2 \"" + longFrom + "\" \"b\"", "a\nb\n", ""},
      {"not on the line", "a\nb\n", "1 \"" + longFrom + "\" \"b\"", "a\nb\n",
       "the line does not hold the text to replace"},
      {"malformed", "a\nb\n", "2 " + longTo, "a\nb\n", "not a replace of a line"},
  };
  long request = 1;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    std::string path = dir + "/" + std::to_string(request) + ".txt";
    std::ofstream(path) << k.text;
    long view = viewOf(open(c, orig, request++, path));
    ASSERT_GT(view, 0);
    std::string v = std::to_string(view);
    c.send("s " + v + " 0\n" + wrapped("O replace ", k.replace) + "E\n");
    std::string said = c.receiveUntil("\nE\n", 5000);
    if (k.said.empty()) {
      EXPECT_EQ("S " + v + "\ni " + std::to_string(orig) + "\nO changes\nE\n", said);
    } else {
      EXPECT_NE(std::string::npos, said.find("O message Not replaced on line")) << said;
      EXPECT_NE(std::string::npos, said.find(k.said)) << said;
    }
    c.send("s " + v + " 0\nO dosave\nE\n");
    std::string saved = c.receiveUntil("\nE\n", 5000);
    EXPECT_NE(std::string::npos, saved.find("O saved")) << saved;
    EXPECT_EQ(k.saved, readFile(path));
  }
}

// A request is read whatever the length of its lines, up to the bound on
// a message: a replace of a long line sent on one line is carried out; a
// request past the bound is refused with a word, and the connection stays.
TEST_F(HostileServer, RequestsOfAnyLineLengthAreAnsweredAndOversizedOnesRefused) {
  RawClient c(server.port);
  long orig = registerOn(c);
  long request = 1;
  for (size_t length : {(size_t)12300, (size_t)60000}) {
    SCOPED_TRACE(length);
    std::string path = dir + "/long" + std::to_string(length) + ".txt", line(length, 'x');
    std::ofstream(path) << "a\n" << line << "\n";
    long view = viewOf(open(c, orig, request++, path));
    ASSERT_GT(view, 0);
    std::string v = std::to_string(view);
    c.send("s " + v + " 0\nO replace 2 \"" + line + "\" \"short\"\nE\n");
    EXPECT_EQ("S " + v + "\ni " + std::to_string(orig) + "\nO changes\nE\n", c.receiveUntil("\nE\n", 10000));
    c.send("s " + v + " 0\nO dosave\nE\n");
    EXPECT_NE(std::string::npos, c.receiveUntil("\nE\n", 10000).find("O saved"));
    EXPECT_EQ("a\nshort\n", readFile(path));
  }
  // Past the bound of 4 MB: a change of a view, an open and a registration.
  const std::string why = "Refused: the request is longer than the 4 MB a request may hold";
  const std::string huge((4u << 20) + 10, 'h');
  c.send("s 7 0\nO replace 2 \"" + huge + "\" \"y\"\nE\n");
  EXPECT_EQ("s 7 0\nO message " + why + "\nE\n", c.receiveUntil("\nE\n", 10000));
  c.send("o 0 50 1\ni " + std::to_string(orig) + "\nP " + huge + "\nU me\nE\n");
  EXPECT_EQ(refusal(50, 0, why), c.receiveUntil("\nE\n", 10000));
  c.send("r 60\nU me\nd :0\ne 0\n" + wrapped("O environment X=", huge) + "E\n");
  EXPECT_EQ("s 0 0\nO message " + why + "\nE\nI 60\ni 0\nE\n", c.receiveUntil("I 60\ni 0\nE\n", 10000));
  EXPECT_GT(registerOn(c, 61), 0);
}

TEST_F(HostileServer, SlowHugeAndDeafPeersHoldNoOtherClient) {
  RawClient slow(server.port), other(server.port);
  // A message that comes a line every second waits for its end without
  // holding anyone else.
  slow.send("r 1\nU me\n");
  EXPECT_GT(registerOn(other, 2), 0);
  for (const char *line : {"d :0\n", "e 0\n", "E\n"}) {
    usleep(1000000);
    EXPECT_EQ("", other.receive(0));
    slow.send(line);
  }
  EXPECT_EQ(0u, slow.receiveUntil("\nE\n", 5000).find("I 1\n"));

  // A message of many megabytes, past the limit, is refused without
  // holding anyone else.
  RawClient huge(server.port);
  huge.sendAll("r 3\nU me\nd :0\ne 0\n" + wrapped("O environment X=", std::string(10 << 20, 'x')) +
               "E\n");
  EXPECT_NE(std::string::npos, huge.receiveUntil("I 3\ni 0\nE\n", 10000).find("I 3\ni 0\nE\n"));
  EXPECT_GT(registerOn(other, 4), 0);

  // A client that never reads its replies is dropped once they pile up.
  RawClient deaf(server.port);
  int small = 4096;
  setsockopt(deaf.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  long orig = registerOn(deaf, 5);
  std::string request = "o 0 1 1\ni " + std::to_string(orig) + "\nP " + std::string(1000, 'r') +
                        "\nU me\nE\n";
  // Its replies fill the socket's buffers and then the server's queue; the
  // server drops it, which the next requests notice.
  bool dropped = false;
  for (int i = 0; i < 200 && !dropped; i++) {
    std::string batch;
    for (int j = 0; j < 100; j++) batch += request;
    dropped = !deaf.sendAll(batch);
  }
  EXPECT_TRUE(dropped);
  EXPECT_GT(registerOn(other, 6), 0);
}

TEST_F(HostileServer, ManyBookmarksInOneMessageHoldNoOtherClient) {
  RawClient c(server.port), other(server.port);
  long orig = registerOn(c);
  ASSERT_GT(registerOn(other, 2), 0);
  std::string path = dir + "/marks.txt", text;
  for (int i = 1; i <= 20000; i++) text += "line " + std::to_string(i) + " of a text to mark\n";
  std::ofstream(path) << text;
  long view = viewOf(open(c, orig, 1, path));
  ASSERT_GT(view, 0);
  const int kBookmarks = 4000;
  std::string message = "s " + std::to_string(view) + " 0\n";
  for (int i = 1; i <= kBookmarks; i++) message += "O bookmark " + std::to_string(i * 5) + " b\n";
  // The owner's own registration behind the bookmarks is answered once
  // they are set; another client's request after that once they are drawn.
  // The work is measured in the server's own processor time, which other
  // work on the machine does not stretch.
  long before = cpuMs(server.pid);
  c.send(message + "E\nr 3\nU me\nd :0\ne 0\nE\n");
  EXPECT_EQ(0u, c.receiveUntil("\nE\n", 60000).find("I 3\n"));
  other.send("r 4\nU me\nd :0\ne 0\nE\n");
  EXPECT_EQ(0u, other.receiveUntil("\nE\n", 60000).find("I 4\n"));
  long ms = cpuMs(server.pid) - before;
  EXPECT_LT(ms, 3000) << "the server worked " << ms << " ms of processor time before the other client's answer";
  Display *dpy = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, dpy);
  EditorMarks marks = readEditorMarks(dpy, "marks.txt");
  XCloseDisplay(dpy);
  EXPECT_EQ((size_t)kBookmarks, marks.bookmarks.size());
  EXPECT_EQ("b", marks.bookmarks[5 * kBookmarks]);
}

// A save the server cannot make is answered with why, and ends nothing.
TEST_F(HostileServer, RefusedSavesAreAnswered) {
  RawClient c(server.port);
  long orig = registerOn(c);
  struct Case {
    const char *name;
    bool view_only;
    long long grown_to;  // size another program gives the file before the save
    std::string reason;
  } cases[] = {
      {"opened read-only", true, 0, "the file was opened read-only"},
      {"grown to 20 GB", false, 20LL << 30,
       "File too large to edit (21474836480 bytes; this editor holds at most 4294967296)"},
  };
  long request = 1;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    std::string path = dir + "/" + std::to_string(request) + ".txt";
    std::ofstream(path) << "ten bytes\n";
    c.send("o 0 " + std::to_string(request) + " 1\ni " + std::to_string(orig) + "\nP " + path +
           "\nU me\n" + (k.view_only ? "O view\n" : "") + "E\n");
    long view = viewOf(c.receiveUntil("\nE\n", 5000));
    ASSERT_GT(view, 0);
    std::string v = std::to_string(view);
    if (!k.view_only) {
      c.send("s " + v + " 0\nO replace 1 \"ten\" \"six\"\nE\n");
      EXPECT_EQ(0u, c.receiveUntil("\nE\n", 5000).find("S " + v + "\n"));
    }
    if (k.grown_to) {
      ASSERT_EQ(0, truncate(path.c_str(), k.grown_to));
    }
    c.send("s " + v + " 0\nO dosave\nE\n");
    EXPECT_EQ("s " + v + " 0\nO message Can't save " + path + ": " + k.reason + "\nE\n",
              c.receiveUntil("\nE\n", 5000));
    EXPECT_TRUE(alive());
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(k.grown_to ? k.grown_to : 10, (long long)st.st_size);
    request++;
  }
}

TEST_F(HostileServer, ChangesOfALostClientStayInTheirWindow) {
  std::string path = dir + "/kept.txt";
  std::ofstream(path) << "disk text\n";
  long lost_view;
  {
    RawClient lost(server.port);
    long orig = registerOn(lost);
    lost_view = viewOf(open(lost, orig, 1, path));
    ASSERT_GT(lost_view, 0);
    lost.send("s " + std::to_string(lost_view) + " 0\nO replace 1 \"disk\" \"edited\"\nE\n");
    EXPECT_EQ(0u, lost.receiveUntil("\nE\n", 5000).find("S " + std::to_string(lost_view) + "\n"));
  }  // gone with its changes unsaved
  RawClient next(server.port);
  long orig = registerOn(next);
  std::string answer = open(next, orig, 2, path);
  long view = viewOf(answer);
  ASSERT_GT(view, 0);
  EXPECT_NE(lost_view, view);
  std::string v = std::to_string(view);
  std::string notice = "s " + v + " 0\nO message Another window holds unsaved changes of " + path + "\nE\n";
  if (answer.find(notice) == std::string::npos) {
    EXPECT_EQ(notice, next.receiveUntil("\nE\n", 5000));
  }
  // The new view holds the text on disk, which its save leaves as it was.
  next.send("s " + v + " 0\nO dosave\nE\n");
  EXPECT_EQ(0u, next.receiveUntil("\nE\n", 5000).find("S " + v + "\n"));
  EXPECT_EQ("disk text\n", readFile(path));
  Display *dpy = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, dpy);
  Window root, parent, *kids = nullptr;
  unsigned n = 0, windows = 0;
  {
    TvtIgnoreXErrors quiet(dpy); // another program's window may go meanwhile
    XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n);
    for (unsigned i = 0; i < n; i++) {
      char *name = nullptr;
      if (XFetchName(dpy, kids[i], &name) && name && path == name) windows++;
      XFree(name);
    }
    XFree(kids);
  }
  XCloseDisplay(dpy);
  EXPECT_EQ(2u, windows);
}

TEST_F(HostileServer, SilentConnectionsGiveWayAndTimeOut) {
  // More silent connections than the server serves at once.
  std::vector<std::unique_ptr<RawClient>> silent;
  for (int i = 0; i < 300; i++) {
    silent.push_back(std::make_unique<RawClient>(server.port));
    ASSERT_GE(silent.back()->fd, 0);
  }
  RawClient owner(server.port);
  EXPECT_GT(registerOn(owner), 0);
  // The owner was served before any silent connection ran out of its time:
  // the newest is still open, the oldest gave way.
  EXPECT_EQ("", silent.back()->receive(0));
  EXPECT_EQ("EOF", silent.front()->receive(30000));
  // The newest is closed once it stayed silent too long.
  EXPECT_EQ("EOF", silent.back()->receive(30000));
  // The registered client stays.
  EXPECT_GT(registerOn(owner, 2), 0);
}

TEST_F(HostileServer, IdleClientsWithoutViewsGiveWayToANewOne) {
  // A client with a view (as the IDE), idle longest of all, then idle
  // registered clients without views up to the server's 256 connections.
  RawClient holder(server.port);
  long orig = registerOn(holder);
  std::string file = dir + "/held.txt";
  std::ofstream(file) << "held\n";
  long view = viewOf(open(holder, orig, 1, file));
  ASSERT_GT(view, 0);
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 255; i++) {
    idle.push_back(std::make_unique<RawClient>(server.port));
    ASSERT_GT(registerOn(*idle.back()), 0) << "client " << i;
  }
  // A new client is served; the idle one without views that was idle
  // longest was told why and closed, the others stay.
  RawClient newcomer(server.port);
  EXPECT_GT(registerOn(newcomer), 0);
  std::string told = idle.front()->receiveUntil("EOF", 10000);
  EXPECT_NE(std::string::npos, told.find("O message Closed by the editor server: its connections ran short")) << told;
  EXPECT_EQ(told.size() - 3, told.find("EOF")) << told;
  EXPECT_EQ("", idle[1]->receive(100));
  // The client with the view stays, with its view.
  EXPECT_EQ("", holder.receive(100));
  holder.send("s " + std::to_string(view) + " 0\nO dosave\nE\n");
  EXPECT_NE(std::string::npos, holder.receiveUntil("O saved\nE\n", 10000).find("O saved"));
  // Once more: the next idle one gives way.
  RawClient another(server.port);
  EXPECT_GT(registerOn(another), 0);
  EXPECT_NE(std::string::npos, idle[1]->receiveUntil("EOF", 10000).find("EOF"));
}

// A crowd of newcomers that connect before any of them speaks is served
// while 250 idle clients hold the connections: the idle ones give way,
// not the newcomers.
TEST_F(HostileServer, NewcomersThatSpeakAreAnsweredWhileIdleClientsGiveWay) {
  std::vector<std::unique_ptr<RawClient>> idle, crowd;
  for (int i = 0; i < 250; i++) {
    idle.push_back(std::make_unique<RawClient>(server.port));
    ASSERT_GT(registerOn(*idle.back()), 0) << "client " << i;
  }
  for (int i = 0; i < 20; i++) {
    crowd.push_back(std::make_unique<RawClient>(server.port));
    ASSERT_GE(crowd.back()->fd, 0);
  }
  for (auto &c : crowd) c->send("r 1\nU me\nd :0\ne 0\nE\n");
  for (size_t i = 0; i < crowd.size(); i++)
    EXPECT_EQ(0u, crowd[i]->receiveUntil("\nE\n", 10000).find("I 1\n")) << "newcomer " << i;
  // (250 + 20 past the 256 connections: the 14 idle longest were told)
  std::string told = idle.front()->receiveUntil("EOF", 10000);
  EXPECT_NE(std::string::npos, told.find("O message Closed by the editor server: its connections ran short")) << told;
  EXPECT_EQ("", idle.back()->receive(100));
}

// A connection holds at most 1,024 originators, refused past them with a
// word; when it closes, its originators all go and another connection's stay.
TEST_F(HostileServer, RegistrationsOfAConnectionAreBoundedAndGoWithIt) {
  auto many = std::make_unique<RawClient>(server.port);
  RawClient other(server.port);
  long kept = registerOn(other, 1);
  ASSERT_GT(kept, 0);
  std::string batch;
  for (int i = 1; i <= 1025; i++) batch += "r " + std::to_string(i) + "\nU me\nd :0\ne 0\nE\n";
  many->send(batch);
  std::string answers = many->receiveUntil("I 1025\n", 30000);
  answers += many->receiveUntil("\nE\n", 5000);
  EXPECT_NE(std::string::npos, answers.find("I 1024\ni 1")) << answers.substr(answers.size() - 200);
  EXPECT_NE(std::string::npos, answers.find("s 0 0\nO message Registration refused: this connection holds 1024 "
                                            "originators, the most one may hold\nE\nI 1025\ni 0\nE\n"))
      << answers.substr(answers.size() - 200);
  // Deleting one makes room for one.
  long first = 0;
  sscanf(answers.c_str(), "I 1\ni %ld", &first);
  many->send("k\ni " + std::to_string(first) + "\nE\n");
  long again = registerOn(*many, 2000);
  EXPECT_GT(again, 0);
  // Closed: its originators go, the other connection's stay.
  many.reset();
  std::string path = dir + "/kept.txt";
  std::ofstream(path) << "kept\n";
  EXPECT_GT(viewOf(open(other, kept, 1, path)), 0);
  EXPECT_TRUE(alive());
}

// A connection holds at most 256 views, an open past them refused with a
// word, also when many opens come in one write; a view closed makes room
// for one, and another connection opens views of its own.
TEST_F(HostileServer, ViewsOfAConnectionAreBounded) {
  RawClient c(server.port), other(server.port);
  long orig = registerOn(c), otherOrig = registerOn(other, 2);
  std::string path = dir + "/v.txt";
  std::ofstream(path) << "one line\n";
  const int kOpens = 260;
  std::string batch;
  for (int i = 1; i <= kOpens; i++)
    batch += "o 0 " + std::to_string(i) + " 1\ni " + std::to_string(orig) + "\nP " + path + "\nU me\nE\n";
  c.send(batch);
  std::string last = "R 0 " + std::to_string(kOpens) + "\n";
  std::string answers = c.receiveUntil(last, 240000);
  answers += c.receiveUntil("\nE\n", 5000);
  // The views given, and the requests refused with their word.
  std::vector<long> views;
  std::vector<long> refused;
  const std::string why = "O message Open refused: this connection holds 256 views, the most one may hold\n";
  for (size_t at = answers.find("R "); at != std::string::npos; at = answers.find("\nR ", at + 1)) {
    long view = 0, request = 0;
    if (answers[at] == '\n') at++;
    sscanf(answers.c_str() + at, "R %ld %ld", &view, &request);
    size_t end = answers.find("\nE\n", at);
    if (view > 0) views.push_back(view);
    else if (end != std::string::npos && answers.substr(at, end + 1 - at).find(why) != std::string::npos)
      refused.push_back(request);
  }
  EXPECT_EQ(256u, views.size()) << answers.substr(answers.size() > 300 ? answers.size() - 300 : 0);
  EXPECT_EQ((std::vector<long>{257, 258, 259, 260}), refused);
  ASSERT_FALSE(views.empty());
  c.send("s " + std::to_string(views[0]) + " 0\nO kill\nE\n");
  EXPECT_NE(std::string::npos, c.receiveUntil("O close\nE\n", 20000).find("O close"));
  EXPECT_GT(viewOf(open(c, orig, 300, path)), 0);
  EXPECT_GT(viewOf(open(other, otherOrig, 1, path)), 0);
}

// The server takes as many descriptors as the system lets it have: its
// soft limit goes up to the hard one.
TEST_F(HostileServer, SoftDescriptorLimitIsRaisedToTheHardOne) {
  struct rlimit kept;
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &kept));
  if (kept.rlim_max == RLIM_INFINITY || kept.rlim_max <= 512) GTEST_SKIP() << "no room above a low soft limit";
  server.kill();
  struct rlimit low = {512, kept.rlim_max};
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &low));
  bool started = server.start(0);
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &kept));
  ASSERT_TRUE(started) << server.problem;
  struct rlimit now;
  ASSERT_EQ(0, prlimit(server.pid, RLIMIT_NOFILE, nullptr, &now));
  EXPECT_EQ(kept.rlim_max, now.rlim_cur);
}

// Short of descriptors (the server's limit lowered to 100 while it runs),
// a connection idle without views gives way to a newcomer (told why);
// once every connection holds a view, a newcomer is told why and closed,
// not left waiting, and the views open still save.
TEST_F(HostileServer, NewcomersAreToldWhyWhenDescriptorsRunShort) {
  struct rlimit low = {100, 100};
  ASSERT_EQ(0, prlimit(server.pid, RLIMIT_NOFILE, &low, nullptr));
  std::string path = dir + "/held.txt";
  std::ofstream(path) << "held\n";
  RawClient idle(server.port);
  ASSERT_GT(registerOn(idle), 0);
  std::vector<std::unique_ptr<RawClient>> holders;
  std::vector<long> held;
  std::string refused;
  while (refused.empty() && holders.size() < 100) {
    auto c = std::make_unique<RawClient>(server.port);
    ASSERT_GE(c->fd, 0);
    c->send("r 1\nU me\nd :0\ne 0\nE\n");
    std::string answer = c->receiveUntil("\nE\n", 30000);
    long orig = 0;
    if (sscanf(answer.c_str(), "I 1\ni %ld", &orig) != 1 || orig <= 0) {
      refused = answer + c->receiveUntil("EOF", 30000);
      break;
    }
    held.push_back(viewOf(open(*c, orig, 1, path)));
    ASSERT_GT(held.back(), 0);
    holders.push_back(std::move(c));
  }
  EXPECT_GT(holders.size(), 10u);
  EXPECT_NE(std::string::npos,
            refused.find("s 0 0\nO message Refused by the editor server: its file descriptors ran short"))
      << refused;
  EXPECT_EQ(refused.size() - 3, refused.rfind("EOF")) << refused;
  std::string told = idle.receiveUntil("EOF", 10000);
  EXPECT_NE(std::string::npos, told.find("O message Closed by the editor server: its connections ran short")) << told;
  ASSERT_FALSE(holders.empty());
  holders[0]->send("s " + std::to_string(held[0]) + " 0\nO replace 1 \"held\" \"saved\"\nO dosave\nE\n");
  EXPECT_NE(std::string::npos, holders[0]->receiveUntil("O saved\nE\n", 20000).find("O saved"));
  EXPECT_EQ("saved\n", readFile(path));
}

// The server's resident memory, in kB.
long residentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return atol(line.c_str() + 6);
  return -1;
}

// Starts SERVER again so that memory freed goes back at once also under
// AddressSanitizer, whose quarantine would otherwise hold it.
bool restartWithoutQuarantine(Server &server) {
  server.kill();
  const char *given = getenv("ASAN_OPTIONS");
  std::string asan = given ? given : "";
  setenv("ASAN_OPTIONS", (asan + ":quarantine_size_mb=0").c_str(), 1);
  bool started = server.start(0);
  if (given) setenv("ASAN_OPTIONS", asan.c_str(), 1);
  else unsetenv("ASAN_OPTIONS");
  return started;
}

TEST_F(HostileServer, HugeRegistrationFieldsDoNotGrowTheServer) {
  ASSERT_TRUE(restartWithoutQuarantine(server)) << server.problem;
  std::vector<std::unique_ptr<RawClient>> clients;
  clients.push_back(std::make_unique<RawClient>(server.port));
  ASSERT_GT(registerOn(*clients.back()), 0);
  long before = residentKb(server.pid);
  const std::string huge(1 << 20, 'u');
  for (int i = 0; i < 100; i++) {
    clients.push_back(std::make_unique<RawClient>(server.port));
    RawClient &c = *clients.back();
    c.send("r 7\n" + wrapped("U ", huge) + "d :0\ne 0\nE\n");
    ASSERT_EQ(0u, c.receiveUntil("\nE\n", 10000).find("I 7\n"));
  }
  long grown = residentKb(server.pid) - before;
  EXPECT_LT(grown, 40 << 10) << "100 registrations of 1 MB grew the server by " << grown << " kB";
}

TEST_F(HostileServer, ViewsOpenedAndClosedLeaveNoMemoryBehind) {
  ASSERT_TRUE(restartWithoutQuarantine(server)) << server.problem;
  RawClient c(server.port);
  long orig = registerOn(c);
  std::string file = dir + "/f.c";
  std::ofstream(file) << "int main(void)\n{\n  return 0;\n}\n";
  // The first views load fonts, language modules and caches.
  long request = 1;
  auto openAndClose = [&] {
    long view = viewOf(open(c, orig, request++, file));
    ASSERT_GT(view, 0);
    c.send("s " + std::to_string(view) + " 0\nO close\nE\n");
    ASSERT_NE(std::string::npos, c.receiveUntil("O close\nE\n", 10000).find("O close"));
  };
  for (int i = 0; i < 20; i++) openAndClose();
  long before = residentKb(server.pid);
  for (int i = 0; i < 300; i++) openAndClose();
  long grown = residentKb(server.pid) - before;
  EXPECT_LT(grown, 2 << 10) << "300 views opened and closed grew the server by " << grown << " kB";
}

TEST_F(HostileServer, ResetConnectionsDoNotSlowTheOwner) {
  const int kResets = 100;
  // While the server is stopped, connections that reset at once pile up in
  // its queue ahead of the owner's, as a flood from another user does.
  ASSERT_EQ(0, ::kill(server.pid, SIGSTOP));
  for (int i = 0; i < kResets; i++) {
    int fd = connectLoopback(server.port);
    ASSERT_GE(fd, 0);
    struct linger l = {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(fd);
  }
  RawClient owner(server.port);
  ASSERT_GE(owner.fd, 0);
  owner.send("r 1\nU me\nd :0\ne 0\nE\n");
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(0, ::kill(server.pid, SIGCONT));
  // Each of them dropped at once, not after a wait for its peer (up to
  // 200 ms each, 20 s for all): a bound a busy machine meets.
  std::string answer = owner.receiveUntil("\nE\n", 60000);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_EQ(0u, answer.find("I 1\n"));
  EXPECT_LT(ms.count(), 8000);
}

TEST(PeerCheckNow, GonePeerIsRefusedWithoutWaiting) {
  unsigned short port = 0;
  int l = listenLoopback(&port);
  ASSERT_GE(l, 0);
  int c = connectLoopback(port);
  int s = accept(l, nullptr, nullptr);
  EXPECT_EQ(0, BrevPeerCheck(s));
  struct linger lg = {1, 0};
  setsockopt(c, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  close(c);
  usleep(50000);
  EXPECT_EQ(-1, BrevPeerCheck(s));
  close(s);
  close(l);
}

// The check asks the kernel about the peer's one socket: it finds it with
// the machine's table of TCP sockets (/proc/net/tcp, whose reading grows
// with every socket on the machine) hidden behind an empty /proc.
TEST(PeerCheckNow, FindsThePeerWithoutTheMachinesSocketTable) {
  pid_t pid = fork();
  if (pid == 0) {
    // (an empty /proc of this process's own, whose table holds no socket)
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/proc", "tmpfs", 0, nullptr) != 0 || mkdir("/proc/net", 0755) != 0)
      _exit(77);
    std::ofstream("/proc/net/tcp") << "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when "
                                      "retrnsmt   uid\n";
    unsigned short port = 0;
    int l = listenLoopback(&port);
    int c = connectLoopback(port);
    int s = accept(l, nullptr, nullptr);
    uid_t uid = (uid_t)-1;
    bool found = BrevLoopbackPeerUid(s, &uid) == 0 && uid == geteuid() && BrevPeerCheck(s) == 0 &&
                 BrevPeerCheck(c) == 0;
    _exit(found ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "needs a mount namespace of its own to hide the table";
  EXPECT_EQ(0, WEXITSTATUS(status)) << "the peer was not found";
}

}  // namespace
