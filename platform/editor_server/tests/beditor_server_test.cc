// The editor server on the source editor widget, as a real process driven
// over the protocol and by real key events: languages and their colours,
// the selected line and bookmarks, typing, undo, the save key, saves
// that keep every untouched byte (checked with cmp), and the questions it
// asks about a file changed on disk or left with the copy of a save.
#include "server_harness.h"
#include "xtest_support.h"

#include <X11/Xatom.h>
#include <Xm/Xm.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>

namespace {

// How long a key of the table may take to show its effect.
const int kPressMs = 20000;

struct BeditorServer : ::testing::Test {
  Server server;
  std::string dir;
  Display *dpy = nullptr;

  void SetUp() override {
    char t[] = "/tmp/beditor_server_XXXXXX";
    dir = mkdtemp(t);
    // The server's user has a home of the test's own (its state folder
    // takes the copies of saves in place).
    std::string home = dir + "/userhome";
    ASSERT_EQ(0, mkdir(home.c_str(), 0700));
    const char *oldHome = getenv("HOME");
    std::string keptHome = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    bool started = server.start(0);
    if (oldHome) setenv("HOME", keptHome.c_str(), 1);
    else unsetenv("HOME");
    ASSERT_TRUE(started) << server.problem;
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, dpy);
  }
  void TearDown() override {
    if (HasFailure()) std::cerr << "tarvel_editor said:\n" << TvtHelperErrors(server.proc) << "\n";
    if (dpy) XCloseDisplay(dpy);
    server.kill();
    std::string rm = "rm -rf '" + dir + "'";
    if (system(rm.c_str()) != 0) ADD_FAILURE() << rm;
  }
  std::string file(const std::string &name, const std::string &text) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Saves TEXT as PATH (which holds a longer text and has another hard
  // link, so that it is rewritten in place) and kills the save once the
  // text is in the file, before its old tail is cut: the file holds a mix,
  // and the whole of TEXT waits in a copy, in the state folder of the
  // home HOME ("": none, the copy waits beside the file). Returns the copy,
  // "" when the save did not stop there.
  std::string tornSave(const std::string &path, const std::string &text, const std::string &home) {
    std::string fresh = dir + "/torn.new";
    std::ofstream(fresh, std::ios::binary) << text;
    pid_t pid = fork();
    if (pid == 0) {
      setenv("HOME", home.c_str(), 1);
      int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      std::string helper = std::string(TARVEL_TEST_ROOT) + "/edit_files_save";
      execlp("strace", "strace", "-f", "-qq", "-o", "/dev/null", "-e", "inject=ftruncate:signal=KILL:when=1",
             helper.c_str(), path.c_str(), fresh.c_str(), (char *)nullptr);
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    unlink(fresh.c_str());
    if (!WIFSIGNALED(status)) return "";
    std::string folder = path.substr(0, path.rfind('/'));
    for (const std::string &d : {folder, home + "/.tarvel/saves"}) {
      if (home.empty() && d != folder) continue;
      for (auto &e : std::filesystem::directory_iterator(d))
        if (e.path().filename().string().find(".tarvel-save.") != std::string::npos && readFile(e.path()) == text)
          return e.path();
    }
    return "";
  }
  long registerOn(RawClient &c) {
    c.send("r 1\nU me\nd :0\ne 0\nE\n");
    std::string info = c.receiveUntil("\nE\n", 20000);
    long id = 0;
    if (sscanf(info.c_str(), "I %*d\ni %ld", &id) != 1) ADD_FAILURE() << "no answer: " << info;
    return id;
  }
  // Opens PATH (with the module MODULE when given); returns the view.
  long open(RawClient &c, long orig, long request, const std::string &path, const char *module = nullptr,
            bool viewOnly = false) {
    std::string m = module ? std::string("O module ") + module + "\n" : "";
    if (viewOnly) m += "O view\n";
    c.send("o 0 " + std::to_string(request) + " 1\ni " + std::to_string(orig) + "\nP " + path + "\n" + m +
           "U me\nE\n");
    std::string answer = c.receiveUntil("\nE\n", 20000);
    long view = 0;
    sscanf(answer.c_str(), "R %ld", &view);
    EXPECT_GT(view, 0) << answer;
    return view;
  }
  // Attaches strace to the server, making the fault INJECT (strace's
  // "inject=" expression) in any of its threads; returns strace's process
  // once it is attached, -1 when it did not attach.
  pid_t traceServer(const std::string &inject) {
    pid_t tracer = fork();
    if (tracer == 0) {
      int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execlp("strace", "strace", "-f", "-qq", "-o", "/dev/null", "-e", ("inject=" + inject).c_str(), "-p",
             std::to_string(server.pid).c_str(), (char *)nullptr);
      _exit(127);
    }
    auto traced = [&] {
      std::string status = readFile("/proc/" + std::to_string(server.pid) + "/status");
      size_t at = status.find("TracerPid:");
      return at != std::string::npos && atoi(status.c_str() + at + 10) == tracer;
    };
    if (waitFor(traced, 20000)) return tracer;
    kill(tracer, SIGKILL);
    waitpid(tracer, nullptr, 0);
    return -1;
  }
  // The window showing PATH, raised; None when it does not come.
  Window window(const std::string &path) {
    Window w = None;
    for (int i = 0; i < 100 && !w; i++) {
      w = findWindow(dpy, path, true);
      if (!w) usleep(50000);
    }
    if (w) XRaiseWindow(dpy, w);
    return w;
  }
  // PATH's window once it has settled, clicked into (for the keys) unless
  // CLICK is false; None when it does not come.
  Window settled(const std::string &path, bool click = true) {
    Window w = window(path);
    if (w == None) return None;
    TvtWaitSettled(dpy, w);
    if (click) TvtClick(dpy, w, 300, 200);
    return w;
  }
  // Registers C, opens PATH and gives its settled window, clicked into;
  // the view goes to *VIEW.
  Window openSettled(RawClient &c, const std::string &path, long *view = nullptr) {
    long v = open(c, registerOn(c), 1, path);
    if (view) *view = v;
    return settled(path);
  }
  static int ignoreError(Display *, XErrorEvent *) { return 0; }
  // Pixels of WIN in the named colour; -1 while the window is not yet
  // shown whole on the screen (the server then refuses to read it).
  int countColour(Window win, const char *name) {
    XWindowAttributes a;
    {
      TvtIgnoreXErrors quiet(dpy); // the window may be going
      if (!XGetWindowAttributes(dpy, win, &a) || a.map_state != IsViewable) return -1;
    }
    XColor c, exact;
    if (!XAllocNamedColor(dpy, a.colormap, name, &c, &exact)) return -1;
    XSync(dpy, False);
    XErrorHandler old = XSetErrorHandler(ignoreError);
    XImage *img = XGetImage(dpy, win, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    XSync(dpy, False);
    XSetErrorHandler(old);
    if (!img) return -1;
    int n = 0;
    for (int y = 0; y < a.height; y++)
      for (int x = 0; x < a.width; x++)
        if (XGetPixel(img, x, y) == c.pixel) n++;
    XDestroyImage(img);
    return n;
  }
  // Polls COND for up to MS milliseconds.
  template <class Cond> bool waitFor(Cond cond, int ms) {
    for (int waited = 0; !cond(); waited += 100) {
      if (waited >= ms) return false;
      usleep(100000);
    }
    return true;
  }
  // The focus away from every window, then to WIN: WIN gets it anew.
  void focusAway(Window win) {
    XSetInputFocus(dpy, DefaultRootWindow(dpy), RevertToPointerRoot, CurrentTime);
    XSync(dpy, False);
    XSetInputFocus(dpy, win, RevertToPointerRoot, CurrentTime);
    XSync(dpy, False);
  }
  void type(const char *sym, const char *mods = "") {
    TvtKey(dpy, sym, mods);
    XSync(dpy, False);
    usleep(60000);
  }
  // The marks of PATH's window once COND holds of them: the view is asked
  // to show a new message each time, which publishes its marks afresh.
  template <class Cond> EditorMarks marksWhen(RawClient &c, long view, const std::string &path, Cond cond) {
    static int probe = 0;
    EditorMarks m;
    bool ok = waitFor([&] {
      std::string text = "probe " + std::to_string(++probe);
      c.send("s " + std::to_string(view) + " 0\nO message " + text + "\nE\n");
      for (int i = 0; i < 20; i++) {
        m = readEditorMarks(dpy, path);
        if (m.status.find(text) != std::string::npos) return cond(m);
        usleep(50000);
      }
      return false;
    }, 20000);
    EXPECT_TRUE(ok) << m.all;
    return m;
  }
  // Where the current pane's text lies in the window ("text" in the marks).
  struct TextArea {
    int x = 0, y = 0, width = 0, height = 0, lineHeight = 1, leftSpace = 0, top = 0;
    // The top of the line shown as the Nth (from 1) in the window.
    int row(int visible) const { return y + (visible - 1) * lineHeight - top; }
  };
  static TextArea textArea(const EditorMarks &m) {
    TextArea t;
    size_t at = m.all.find("\ntext ");
    if (at != std::string::npos)
      sscanf(m.all.c_str() + at + 1, "text %d %d %d %d %d %d %d", &t.x, &t.y, &t.width, &t.height, &t.lineHeight,
             &t.leftSpace, &t.top);
    return t;
  }
  // The window's pixels, and the pixel values of named colours.
  struct Shot {
    XImage *img = nullptr;
    ~Shot() { if (img) XDestroyImage(img); }
    unsigned long at(int x, int y) const {
      return img && x >= 0 && y >= 0 && x < img->width && y < img->height ? XGetPixel(img, x, y) : ~0ul;
    }
  };
  std::unique_ptr<Shot> shoot(Window win) {
    auto shot = std::make_unique<Shot>();
    XWindowAttributes a;
    TvtIgnoreXErrors quiet(dpy);
    if (XGetWindowAttributes(dpy, win, &a) && a.map_state == IsViewable)
      shot->img = XGetImage(dpy, win, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    return shot;
  }
  unsigned long pixel(const char *name) {
    XColor c, exact;
    XAllocNamedColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), name, &c, &exact);
    return c.pixel;
  }
};

TEST_F(BeditorServer, CAndPythonShowColouredWithTheLineSelectedAndABookmark) {
  RawClient c(server.port);
  long orig = registerOn(c);
  ASSERT_GT(orig, 0);
  std::string cText = "/* greeting */\n#include <stdio.h>\nint main(void)\n{\n  printf(\"hello\\n\");\n  return 0;\n}\n";
  std::string pyText = "# a script\nimport os\n\ndef walk(top):\n    return 'top' + top\n";
  struct Case {
    std::string path;
    const char *module;  // NULL: by the file's name
    std::string shot;
  } cases[] = {
      {file("hello.c", cText), nullptr, "beditor_server_c"},
      {file("script", pyText), "PYTHON", "beditor_server_python"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.path);
    long v = open(c, orig, 1, k.path, k.module);
    c.send("s " + std::to_string(v) + " 0\nO line 2\nO bookmark 4 mark\nE\n");
    Window win = window(k.path);
    ASSERT_NE(None, win);
    // Comments in the fallback lines' colour of class 1, keywords in
    // theirs, the selection and the bookmark in theirs.
    auto coloured = [&] {
      return countColour(win, "#692608") > 30 &&
             countColour(win, "firebrick") + countColour(win, "forestgreen") + countColour(win, "navyblue") > 30 &&
             countColour(win, "misty rose") > 1000 && countColour(win, "midnight blue") > 300;
    };
    EXPECT_TRUE(waitFor(coloured, 20000)) << "comments, keywords, the bookmarked and the selected line";
    EditorMarks marks = readEditorMarks(dpy, k.path);
    EXPECT_EQ(2, marks.line);
    EXPECT_EQ("mark", marks.bookmarks[4]);
    EXPECT_NE("", TvtScreenshot(dpy, win, k.shot.c_str()));
  }
  // The module of a view changes its colours: plain text has none.
  long v = open(c, orig, 2, file("plain.c", cText));
  Window win = window(dir + "/plain.c");
  ASSERT_NE(None, win);
  EXPECT_TRUE(waitFor([&] { return countColour(win, "#692608") > 30; }, 20000));
  c.send("s " + std::to_string(v) + " 0\nO module none at all\nE\n");
  EXPECT_TRUE(waitFor([&] { return countColour(win, "#692608") == 0; }, 20000));
}

TEST_F(BeditorServer, TypingUndoAndTheSaveKey) {
  RawClient c(server.port);
  long orig = registerOn(c);
  std::string path = file("t.py", "x = 1\n");
  long v = open(c, orig, 1, path);
  std::string vs = std::to_string(v), os = std::to_string(orig);
  Window win = window(path);
  ASSERT_NE(None, win);
  usleep(400000);
  TvtClick(dpy, win, 300, 200);
  type("End", "Control_L");
  for (const char *k : {"y", "space", "equal", "space", "2"}) type(k);
  EXPECT_EQ("S " + vs + "\ni " + os + "\nO changes\nE\n", c.receiveUntil("\nE\n", 20000));
  type("z", "Control_L");  // the last key undone
  type("3");
  type("s", "Control_L");
  EXPECT_EQ("S " + vs + "\ni " + os + "\nO saved\nE\n", c.receiveUntil("\nE\n", 20000));
  EXPECT_EQ("x = 1\ny = 3", readFile(path).substr(0, 11));
  // Undo back past the save and redo (Alt+Z) to it again.
  type("z", "Control_L");
  type("z", "Alt_L");
  type("s", "Control_L");
  // (the undo tells of changes first)
  EXPECT_NE(std::string::npos, c.receiveUntil("O saved\nE\n", 20000).find("O saved"));
  EXPECT_EQ("x = 1\ny = 3\n", readFile(path));
  EXPECT_NE("", TvtScreenshot(dpy, win, "beditor_server_typed"));
  // The Edit menu shows the keys of its commands.
  TvtClick(dpy, win, 60, 12);
  usleep(300000);
  EXPECT_NE("", TvtScreenshot(dpy, DefaultRootWindow(dpy), "beditor_server_edit_menu"));
  type("Escape");

  // A file opened to view shows the read-only background and takes no
  // key: no change, nothing to save.
  std::string viewed = file("v.py", "z = 0\n");
  long vv = open(c, orig, 2, viewed, nullptr, true);
  Window vwin = window(viewed);
  ASSERT_NE(None, vwin);
  EXPECT_TRUE(waitFor([&] { return countColour(vwin, "grey75") > 20000; }, 20000));
  TvtClick(dpy, vwin, 300, 200);
  for (const char *k : {"q", "Return", "BackSpace"}) type(k);
  type("s", "Control_L");
  std::string said = c.receiveUntil("\nE\n", 20000);
  EXPECT_EQ(std::string::npos, said.find("O changes")) << said;
  EXPECT_NE(std::string::npos, said.find("opened read-only")) << said;
  EXPECT_EQ("z = 0\n", readFile(viewed));
  (void)vv;
}

// Keys typed into a file indented by four blanks keep its blanks: the
// line typed at stays, a new line takes its level in blanks, and the undo
// key takes the new line's text back with its indentation.
TEST_F(BeditorServer, TypingKeepsTheFilesIndentation) {
  RawClient c(server.port);
  long orig = registerOn(c);
  std::string path = file("k.c", "int main(void)\n{\n    if (a) {\n        g(a)\n    }\n    return 0;\n}\n");
  open(c, orig, 1, path);
  ASSERT_NE(None, settled(path));
  type("Home", "Control_L");
  for (const char *k : {"Down", "Down", "Down", "End", "semicolon", "Return", "h"}) type(k);
  type("s", "Control_L");
  std::string said = c.receiveUntil("O saved\nE\n", 20000);
  EXPECT_NE(std::string::npos, said.find("O saved")) << said;
  EXPECT_EQ("int main(void)\n{\n    if (a) {\n        g(a);\n        h\n    }\n    return 0;\n}\n", readFile(path));
  type("z", "Control_L");
  type("s", "Control_L");
  said = c.receiveUntil("O saved\nE\n", 20000);
  EXPECT_NE(std::string::npos, said.find("O saved")) << said;
  EXPECT_EQ("int main(void)\n{\n    if (a) {\n        g(a);\n\n    }\n    return 0;\n}\n", readFile(path));
}

// A replace from the owner is an edit the undo key takes back; clearing
// the bookmarks takes them off the view.
TEST_F(BeditorServer, ReplaceUndoneAndBookmarksCleared) {
  RawClient c(server.port);
  long orig = registerOn(c);
  std::string text = "alpha beta\ngamma\n";
  std::string path = file("r.txt", text);
  long v = open(c, orig, 1, path);
  std::string vs = std::to_string(v);
  Window win = window(path);
  ASSERT_NE(None, win);
  c.send("s " + vs + " 0\nO bookmark 1 one\nO bookmark 2 two\nO replace 1 \"beta\" \"delta\"\nE\n");
  EXPECT_NE(std::string::npos, c.receiveUntil("O changes\nE\n", 20000).find("O changes"));
  EXPECT_TRUE(waitFor([&] { return countColour(win, "misty rose") > 1000; }, 20000));
  c.send("s " + vs + " 0\nO clear_all_bookmarks\nE\n");
  EXPECT_TRUE(waitFor([&] { return countColour(win, "misty rose") == 0; }, 20000));
  TvtClick(dpy, win, 300, 200);
  type("z", "Control_L");
  c.send("s " + vs + " 0\nO dosave\nE\n");
  EXPECT_NE(std::string::npos, c.receiveUntil("O saved\nE\n", 20000).find("O saved"));
  EXPECT_EQ(text, readFile(path));
}

// Bookmarks far down a long text are cleared also where the block of
// their line was packed away from the view meanwhile.
TEST_F(BeditorServer, BookmarksFarDownClearedAfterTheirBlockWasPacked) {
  RawClient c(server.port);
  long orig = registerOn(c);
  std::string text;
  for (int i = 1; i <= 40000; i++) text += "line " + std::to_string(i) + " of the text\n";
  std::string path = file("marks.txt", text);
  long v = open(c, orig, 1, path);
  std::string vs = std::to_string(v);
  Window win = window(path);
  ASSERT_NE(None, win);
  // set at once: the pass after loading packs the blocks far from the view
  c.send("s " + vs + " 0\nO bookmark 30003 far\nE\n");
  EXPECT_TRUE(waitFor([&] { return readEditorMarks(dpy, path).bookmarks.count(30003) == 1; }, 20000));
  usleep(1500000);
  c.send("s " + vs + " 0\nO clear_all_bookmarks\nO line 30000\nE\n");
  EXPECT_TRUE(waitFor([&] { return countColour(win, "misty rose") == 0; }, 20000));
  EXPECT_TRUE(readEditorMarks(dpy, path).bookmarks.empty());
  c.send("s " + vs + " 0\nO dosave\nE\n");
  EXPECT_NE(std::string::npos, c.receiveUntil("O saved\nE\n", 20000).find("O saved"));
  EXPECT_EQ(text, readFile(path));
}

// Some 600 kB of numbered lines of mixed length, ends and tabs.
std::string longText() {
  std::string t;
  for (int i = 0; t.size() < 600000; i++)
    t += std::to_string(i) + (i % 7 ? "\tx = " : " ") + std::string((size_t)(i % 50), 'y') + (i % 3 ? "\n" : "\r\n");
  return t;
}

// The lines a window's text shows: a new window shows 24 whatever its
// fonts, a taller one as many more as fit, each line as high as the
// editor's fonts and one pixel. The fonts are the installation's, or those
// the editor's font resources name on the command line.
TEST_F(BeditorServer, APageHoldsTheLinesItsFontsGive) {
  const char *installed = "-*-*-medium-r-normal-*-14-*-75-75-m-*-iso8859-1";
  const char *fonts[] = {nullptr, "fixed", "-*-*-medium-r-normal-*-18-*-75-75-m-*-iso8859-1"};
  std::string text;
  for (int i = 1; i <= 400; i++) text += "line " + std::to_string(i) + "\n";
  std::string path = file("lines.txt", text);
  for (const char *font : fonts) {
    SCOPED_TRACE(font ? font : "the installation's fonts");
    XFontStruct *f = XLoadQueryFont(dpy, font ? font : installed);
    ASSERT_NE(nullptr, f);
    const int lineHeight = f->ascent + f->descent + 1;
    XFreeFont(dpy, f);
    std::vector<std::string> options;
    if (font)
      for (const char *name : {"text", "comment", "reservedWords", "specialChars", "stringConstant", "preprocessor"})
        for (const char *set : {"", "1"}) {
          options.push_back("-xrm");
          options.push_back(std::string("tarvel_editor*") + name + "Font" + set + ": " + font);
        }
    server.kill();
    ASSERT_TRUE(server.start(0, options)) << server.problem;
    RawClient c(server.port);
    long v = open(c, registerOn(c), 1, path);
    Window win = window(path);
    ASSERT_NE(None, win);
    // The lines shown, as the window tells them once a request was served.
    auto shown = [&] {
      c.send("s " + std::to_string(v) + " 0\nO line 1\nE\n");
      std::pair<long, long> lines{0, -1};
      for (int i = 0; i < 50 && lines.second < lines.first; i++, usleep(100000))
        lines = shownLines(readEditorMarks(dpy, path));
      return lines.second - lines.first + 1;
    };
    EXPECT_TRUE(waitFor([&] { return shown() == 24; }, 20000)) << "a new window shows " << shown() << " lines";
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(dpy, win, &a));
    XResizeWindow(dpy, win, (unsigned)a.width, (unsigned)a.height + 200);
    XSync(dpy, False);
    const long taller = 24 + 200 / lineHeight;
    EXPECT_TRUE(waitFor([&] { return shown() == taller; }, 20000))
        << "200 pixels taller, a window of lines " << lineHeight << " high shows " << shown() << " lines, not "
        << taller;
  }
}

// A long text opens on its first page and loads the rest behind it; what
// the keys do then lands in the whole text.
TEST_F(BeditorServer, LongTextLoadsBehindItsFirstPage) {
  RawClient c(server.port);
  long orig = registerOn(c);
  std::string text = longText();
  std::string path = file("long.py", text);
  long v = open(c, orig, 1, path);
  std::string vs = std::to_string(v);
  Window win = window(path);
  ASSERT_NE(None, win);
  c.send("s " + vs + " 0\nO line 999999\nE\n");  // the last line: the whole text in
  TvtWaitSettled(dpy, win);
  TvtClick(dpy, win, 300, 200);
  type("End", "Control_L");
  for (const char *k : {"e", "n", "d"}) type(k);
  type("s", "Control_L");
  std::string said = c.receiveUntil("O saved\nE\n", 30000);
  EXPECT_NE(std::string::npos, said.find("O saved")) << said;
  std::string saved = readFile(path);
  EXPECT_TRUE(saved == text + "end\n") << "saved " << saved.size() << " bytes, ending "
                                      << saved.substr(saved.size() > 60 ? saved.size() - 60 : 0);
}

// A file far larger than a few megabytes opens (the server refuses only
// files beyond its memory limit, gigabytes by default), and all of it is
// held: a change on its last line saves as the whole text with it.
TEST_F(BeditorServer, TwentyMegabyteFileOpensWhole) {
  RawClient c(server.port);
  long orig = registerOn(c);
  std::string text;
  for (int i = 0; text.size() < (20u << 20); i++)
    text += "int value" + std::to_string(i) + " = " + std::to_string(i % 1000) + "; /* filler text */\n";
  long lines = std::count(text.begin(), text.end(), '\n');
  text += "last line\n";
  std::string path = file("twenty.c", text);
  long v = open(c, orig, 1, path);
  ASSERT_GT(v, 0);
  ASSERT_NE(None, window(path));
  c.send("s " + std::to_string(v) + " 0\nO replace " + std::to_string(lines + 1) +
         " \"last\" \"final\"\nO dosave\nE\n");
  std::string said = c.receiveUntil("O saved\nE\n", 120000);
  ASSERT_NE(std::string::npos, said.find("O saved")) << said;
  std::string saved = readFile(path);
  EXPECT_EQ(text.size() + 1, saved.size());
  EXPECT_TRUE(saved == text.substr(0, text.size() - 10) + "final line\n")
      << "saved " << saved.size() << " bytes, ending " << saved.substr(saved.size() > 60 ? saved.size() - 60 : 0);
}

// A file of 50 MB shows its first page while the rest loads behind it;
// a save in the meantime writes the whole file, the last line is there to
// go to, the whole text is coloured as its first page was, and a view
// closed while its file loads leaves a server that still serves.
TEST_F(BeditorServer, FiftyMegabyteFileShowsItsFirstPageWhileItLoads) {
  RawClient c(server.port);
  long orig = registerOn(c);
  std::string text;
  for (int i = 0; text.size() < (50u << 20); i++)
    text += "int value" + std::to_string(i) + " = " + std::to_string(i % 1000) + "; /* filler text */\n";
  long lines = std::count(text.begin(), text.end(), '\n');
  text += "/* the very last line */\n";
  std::string path = file("fifty.c", text), copy = file("fifty.orig", text);
  text.clear();
  long v = open(c, orig, 1, path);
  ASSERT_GT(v, 0);
  std::string vs = std::to_string(v);
  Window win = window(path);
  ASSERT_NE(None, win);
  EXPECT_TRUE(waitFor([&] { return countColour(win, "#692608") > 100; }, 60000)) << "the first page, coloured";
  EXPECT_NE("", TvtScreenshot(dpy, win, "beditor_server_fifty_first_page"));
  c.send("s " + vs + " 0\nO dosave\nE\n");
  std::string said = c.receiveUntil("O saved\nE\n", 120000);
  ASSERT_NE(std::string::npos, said.find("O saved")) << said;
  EXPECT_EQ(0, system(("cmp '" + copy + "' '" + path + "'").c_str()));
  c.send("s " + vs + " 0\nO line " + std::to_string(lines + 1) + "\nE\n");
  std::string last = "cursor " + std::to_string(lines + 1) + " 1\ncurrent /* the very last line */\n";
  EXPECT_TRUE(waitFor([&] { return readEditorMarks(dpy, path).all.find(last) != std::string::npos; }, 60000))
      << readEditorMarks(dpy, path).all;
  std::string marks = readEditorMarks(dpy, path).all;
  EXPECT_NE(std::string::npos, marks.find("first page drawn while loading\n")) << marks;
  EXPECT_EQ(std::string::npos, marks.find("\nloading\n")) << marks;
  EXPECT_TRUE(waitFor([&] { return countColour(win, "#692608") > 100; }, 60000)) << "the last page, coloured";
  EXPECT_NE("", TvtScreenshot(dpy, win, "beditor_server_fifty_last_page"));
  c.send("s " + vs + " 0\nO kill\nE\n");
  c.receiveUntil("O close\nE\n", 20000);

  // Two views of the file loading at once, closed while they load: the
  // server goes on serving.
  long second = open(c, orig, 2, path), third = open(c, orig, 3, path);
  ASSERT_GT(second, 0);
  ASSERT_NE(second, third);
  for (long view : {second, third}) {
    c.send("s " + std::to_string(view) + " 0\nO kill\nE\n");
    c.receiveUntil("O close\nE\n", 20000);
  }
  EXPECT_GT(open(c, orig, 4, file("small.c", "int x;\n")), 0);
}

// A NUL byte far past the first page, found only as the rest loads,
// keeps the file from being saved as surely as one on the first page.
TEST_F(BeditorServer, NulByteFarDownKeepsTheFileUnsaved) {
  RawClient c(server.port);
  long orig = registerOn(c);
  std::string text;
  for (int i = 0; text.size() < (3u << 20); i++) text += "line " + std::to_string(i) + "\n";
  text += std::string("a\0b\n", 4);
  std::string path = file("nul.txt", text), copy = file("nul.orig", text);
  long v = open(c, orig, 1, path);
  ASSERT_GT(v, 0);
  c.send("s " + std::to_string(v) + " 0\nO dosave\nE\n");
  std::string said = c.receiveUntil("\nE\n", 60000);
  EXPECT_NE(std::string::npos, said.find("cannot keep the file's bytes (NUL)")) << said;
  EXPECT_EQ(std::string::npos, said.find("O saved")) << said;
  EXPECT_EQ(0, system(("cmp '" + copy + "' '" + path + "'").c_str()));
}

// A "dosave" writes the text as it came: untouched lines byte for byte,
// whatever their line ends, tabs and last line.
TEST_F(BeditorServer, DosaveKeepsUntouchedBytes) {
  RawClient c(server.port);
  long orig = registerOn(c);
  struct Case {
    const char *name;
    std::string text, replaced;  // before and after "replace 2 "b" "B""
  } cases[] = {
      {"lf", "a\nb\nc\n", "a\nB\nc\n"},
      {"crlf", "a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\n"},
      {"two newlines", "a\nb\n\n", "a\nB\n\n"},
      {"no final newline", "a\nb\nc", "a\nB\nc"},
      {"tabs", "\ta\t1\n\t\tb\t2\n    \tc\n", "\ta\t1\n\t\tB\t2\n    \tc\n"},
      {"latin-1 and blanks at ends", "caf\xe9  \nb \t\n", "caf\xe9  \nB \t\n"},
      // Shown from its first part while the rest loads.
      {"long", "a\nb\n" + longText(), "a\nB\n" + longText()},
  };
  long request = 1;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    std::string path = file(std::string(k.name) + ".txt", k.text);
    std::string expected = file(std::string(k.name) + ".expected", k.replaced);
    long v = open(c, orig, request++, path);
    std::string vs = std::to_string(v);
    c.send("s " + vs + " 0\nO replace 2 \"b\" \"B\"\nO dosave\nE\n");
    std::string said = c.receiveUntil("O saved\nE\n", 20000);
    EXPECT_NE(std::string::npos, said.find("O saved")) << said;
    EXPECT_EQ(0, system(("cmp -s '" + expected + "' '" + path + "'").c_str())) << readFile(path);
    c.send("s " + vs + " 0\nO kill\nE\n");
    c.receiveUntil("O close\nE\n", 20000);
  }
}


