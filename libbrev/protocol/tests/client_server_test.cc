// The originator client against our editor server, a real process on the
// loopback address, and the same-user check of both ends.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/originator.h"
#include "protocol/peercheck.h"
#include "server_harness.h"
#include "xtest_support.h"

namespace {

// Processes the client's input handlers until COND holds or MS passed.
bool pumpUntil(XtAppContext app, int ms, const std::function<bool()> &cond) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (XtAppPending(app) & (XtIMAlternateInput | XtIMTimer))
      XtAppProcessEvent(app, XtIMAlternateInput | XtIMTimer);
    else
      usleep(2000);
  }
  return true;
}

struct Report {
  int editor;
  long flag;
  std::string data;
};

std::vector<Report> reports;
std::string nameDuringClose;

void recordReport(XtPointer, long flag, int editor, char *data) {
  reports.push_back({editor, flag, data ? data : "(null)"});
  if (flag == EDIT_CLOSE) {
    const char *n = GetNameByEditor(editor);
    nameDuringClose = n ? n : "(none)";
  }
  free(data);
}

bool hasReport(int editor, long flag) {
  for (auto &r : reports)
    if (r.editor == editor && r.flag == flag) return true;
  return false;
}

std::string readFile(const std::string &path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class ClientServer : public ::testing::Test {
 protected:
  XtAppContext app;
  std::string dir;
  Server server;

  void SetUp() override {
    XtToolkitInitialize();
    app = XtCreateApplicationContext();
    char tmpl[] = "/tmp/proto_cs_XXXXXX";
    dir = mkdtemp(tmpl);
    reports.clear();
    ASSERT_TRUE(server.start(0)) << server.problem;
    BrevPort = (unsigned short)server.port;
  }
  void TearDown() override {
    server.kill();
    pumpUntil(app, 5000, [] { return GetEditorServerConnection() == nullptr; });
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE();
  }
  std::string file(const char *name, const std::string &text) {
    std::string p = dir + "/" + name;
    std::ofstream(p) << text;
    return p;
  }
  int originator() {
    return CreateEditorOriginator(app, "me", getenv("DISPLAY"), "test", 0, nullptr, nullptr,
                                  nullptr, nullptr);
  }
};

TEST_F(ClientServer, OpenQueueReportAndServerLoss) {
  int orig = originator();
  ASSERT_NE(0, orig);
  ASSERT_NE(nullptr, GetEditorServerConnection());
  file("one.c", "int a;\nint b;\nint c;\n");
  file("two.c", "x\ny\n");
  int e1 = MbufClientRequestEdit(orig, 1, dir.c_str(), "one.c", recordReport, nullptr, 0,
                                 nullptr, "C", nullptr);
  int e2 = MbufClientRequestEdit(orig, 1, dir.c_str(), "two.c", recordReport, nullptr, 0,
                                 nullptr, nullptr, nullptr);
  ASSERT_NE(0, e1);
  ASSERT_NE(0, e2);
  ASSERT_NE(e1, e2);
  EXPECT_EQ(e1, GetEditorByName(orig, dir.c_str(), "one.c"));
  EXPECT_EQ(dir + "/two.c", GetNameByEditor(e2));

  // Queued until the server's answer gives the view id, then sent in order:
  // the edit makes the server report a change, the save a save.
  ChangeEditorState(e1, "line", 2, "replace", 2, "b", "bee", (char *)NULL);
  ChangeEditorState(e1, "dosave", (char *)NULL);
  ASSERT_TRUE(pumpUntil(app, 8000, [&] { return hasReport(e1, EDIT_SAVED); }));
  EXPECT_TRUE(hasReport(e1, EDIT_CHANGES));
  EXPECT_EQ("int a;\nint bee;\nint c;\n", readFile(dir + "/one.c"));

  // Opening the same file again only raises it.
  EXPECT_EQ(e1, MbufClientRequestEdit(orig, 1, dir.c_str(), "one.c", recordReport, nullptr, 0,
                                      nullptr, nullptr, nullptr));

  // A close is reported back, and the record goes after the pass.
  ChangeEditorState(e2, "close", (char *)NULL);
  ASSERT_TRUE(pumpUntil(app, 5000, [&] { return hasReport(e2, EDIT_CLOSE); }));
  EXPECT_EQ(dir + "/two.c", nameDuringClose);
  EXPECT_EQ(nullptr, GetNameByEditor(e2));

  // The server dies: every editor is closed, the originator stays.
  reports.clear();
  int e3 = MbufClientRequestEdit(orig, 1, dir.c_str(), "two.c", recordReport, nullptr, 0,
                                 nullptr, nullptr, nullptr);
  ASSERT_TRUE(pumpUntil(app, 5000, [&] { return GetNameByEditor(e3) != nullptr; }));
  unsigned port = server.port;
  server.kill();
  ASSERT_TRUE(pumpUntil(app, 5000, [&] { return GetEditorServerConnection() == nullptr; }));
  EXPECT_TRUE(hasReport(e1, EDIT_CLOSE));
  EXPECT_TRUE(hasReport(e3, EDIT_CLOSE));
  EXPECT_EQ(nullptr, GetNameByEditor(e1));

  // While it is away, opens fail; once it is back the next open registers
  // again on a new connection.
  EXPECT_EQ(0, MbufClientRequestEdit(orig, 1, dir.c_str(), "one.c", recordReport, nullptr, 0,
                                     nullptr, nullptr, nullptr));
  ASSERT_TRUE(server.start(port)) << server.problem;
  reports.clear();
  int e4 = MbufClientRequestEdit(orig, 1, dir.c_str(), "one.c", recordReport, nullptr, 0,
                                 nullptr, nullptr, nullptr);
  ASSERT_NE(0, e4);
  ChangeEditorState(e4, "kill", (char *)NULL);
  ASSERT_TRUE(pumpUntil(app, 5000, [&] { return hasReport(e4, EDIT_CLOSE); }));
  DestroyEditorOriginator(orig);
}

TEST_F(ClientServer, RefusedOpenRemovesTheFileItCreated) {
  int orig = originator();
  ASSERT_NE(0, orig);
  char old[4096];
  ASSERT_NE(nullptr, getcwd(old, sizeof old));
  ASSERT_EQ(0, chdir(dir.c_str()));
  // A relative name without a directory means nothing to the server.
  int e = MbufClientRequestEdit(orig, 1, nullptr, "new.txt", recordReport, nullptr, 0, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(0, e);
  struct stat st;
  ASSERT_EQ(0, stat((dir + "/new.txt").c_str(), &st));
  EXPECT_EQ(0664u, st.st_mode & 0777);
  ASSERT_TRUE(pumpUntil(app, 5000, [&] { return hasReport(e, EDIT_CLOSE); }));
  ASSERT_EQ(0, chdir(old));
  ASSERT_EQ(2u, reports.size());
  EXPECT_EQ(EDIT_MESSAGE, reports[0].flag);
  EXPECT_EQ("error Not an absolute path: new.txt", reports[0].data);
  EXPECT_EQ("new.txt", nameDuringClose);
  EXPECT_NE(0, stat((dir + "/new.txt").c_str(), &st));

  // A file the client cannot create is reported with editor id 0.
  reports.clear();
  EXPECT_EQ(0, MbufClientRequestEdit(orig, 1, dir.c_str(), "no/such/dir.c", recordReport, nullptr,
                                     0, nullptr, nullptr, nullptr));
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(0, reports[0].editor);
  EXPECT_EQ("error Can't create: " + dir + "/no/such/dir.c", reports[0].data);
  DestroyEditorOriginator(orig);
}

TEST_F(ClientServer, OpenAtLineSelectsThatLine) {
  Display *dpy = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, dpy);
  int orig = originator();
  ASSERT_NE(0, orig);
  std::string text;
  for (int i = 1; i <= 40; i++) text += "line number " + std::to_string(i) + " of the file\n";
  std::string path = file("lines.txt", text);
  int e = MbufClientRequestEdit(orig, 1, dir.c_str(), "lines.txt", recordReport, nullptr, 0,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(0, e);
  ChangeEditorState(e, "line", 17, "bookmark", 20, "note", "message", "opened at line 17",
                    (char *)NULL);
  Window win = None;
  ASSERT_TRUE(pumpUntil(app, 8000, [&] { return (win = findWindow(dpy, path)) != None; }));
  std::string sel;
  ASSERT_TRUE(pumpUntil(app, 5000, [&] { return (sel = primarySelection(dpy)) != ""; }));
  EXPECT_EQ("line number 17 of the file", sel);
  usleep(300000);
  XSync(dpy, False);
  EXPECT_NE("", TvtScreenshot(dpy, win, "proto_open_at_line"));

  // An item of an external menu comes back as a message. A menu sent
  // again under its title takes the place of the one shown.
  CreateExternalMenu(e, "&Tools", "&Old item", (char *)NULL);
  CreateExternalMenu(e, "&Tools", "&Make all(F5)", "", (char *)NULL);
  pumpUntil(app, 500, [] { return false; });
  TvtClick(dpy, win, 60, 15);
  pumpUntil(app, 300, [] { return false; });
  TvtClick(dpy, win, 70, 42);
  XSync(dpy, False);
  EXPECT_TRUE(pumpUntil(app, 3000, [&] { return hasReport(e, EDIT_MESSAGE); }));
  for (auto &r : reports) {
    if (r.flag == EDIT_MESSAGE) {
      EXPECT_EQ("MENU 'Tools' ITEM 'Make all'", r.data);
    }
  }

  // Typing into the window is reported as a change; "kill" drops it.
  EXPECT_FALSE(hasReport(e, EDIT_CHANGES));
  TvtClick(dpy, win, 120, 120);
  TvtKey(dpy, "Z");
  XSync(dpy, False);
  EXPECT_TRUE(pumpUntil(app, 5000, [&] { return hasReport(e, EDIT_CHANGES); }));
  ChangeEditorState(e, "kill", (char *)NULL);
  ASSERT_TRUE(pumpUntil(app, 5000, [&] { return hasReport(e, EDIT_CLOSE); }));
  EXPECT_EQ(text, readFile(path));
  DestroyEditorOriginator(orig);
  XCloseDisplay(dpy);
}

// ---- same-user check on both ends ----

const uid_t kOtherUid = 65534;

// A save held up because another program changed the file reaches the
// client as no save while the user decides, and a cancelled one as a
// message, never as a save; the answer Overwrite then saves, and the
// client still finds the editor by the file it put in place.
TEST_F(ClientServer, SaveOfAFileChangedOnDiskWaitsForTheUser) {
  int orig = originator();
  ASSERT_NE(0, orig);
  std::string path = file("c.c", "int a;\n");
  int e = MbufClientRequestEdit(orig, 1, dir.c_str(), "c.c", recordReport, nullptr, 0, nullptr, nullptr, nullptr);
  ASSERT_NE(0, e);
  ChangeEditorState(e, "replace", 1, "a", "mine", (char *)NULL);
  ASSERT_TRUE(pumpUntil(app, 8000, [&] { return hasReport(e, EDIT_CHANGES); }));
  ASSERT_EQ(0, system(("sed -i s/a/theirs/ '" + path + "'").c_str()));
  Display *dpy = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, dpy);
  for (int button : {1, 0}) {  // Cancel, then Overwrite
    reports.clear();
    ChangeEditorState(e, "dosave", (char *)NULL);
    Window q = None;
    ASSERT_TRUE(pumpUntil(app, 8000, [&] { return (q = findWindow(dpy, "Changed on Disk")) != None; }));
    q = dialog(dpy, "Changed on Disk");
    ASSERT_NE(None, q);
    pumpUntil(app, 300, [] { return false; });
    EXPECT_FALSE(hasReport(e, EDIT_SAVED));
    answer(dpy, q, button, 3);
    long want = button == 1 ? EDIT_MESSAGE : EDIT_SAVED;
    ASSERT_TRUE(pumpUntil(app, 8000, [&] { return hasReport(e, want); }));
    pumpUntil(app, 300, [] { return false; });
    EXPECT_FALSE(hasReport(e, button == 1 ? EDIT_SAVED : EDIT_MESSAGE));
    EXPECT_EQ(button == 1 ? "int theirs;\n" : "int mine;\n", readFile(path));
  }
  XCloseDisplay(dpy);
  EXPECT_EQ(e, GetEditorByName(orig, dir.c_str(), "c.c"));
}

TEST(PeerCheck, LoopbackPeerOfThisUser) {
  unsigned short port;
  int l = listenLoopback(&port);
  ASSERT_GE(l, 0);
  int c = connectLoopback(port);
  ASSERT_GE(c, 0);
  int s = accept(l, nullptr, nullptr);
  uid_t uid = 12345;
  EXPECT_EQ(0, BrevLoopbackPeerUid(c, &uid));
  EXPECT_EQ(geteuid(), uid);
  EXPECT_EQ(0, BrevCheckPeerUser(s));
  close(c), close(s), close(l);
  int sv[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
  EXPECT_EQ(-1, BrevLoopbackPeerUid(sv[0], &uid));
  close(sv[0]), close(sv[1]);
}

TEST(PeerCheck, ClientSendsNothingToAServerOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
  int ctl[2];
  ASSERT_EQ(0, pipe(ctl));
  pid_t pid = fork();
  if (pid == 0) {
    // A listener of another user that counts what it receives.
    if (setgid(kOtherUid) != 0 || setuid(kOtherUid) != 0) _exit(2);
    unsigned short port;
    int l = listenLoopback(&port);
    if (write(ctl[1], &port, sizeof port) != sizeof port) _exit(3);
    int s = accept(l, nullptr, nullptr);
    long total = 0;
    char buf[256];
    ssize_t n;
    while ((n = read(s, buf, sizeof buf)) > 0) total += n;
    _exit(total == 0 ? 0 : 1);
  }
  close(ctl[1]);
  unsigned short port = 0;
  ASSERT_EQ((ssize_t)sizeof port, read(ctl[0], &port, sizeof port));
  close(ctl[0]);
  XtToolkitInitialize();
  XtAppContext app = XtCreateApplicationContext();
  BrevPort = port;
  EXPECT_EQ(0, CreateEditorOriginator(app, "me", ":0", nullptr, 0, nullptr, nullptr, nullptr,
                                      nullptr));
  EXPECT_EQ(nullptr, GetEditorServerConnection());
  int status = -1;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "the client sent bytes to a foreign server";
  XtDestroyApplicationContext(app);
}

TEST(PeerCheck, ServerServesOnlyItsOwnUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
  Server server;
  ASSERT_TRUE(server.start(0)) << server.problem;
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(kOtherUid) != 0 || setuid(kOtherUid) != 0) _exit(2);
    int c = connectLoopback(server.port);
    if (c < 0) _exit(3);
    const char msg[] = "r 1\nU other\nd :0\ne 0\nE\n";
    if (write(c, msg, sizeof msg - 1) < 0) _exit(0);
    char buf[64];
    struct pollfd pf = {c, POLLIN, 0};
    if (poll(&pf, 1, 5000) <= 0) _exit(4);
    _exit(read(c, buf, sizeof buf) <= 0 ? 0 : 1);  // closed without an answer
  }
  int status = -1;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}

}  // namespace

