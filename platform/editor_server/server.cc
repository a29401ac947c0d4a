// tarvel_editor: the editor server. Listens on the loopback TCP port (9095,
// or -port N; -port 0 picks a free one) and serves the editor request
// protocol to clients of its own user: registrations, opens in windows of
// their own, state changes and external menus, and reports of changes,
// saves and closes. Prints "port N" on standard output once it listens.
#include <Xm/CascadeB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/MainW.h>
#include <Xm/MessageB.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Xm.h>
#include <arpa/inet.h>
#include <errno.h>
#include <limits.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "editor_surface.h"
#include "protocol/editreq.h"
#include "protocol/peercheck.h"

namespace {

struct Client {
  FILE *stream;
  XtInputId input;
};

struct Originator {
  long id;
  Client *client;
  std::string user;
  long flags;
};

struct View {
  long id;
  Client *owner;      // NULL once the client that opened it went away
  long orig_id;
  std::string path;   // absolute path of the file
  Widget shell, status, menubar;
  EditorSurface *surface;
  const EditorSurfaceOps *ops;
  bool read_only;
  long line;
  std::string module, message;
};

XtAppContext app;
Display *display;
std::vector<Client *> clients;
std::vector<Originator> originators;
std::vector<View *> views;
long nextViewId = 1, nextOriginatorId = 1;
const EditorSurfaceOps *surfaceOps = &TextSurfaceOps;

View *findView(long id) {
  for (View *v : views)
    if (v->id == id) return v;
  return nullptr;
}

Originator *findOriginator(long id, Client *c) {
  for (Originator &o : originators)
    if (o.id == id && o.client == c) return &o;
  return nullptr;
}

void send(Client *c, EditRequest *rq) {
  if (c) SendRequest(rq, c->stream);
}

void sendStateInfo(View *v, bool changed) {
  EditRequest rq;
  memset(&rq, 0, sizeof rq);
  rq.type = REQ_STATE_INFO;
  rq.u.state.view_id = v->id;
  rq.u.state.number = v->orig_id;
  rq.u.state.changed = changed;
  send(v->owner, &rq);
}

// Sends a set-state report with the flags FLAGS and at most one valued
// option VALUE ("keyword value").
void sendSetState(View *v, long flags, const char *value) {
  EditRequest rq;
  memset(&rq, 0, sizeof rq);
  rq.type = REQ_SET_STATE;
  rq.u.set.view_id = v->id;
  rq.u.set.flags = flags;
  char *values[1] = {(char *)value};
  if (value) {
    rq.u.set.values = values;
    rq.u.set.nvalues = 1;
  }
  send(v->owner, &rq);
}

void showStatus(View *v) {
  std::string s = v->path;
  if (!v->module.empty()) s += "   [" + v->module + "]";
  if (v->read_only) s += "   (view)";
  if (!v->message.empty()) s += "   " + v->message;
  XmString xs = XmStringCreateLocalized((char *)s.c_str());
  XtVaSetValues(v->status, XmNlabelString, xs, NULL);
  XmStringFree(xs);
}

void bufferChanged(void *closure) { sendStateInfo((View *)closure, true); }

// Saves the view's buffer; true when it was written.
bool saveView(View *v) {
  if (v->read_only) return false;
  int err = v->ops->save(v->surface, v->path.c_str());
  if (err) {
    v->message = "Can't save: " + std::string(strerror(err));
    showStatus(v);
    return false;
  }
  v->message = "Saved";
  showStatus(v);
  sendStateInfo(v, false);
  return true;
}

// Closes the window and tells the owner.
void closeView(View *v) {
  sendSetState(v, EDIT_CLOSE, nullptr);
  for (size_t i = 0; i < views.size(); i++)
    if (views[i] == v) views.erase(views.begin() + (long)i);
  XtDestroyWidget(v->shell);
  delete v;
}

void saveCb(Widget, XtPointer closure, XtPointer) { saveView((View *)closure); }

void askSaveAnswer(Widget w, XtPointer closure, XtPointer call) {
  View *v = (View *)closure;
  int reason = ((XmAnyCallbackStruct *)call)->reason;
  XtDestroyWidget(XtParent(w));
  if (reason == XmCR_CANCEL) return;
  if (reason == XmCR_OK && !saveView(v)) return;
  closeView(v);
}

// Closes the view, asking first whether to save a modified buffer.
void closeCb(Widget, XtPointer closure, XtPointer) {
  View *v = (View *)closure;
  if (!v->ops->modified(v->surface)) {
    closeView(v);
    return;
  }
  Arg args[4];
  int n = 0;
  XmString msg = XmStringCreateLocalized((char *)"The file has unsaved changes. Save it?");
  XmString ok = XmStringCreateLocalized((char *)"Save");
  XmString help = XmStringCreateLocalized((char *)"Discard");
  XtSetArg(args[n], XmNmessageString, msg); n++;
  XtSetArg(args[n], XmNokLabelString, ok); n++;
  XtSetArg(args[n], XmNhelpLabelString, help); n++;
  Widget d = XmCreateQuestionDialog(v->shell, (char *)"saveQuestion", args, n);
  XmStringFree(msg);
  XmStringFree(ok);
  XmStringFree(help);
  XtAddCallback(d, XmNokCallback, askSaveAnswer, v);
  XtAddCallback(d, XmNcancelCallback, askSaveAnswer, v);
  XtAddCallback(d, XmNhelpCallback, askSaveAnswer, v);
  XtManageChild(d);
}

Widget addButton(Widget menu, const char *name, XtCallbackProc cb, XtPointer closure) {
  Widget b = XmCreatePushButton(menu, (char *)name, nullptr, 0);
  XtAddCallback(b, XmNactivateCallback, cb, closure);
  XtManageChild(b);
  return b;
}

Widget addPulldown(Widget menubar, const char *title) {
  Widget pd = XmCreatePulldownMenu(menubar, (char *)"pulldown", nullptr, 0);
  XmString xs = XmStringCreateLocalized((char *)title);
  Widget cb = XtVaCreateManagedWidget(title, xmCascadeButtonWidgetClass, menubar, XmNsubMenuId,
                                      pd, XmNlabelString, xs, NULL);
  (void)cb;
  XmStringFree(xs);
  return pd;
}

View *createView(const std::string &path, Client *owner, long orig_id) {
  View *v = new View();
  v->id = nextViewId++;
  v->owner = owner;
  v->orig_id = orig_id;
  v->path = path;
  v->ops = surfaceOps;
  v->line = 1;
  v->shell = XtVaAppCreateShell("tarvel_editor", "TarvelEditor", topLevelShellWidgetClass,
                                display, XmNtitle, path.c_str(), XmNiconName, path.c_str(),
                                XmNdeleteResponse, XmDO_NOTHING, NULL);
  Widget main = XmCreateMainWindow(v->shell, (char *)"main", nullptr, 0);
  XtManageChild(main);
  v->menubar = XmCreateMenuBar(main, (char *)"menubar", nullptr, 0);
  XtManageChild(v->menubar);
  Widget file = addPulldown(v->menubar, "File");
  addButton(file, "Save", saveCb, v);
  addButton(file, "Close", closeCb, v);
  Widget form = XmCreateForm(main, (char *)"form", nullptr, 0);
  XtManageChild(form);
  v->status = XtVaCreateManagedWidget("status", xmLabelWidgetClass, form, XmNalignment,
                                      XmALIGNMENT_BEGINNING, XmNleftAttachment, XmATTACH_FORM,
                                      XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment,
                                      XmATTACH_FORM, NULL);
  v->surface = v->ops->create(form, "text", bufferChanged, v);
  XtVaSetValues(XtParent(v->ops->widget(v->surface)), XmNtopAttachment, XmATTACH_FORM,
                XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, v->status, NULL);
  Atom del = XmInternAtom(display, (char *)"WM_DELETE_WINDOW", False);
  XmAddWMProtocolCallback(v->shell, del, closeCb, v);
  views.push_back(v);
  return v;
}

void respond(Client *c, long view, long request, long number, const char *error) {
  EditRequest rq;
  memset(&rq, 0, sizeof rq);
  rq.type = REQ_RESPONCE;
  rq.u.resp.view_id = view;
  rq.u.resp.request_id = request;
  rq.u.resp.number = number;
  rq.u.resp.error = (char *)error;
  send(c, &rq);
}

void openFile(Client *c, EditOpenFields &o) {
  char err[PATH_MAX + 128];
  if (!findOriginator(o.orig_id, c)) {
    snprintf(err, sizeof err, "Unknown originator %ld", o.orig_id);
    respond(c, 0, o.request_id, o.orig_id, err);
    return;
  }
  std::string path = o.file ? o.file : "";
  if (!path.empty() && path[0] != '/' && o.dir) path = std::string(o.dir) + "/" + path;
  if (path.empty() || path[0] != '/') {
    snprintf(err, sizeof err, "Not an absolute path: %s", path.c_str());
    respond(c, 0, o.request_id, o.orig_id, err);
    return;
  }
  char real[PATH_MAX];
  if (realpath(path.c_str(), real)) path = real;
  View *v = nullptr;
  if (o.view_id) {
    // A reload goes only into a view of this client.
    v = findView(o.view_id);
    if (!v || v->owner != c) {
      snprintf(err, sizeof err, "Unknown view %ld", o.view_id);
      respond(c, 0, o.request_id, o.orig_id, err);
      return;
    }
    v->path = path;
  } else {
    for (View *w : views)
      if (!w->owner && w->path == path) v = w;  // left behind by a lost client
  }
  bool fresh = !v;
  if (fresh) v = createView(path, c, o.orig_id);
  v->owner = c;
  v->orig_id = o.orig_id;
  int e = v->ops->load(v->surface, path.c_str());
  if (e) {
    snprintf(err, sizeof err, "Can't open %s: %s", path.c_str(), strerror(e));
    if (fresh) {
      v->owner = nullptr;
      for (size_t i = 0; i < views.size(); i++)
        if (views[i] == v) views.erase(views.begin() + (long)i);
      XtDestroyWidget(v->shell);
      delete v;
    }
    respond(c, 0, o.request_id, o.orig_id, err);
    return;
  }
  v->read_only = o.view != 0;
  v->ops->set_read_only(v->surface, v->read_only);
  v->module = o.module ? o.module : "";
  v->message = o.text ? o.text : "";
  showStatus(v);
  XtRealizeWidget(v->shell);
  XtMapWidget(v->shell);
  XRaiseWindow(display, XtWindow(v->shell));
  respond(c, v->id, o.request_id, o.orig_id, nullptr);
}

// Splits "N "a" "b"" of a replace option; false when malformed.
bool parseReplace(const char *s, long *line, std::string *from, std::string *to) {
  char *end;
  *line = strtol(s, &end, 10);
  const char *a = strchr(end, '"');
  const char *b = a ? strrchr(a + 1, '"') : nullptr;
  if (!a || !b || b == a) return false;
  std::string inner(a + 1, b);
  size_t sep = inner.find("\" \"");
  if (sep == std::string::npos) return false;
  *from = inner.substr(0, sep);
  *to = inner.substr(sep + 3);
  return true;
}

void applyValue(View *v, const char *text) {
  size_t n = strcspn(text, " \t");
  std::string key(text, n);
  const char *val = text + n;
  while (*val == ' ' || *val == '\t') val++;
  long flag = get_option_flag(key.c_str());
  if (flag == EDIT_LINE) {
    v->line = strtol(val, nullptr, 10);
    if (v->line < 1) v->line = 1;
    v->ops->select_line(v->surface, v->line);
  } else if (flag == EDIT_COLUMN) {
    v->ops->go_to_line(v->surface, v->line, strtol(val, nullptr, 10));
  } else if (flag == EDIT_BOOKMARK) {
    char *end;
    long line = strtol(val, &end, 10);
    if (*end == ' ') end++;
    if (line >= 1) v->ops->set_bookmark(v->surface, line, end);
  } else if (flag == EDIT_MESSAGE) {
    v->message = val;
    showStatus(v);
  } else if (flag == EDIT_TITLE) {
    XtVaSetValues(v->shell, XmNtitle, val, NULL);
  } else if (flag == EDIT_MODULE) {
    v->module = val;
    showStatus(v);
  } else if (flag == EDIT_REPLACE) {
    long line;
    std::string from, to;
    if (!v->read_only && parseReplace(val, &line, &from, &to))
      v->ops->replace(v->surface, line, from.c_str(), to.c_str());
  }
  // Session, tab label, print command, file selection directory and
  // environment have no use in this server.
}

void setState(Client *c, EditSetStateFields &s) {
  View *v = findView(s.view_id);
  if (!v || v->owner != c) return;  // only views this client opened
  if (s.flags & EDIT_CLEAR_ALL_BOOKMARKS) v->ops->clear_bookmarks(v->surface);
  for (long i = 0; i < s.nvalues; i++) applyValue(v, s.values[i]);
  if (s.flags & EDIT_DOSAVE) saveView(v);
  if (s.flags & (EDIT_UP | EDIT_SHOW)) {
    XtMapWidget(v->shell);
    if (s.flags & EDIT_UP) XRaiseWindow(display, XtWindow(v->shell));
  }
  if (s.flags & EDIT_DOWN) XLowerWindow(display, XtWindow(v->shell));
  if (s.flags & EDIT_HIDE) XtUnmapWidget(v->shell);
  if (s.flags & EDIT_KILL) closeView(v);
  else if (s.flags & EDIT_CLOSE) {
    if (v->ops->modified(v->surface) && !saveView(v)) return;
    closeView(v);
  }
}

// A menu item sends its text back to the owner as a message.
void menuItemCb(Widget w, XtPointer closure, XtPointer) {
  long id = (long)closure;
  View *v = findView(id);
  if (!v) return;
  std::string value = std::string("message ") + XtName(w);
  sendSetState(v, 0, value.c_str());
}

void addMenu(Client *c, EditMenuFields &m) {
  View *v = findView(m.view_id);
  if (!v || v->owner != c) return;
  Widget pd = addPulldown(v->menubar, m.title ? m.title : "");
  for (long i = 0; i < m.nitems; i++)
    addButton(pd, m.items[i], menuItemCb, (XtPointer)v->id);
}

void dropClient(Client *c) {
  XtRemoveInput(c->input);
  my_fclose(c->stream);
  for (View *v : views)
    if (v->owner == c) v->owner = nullptr;
  for (size_t i = originators.size(); i-- > 0;)
    if (originators[i].client == c) originators.erase(originators.begin() + (long)i);
  for (size_t i = 0; i < clients.size(); i++)
    if (clients[i] == c) clients.erase(clients.begin() + (long)i);
  delete c;
}

void clientInput(XtPointer closure, int *, XtInputId *) {
  Client *c = (Client *)closure;
  EditRequest rq;
  if (GetEditRequest(&rq, c->stream) == 0) {
    FreeRequest(&rq);
    dropClient(c);
    return;
  }
  switch (rq.type) {
    case REQ_CREATE_ORIGINATOR: {
      Originator o = {nextOriginatorId++, c, rq.u.create.user ? rq.u.create.user : "", 0};
      originators.push_back(o);
      EditRequest info;
      memset(&info, 0, sizeof info);
      info.type = REQ_ORIGINATOR_INFO;
      info.u.info.reg_id = rq.u.create.reg_id;
      info.u.info.orig_id = o.id;
      send(c, &info);
      break;
    }
    case REQ_DELETE_ORIGINATOR:
      for (View *v : views)
        if (v->owner == c && v->orig_id == rq.u.del.orig_id) v->owner = nullptr;
      for (size_t i = 0; i < originators.size(); i++)
        if (originators[i].id == rq.u.del.orig_id && originators[i].client == c) {
          originators.erase(originators.begin() + (long)i);
          break;
        }
      break;
    case REQ_ORIGINATOR_FLAGS:
      if (Originator *o = findOriginator(rq.u.oflags.orig_id, c)) o->flags = rq.u.oflags.flags;
      break;
    case REQ_OPEN_FILE:
      openFile(c, rq.u.open);
      break;
    case REQ_SET_STATE:
      setState(c, rq.u.set);
      break;
    case REQ_MENU:
      addMenu(c, rq.u.menu);
      break;
    default:
      break;
  }
  FreeRequest(&rq);
}

void acceptClient(XtPointer closure, int *, XtInputId *) {
  int lfd = (int)(long)closure;
  int fd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  // Only clients of this server's own user are served.
  if (BrevCheckPeerUser(fd) != 0) {
    close(fd);
    return;
  }
  FILE *f = fdopen(fd, "r+");
  if (!f) {
    close(fd);
    return;
  }
  setvbuf(f, nullptr, _IOLBF, BUFSIZ);
  Client *c = new Client();
  c->stream = f;
  c->input = XtAppAddInput(app, fd, (XtPointer)XtInputReadMask, clientInput, c);
  clients.push_back(c);
}

int listenOn(unsigned port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  struct sockaddr_in sa;
  memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons((unsigned short)port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, (struct sockaddr *)&sa, sizeof sa) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

String fallbacks[] = {
    (String) "TarvelEditor*text.fontList: fixed",
    nullptr,
};

}  // namespace

int main(int argc, char **argv) {
  signal(SIGPIPE, SIG_IGN);
  unsigned port = 9095;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "-help")) {
      printf("usage: %s [-port N] [X toolkit options]\n", argv[0]);
      return 0;
    }
  }
  Widget top = XtOpenApplication(&app, "TarvelEditor", nullptr, 0, &argc, argv, fallbacks,
                                 applicationShellWidgetClass, nullptr, 0);
  display = XtDisplay(top);
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "-port") && i + 1 < argc) {
      char *end;
      long p = strtol(argv[++i], &end, 10);
      if (*end || p < 0 || p > 65535) {
        fprintf(stderr, "%s: bad port %s\n", argv[0], argv[i]);
        return 1;
      }
      port = (unsigned)p;
    } else {
      fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[i]);
      return 1;
    }
  }
  int lfd = listenOn(port);
  if (lfd < 0) {
    fprintf(stderr, "%s: cannot listen on port %u: %s\n", argv[0], port, strerror(errno));
    return 1;
  }
  struct sockaddr_in sa;
  socklen_t len = sizeof sa;
  getsockname(lfd, (struct sockaddr *)&sa, &len);
  printf("port %u\n", ntohs(sa.sin_port));
  fflush(stdout);
  XtAppAddInput(app, lfd, (XtPointer)XtInputReadMask, acceptClient, (XtPointer)(long)lfd);
  XtAppMainLoop(app);
  return 0;
}