// A save is written while the server answers everyone else: held (by
// strace, attached to the server) once its new text is whole beside the
// file, it has not answered its client when a newcomer's registration is
// answered; let go, it saves and answers.
TEST_F(BeditorServer, OthersAreAnsweredWhileASaveIsWritten) {
  if (system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  std::string text = "a\nb\n" + longText();
  std::string path = file("saved.txt", text);
  RawClient c(server.port);
  long orig = registerOn(c);
  long v = open(c, orig, 1, path);
  pid_t tracer = traceServer("fsync:delay_enter=60000000:when=1");
  ASSERT_GT(tracer, 0) << "strace did not attach";
  c.send("s " + std::to_string(v) + " 0\nO replace 2 \"b\" \"B\"\nO dosave\nE\n");
  // Held in its sync: the new text is whole beside the file.
  auto held = [&] {
    for (auto &e : std::filesystem::directory_iterator(dir))
      if (e.path().filename().string().rfind("saved.txt.tarvel-part.", 0) == 0 &&
          std::filesystem::file_size(e.path()) == text.size())
        return true;
    return false;
  };
  EXPECT_TRUE(waitFor(held, 20000)) << "the save did not start";
  RawClient newcomer(server.port);
  EXPECT_GT(registerOn(newcomer), 0);
  EXPECT_EQ(std::string::npos, c.receiveUntil("O saved\nE\n", 0).find("O saved")) << "the save was not held";
  kill(tracer, SIGKILL);  // the server is let go
  waitpid(tracer, nullptr, 0);
  std::string said = c.receiveUntil("O saved\nE\n", 30000);
  EXPECT_NE(std::string::npos, said.find("O saved")) << said;
  EXPECT_EQ("a\nB\n" + longText(), readFile(path));
  c.send("s " + std::to_string(v) + " 0\nO kill\nE\n");
  c.receiveUntil("O close\nE\n", 20000);
}

// A save of a file with another hard link, rewritten in place and held
// (by strace, attached to the server) once its text is in the file, while
// another program moves a file onto its name: the owner is not told
// "saved" but asked, the question saying where the text went; Cancel
// leaves the other program's file at the name, the text in the other link.
TEST_F(BeditorServer, SaveWhoseNameWentToAnotherFileIsAskedAbout) {
  if (system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  std::string path = file("moved.txt", "old text of the file\n"), link = dir + "/moved.link";
  ASSERT_EQ(0, ::link(path.c_str(), link.c_str()));
  RawClient c(server.port);
  long orig = registerOn(c);
  long v = open(c, orig, 1, path);
  std::string vs = std::to_string(v);
  struct stat start;
  ASSERT_EQ(0, stat(path.c_str(), &start));
  // (the copy's write is the save's first, the file's own its second)
  pid_t tracer = traceServer("pwrite64:delay_exit=60000000:when=2");
  ASSERT_GT(tracer, 0) << "strace did not attach";
  c.send("s " + vs + " 0\nO replace 1 \"old\" \"new\"\nO dosave\nE\n");
  // Held once the text is in the file (looked at without opening it: the
  // save holds others off it).
  auto written = [&] {
    struct stat now;
    return stat(path.c_str(), &now) == 0 &&
           (now.st_ctim.tv_sec != start.st_ctim.tv_sec || now.st_ctim.tv_nsec != start.st_ctim.tv_nsec);
  };
  EXPECT_TRUE(waitFor(written, 20000)) << "the save did not start";
  // Meanwhile another view of the file is refused, not waited for.
  RawClient second(server.port);
  long secondOrig = registerOn(second);
  second.send("o 0 1 1\ni " + std::to_string(secondOrig) + "\nP " + path + "\nU me\nE\n");
  EXPECT_EQ("R 0 1\ni " + std::to_string(secondOrig) + "\nO message Can't open " + path +
                ": a save is rewriting it; try again once it is done\nE\n",
            second.receiveUntil("\nE\n", 20000));
  std::string other = file("other.txt", "another program's file\n");
  ASSERT_EQ(0, rename(other.c_str(), path.c_str()));
  kill(tracer, SIGKILL);  // the server is let go
  waitpid(tracer, nullptr, 0);
  Window q = dialog(dpy, "Changed on Disk");
  ASSERT_NE(None, q);
  EXPECT_NE("", TvtScreenshot(dpy, q, "beditor_server_name_moved"));
  std::string said = c.receive(0);
  EXPECT_EQ(std::string::npos, said.find("O saved")) << said;
  answer(dpy, q, 1, 3);  // Cancel
  said += c.receiveUntil("was changed on disk\nE\n", 20000);
  EXPECT_NE(std::string::npos, said.find("O message Save cancelled: " + path)) << said;
  EXPECT_EQ(std::string::npos, said.find("O saved")) << said;
  EXPECT_EQ("another program's file\n", readFile(path));
  EXPECT_EQ("new text of the file\n", readFile(link));
}

// A file that another program (sed -i) changed while it had unsaved
// edits is not written over unasked: the save asks, and Cancel keeps the
// other program's text with no "saved" to the owner, Overwrite writes the
// edits, Reload takes the disk's text. The window getting the focus tells
// of a change too.
TEST_F(BeditorServer, FileChangedOnDiskIsNotWrittenOverUnasked) {
  RawClient c(server.port);
  long orig = registerOn(c);
  std::string path = file("c.txt", "one\ntwo\n");
  long v = open(c, orig, 1, path);
  std::string vs = std::to_string(v);
  Window win = window(path);
  ASSERT_NE(None, win);
  auto sed = [&](const char *script) {
    ASSERT_EQ(0, system(("sed -i '" + std::string(script) + "' '" + path + "'").c_str()));
  };
  c.send("s " + vs + " 0\nO replace 1 \"one\" \"mine\"\nE\n");
  EXPECT_NE(std::string::npos, c.receiveUntil("O changes\nE\n", 20000).find("O changes"));
  sed("s/two/theirs/");
  struct Step {
    const char *name;
    int button;  // Overwrite, Cancel, Reload
    std::string said, file;
  } steps[] = {
      {"cancel", 1, "O message Save cancelled: " + path + " was changed on disk", "one\ntheirs\n"},
      {"overwrite", 0, "O saved", "mine\ntwo\n"},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.name);
    c.send("s " + vs + " 0\nO dosave\nE\n");
    Window q = dialog(dpy, "Changed on Disk");
    ASSERT_NE(None, q);
    EXPECT_NE("", TvtScreenshot(dpy, q, (std::string("beditor_server_changed_") + s.name).c_str()));
    EXPECT_EQ("", c.receive(300)) << "the owner heard of the save before the answer";
    answer(dpy, q, s.button, 3);
    std::string said = c.receiveUntil(s.said, 20000);
    EXPECT_NE(std::string::npos, said.find(s.said)) << said;
    EXPECT_EQ(std::string::npos, said.find(s.button == 0 ? "O message" : "O saved")) << said;
    EXPECT_EQ(s.file, readFile(path));
  }
  // Its own save is no change on disk: the next save asks nothing.
  c.send("s " + vs + " 0\nO dosave\nE\n");
  EXPECT_NE(std::string::npos, c.receiveUntil("O saved\nE\n", 20000).find("O saved"));

  // Reload: the disk's text is shown, and the owner hears no "saved".
  sed("s/two/again/");
  c.send("s " + vs + " 0\nO replace 1 \"mine\" \"edit\"\nO dosave\nE\n");
  Window q = dialog(dpy, "Changed on Disk");
  ASSERT_NE(None, q);
  answer(dpy, q, 2, 3);
  std::string said = c.receiveUntil("and reloaded", 20000);
  EXPECT_NE(std::string::npos, said.find("O message Not saved: " + path)) << said;
  EXPECT_EQ(std::string::npos, said.find("O saved")) << said;
  EXPECT_EQ("mine\nagain\n", readFile(path));

  // A change while the window is elsewhere is told when it gets the focus;
  // Reload there, and the next save writes the disk's text back unasked.
  sed("s/mine/third/");
  focusAway(win);
  q = dialog(dpy, "Changed on Disk");
  ASSERT_NE(None, q);
  EXPECT_NE("", TvtScreenshot(dpy, q, "beditor_server_changed_focus"));
  answer(dpy, q, 0, 2);
  EXPECT_NE(std::string::npos, c.receiveUntil("on disk\nE\n", 20000).find("O message Reloaded " + path));
  c.send("s " + vs + " 0\nO replace 2 \"again\" \"last\"\nO dosave\nE\n");
  EXPECT_NE(std::string::npos, c.receiveUntil("O saved\nE\n", 20000).find("O saved"));
  EXPECT_EQ("third\nlast\n", readFile(path));

  // A rewrite in place that puts size, inode and times back (rsync
  // --inplace -t, touch -r) is a change all the same: the save asks.
  struct stat before;
  ASSERT_EQ(0, stat(path.c_str(), &before));
  usleep(20000);  // a change time the clock tells apart
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f << "THIRD\nLAST\n";
  }
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
  c.send("s " + vs + " 0\nO replace 1 \"third\" \"fifth\"\nO dosave\nE\n");
  q = dialog(dpy, "Changed on Disk");
  ASSERT_NE(None, q);
  answer(dpy, q, 1, 3);  // Cancel
  said = c.receiveUntil("was changed on disk\nE\n", 20000);
  EXPECT_NE(std::string::npos, said.find("O message Save cancelled: " + path)) << said;
  EXPECT_EQ("THIRD\nLAST\n", readFile(path));

  // A file removed from disk is told when the window gets the focus.
  std::string gone = file("gone.txt", "soon gone\n");
  open(c, orig, 2, gone);
  Window goneWin = window(gone);
  ASSERT_NE(None, goneWin);
  ASSERT_TRUE(waitFor([&] {
    XWindowAttributes a;
    return XGetWindowAttributes(dpy, goneWin, &a) && a.map_state == IsViewable;
  }, 20000));
  ASSERT_EQ(0, unlink(gone.c_str()));
  focusAway(goneWin);
  q = dialog(dpy, "Changed on Disk");
  ASSERT_NE(None, q);
  EXPECT_NE(std::string::npos, readEditorMarks(dpy, gone).status.find("Removed from disk"));
  answer(dpy, q, 1, 2);  // Keep Editing
}