// ---- the client against a scripted peer ----

namespace {

// A peer that answers registrations and opens (a file named "refused" gets
// an error) and writes a line about every message it reads to a pipe; it
// ends after a 'k'.
struct ScriptedServer {
  pid_t pid = -1;
  int log = -1;
  unsigned short port = 0;

  void start() {
    int l = listenLoopback(&port);
    int p[2];
    if (pipe(p) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(p[0]);
      FILE *out = fdopen(p[1], "w");
      FILE *s = fdopen(accept(l, nullptr, nullptr), "r+");
      EditRequest rq;
      long views = 100;
      while (GetEditRequest(&rq, s) > 0) {
        EditRequest a;
        memset(&a, 0, sizeof a);
        switch (rq.type) {
          case REQ_CREATE_ORIGINATOR:
            fprintf(out, "r %ld\n", rq.u.create.reg_id);
            a.type = REQ_ORIGINATOR_INFO;
            a.u.info = {rq.u.create.reg_id, 50};
            SendRequest(&a, s);
            break;
          case REQ_OPEN_FILE: {
            EditOpenFields &o = rq.u.open;
            fprintf(out, "o target=%ld orig=%ld file=%s view=%ld burst=%ld\n", o.view_id,
                    o.orig_id, o.file, o.view, o.burst);
            a.type = REQ_RESPONCE;
            bool refuse = !strcmp(o.file, "refused");
            a.u.resp = {refuse ? 0 : (o.view_id ? o.view_id : ++views), 0, o.request_id,
                        refuse ? (char *)"no way" : nullptr};
            SendRequest(&a, s);
            if (!refuse) {  // and a report right after
              a.type = REQ_STATE_INFO;
              a.u.state = {a.u.resp.view_id, 0, 1};
              SendRequest(&a, s);
            }
            break;
          }
          case REQ_SET_STATE:
            fprintf(out, "s view=%ld flags=%#lx", rq.u.set.view_id, rq.u.set.flags);
            for (long i = 0; i < rq.u.set.nvalues; i++) fprintf(out, " [%s]", rq.u.set.values[i]);
            fputc('\n', out);
            break;
          case REQ_MENU:
            fprintf(out, "M view=%ld %s items=%ld\n", rq.u.menu.view_id, rq.u.menu.title,
                    rq.u.menu.nitems);
            break;
          case REQ_ORIGINATOR_FLAGS:
            fprintf(out, "f orig=%ld flags=%#lx\n", rq.u.oflags.orig_id, rq.u.oflags.flags);
            break;
          case REQ_DELETE_ORIGINATOR:
            fprintf(out, "k %ld\n", rq.u.del.orig_id);
            fclose(out);
            _exit(0);
        }
        fflush(out);
        FreeRequest(&rq);
      }
      _exit(1);
    }
    close(l);
    close(p[1]);
    log = p[0];
  }
  // Everything the peer logged, once it ended.
  std::string finish() {
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = read(log, buf, sizeof buf)) > 0) text.append(buf, (size_t)n);
    close(log);
    waitpid(pid, nullptr, 0);
    return text;
  }
};

