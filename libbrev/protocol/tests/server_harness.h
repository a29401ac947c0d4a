// Test helpers shared by the tests that run our editor server: loopback
// sockets, the server as a real process, and a raw client that speaks the
// protocol by hand.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "helper_proc.h"
#include "own_windows.h"
#include "xtest_support.h"

namespace {

// What an editor window of the server shows: its selected line and its
// bookmarks (line -> text) and its language module, read from the window's "_TARVEL_EDITOR_MARKS"
// property; the window is the top-level one whose title holds TITLEPART.
struct EditorMarks {
  bool found = false;
  long line = 0;
  std::map<long, std::string> bookmarks;
  std::string module;
  std::string status; // the status line
  std::string all;    // the whole property
};

inline EditorMarks readEditorMarks(Display *dpy, const std::string &titlePart) {
  EditorMarks m;
  Atom atom = XInternAtom(dpy, "_TARVEL_EDITOR_MARKS", False);
  TvtIgnoreXErrors quiet(dpy); // another program's window may go meanwhile
  // The top-level windows: the root's children, and under a window
  // manager the windows inside its frames.
  std::vector<Window> tops;
  std::function<void(Window, int)> collect = [&](Window w, int depth) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return;
    for (unsigned i = 0; i < n; i++) {
      char *name = nullptr;
      if (XFetchName(dpy, children[i], &name) && name) {
        XFree(name);
        tops.push_back(children[i]);
      } else if (depth < 2) {
        collect(children[i], depth + 1);
      }
    }
    if (children) XFree(children);
  };
  collect(DefaultRootWindow(dpy), 0);
  for (size_t i = 0; i < tops.size() && !m.found; i++) {
    char *name = nullptr;
    if (!XFetchName(dpy, tops[i], &name) || !name) continue;
    bool ours = std::string(name).find(titlePart) != std::string::npos && TvtOwnWindow(dpy, tops[i]);
    XFree(name);
    if (!ours) continue;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, tops[i], atom, 0, 65536, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success || !data)
      continue;
    m.found = true;
    m.all.assign((char *)data, count);
    std::istringstream in(m.all);
    XFree(data);
    std::string word;
    while (in >> word) {
      if (word == "line") {
        in >> m.line;
      } else if (word == "module") {
        in >> m.module;
      } else if (word == "status") {
        std::getline(in, m.status);
        if (!m.status.empty()) m.status.erase(0, 1);
      } else if (word == "bookmark") {
        long l = 0;
        in >> l;
        std::string text;
        std::getline(in, text);
        m.bookmarks[l] = text.empty() ? text : text.substr(1);
      }
    }
  }
  return m;
}

// How many pixels of the window WIN show the colour NAME; -1 while the
// window is not viewable whole (the server then refuses to read it).
inline int colourPixels(Display *dpy, Window win, const char *name) {
  TvtIgnoreXErrors quiet(dpy);  // the window may go meanwhile
  XWindowAttributes a;
  XColor c, exact;
  if (!XGetWindowAttributes(dpy, win, &a) || a.map_state != IsViewable ||
      !XAllocNamedColor(dpy, a.colormap, name, &c, &exact))
    return -1;
  XImage *img = XGetImage(dpy, win, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
  XSync(dpy, False);
  if (!img) return -1;
  int n = 0;
  for (int y = 0; y < a.height; y++)
    for (int x = 0; x < a.width; x++) n += XGetPixel(img, x, y) == c.pixel;
  XDestroyImage(img);
  return n;
}

// The first and last line an editor window shows ("shown F L" in its
// marks); last < first when the marks do not tell.
inline std::pair<long, long> shownLines(const EditorMarks &m) {
  size_t at = m.all.find("\nshown ");
  long first = 0, last = -1;
  if (at != std::string::npos) sscanf(m.all.c_str() + at + 1, "shown %ld %ld", &first, &last);
  return {first, last};
}

// A socket listening on a free loopback port; its port goes to *PORT.
inline int listenLoopback(unsigned short *port) {
  int l = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in sa = {};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(l, (struct sockaddr *)&sa, sizeof sa) != 0 || listen(l, 4) != 0) return -1;
  socklen_t len = sizeof sa;
  getsockname(l, (struct sockaddr *)&sa, &len);
  *port = ntohs(sa.sin_port);
  return l;
}

// A socket connected to PORT on the loopback address, -1 on failure.
inline int connectLoopback(unsigned port) {
  int c = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in sa = {};
  sa.sin_family = AF_INET;
  sa.sin_port = htons((unsigned short)port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(c, (struct sockaddr *)&sa, sizeof sa) != 0) {
    close(c);
    return -1;
  }
  return c;
}

// One running editor server.
struct Server {
  TvtHelper proc;
  pid_t pid = -1;
  unsigned port = 0;
  std::string problem;  // why start() failed: the server's end and its error output