// A file found with the whole copy of an interrupted save (the file has
// a hard link, so it was being rewritten in place, and holds a mix) is
// offered at open: the copy is removed only when the user keeps the file,
// and taking it saves its text into the file, links and all. A copy left
// beside a file's name by a save of another file that had the name (both
// its names removed since) is never offered: the owner hears what it is,
// and it stays.
TEST_F(BeditorServer, CopyOfAnInterruptedSaveIsOfferedAtOpen) {
  if (system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  RawClient c(server.port);
  long orig = registerOn(c);
  const std::string old = "old text, longer than the new one\n", ours = "new whole text\n";
  const std::string mixed = ours + old.substr(ours.size());
  struct Case {
    const char *name;
    int button;  // Take the Copy, Keep the File; -1: not asked
    std::string file;
    bool throughLink = false;  // opened through the other hard link
    bool successor = false;    // the file's names removed and a new file made at its name
  } cases[] = {
      {"take", 0, ours},
      {"keep", 1, mixed},
      // The copy follows the file, not the name it was saved through.
      {"other", 0, ours, true},
      {"successor", -1, "a new file\n", false, true},
  };
  long request = 1;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    std::string path = file(std::string(k.name) + ".txt", old);
    std::string link = dir + "/" + k.name + ".link";
    ASSERT_EQ(0, ::link(path.c_str(), link.c_str()));
    std::string copy = tornSave(path, ours, k.successor ? "" : dir + "/userhome");
    ASSERT_NE("", copy);
    ASSERT_EQ(mixed, readFile(path));
    if (k.successor) {
      ASSERT_EQ(0, unlink(path.c_str()));
      ASSERT_EQ(0, unlink(link.c_str()));
      file(std::string(k.name) + ".txt", k.file);
    }
    std::string opened = k.throughLink ? link : path;
    // The answer, then what the owner hears of the copy.
    c.send("o 0 " + std::to_string(request++) + " 1\ni " + std::to_string(orig) + "\nP " + opened + "\nU me\nE\n");
    std::string told = k.successor ? "O message Not offered: " + copy + " is an orphaned copy"
                                   : "O message A copy of an interrupted save of " + opened;
    std::string said = c.receiveUntil(told, 20000);
    long v = 0;
    sscanf(said.c_str(), "R %ld", &v);
    EXPECT_GT(v, 0) << said;
    EXPECT_NE(std::string::npos, said.find(told)) << said;
    if (k.successor) {
      EXPECT_TRUE(waitFor([&] { return readEditorMarks(dpy, path).status.find("Not offered") != std::string::npos; },
                          20000))
          << readEditorMarks(dpy, path).all;
      EXPECT_EQ(None, findWindow(dpy, "Interrupted Save"));
      EXPECT_EQ(ours, readFile(copy)) << "the copy was not left as it was";
      EXPECT_EQ(k.file, readFile(path));
      unlink(copy.c_str());
    } else {
      Window q = dialog(dpy, "Interrupted Save");
      ASSERT_NE(None, q);
      EXPECT_TRUE(access(copy.c_str(), F_OK) == 0) << "removed before the user answered";
      EXPECT_NE("", TvtScreenshot(dpy, q, (std::string("beditor_server_copy_") + k.name).c_str()));
      answer(dpy, q, k.button, 2);
      for (int i = 0; i < 50 && access(copy.c_str(), F_OK) == 0; i++) usleep(100000);
      EXPECT_NE(0, access(copy.c_str(), F_OK));
      EXPECT_EQ(k.file, readFile(path));
      EXPECT_EQ(k.file, readFile(link));
    }
    c.send("s " + std::to_string(v) + " 0\nO kill\nE\n");
    c.receiveUntil("O close\nE\n", 20000);
  }
}