TEST(ScriptedPeer, RequestsOnTheWire) {
  XtToolkitInitialize();
  XtAppContext app = XtCreateApplicationContext();
  ScriptedServer peer;
  peer.start();
  BrevPort = peer.port;
  reports.clear();
  char tmpl[] = "/tmp/proto_sp_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  for (const char *f : {"a", "b", "c", "refused"}) std::ofstream(dir + "/" + f) << "x\n";

  static int closedOriginator;
  closedOriginator = 0;
  auto onClose = [](int id, long flag, XtPointer) {
    if (flag == EDIT_CLOSE) closedOriginator = id;
  };
  int orig = CreateEditorOriginator(app, "me", ":0", nullptr, 0, nullptr, onClose, nullptr,
                                    nullptr);
  ASSERT_NE(0, orig);
  EditorSetOriginatorFlags(orig, ORIG_BURST_BEGIN);
  int a = MbufClientRequestEdit(orig, 1, dir.c_str(), "a", recordReport, nullptr, 0x2, nullptr,
                                nullptr, nullptr);
  int b = MbufClientRequestEdit(orig, 1, dir.c_str(), "b", recordReport, nullptr, 0x6, nullptr,
                                nullptr, nullptr);
  // Queued before the answers, sent with the view ids after them.
  ChangeEditorState(a, "line", 3, "up", (char *)NULL);
  CreateExternalMenu(b, "Tools", "Make", "Run", (char *)NULL);
  int refused = MbufClientRequestEdit(orig, 1, dir.c_str(), "refused", recordReport, nullptr, 0,
                                      nullptr, nullptr, nullptr);
  ASSERT_TRUE(pumpUntil(app, 5000, [&] {
    return hasReport(b, EDIT_CHANGES) && hasReport(refused, EDIT_CLOSE);
  }));
  EXPECT_TRUE(hasReport(a, EDIT_CHANGES));
  EXPECT_TRUE(hasReport(refused, EDIT_MESSAGE));
  EXPECT_EQ(nullptr, GetNameByEditor(refused));
  // A reload goes into the view the editor has.
  EXPECT_EQ(a, ReloadEditor(a, dir.c_str(), "c", nullptr, nullptr, 0, nullptr));

  // Extra callbacks: added once, client data replaced by callback.
  int tag = 0;
  EditorSetCallback(b, recordReport, &tag);
  EditorSetCallback(b, recordReport, &tag);
  EXPECT_EQ((XtPointer)&tag, EditorSetUserData(b, recordReport, nullptr));
  EXPECT_EQ(nullptr, EditorSetUserData(b, (EditorCallbackProc)nullptr, nullptr));
  DestroyEditorOriginator(orig);
  EXPECT_EQ(orig, closedOriginator);
  EXPECT_EQ(nullptr, GetNameByEditor(b));

  std::string log = peer.finish();
  ASSERT_EQ(0u, log.find("r "));  // the registration id comes from the process's counter
  log.erase(0, log.find('\n') + 1);
  EXPECT_EQ("f orig=50 flags=0x2\n"
            "o target=0 orig=50 file=a view=1 burst=1\n"
            "o target=0 orig=50 file=b view=1 burst=2\n"
            "o target=0 orig=50 file=refused view=0 burst=0\n"
            "s view=101 flags=0x880 [line 3]\n"
            "M view=102 Tools items=2\n"
            "o target=101 orig=50 file=c view=0 burst=0\n"
            "k 50\n",
            log);
  pumpUntil(app, 5000, [] { return GetEditorServerConnection() == nullptr; });
  std::string cmd = "rm -rf '" + dir + "'";
  EXPECT_EQ(0, system(cmd.c_str()));
  XtDestroyApplicationContext(app);
}