  // Starts the server on PORT (0: a free one), with the options OPTIONS
  // after the port, and waits until it listens.
  bool start(unsigned want, const std::vector<std::string> &options = {}) {
    int out[2];
    if (pipe(out) != 0) return false;
    std::string exe = std::string(TARVEL_TEST_ROOT) + "/tarvel_editor";
    std::vector<std::string> command = {exe, "-port", std::to_string(want)};
    command.insert(command.end(), options.begin(), options.end());
    bool started = TvtStartHelper(proc, command, out[1]);
    close(out[1]);
    pid = proc.pid;
    char line[64] = "";
    FILE *f = fdopen(out[0], "r");
    struct pollfd pf = {out[0], POLLIN, 0};
    bool ok = started && poll(&pf, 1, 10000) > 0 && fgets(line, sizeof line, f) &&
              sscanf(line, "port %u", &port) == 1;
    fclose(f);
    if (!ok) {
      problem = TvtHelperGone(proc);
      if (problem.empty())
        problem = "tarvel_editor did not say its port within 10 s; its error output:\n" +
                  TvtHelperErrors(proc);
    }
    return ok;
  }
  void kill() {
    TvtStopHelper(proc, SIGKILL);
    pid = -1;
  }
  ~Server() { kill(); }
};

// A raw connection to the editor server, speaking the protocol by hand.
struct RawClient {
  int fd = -1;
  explicit RawClient(unsigned port) : fd(connectLoopback(port)) {}
  ~RawClient() {
    if (fd >= 0) close(fd);
  }
  // Sends all of S; false when the server closed the connection.
  bool sendAll(const std::string &s) {
    size_t done = 0;
    while (done < s.size()) {
      ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += (size_t)n;
    }
    return true;
  }
  void send(const std::string &s) {
    if (!sendAll(s)) ADD_FAILURE() << "the server closed the connection";
  }
  // Reads until the text received holds NEEDLE or MS milliseconds passed.
  std::string receiveUntil(const std::string &needle, int ms) {
    std::string s;
    char buf[4096];
    struct pollfd p = {fd, POLLIN, 0};
    while (s.find(needle) == std::string::npos && poll(&p, 1, ms) > 0) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return s + "EOF";
      s.append(buf, (size_t)n);
    }
    return s;
  }
  // What arrives within MS milliseconds; "EOF" appended when the server closed.
  std::string receive(int ms) {
    std::string s;
    char buf[512];
    struct pollfd p = {fd, POLLIN, 0};
    while (poll(&p, 1, ms) > 0) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return s + "EOF";
      s.append(buf, (size_t)n);
    }
    return s;
  }
};

// A number as third argument is a wait in milliseconds, which the lookup
// below does not take: code inside an unnamed namespace that means the
// waiting tvprog::findWindow would find this one first and look once, and
// so it does not build.
template <class Ms> Window findWindow(Display *, const std::string &, Ms) = delete;

// The top-level window named NAME (or, with PREFIX, whose name begins with
// it) of the test's own programs, None when there is none; its whole name
// goes to *FULL when given.
inline Window findWindow(Display *dpy, const std::string &name, bool prefix = false,
                         std::string *full = nullptr) {
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  // Another client's window may go between the listing and the look at its
  // name: that error is no failure of the test.
  TvtIgnoreXErrors quiet(dpy);
  XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n);
  Window found = None;
  for (unsigned i = 0; i < n && !found; i++) {
    char *wm = nullptr;
    if (XFetchName(dpy, kids[i], &wm) && wm &&
        (prefix ? std::string(wm).rfind(name, 0) == 0 : name == wm) && TvtOwnWindow(dpy, kids[i])) {
      found = kids[i];
      if (full) *full = wm;
    }
    XFree(wm);
  }
  XFree(kids);
  return found;
}

// The dialog window titled TITLE once it is shown at its final size,
// None when it does not come within 30 seconds.
inline Window dialog(Display *dpy, const char *title) {
  Window w = None;
  int width = -1, height = -1;
  for (int i = 0; i < 600; i++, usleep(50000)) {
    if (!w) w = findWindow(dpy, title);
    if (!w) continue;
    // The window found may be one of the same title going away (the last
    // question's): then the next one is looked for.
    XWindowAttributes a;
    bool there;
    {
      TvtIgnoreXErrors quiet(dpy);
      there = XGetWindowAttributes(dpy, w, &a);
    }
    if (!there) w = None;
    if (!there || a.map_state != IsViewable) continue;
    if (a.width == width && a.height == height) return w;
    width = a.width;
    height = a.height;
  }
  return None;
}

// Clicks the button INDEX (from the left) of the COUNT buttons along the
// bottom of the question dialog WIN: the first and last stand at its
// edges, the others evenly between.
inline void answer(Display *dpy, Window win, int index, int count) {
  XWindowAttributes a;
  XGetWindowAttributes(dpy, win, &a);
  const int edge = 55;  // from a side to the middle of the button there
  TvtClick(dpy, win, edge + index * (a.width - 2 * edge) / (count - 1), a.height - 22);
  XSync(dpy, False);
}

// Reads the PRIMARY selection as text through DPY; "" when none.
inline std::string primarySelection(Display *dpy) {
  Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  Atom prop = XInternAtom(dpy, "PROTO_SEL", False);
  XConvertSelection(dpy, XA_PRIMARY, XA_STRING, prop, w, CurrentTime);
  std::string text;
  for (int i = 0; i < 300; i++) {
    XEvent ev;
    if (XCheckTypedWindowEvent(dpy, w, SelectionNotify, &ev)) {
      if (ev.xselection.property != None) {
        Atom type;
        int fmt;
        unsigned long n, after;
        unsigned char *data = nullptr;
        XGetWindowProperty(dpy, w, prop, 0, 65536, True, AnyPropertyType, &type, &fmt, &n,
                           &after, &data);
        if (data) text.assign((char *)data, n);
        XFree(data);
      }
      break;
    }
    usleep(10000);
  }
  XDestroyWindow(dpy, w);
  return text;
}

}  // namespace