// A file saved through a hard link in another folder: the record the
// stopped save left in the user's state folder leads from the file (what
// it is) to the name saved through and the copy beside it, so the copy is
// offered whichever name the file is opened by, by a server started after
// the save too. Taking it writes the whole text under every name and
// leaves neither the copy nor the record.
TEST_F(BeditorServer, CopyOfAnInterruptedSaveFollowsTheFileIntoAnotherFolder) {
  if (system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  std::string home = dir + "/home", saves = home + "/.tarvel/saves";
  for (const std::string &d : {dir + "/a", dir + "/b", home, home + "/.tarvel", saves})
    ASSERT_EQ(0, mkdir(d.c_str(), 0700)) << d;
  std::string path = file("a/f.txt", "old text, longer than the new one\n"), link = dir + "/b/g.txt";
  ASSERT_EQ(0, ::link(path.c_str(), link.c_str()));
  // The copy beside the name saved through (no state folder took it), and
  // the record of the file, named by what the copy names it.
  std::string copy = tornSave(path, "new whole text\n", "");
  ASSERT_NE("", copy);
  std::string copyName = copy.substr(copy.rfind('/') + 1);
  size_t mark = copyName.find(".tarvel-save.") + strlen(".tarvel-save.");
  std::string record = saves + "/" + copyName.substr(mark, copyName.rfind('.') - mark) + ".tarvel-link.Xy34Zw";
  char *real = realpath(path.c_str(), nullptr);
  ASSERT_NE(nullptr, real);
  ASSERT_EQ(0, symlink(real, record.c_str()));
  free(real);
  // The server of this user, started anew.
  const char *oldHome = getenv("HOME");
  std::string keptHome = oldHome ? oldHome : "";
  setenv("HOME", home.c_str(), 1);
  server.kill();
  bool started = server.start(0);
  if (oldHome) setenv("HOME", keptHome.c_str(), 1);
  else unsetenv("HOME");
  ASSERT_TRUE(started) << server.problem;

  RawClient c(server.port);
  long orig = registerOn(c);
  long v = open(c, orig, 1, link);
  std::string said = c.receiveUntil(copy + "\nE\n", 20000);
  EXPECT_NE(std::string::npos, said.find("O message A copy of an interrupted save of " + link)) << said;
  Window q = dialog(dpy, "Interrupted Save");
  ASSERT_NE(None, q);
  EXPECT_NE("", TvtScreenshot(dpy, q, "beditor_server_copy_elsewhere"));  // (shown whole)
  answer(dpy, q, 0, 2);  // Take the Copy
  // The copy goes, then its record: both are waited for.
  struct stat rst;
  for (int i = 0; i < 100 && (access(copy.c_str(), F_OK) == 0 || lstat(record.c_str(), &rst) == 0); i++)
    usleep(100000);
  EXPECT_NE(0, access(copy.c_str(), F_OK));
  EXPECT_EQ("new whole text\n", readFile(path));
  EXPECT_EQ("new whole text\n", readFile(link));
  EXPECT_NE(0, lstat(record.c_str(), &rst)) << "the record outlived its copy";
  c.send("s " + std::to_string(v) + " 0\nO kill\nE\n");
  c.receiveUntil("O close\nE\n", 20000);
}

// Every key of the editor's own key mode reaches the item of the window's
// menus it names and does what its description says: functions,
// brackets, Find, Replace and Find/Replace Next, case, completion, the
// clipboard, undo, bookmarks, tags, the symbol navigator, manual and help
// pages, panes, the object panel, collapse marks, Open, Save and Close.
TEST_F(BeditorServer, EveryKeyOfTheNativeModeDoesWhatItsDescriptionSays) {
  RawClient c(server.port);
  long orig = registerOn(c);
  std::string path = file("keys.c",
                          "/* keys */\n"
                          "int alpha(int value)\n"
                          "{\n"
                          "  if (value) {\n"
                          "    return value + 1;\n"
                          "  }\n"
                          "  return 0;\n"
                          "}\n"
                          "/* printf */\n"
                          "int beta(void)\n"
                          "{\n"
                          "  return alpha(2);\n"
                          "}\n");
  ASSERT_EQ(0, system(("cd '" + dir + "' && etags keys.c").c_str()));
  long v = open(c, orig, 1, path);
  Window win = window(path);
  ASSERT_NE(None, win);
  TvtWaitSettled(dpy, win);
  auto intoEditor = [&] { TvtMotion(dpy, win, 300, 200); };
  TvtClick(dpy, win, 300, 200);
  std::string marks;
  // Presses KEYS (a keysym and its modifiers each) and waits until the
  // window's marks hold every text of EXPECT.
  struct Key {
    const char *sym, *mods;
  };
  auto press = [&](std::vector<Key> keys, std::vector<std::string> expect) {
    for (const Key &k : keys) type(k.sym, k.mods);
    // (a window of the server going meanwhile is no error of the test)
    XErrorHandler old = XSetErrorHandler(ignoreError);
    bool ok = waitFor([&] {
      marks = readEditorMarks(dpy, path).all;
      for (const std::string &e : expect)
        if (marks.find(e) == std::string::npos) return false;
      return true;
    }, kPressMs);
    XSetErrorHandler(old);
    return ok;
  };
  // A dialog of the window: typed into (the pointer in it), then gone.
  auto dialogTyped = [&](const char *title, const char *shot, std::vector<Key> keys) {
    Window d = dialog(dpy, title);
    if (d == None) return false;
    if (shot) {
      EXPECT_NE("", TvtScreenshot(dpy, d, shot));
    }
    TvtMotion(dpy, d, 40, 20);
    for (const Key &k : keys) type(k.sym, k.mods);
    return true;
  };
  auto gone = [&](const char *title) {
    return waitFor([&] {
      Window d = findWindow(dpy, title);
      XWindowAttributes a;
      TvtIgnoreXErrors quiet(dpy); // the dialog may go meanwhile
      return !d || !XGetWindowAttributes(dpy, d, &a) || a.map_state != IsViewable;
    }, 20000);
  };
  const char *alt = "Alt_L", *ctrl = "Control_L", *ctrlAlt = "Control_L+Alt_L", *shiftAlt = "Shift_L+Alt_L";
  struct Step {
    const char *what;
    std::vector<Key> keys;
    std::vector<std::string> expect;
  };
  auto run = [&](const std::vector<Step> &steps) {
    for (const Step &s : steps) {
      SCOPED_TRACE(s.what);
      EXPECT_TRUE(press(s.keys, s.expect)) << marks;
    }
  };

  // Functions and brackets.
  type("Home", ctrl);
  run({
      {"next function", {{"Next", alt}}, {"cursor 2 1\n"}},
      {"next function again", {{"Next", alt}}, {"cursor 10 1\n"}},
      {"previous function", {{"Prior", alt}}, {"cursor 2 1\n"}},
      {"matching bracket", {{"Down", ""}, {"Down", ""}, {"End", ""}, {"j", alt}}, {"cursor 6 3\n"}},
      {"and back", {{"j", alt}}, {"cursor 4 14\n"}},
      {"bracket flashed, the cursor stays",
       {{"b", alt}},
       {"cursor 4 14\n", "selection }\n", "Matching bracket on line 6, column 3"}},
  });

  // Find, Find/Replace Next and Replace.
  type("f", ctrl);
  ASSERT_TRUE(dialogTyped("Find", "beditor_keys_find", {{"r", ""}, {"e", ""}, {"t", ""}, {"u", ""}, {"r", ""}, {"n", ""}, {"Return", ""}}));
  EXPECT_TRUE(press({}, {"cursor 5 11\n", "selection return\n"})) << marks;
  type("Escape");
  EXPECT_TRUE(gone("Find"));
  intoEditor();
  run({{"find next", {{"n", ctrl}}, {"cursor 7 9\n", "selection return\n"}}});
  type("r", ctrl);
  ASSERT_TRUE(dialogTyped("Replace", nullptr,
                          {{"a", ""}, {"l", ""}, {"p", ""}, {"h", ""}, {"a", ""}, {"Tab", ""}, {"g", ""}, {"m", ""}, {"Return", ""}}));
  EXPECT_TRUE(press({}, {"cursor 12 15\n", "selection alpha\n"})) << marks;
  type("Escape");
  EXPECT_TRUE(gone("Replace"));
  intoEditor();
  run({{"replace and find next", {{"n", ctrl}}, {"cursor 2 10\n", "selection alpha\n"}}});
  // Replace All, from its button.
  type("r", ctrl);
  ASSERT_TRUE(dialogTyped("Replace", nullptr, {{"v", ""}, {"a", ""}, {"l", ""}, {"u", ""}, {"e", ""}, {"Tab", ""}, {"v", ""}}));
  Window rd = dialog(dpy, "Replace");
  XWindowAttributes ra;
  ASSERT_TRUE(XGetWindowAttributes(dpy, rd, &ra));
  TvtClick(dpy, rd, 8 + 2 * 104 + 48, ra.height - 22);
  EXPECT_TRUE(press({}, {"Replaced 3 times"})) << marks;
  EXPECT_NE("", TvtScreenshot(dpy, rd, "beditor_keys_replace"));
  type("Escape");
  EXPECT_TRUE(gone("Replace"));
  intoEditor();

  // Case, completion, the clipboard, undo and redo.
  run({
      {"upper case", {{"Home", ctrl}, {"Down", ""}, {"Right", ""}, {"Right", ""}, {"Right", ""}, {"Right", ""}, {"Right", ""}, {"u", ctrl}}, {"current int ALPHA(int v)\n"}},
      {"lower case", {{"l", ctrl}}, {"current int alpha(int v)\n"}},
      {"completion", {{"End", ctrl}, {"b", ""}, {"e", ""}, {"Tab", "Shift_L"}}, {"current beta\n"}},
      {"copy", {{"Home", "Shift_L"}, {"c", ctrl}}, {"selection beta\n"}},
      {"cut", {{"x", ctrl}}, {"current \n"}},
      {"paste", {{"v", ctrl}}, {"current beta\n"}},
      {"undo", {{"z", ctrl}}, {"current \n"}},
      {"redo", {{"z", alt}}, {"current beta\n"}},
  });

  // Bookmarks the owner set.
  c.send("s " + std::to_string(v) + " 0\nO bookmark 5 five\nO bookmark 10 ten\nE\n");
  EXPECT_TRUE(waitFor([&] { return readEditorMarks(dpy, path).bookmarks.size() == 2; }, 20000));
  run({
      {"next bookmark", {{"Home", ctrl}, {"Next", ctrl}}, {"cursor 5 "}},
      {"next bookmark again", {{"Next", ctrl}}, {"cursor 10 "}},
      {"previous bookmark", {{"Prior", ctrl}}, {"cursor 5 "}},
  });

  // Tags, the symbol navigator, manual and help pages.
  run({{"open the definition", {{"End", ctrl}, {"Home", ""}, {"Right", ""}, {"d", ctrl}}, {"line 10\n", "cursor 10 1\n"}}});
  for (const char *k : {"Home", "Down", "Right", "Right", "Right", "Right", "Right"}) type(k, k[0] == 'H' ? ctrl : "");
  type("period", alt);
  // the word at the cursor offered
  ASSERT_TRUE(dialogTyped("Jump to Tag", "beditor_keys_jump_to_tag", {{"Return", ""}}));
  EXPECT_TRUE(press({}, {"line 2\n", "cursor 2 1\n", "Definition of alpha"})) << marks;
  EXPECT_TRUE(gone("Jump to Tag"));
  intoEditor();
  for (const char *k : {"Right", "Right", "Right", "Right", "Right"}) type(k);
  type("j", ctrl);
  ASSERT_TRUE(dialogTyped("Symbol Definition", "beditor_keys_definition", {{"Return", ""}}));
  EXPECT_TRUE(gone("Symbol Definition"));
  intoEditor();
  type("b", ctrl);
  ASSERT_TRUE(dialogTyped("Symbol Navigator", "beditor_keys_navigator", {{"Down", ""}, {"Return", ""}}));
  EXPECT_TRUE(press({}, {"cursor 10 1\n"})) << marks;
  EXPECT_TRUE(gone("Symbol Navigator"));
  intoEditor();
  struct Help {
    const char *what, *mods, *title;
  } helps[] = {{"manual page", "Shift_L", "Help: man printf"}, {"help page", "", "Help: The Editor Window"}};
  for (const Help &h : helps) {
    SCOPED_TRACE(h.what);
    for (const char *k : {"Home", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Right", "Right",
                          "Right", "Right", "Right"})
      type(k, k[0] == 'H' ? ctrl : "");
    type("F1", h.mods);
    Window hw = None;
    EXPECT_TRUE(waitFor([&] { return (hw = findWindow(dpy, h.title)) != None; }, 30000))
        << readEditorMarks(dpy, path).all;
    if (hw) {
      // the viewer ends on Escape (and the next one starts anew)
      long pid = 0;
      Atom kind = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char *data = nullptr;
      if (XGetWindowProperty(dpy, hw, XInternAtom(dpy, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &kind,
                             &format, &count, &after, &data) == Success && data) {
        if (count == 1 && format == 32) pid = *(long *)data;
        XFree(data);
      }
      TvtWaitSettled(dpy, hw);
      TvtMotion(dpy, hw, 60, 60);
      type("Escape");
      EXPECT_TRUE(gone(h.title));
      EXPECT_TRUE(waitFor([&] { return pid <= 0 || kill((pid_t)pid, 0) != 0; }, 20000));
    }
    intoEditor();
  }

  // Panes and the object panel.
  run({
      {"split", {{"s", ctrlAlt}}, {"pane 2 of 2\n"}},
      {"pane up", {{"Up", alt}}, {"pane 1 of 2\n"}},
      {"pane down", {{"Down", alt}}, {"pane 2 of 2\n"}},
      {"pane removed", {{"r", ctrlAlt}}, {"pane 1 of 1\n"}},
      {"panel on the left", {{"Left", shiftAlt}}, {"panel left\n"}},
      {"into the panel", {{"Left", alt}}, {"focus panel\n"}},
      {"back to the text", {{"Right", alt}}, {"focus editor\n"}},
  });
  EXPECT_NE("", TvtScreenshot(dpy, win, "beditor_keys_object_panel"));
  run({
      {"panel on the right", {{"Right", shiftAlt}}, {"panel right\n"}},
      {"panel at the top", {{"Up", shiftAlt}}, {"panel top\n"}},
      {"panel at the bottom", {{"Down", shiftAlt}}, {"panel bottom\n"}},
      {"down into the panel", {{"Down", alt}}, {"focus panel\n"}},
      {"to the current view", {{"End", alt}}, {"focus editor\n"}},
      {"panel off", {{"End", shiftAlt}}, {"panel off\n"}},
  });

  // Collapse marks, with the cursor in the body of alpha.
  std::vector<Key> inAlpha = {{"Home", ctrl}, {"Down", ""}, {"Down", ""}, {"Down", ""}};
  auto at = [&](std::vector<Key> keys) {
    keys.insert(keys.begin(), inAlpha.begin(), inAlpha.end());
    return keys;
  };
  run({
      {"collapse all functions", at({{"a", ctrlAlt}}), {"collapse marks 2 collapsed 2\n"}},
      {"expand all", at({{"e", ctrlAlt}}), {"collapse marks 2 collapsed 0\n"}},
      {"remove all marks", at({{"o", ctrlAlt}}), {"collapse marks 0 collapsed 0\n"}},
      {"collapse the function", at({{"f", ctrlAlt}}), {"collapse marks 1 collapsed 1\n"}},
      {"expand it", at({{"e", ctrlAlt}}), {"collapse marks 1 collapsed 0\n"}},
      {"toggle its mark off", at({{"t", ctrlAlt}}), {"collapse marks 0 collapsed 0\n"}},
      {"toggle it on", at({{"t", ctrlAlt}}), {"collapse marks 1 collapsed 0\n"}},
      {"remove the mark", at({{"m", ctrlAlt}}), {"collapse marks 0 collapsed 0\n"}},
      {"collapse the block", at({{"Right", ""}, {"Right", ""}, {"Right", ""}, {"b", ctrlAlt}}), {"collapse marks 1 collapsed 1\n"}},
      {"remove all again", at({{"o", ctrlAlt}}), {"collapse marks 0 collapsed 0\n"}},
      {"collapse the selection", at({{"Down", "Shift_L"}, {"Down", "Shift_L"}, {"c", ctrlAlt}}), {"collapse marks 1 collapsed 1\n"}},
  });
  EXPECT_NE("", TvtScreenshot(dpy, win, "beditor_keys_collapsed"));
  type("o", ctrlAlt);

  // Save, Open File, Close; Close Window asks about unsaved changes.
  type("s", ctrl);
  EXPECT_NE(std::string::npos, c.receiveUntil("O saved\nE\n", 20000).find("O saved"));
  EXPECT_EQ("/* keys */\n"
            "int alpha(int v)\n"
            "{\n"
            "  if (v) {\n"
            "    return v + 1;\n"
            "  }\n"
            "  return 0;\n"
            "}\n"
            "/* printf */\n"
            "int beta(void)\n"
            "{\n"
            "  return gm(2);\n"
            "}\n"
            "beta\n",
            readFile(path));
  type("o", ctrl);
  ASSERT_TRUE(dialogTyped("Open File", "beditor_keys_open_file", {{"Escape", ""}}));
  EXPECT_TRUE(gone("Open File"));
  intoEditor();
  // The Search menu with its keys.
  TvtClick(dpy, win, 100, 12);
  usleep(300000);
  EXPECT_NE("", TvtScreenshot(dpy, DefaultRootWindow(dpy), "beditor_keys_search_menu"));
  type("Escape");
  type("Escape");
  intoEditor();
  type("q", ctrl);
  EXPECT_NE(std::string::npos, c.receiveUntil("O close\nE\n", 20000).find("O close"));
  std::string other = file("other.txt", "text\n");
  open(c, orig, 2, other);
  Window ow = window(other);
  ASSERT_NE(None, ow);
  TvtWaitSettled(dpy, ow);
  TvtClick(dpy, ow, 300, 200);
  type("x");
  type("e", ctrl);
  Window q = dialog(dpy, "Question");
  ASSERT_NE(None, q);
  EXPECT_NE("", TvtScreenshot(dpy, q, "beditor_keys_save_question"));
  answer(dpy, q, 2, 3);  // Discard
  EXPECT_NE(std::string::npos, c.receiveUntil("O close\nE\n", 20000).find("O close"));
  EXPECT_EQ("text\n", readFile(other));
}

// The plain text widget (-xmtext) has none of the source editor's
// commands: its window opens with the same menus, and the Search menu's
// Find says in the status line that it is not there.
TEST_F(BeditorServer, PlainTextWindowSaysWhatItLacks) {
  Server plain;
  ASSERT_TRUE(plain.start(0, {"-xmtext"})) << plain.problem;
  RawClient c(plain.port);
  long orig = registerOn(c);
  std::string path = file("plain.txt", "some text\n");
  open(c, orig, 1, path);
  Window win = settled(path, false);
  ASSERT_NE(None, win);
  EXPECT_NE(std::string::npos, readEditorMarks(dpy, path).all.find("panel off\n"));
  TvtClick(dpy, win, 100, 12);  // Search
  usleep(300000);
  type("f");  // Find...
  EXPECT_TRUE(waitFor([&] { return readEditorMarks(dpy, path).status.find("Not available") != std::string::npos; },
                      20000))
      << readEditorMarks(dpy, path).all << TvtHelperErrors(plain.proc);
}

// The head of a folded block shows, in the room left of the text, an arrow
// in the editor's shadow colours, pointing right while the block is
// collapsed and down while it is open; a collapsed head shows an etched
// line after its label. A click on an arrow opens or folds its block.
TEST_F(BeditorServer, FoldedHeadsShowArrowsThatAClickToggles) {
  RawClient c(server.port);
  std::string path = file("fold.c", "/* fold */\nint alpha(int v)\n{\n  return v + 1;\n}\n\nint beta(void)\n{\n"
                                    "  return 2;\n}\n");
  long v = 0;
  Window win = openSettled(c, path, &v);
  ASSERT_NE(None, win);
  type("Home", "Control_L");
  type("a", "Control_L+Alt_L");  // Collapse All Functions
  auto collapsed = [](int n) {
    return [n](const EditorMarks &m) {
      return m.all.find("collapsed " + std::to_string(n) + "\n") != std::string::npos;
    };
  };
  EditorMarks m = marksWhen(c, v, path, collapsed(2));
  TextArea t = textArea(m);
  ASSERT_GE(t.leftSpace, t.lineHeight) << m.all;
  Pixel background = pixel("lightgray"), cursor = pixel("black");
  // The arrow beside the line shown Nth: 'R' right, 'D' down, '?' none;
  // drawn in two colours, the shadows, which go to *SHADOWS.
  auto arrow = [&](const Shot &shot, int visible, std::vector<unsigned long> *shadows) {
    int y0 = t.row(visible), left = 1 << 30, right = -1, up = 1 << 30, low = -1;
    std::vector<unsigned long> colours;
    for (int y = y0; y < y0 + t.lineHeight; y++)
      for (int x = t.x; x < t.x + t.leftSpace; x++) {
        unsigned long p = shot.at(x, y);
        if (p == background || p == cursor) continue;
        if (std::find(colours.begin(), colours.end(), p) == colours.end()) colours.push_back(p);
        left = std::min(left, x), right = std::max(right, x), up = std::min(up, y), low = std::max(low, y);
      }
    if (colours.size() != 2 || low - up < t.lineHeight / 3) return '?';
    *shadows = colours;
    // A right arrow's base is its first column, a down arrow's its top row.
    int edges[4] = {0, 0, 0, 0};  // first and last column, top and bottom row
    for (int y = up; y <= low; y++)
      for (int x = left; x <= right; x++) {
        if (shot.at(x, y) == background) continue;
        edges[0] += x == left, edges[1] += x == right, edges[2] += y == up, edges[3] += y == low;
      }
    if (edges[0] >= 2 * edges[1] && edges[0] > edges[2]) return 'R';
    if (edges[2] >= 2 * edges[3] && edges[2] > edges[0]) return 'D';
    return '?';
  };
  // The etched line: a row of a shadow colour across most of the text (as
  // thick as the editor's shadow, a line of each colour when that is 2).
  auto etched = [&](const Shot &shot, int visible, const std::vector<unsigned long> &shadows) {
    for (int y = t.row(visible); y < t.row(visible) + t.lineHeight && shadows.size() == 2; y++) {
      int n[2] = {0, 0};
      for (int x = t.x + t.leftSpace; x < t.x + t.width; x++) {
        unsigned long p = shot.at(x, y);
        for (int i = 0; i < 2; i++) n[i] += p == shadows[i];
      }
      if (std::max(n[0], n[1]) > t.width / 2) return true;
    }
    return false;
  };
  // The marks of the lines shown Nth: arrow and etched line ('-') each.
  auto marksOf = [&](std::vector<int> lines) {
    auto shot = shoot(win);
    std::string got;
    for (int visible : lines) {
      std::vector<unsigned long> shadows;
      char a = arrow(*shot, visible, &shadows);
      got += std::string(1, a) + (etched(*shot, visible, shadows) ? "-" : " ");
    }
    return got;
  };
  // Shown: the comment, alpha's head, the empty line, beta's head.
  auto shows = [&](std::vector<int> lines, std::string want) {
    std::string got;
    waitFor([&] { return (got = marksOf(lines)) == want; }, 20000);
    return got;
  };
  EXPECT_EQ("R-R-", shows({2, 4}, "R-R-"));
  EXPECT_NE("", TvtScreenshot(dpy, win, "beditor_folded_heads"));
  // A click on alpha's arrow opens it, the cursor where the click was.
  TvtClick(dpy, win, t.x + t.leftSpace / 2, t.row(2) + t.lineHeight / 2);
  m = marksWhen(c, v, path, collapsed(1));
  EXPECT_NE(std::string::npos, m.all.find("cursor 2 1\n")) << m.all;
  // beta's head is now the 7th line shown.
  EXPECT_EQ("D R-", shows({2, 7}, "D R-"));
  EXPECT_NE("", TvtScreenshot(dpy, win, "beditor_open_head"));
  // With the cursor inside alpha, a click on its arrow folds it and the
  // cursor goes to the head.
  type("Down");
  type("Down");
  TvtClick(dpy, win, t.x + t.leftSpace / 2, t.row(2) + t.lineHeight / 2);
  m = marksWhen(c, v, path, collapsed(2));
  EXPECT_NE(std::string::npos, m.all.find("cursor 2 1\n")) << m.all;
  EXPECT_EQ("R-R-", shows({2, 4}, "R-R-"));
}

// With the tab-stop grid shown, the sashes of the stops move with the
// text when a collapse mark's arrow makes room left of it.
TEST_F(BeditorServer, TabGridSashesFollowTheRoomOfTheArrows) {
  Server grid;
  ASSERT_TRUE(grid.start(0, {"-xrm", "*editor.showGrid: True"})) << grid.problem;
  RawClient c(grid.port);
  std::string path = file("grid.c", "int alpha(void)\n{\n\treturn 1;\n}\n");
  long v = 0;
  Window win = openSettled(c, path, &v);
  ASSERT_NE(None, win);
  // The sash: a small window with a border of 2 under the editor's window.
  auto sashX = [&] {
    int found = -1;
    std::function<void(Window)> walk = [&](Window w) {
      Window root, parent, *children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return;
      for (unsigned i = 0; i < n; i++) {
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy, children[i], &a) && a.border_width == 2 && a.width < 16 && a.height < 16) {
          Window child;
          int x = 0, y = 0;
          XTranslateCoordinates(dpy, children[i], win, 0, 0, &x, &y, &child);
          found = x;
        } else
          walk(children[i]);
      }
      if (children) XFree(children);
    };
    walk(win);
    return found;
  };
  int before = sashX();
  ASSERT_GE(before, 0) << "no sash";
  TextArea was = textArea(marksWhen(c, v, path, [](const EditorMarks &) { return true; }));
  type("Home", "Control_L");
  type("a", "Control_L+Alt_L");  // Collapse All Functions: the arrows' room
  TextArea now = textArea(marksWhen(c, v, path, [](const EditorMarks &m) {
    return m.all.find("collapsed 1\n") != std::string::npos;
  }));
  ASSERT_GT(now.leftSpace, was.leftSpace);
  int after = -1;
  EXPECT_TRUE(waitFor([&] { return (after = sashX()) == before + now.leftSpace - was.leftSpace; }, 20000))
      << "the sash stayed at " << after << " (from " << before << ")";
}