TEST_F(ClientServer, ServerRefusesForeignViewsAndBadMessages) {
  int orig = originator();
  ASSERT_NE(0, orig);
  std::string path = file("mine.c", "keep me\n");
  int e = MbufClientRequestEdit(orig, 1, dir.c_str(), "mine.c", recordReport, nullptr, 0, nullptr,
                                nullptr, nullptr);
  ASSERT_TRUE(pumpUntil(app, 5000, [&] { return GetNameByEditor(e) != nullptr; }));
  ChangeEditorState(e, "title", "mine", (char *)NULL);
  pumpUntil(app, 300, [] { return false; });

  RawClient other(server.port);
  other.send("r 9\nU me\nd :14\ne 0\nE\n");
  std::string info = other.receive(1000);
  long server_id = 0;
  ASSERT_EQ(1, sscanf(info.c_str(), "I 9\ni %ld\nE\n", &server_id)) << info;
  // Views 1 and up belong to the first client: no change, save, close or
  // reload of them from here.
  for (int view = 1; view <= 3; view++) {
    other.send("s " + std::to_string(view) + " 0\nO replace 1 \"keep\" \"lost\"\nO dosave\nO kill\nE\n");
    other.send("o " + std::to_string(view) + " 77 1\ni " + std::to_string(server_id) + "\nP " +
               path + "\nU me\nE\n");
    std::string answer = other.receive(500);
    EXPECT_EQ("R 0 77\ni " + std::to_string(server_id) + "\nO message Unknown view " +
                  std::to_string(view) + "\nE\n",
              answer);
  }
  pumpUntil(app, 300, [] { return false; });
  EXPECT_FALSE(hasReport(e, EDIT_CLOSE));
  EXPECT_FALSE(hasReport(e, EDIT_SAVED));
  EXPECT_EQ("keep me\n", readFile(path));

  // An unknown kind and a stalled message each end that connection and
  // leave the others alone.
  other.send("x 1\nE\n");
  EXPECT_EQ("EOF", other.receive(2000));
  RawClient stalled(server.port);
  stalled.send("r 3\nU me\n");
  EXPECT_EQ("EOF", stalled.receive(6000));

  // The user closes the window (titled by the client) through the window
  // manager's protocol: the client hears of it.
  Display *dpy = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, dpy);
  Window win = findWindow(dpy, "mine");
  ASSERT_NE((Window)None, win);
  TvtCloseWindow(dpy, win);
  ASSERT_TRUE(pumpUntil(app, 5000, [&] { return hasReport(e, EDIT_CLOSE); }));
  EXPECT_EQ(nullptr, GetNameByEditor(e));
  XCloseDisplay(dpy);
  DestroyEditorOriginator(orig);
}

}  // namespace