// A new language for the text colours every pane of it, the panes split
// off before as well.
TEST_F(BeditorServer, ANewLanguageColoursEveryPane) {
  RawClient c(server.port);
  std::string path = file("script", "# a comment\nimport os\n");
  long v = 0;
  ASSERT_NE(None, openSettled(c, path, &v));
  type("s", "Control_L+Alt_L");  // Split View: the new pane has the keys
  TextArea lower = textArea(marksWhen(c, v, path, [](const EditorMarks &m) {
    return m.all.find("pane 2 of 2\n") != std::string::npos;
  }));
  c.send("s " + std::to_string(v) + " 0\nO module PYTHON\nE\n");
  Window win = window(path);
  Pixel comment = pixel("#692608");
  int n = 0;
  EXPECT_TRUE(waitFor([&] {
    auto shot = shoot(win);
    n = 0;
    for (int y = lower.y; y < lower.y + lower.height; y++)
      for (int x = lower.x; x < lower.x + lower.width; x++) n += shot->at(x, y) == comment;
    return n > 30;
  }, 20000)) << "the comment of the lower pane has " << n << " pixels of its colour";
  EXPECT_NE("", TvtScreenshot(dpy, win, "beditor_language_in_both_panes"));
}

// A click gives the keys to the pane clicked into; a selection made with
// the keys is the PRIMARY selection that other programs read, and the
// cursor stays to be seen inside it.
TEST_F(BeditorServer, ClickedPaneTakesTheKeysAndKeySelectionsArePrimary) {
  RawClient c(server.port);
  std::string path = file("panes.txt", "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\nten\n");
  long v = 0;
  Window win = openSettled(c, path, &v);
  ASSERT_NE(None, win);
  type("Home", "Control_L");
  type("Down");
  type("End");
  type("Home", "Shift_L");
  std::string sel;
  EXPECT_TRUE(waitFor([&] { return (sel = primarySelection(dpy)) == "two"; }, 20000)) << sel;
  EditorMarks m = marksWhen(c, v, path, [](const EditorMarks &m) { return m.all.find("cursor 2 1\n") != std::string::npos; });
  TextArea t = textArea(m);
  // The cursor at the selection's first column: a gap in the selection's
  // fill, a line high, just right of it.
  Pixel fill = pixel("midnight blue"), background = pixel("lightgray");
  EXPECT_TRUE(waitFor([&] {
    auto shot = shoot(win);
    int y0 = t.row(2), x0 = -1;
    for (int y = y0; y < y0 + t.lineHeight && x0 < 0; y++)
      for (int x = t.x; x < t.x + t.width && x0 < 0; x++)
        if (shot->at(x, y) == fill) x0 = x;
    for (int x = std::max(x0, 0); x0 >= 0 && x < x0 + 4; x++) {
      int n = 0;
      for (int y = y0; y < y0 + t.lineHeight; y++) n += shot->at(x, y) == background;
      if (n == t.lineHeight) return true;
    }
    return false;
  }, 20000));
  EXPECT_NE("", TvtScreenshot(dpy, win, "beditor_cursor_in_selection"));
  EXPECT_EQ("two", primarySelection(dpy));
  // Split: the new pane has the keys; a click into the first gives them
  // back to it, at the line clicked.
  type("Escape");
  type("s", "Control_L+Alt_L");
  marksWhen(c, v, path, [](const EditorMarks &m) { return m.all.find("pane 2 of 2\n") != std::string::npos; });
  TvtClick(dpy, win, t.x + 2, t.row(4) + t.lineHeight / 2);
  marksWhen(c, v, path, [](const EditorMarks &m) { return m.all.find("pane 1 of 2\n") != std::string::npos; });
  type("Z", "Shift_L");
  type("s", "Control_L");
  EXPECT_NE(std::string::npos, c.receiveUntil("O saved\nE\n", 20000).find("O saved"));
  EXPECT_EQ("one\ntwo\nthree\nZfour\nfive\nsix\nseven\neight\nnine\nten\n", readFile(path));
}

// What is typed is saved as the editor's resources say: with expandTabs 4
// and globalExpandTabs a typed tab is blanks to the next fourth column, a
// file typed at its end keeps ending in a line end, and Alt+' puts a pair
// of double quotes around \n.
TEST_F(BeditorServer, TypedLinesAreSavedAsTheResourcesSay) {
  Server tabs;
  ASSERT_TRUE(tabs.start(0, {"-xrm", "*expandTabs: 4", "-xrm", "*globalExpandTabs: True"})) << tabs.problem;
  RawClient c(tabs.port);
  std::string path = file("typed.txt", "x = 1\n\tkept\n");
  ASSERT_NE(None, openSettled(c, path));
  type("End", "Control_L");
  for (const char *k : {"a", "Tab", "b"}) type(k);
  type("apostrophe", "Alt_L");
  type("s", "Control_L");
  EXPECT_NE(std::string::npos, c.receiveUntil("O saved\nE\n", 20000).find("O saved"));
  EXPECT_EQ("x = 1\n\tkept\na   b\"\\n\"\n", readFile(path)) << TvtHelperErrors(tabs.proc);
}

// Tools > Compare with Saved shows the file as saved beside the text as
// edited, line facing line: a line added faces a hole on the saved side,
// a line removed a hole on the edited side, a line changed into two is
// spread on the saved side, and each change is framed on both sides.
// With nothing changed it says so.
TEST_F(BeditorServer, CompareWithSavedLinesTheChangesUp) {
  RawClient c(server.port);
  std::string path = file("cmp.txt", "one\ntwo\nthree\nfour\nfive\nsix\n");
  Window win = openSettled(c, path);
  ASSERT_NE(None, win);
  type("Home", "Control_L");
  type("End");
  type("Return");
  for (const char *k : {"n", "e", "w", "Down", "Down", "Down", "Home"}) type(k);
  type("Down", "Shift_L");
  type("x", "Control_L");  // "four" cut
  for (const char *k : {"Down", "End"}) type(k);
  type("Home", "Shift_L");
  for (const char *k : {"6", "a", "Return", "6", "b"}) type(k);
  auto compareSaved = [&] {
    TvtClick(dpy, win, 185, 12);  // Tools
    usleep(300000);
    type("c");  // Compare with Saved
  };
  compareSaved();
  const std::string title = "Changes of cmp.txt since saved";
  Window cw = None;
  EXPECT_TRUE(waitFor([&] { return (cw = findWindow(dpy, title)) != None; }, 20000))
      << readEditorMarks(dpy, path).all;
  ASSERT_NE(None, cw);
  EXPECT_EQ("compare\nlines 8 8\nholes 1 1\nspreads 1 0\nframed 4 4\nchanges 3\n", readEditorMarks(dpy, title).all);
  // The holes are drawn in their own colour.
  EXPECT_TRUE(waitFor([&] { return countColour(cw, "gray80") > 200; }, 20000));
  EXPECT_NE("", TvtScreenshot(dpy, cw, "beditor_compare_with_saved"));
  // Its Close button closes it.
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(dpy, cw, &a));
  TvtClick(dpy, cw, a.width / 2, a.height - 14);
  EXPECT_TRUE(waitFor([&] { return findWindow(dpy, title) == None; }, 20000));
  // Saved, nothing is left to compare: the status line says so.
  TvtClick(dpy, win, 300, 200);
  type("s", "Control_L");
  EXPECT_NE(std::string::npos, c.receiveUntil("O saved\nE\n", 20000).find("O saved"));
  compareSaved();
  EXPECT_TRUE(waitFor([&] {
    return readEditorMarks(dpy, path).status.find("No changes since the file was saved") != std::string::npos;
  }, 20000)) << readEditorMarks(dpy, path).all;
  EXPECT_EQ(None, findWindow(dpy, title));
}

}  // namespace