// The client drops a connection whose peer, still connected, sends an
// unknown kind, stalls in the middle of a message or sends a line over the
// limit: every editor gets EDIT_CLOSE and the stream goes, while the peer
// sees the client close its end.
TEST(ScriptedPeer, BadMessagesDropTheConnection) {
  XtToolkitInitialize();
  XtAppContext app = XtCreateApplicationContext();
  char tmpl[] = "/tmp/proto_bad_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/f") << "x\n";
  struct Case {
    const char *name;
    std::string bad;
  } cases[] = {
      {"unknown kind", "x 1\nE\n"},
      {"stalled message", "S 7\ni 1\n"},
      {"line over the limit", "S 7\ni " + std::string(13000, '1') + "\nE\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    unsigned short port = 0;
    int l = listenLoopback(&port);
    int done[2];
    ASSERT_EQ(0, pipe(done));
    pid_t pid = fork();
    if (pid == 0) {  // answers the registration and the open, then misbehaves
      close(done[0]);
      FILE *s = fdopen(accept(l, nullptr, nullptr), "r+");
      EditRequest rq, a;
      for (int i = 0; i < 2 && GetEditRequest(&rq, s) > 0; i++) {
        memset(&a, 0, sizeof a);
        if (rq.type == REQ_CREATE_ORIGINATOR) {
          a.type = REQ_ORIGINATOR_INFO;
          a.u.info = {rq.u.create.reg_id, 5};
        } else {
          a.type = REQ_RESPONCE;
          a.u.resp = {7, 0, rq.u.open.request_id, nullptr};
        }
        SendRequest(&a, s);
        FreeRequest(&rq);
      }
      fputs(c.bad.c_str(), s);
      fflush(s);
      char buf[256];  // stays connected until the client closes
      while (read(fileno(s), buf, sizeof buf) > 0) {
      }
      if (write(done[1], "closed", 6) != 6) _exit(1);
      _exit(0);
    }
    close(l);
    close(done[1]);
    BrevPort = port;
    reports.clear();
    int orig = CreateEditorOriginator(app, "me", ":0", nullptr, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(0, orig);
    int e = MbufClientRequestEdit(orig, 1, dir.c_str(), "f", recordReport, nullptr, 0, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(0, e);
    EXPECT_TRUE(pumpUntil(app, 8000, [&] { return hasReport(e, EDIT_CLOSE); }));
    EXPECT_EQ(nullptr, GetEditorServerConnection());
    char said[8] = "";
    struct pollfd p = {done[0], POLLIN, 0};
    EXPECT_GT(poll(&p, 1, 5000), 0);
    EXPECT_EQ(6, read(done[0], said, sizeof said));
    EXPECT_STREQ("closed", said);
    close(done[0]);
    waitpid(pid, nullptr, 0);
    DestroyEditorOriginator(orig);
  }
  std::string cmd = "rm -rf '" + dir + "'";
  EXPECT_EQ(0, system(cmd.c_str()));
  XtDestroyApplicationContext(app);
}
