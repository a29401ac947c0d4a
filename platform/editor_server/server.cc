// tarvel_editor: the editor server. Listens on the loopback TCP port (9095,
// or -port N; -port 0 picks a free one) and serves the editor request
// protocol to clients of its own user: registrations, opens in windows of
// their own, state changes and external menus, and reports of changes,
// saves and closes. Prints "port N" on standard output once it listens.
#include <Xm/CascadeB.h>
#include <Xm/FileSB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/MainW.h>
#include <Xm/MessageB.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/SelectioB.h>
#include <Xm/Separator.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <malloc.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cmdline.h"
#include "edit_files.h"
#include "editor_surface.h"
#include "toolkit/colors.h"
#include "toolkit/help.h"
#include "toolkit/init.h"
#include "toolkit/menus.h"
#include "widget/BeditorConfig.h"
#include "widget/beditor_tags.h"
#include "protocol/brevconn.h"
#include "protocol/editreq.h"
#include "protocol/peercheck.h"
#include "../../libtarvel/toolkit/clientpid.h"
#include "testctl.h"

namespace {

// What one client may hold the server to: a message of at most this many
// bytes, at most this many bytes of replies it has not read yet, and no
// gap of more than this many milliseconds inside a message.
const size_t kMaxMessage = 4u << 20;
const size_t kMaxPending = 1u << 20;
const unsigned long kMessageGapMs = 3000;
// Connections served at once. A new one is always served: connections
// that have not registered hold at most kMaxUnregistered, the oldest of
// them giving way to a new one, and one that has not sent a whole request
// within kFirstRequestMs of connecting is closed; once kMaxClients are
// served, the connection idle longest that holds no view is closed (told
// why) to make room, and when every one holds views the new one is served
// beyond the limit. A client with views is never closed.
const size_t kMaxClients = 256;
const size_t kMaxUnregistered = kMaxClients * 3 / 4;
const unsigned long kFirstRequestMs = 10000;
// Originators one connection may register; a registration past them is
// refused (told why, answered with the id 0).
const size_t kOriginatorsPerClient = 1024;
// Views one connection may hold (each a window and the whole text of its
// file); an open past them is refused (told why).
const size_t kViewsPerClient = 256;
// Descriptors kept from connections for the server's own work: its
// display, and the files it opens, loads and saves (a save takes up to
// five). Where the rest would not take one more connection, the one idle
// longest without views gives way to a newcomer, and where every one
// holds views the newcomer is told why and closed. The server raises its
// soft limit to the hard one at start.
const size_t kSpareDescriptors = 64;
// A connection whose peer is not in the kernel's table yet is looked at
// again this often, this many times, without holding the main loop.
const unsigned long kPeerRetryMs = 10;
const int kPeerTries = 20;

// Longest texts that reach a window, in bytes.
const size_t kStatusMax = 300;
const size_t kTitleMax = 200;
const size_t kModuleMax = 64;
const size_t kMenuTitleMax = 64;
const size_t kMenuItemMax = 128;
const size_t kBookmarkTextMax = 256;
const size_t kErrorMax = 1024;
const size_t kUserMax = 256;
const size_t kMenusPerView = 16;
const long kItemsPerMenu = 64;
// Line and column numbers are clamped into 1 .. kMaxLine before use.
const long kMaxLine = 1000000000L;

struct Client {
  BrevConn *conn;
  XtInputId input;          // 0 while a request of it waits for its turn
  XtInputId output;         // 0 unless replies wait for the peer
  XtIntervalId gap;         // 0 unless part of a message is waiting
  XtIntervalId first;       // 0 once a whole request came
  bool registered;          // it has created an originator
  size_t originators;       // the originators it holds
  bool broken;              // to be dropped from a timer
  unsigned long long heard; // when its last whole request came (ms)
  bool holding;             // HELD waits for its turn
  EditRequest held;         // a request that opens, changes or saves a view
  int saves;                // saves of its views still being written: its messages wait
};

// Clients with a request waiting for its turn, in the order they get it:
// one such request is served a turn, and all that has come (window events,
// other clients' messages and their short requests) is served between
// two turns. A client's own requests keep their order, its socket unread
// while one waits.
std::deque<Client *> turns;

// An accepted connection whose peer is still being checked.
struct Pending {
  int fd;
  int tries;
};
// Connections whose peer is still being checked (each holds a descriptor).
size_t pendingChecks;
// A descriptor held back (on /dev/null) so that a newcomer can still be
// told why when the descriptors ran out; -1 while it is in use.
int reserveFd = -1;

void keepReserve() {
  if (reserveFd < 0) reserveFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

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
  bool unsavable;     // the surface could not hold the file exactly
  bool view_only;     // opened to view
  EdfStamp disk;      // the file as loaded or last saved
  std::optional<EdfStamp> noticed;  // a change on disk already told when the window got the focus
  Widget question;    // the question about the file on disk being asked, or NULL
  bool close_after;   // the save the question holds up closes the view when done
  bool saving;        // its text is being written (by a thread of its own)
  bool close_saved;   // the view closes once that save is done
  bool save_again;    // a save asked for meanwhile: it runs once that one is done
  size_t menus;
  long line;
  std::string module, message;
  std::string status_text;                // what the status line shows
  std::map<long, std::string> bookmarks;  // what the owner marked, by line
  // Find and Replace: their dialogs (made when first asked for) and the
  // search they ran last, which Find/Replace Next runs again.
  struct SearchBox {
    Widget dialog, what, with, matchCase, backward;
  } find, replace;
  std::string lastWhat, lastWith;
  int lastFlags;
  bool lastReplaced;
  bool commandSaid;   // the status line's message came from a command
  // The object panel: the functions of the text beside it, at its
  // side (0 off, 1 left, 2 right, 3 top, 4 bottom).
  Widget panel, panelFrame, form;
  int panelSide;
  std::vector<int> panelLines;
  Widget commentMenu;  // Edit > Comment: the styles of the text's language
};

void publishMarks(View *v);

XtAppContext app;
Display *display;
int listenFd = -1;
XtInputId listenInput;
std::vector<Client *> clients;
// Originators by their client and id, so that a client's are found, and
// dropped with it, without going through the others'.
typedef std::pair<uintptr_t, long> OriginatorKey;
std::map<OriginatorKey, Originator> originators;
std::vector<View *> views;
long nextViewId = 1, nextOriginatorId = 1;
const EditorSurfaceOps *surfaceOps = &BeditorSurfaceOps;
// The memory the server may give a file's text, in bytes (the resource
// "memoryLimit", option -memory_limit): a larger file is refused.
size_t memoryLimit;

// The largest file a view on OPS opens or saves.
size_t fileLimit(const EditorSurfaceOps *ops) { return ops->max_bytes < memoryLimit ? ops->max_bytes : memoryLimit; }

// A file to show: open for a surface that loads it itself, else read.
struct FileText {
  int fd = -1;
  std::string data;
  FileText() = default;
  FileText(const FileText &) = delete;
  ~FileText() {
    if (fd >= 0) close(fd);
  }
};

// Opens (or reads) PATH for a view on OPS, as EdfReadFile reads it.
int openText(const EditorSurfaceOps *ops, const std::string &path, FileText *file, std::string *message,
             EdfStamp *stamp) {
  if (ops->load_file) return EdfOpenFile(path.c_str(), fileLimit(ops), &file->fd, message, stamp);
  return EdfReadFile(path.c_str(), fileLimit(ops), &file->data, message, stamp);
}

// Milliseconds on a clock that only goes forward.
unsigned long long nowMs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (unsigned long long)t.tv_sec * 1000 + (unsigned long long)t.tv_nsec / 1000000;
}

View *findView(long id) {
  for (View *v : views)
    if (v->id == id) return v;
  return nullptr;
}

Originator *findOriginator(long id, Client *c) {
  auto o = originators.find({(uintptr_t)c, id});
  return o != originators.end() ? &o->second : nullptr;
}

void dropClient(Client *c);

void dropLater(XtPointer closure, XtIntervalId *) { dropClient((Client *)closure); }

// Marks C for dropping once the current callback has returned.
void breakClient(Client *c) {
  if (c->broken) return;
  c->broken = true;
  XtAppAddTimeOut(app, 0, dropLater, c);
}

void clientOutput(XtPointer closure, int *, XtInputId *) {
  Client *c = (Client *)closure;
  if (c->broken) return;
  long left = BrevConnFlush(c->conn);
  if (left < 0) {
    breakClient(c);
  } else if (left == 0 && c->output) {
    XtRemoveInput(c->output);
    c->output = 0;
  }
}

// A message was queued for C, BrevConnSend giving SENT: a client that
// does not read its replies is dropped once they pass their limit, and
// what the socket did not take waits for it.
void queued(Client *c, int sent) {
  if (sent != 0) {
    breakClient(c);
    return;
  }
  if (BrevConnPending(c->conn) > 0 && !c->output)
    c->output = XtAppAddInput(app, BrevConnFd(c->conn), (XtPointer)XtInputWriteMask, clientOutput,
                              c);
}

void send(Client *c, EditRequest *rq) {
  if (c && !c->broken) queued(c, BrevConnSend(c->conn, rq));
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

// Sends the text TEXT on CONN as a message of the view VIEW (0: of no
// view); -1 when the connection is to be dropped.
int sendText(BrevConn *conn, long view, const std::string &text) {
  EditRequest rq;
  memset(&rq, 0, sizeof rq);
  rq.type = REQ_SET_STATE;
  rq.u.set.view_id = view;
  std::string value = "message " + EdfBoundedText(text.c_str(), kErrorMax);
  char *values[1] = {(char *)value.c_str()};
  rq.u.set.values = values;
  rq.u.set.nvalues = 1;
  return BrevConnSend(conn, &rq);
}

// Tells C the text TEXT as a message of its view VIEW (0: of no view).
void tellClient(Client *c, long view, const std::string &text) {
  if (c && !c->broken) queued(c, sendText(c->conn, view, text));
}

void showStatus(View *v) {
  std::string s = v->path;
  if (!v->module.empty()) s += "   [" + v->module + "]";
  if (v->read_only) s += "   (view)";
  if (!v->message.empty()) s += "   " + v->message;
  s = EdfBoundedText(s.c_str(), kStatusMax);
  XmString xs = XmStringCreateLocalized((char *)s.c_str());
  XtVaSetValues(v->status, XmNlabelString, xs, NULL);
  XmStringFree(xs);
  v->status_text = s;
  publishMarks(v);
}

void bufferChanged(void *closure) { sendStateInfo((View *)closure, true); }

// A file the surface loads behind its first page may turn out not to be
// held exactly (a NUL byte, or a read that failed, far down): the view is
// then read-only and never saved.
void checkExact(View *v) {
  if (v->unsavable || !v->ops->exact || v->ops->exact(v->surface)) return;
  v->unsavable = v->read_only = true;
  v->ops->set_read_only(v->surface, 1);
}

// A key that would change the text of a read-only view changes nothing:
// the status line says why, and how to get the file to edit.
void typedIntoView(Widget, XtPointer closure, XEvent *event, Boolean *) {
  View *v = (View *)closure;
  if (event->type != KeyPress || (event->xkey.state & (ControlMask | Mod1Mask))) return;
  char text[8];
  KeySym sym = NoSymbol;
  int n = XLookupString(&event->xkey, text, sizeof text, &sym, nullptr);
  bool edits = (n > 0 && (unsigned char)text[0] >= 0x20 && text[0] != 0x7f) || sym == XK_BackSpace ||
               sym == XK_Delete || sym == XK_Return || sym == XK_KP_Enter || sym == XK_Tab;
  if (!edits) return;
  checkExact(v);  // (the key loads the rest of a file anyway)
  if (!v->read_only) return;
  std::string hint = v->unsavable ? "Read-only: this editor cannot keep the file's bytes (NUL)"
                                  : "Read-only view: to edit the file, choose Edit Text (or Check-Out) in the project";
  if (v->message == hint) return;
  v->message = hint;
  showStatus(v);
}

// The owner hears why a save failed, as a message of the view.
void tellSaveFailed(View *v) {
  std::string value = "message " + EdfBoundedText(v->message.c_str(), kErrorMax);
  sendSetState(v, 0, value.c_str());
}

void askChanged(View *v, bool saving, const std::string &why = "");

// Whether the file of V, whose stamp is NOW, still holds what the view
// loaded or last saved. A file whose change time alone moved with the
// same bytes (a check-in made it read-only) is taken as it is now.
bool stillLoaded(View *v, const EdfStamp &now) {
  if (EdfSameStamp(now, v->disk)) return true;
  if (!EdfSameFile(v->path.c_str(), now, v->disk)) return false;
  EdfStamp known = v->disk;
  v->disk = now;
  v->disk.has_digest = true;
  v->disk.digest = known.digest;
  return true;
}

// A save being written by a thread of its own, so that the server
// answers other clients and windows meanwhile: the view is read-only
// until it is done, and the messages of the client that owns it wait.
struct SaveJob {
  long view;
  Client *client;  // the view's owner (NULL: none, or it went meanwhile)
  bool close;      // the view closes once it is saved
  std::string path, text, message;
  size_t limit;
  EdfStamp expected, stamp;
  int err;
};
std::vector<SaveJob *> savesRunning;
// A finished job's address goes through this pipe to the main loop.
int saveDone[2] = {-1, -1};

// The thread of JOB: writes its text, then hands the job (its result in
// it) back to the main loop, which frees it.
void writeSave(SaveJob *job) {
  job->err = EdfWriteFile(job->path.c_str(), job->text.data(), job->text.size(), job->limit, &job->message,
                          &job->stamp, &job->expected);
  std::string().swap(job->text);
  while (write(saveDone[1], &job, sizeof job) < 0 && errno == EINTR) {
  }
}

void serveMessages(Client *c);
void closeView(View *v);

// Saves the view's buffer: its text is written by a thread of its own
// and the save ends in saveFinished; false when it was not started (a
// refusal, a save already running, or a change on disk to ask about
// first). A file that another program changed since it was loaded or
// saved is not written over unasked: the save waits for the answer to a
// question (OVERWRITE skips it), and CLOSE closes the view once the save
// is done.
bool saveView(View *v, bool close = false, bool overwrite = false) {
  if (v->saving) {
    v->close_saved = v->close_saved || close;
    v->save_again = true;
    return false;
  }
  checkExact(v);
  const char *refused = v->unsavable  ? "this editor cannot keep the file's bytes (NUL)"
                        : v->read_only ? "the file was opened read-only"
                                       : nullptr;
  if (refused) {
    v->message = "Can't save " + v->path + ": " + refused;
    showStatus(v);
    tellSaveFailed(v);
    return false;
  }
  // (A file grown past what the editor holds, or one whose place another
  // kind of file took, a FIFO or a directory, is refused below unasked:
  // neither answer could be carried out.)
  EdfStamp now = EdfFileStamp(v->path.c_str());
  struct stat kind;
  bool regular = !now.exists || (stat(v->path.c_str(), &kind) == 0 && S_ISREG(kind.st_mode));
  if (!overwrite && regular && !stillLoaded(v, now) && (unsigned long long)now.size <= fileLimit(v->ops)) {
    v->close_after = close;
    askChanged(v, true);
    return false;
  }
  // The file is looked at again once the new text is written beside it:
  // a change made meanwhile is asked about as any other (after Overwrite,
  // against the file the user chose to write over).
  SaveJob *job = new SaveJob();
  job->view = v->id;
  job->client = v->owner;
  job->close = close;
  job->path = v->path;
  job->text = v->ops->text(v->surface);
  job->limit = fileLimit(v->ops);
  job->expected = overwrite ? now : v->disk;
  job->stamp = v->disk;
  v->saving = true;
  v->ops->set_read_only(v->surface, true);
  v->message = "Saving...";
  showStatus(v);
  if (v->owner) v->owner->saves++;
  savesRunning.push_back(job);
  std::thread(writeSave, job).detach();
  return true;
}

// A save's thread is done: the view hears how it went, and the client
// that asked for it is served on.
void saveFinished(XtPointer, int *fd, XtInputId *) {
  SaveJob *job;
  while (read(*fd, &job, sizeof job) == (ssize_t)sizeof job) {
    savesRunning.erase(std::find(savesRunning.begin(), savesRunning.end(), job));
    if (View *v = findView(job->view)) {
      v->saving = false;
      v->ops->set_read_only(v->surface, v->read_only);
      bool close = job->close || v->close_saved;
      v->close_saved = false;
      if (job->err == kEdfChangedOnDisk) {
        v->close_after = close;
        askChanged(v, true, job->message);
      } else if (job->err != 0) {
        v->message = job->message;
        showStatus(v);
        tellSaveFailed(v);
      } else {
        v->disk = job->stamp;
        v->noticed.reset();
        v->ops->set_saved(v->surface);
        v->message = "Saved";
        showStatus(v);
        sendStateInfo(v, false);
        if (close) closeView(v);
        else if (v->save_again && v->ops->modified(v->surface)) saveView(v);
      }
      if (findView(job->view)) v->save_again = false;
    }
    Client *c = job->client;
    delete job;
    if (c && --c->saves == 0 && !c->broken && !c->holding) serveMessages(c);
  }
}

// Gives the view the text of the file it now shows: a text the surface
// cannot hold exactly (NUL bytes, or a read that failed) is shown
// read-only and never saved. Returns why it is (or "").
std::string showFile(View *v, FileText &file, bool view_only) {
  v->view_only = view_only;
  int err = 0, exact = 0;
  if (file.fd >= 0) {
    int fd = file.fd;
    file.fd = -1;
    err = v->ops->load_file(v->surface, fd, &exact);
  } else {
    exact = v->ops->set_text(v->surface, &file.data);
  }
  v->unsavable = err || !exact;
  v->read_only = view_only || v->unsavable;
  v->ops->set_read_only(v->surface, v->read_only);
  if (err) return "Can't read " + v->path + ": " + strerror(err) + ": opened read-only";
  return v->unsavable ? "The file holds bytes (NUL) this editor cannot keep: opened read-only" : "";
}

// Keeps a text the owner gave the view (session, print command, file
// dialog directory) as a string property of its window, where the owner's
// other programs can read it.
void setShellProperty(View *v, const char *name, const char *value) {
  std::string text = EdfBoundedText(value, kStatusMax);
  XtRealizeWidget(v->shell);
  Atom atom = XInternAtom(display, name, False);
  XChangeProperty(display, XtWindow(v->shell), atom, XA_STRING, 8, PropModeReplace,
                  (const unsigned char *)text.data(), (int)text.size());
}

// Window title and icon name: the file's path, as far as it fits.
void setTitle(View *v, const std::string &title) {
  std::string t = EdfBoundedText(title.c_str(), kTitleMax);
  XtVaSetValues(v->shell, XmNtitle, t.c_str(), XmNiconName, t.c_str(), NULL);
}

bool trimPending;

void trimHeap(XtPointer, XtIntervalId *) {
  trimPending = false;
  malloc_trim(0);
}

// Closes the window and tells the owner.
void closeView(View *v) {
  sendSetState(v, EDIT_CLOSE, nullptr);
  if (v->question) {
    XjtDropXftDrawings(XtParent(v->question));
    XtDestroyWidget(XtParent(v->question));
  }
  for (size_t i = 0; i < views.size(); i++)
    if (views[i] == v) views.erase(views.begin() + (long)i);
  XjtDropXftDrawings(v->shell);
  XtDestroyWidget(v->shell);
  delete v;
  // The memory of its text and widgets goes back to the system, not only
  // to the heap, once the widgets are gone (a callback's are destroyed
  // when it returns).
  if (!trimPending) {
    trimPending = true;
    XtAppAddTimeOut(app, 0, trimHeap, nullptr);
  }
}

// The owner hears TEXT as a message of the view.
void tellOwner(View *v, const std::string &text) {
  std::string value = "message " + EdfBoundedText(text.c_str(), kErrorMax);
  sendSetState(v, 0, value.c_str());
}

// Reads the view's file again into its buffer, which counts as saved;
// false (with the reason in the status line) when it cannot be read.
bool reloadView(View *v) {
  FileText file;
  std::string message;
  if (openText(v->ops, v->path, &file, &message, &v->disk) != 0) {
    v->message = message;
    showStatus(v);
    return false;
  }
  showFile(v, file, v->view_only);
  v->noticed.reset();
  return true;
}

// A question about the view's file with the answers OK, CANCEL and (when
// given) HELP, as a dialog of its window named NAME; ANSWER gets the
// view. One question at a time: another is not asked while one waits.
void askQuestion(View *v, const char *name, const char *title, const std::string &text, const char *ok,
                 const char *cancel, const char *help, XtCallbackProc answer) {
  if (v->question) {
    XtManageChild(v->question);
    return;
  }
  XmString msg = XmStringCreateLtoR((char *)text.c_str(), (char *)XmFONTLIST_DEFAULT_TAG);
  XmString okText = XmStringCreateLocalized((char *)ok);
  XmString cancelText = XmStringCreateLocalized((char *)cancel);
  XmString helpText = XmStringCreateLocalized((char *)(help ? help : "Help"));
  XmString titleText = XmStringCreateLocalized((char *)title);
  Arg args[8];
  int n = 0;
  XtSetArg(args[n], XmNmessageString, msg); n++;
  XtSetArg(args[n], XmNokLabelString, okText); n++;
  XtSetArg(args[n], XmNcancelLabelString, cancelText); n++;
  XtSetArg(args[n], XmNhelpLabelString, helpText); n++;
  XtSetArg(args[n], XmNdialogTitle, titleText); n++;
  // Nothing is written over or thrown away by the key that answers at once.
  XtSetArg(args[n], XmNdefaultButtonType, XmDIALOG_CANCEL_BUTTON); n++;
  XtSetArg(args[n], XmNautoUnmanage, False); n++;
  Widget d = XmCreateQuestionDialog(v->shell, (char *)name, args, n);
  for (XmString x : {msg, okText, cancelText, helpText, titleText}) XmStringFree(x);
  if (!help) XtUnmanageChild(XmMessageBoxGetChild(d, XmDIALOG_HELP_BUTTON));
  XtAddCallback(d, XmNokCallback, answer, v);
  XtAddCallback(d, XmNcancelCallback, answer, v);
  XtAddCallback(d, XmNhelpCallback, answer, v);
  v->question = d;
  XtManageChild(d);
}

// Ends the question being asked of V.
void endQuestion(View *v) {
  if (!v->question) return;
  XtDestroyWidget(XtParent(v->question));
  v->question = nullptr;
}

// A save held up by a change on disk: Overwrite saves, Reload takes the
// file's new text, Cancel leaves both as they are.
void changedSaveAnswer(Widget, XtPointer closure, XtPointer call) {
  View *v = (View *)closure;
  int reason = ((XmAnyCallbackStruct *)call)->reason;
  endQuestion(v);
  bool close = v->close_after;
  v->close_after = false;
  if (reason == XmCR_OK) {
    saveView(v, close, true);
  } else if (reason == XmCR_HELP) {
    if (reloadView(v)) {
      v->message = "Reloaded: the file was changed on disk";
      showStatus(v);
      // Not a save: the owner hears no "saved".
      tellOwner(v, "Not saved: " + v->path + " was changed on disk and reloaded");
    }
  } else {
    v->message = "Save cancelled: the file was changed on disk";
    showStatus(v);
    tellOwner(v, "Save cancelled: " + v->path + " was changed on disk");
  }
}

// The notice given when the window gets the focus: Reload, or keep the
// text being edited (its next save asks again).
void changedNoticeAnswer(Widget, XtPointer closure, XtPointer call) {
  View *v = (View *)closure;
  int reason = ((XmAnyCallbackStruct *)call)->reason;
  endQuestion(v);
  if (reason == XmCR_OK && reloadView(v)) {
    v->message = "Reloaded: the file was changed on disk";
    showStatus(v);
    tellOwner(v, "Reloaded " + v->path + ": it was changed on disk");
  }
}

// Asks what to do about the view's file, which another program changed
// on disk since it was loaded or saved: before a save (SAVING), or as a
// notice when the window gets the focus. WHY, when given, is what a save
// found at its end (the text may have gone into a file the name no longer
// leads to): it is said first.
void askChanged(View *v, bool saving, const std::string &why) {
  EdfStamp now = EdfFileStamp(v->path.c_str());
  std::string what = now.exists ? " was changed on disk since it was loaded."
                                 : " was removed from disk since it was loaded.";
  v->noticed = now;
  v->message = now.exists ? "Changed on disk" : "Removed from disk";
  showStatus(v);
  std::string said = why.empty() ? "" : EdfBoundedText(why.c_str(), kErrorMax) + "\n";
  if (saving)
    askQuestion(v, "changedOnDisk", "Changed on Disk",
                said + v->path + what + "\nOverwrite it with this text, reload it from disk, or cancel the save?",
                "Overwrite", "Cancel", "Reload", changedSaveAnswer);
  else
    askQuestion(v, "changedOnDisk", "Changed on Disk",
                v->path + what + "\nReload it from disk, or keep editing this text?", "Reload",
                "Keep Editing", nullptr, changedNoticeAnswer);
}

// The window got the focus: a change on disk not told yet is told.
void focusIn(Widget, XtPointer closure, XEvent *event, Boolean *) {
  View *v = (View *)closure;
  // (a save being written changes the file: it is told when it is done)
  if (event->type != FocusIn || v->question || v->saving) return;
  EdfStamp now = EdfFileStamp(v->path.c_str());
  // (a file removed from disk is told too: nothing was told yet)
  if (stillLoaded(v, now) || (v->noticed && EdfSameStamp(now, *v->noticed))) return;
  askChanged(v, false);
}

void askLeftCopy(View *v, bool tellOrphans = true);

// Keep the File removes the copy; Take the Copy saves its text as the
// file and shows it.
void leftCopyAnswer(Widget, XtPointer closure, XtPointer call) {
  View *v = (View *)closure;
  int reason = ((XmAnyCallbackStruct *)call)->reason;
  endQuestion(v);
  std::vector<std::string> copies = EdfLeftCopies(v->path.c_str());
  if (copies.empty()) return;
  const std::string &copy = copies[0];
  if (reason == XmCR_OK) {
    std::string data, message;
    if (EdfReadFile(copy.c_str(), fileLimit(v->ops), &data, &message) != 0 ||
        EdfWriteFile(v->path.c_str(), data.data(), data.size(), fileLimit(v->ops), &message) != 0) {
      v->message = message;
      showStatus(v);
      tellOwner(v, message);
      return;
    }
    reloadView(v);
    v->message = "Took the text of " + copy;
    tellOwner(v, v->message);
  } else {
    v->message = "Kept the file; removed " + copy;
  }
  unlink(copy.c_str());
  showStatus(v);
  askLeftCopy(v, false);  // the next copy, if any
}

// Asks what to do about a copy of the text left beside the view's file by
// a save that was stopped while the file was rewritten: the file may hold
// a mix of two texts. Nothing is removed unasked. With TELL_ORPHANS, the
// owner also hears of the copies left under the file's name or number by
// saves of another file (that had them before), which are named for what
// they are and never offered as this file's.
void askLeftCopy(View *v, bool tellOrphans) {
  std::vector<std::string> orphans;
  std::vector<std::string> copies = EdfLeftCopies(v->path.c_str(), tellOrphans ? &orphans : nullptr);
  for (const std::string &orphan : orphans) {
    v->message = "Not offered: " + orphan + " is an orphaned copy of an interrupted save of another file";
    tellOwner(v, "Not offered: " + orphan + " is an orphaned copy of an interrupted save of another file that had "
                 "the name or inode number of " + v->path + " (or of one that cannot be told from it); it is left "
                 "as it is");
  }
  if (copies.empty()) {
    if (!orphans.empty()) showStatus(v);
    return;
  }
  struct stat st;
  long long size = stat(copies[0].c_str(), &st) == 0 ? (long long)st.st_size : 0;
  std::string text = "A save of " + v->path + " was interrupted. The whole text it was saving (" +
                     std::to_string(size) + " bytes) is in\n" + copies[0] +
                     "\nThe file may hold part of the old text and part of the new."
                     "\nKeep the file as it is (the copy is removed), or take the copy's text?";
  v->message = "Copy of an interrupted save found";
  showStatus(v);
  tellOwner(v, "A copy of an interrupted save of " + v->path + " was found: " + copies[0]);
  askQuestion(v, "copyFound", "Interrupted Save", text, "Take the Copy", "Keep the File", nullptr,
              leftCopyAnswer);
}

void saveCb(Widget, XtPointer closure, XtPointer) { saveView((View *)closure); }

void askSaveAnswer(Widget w, XtPointer closure, XtPointer call) {
  View *v = (View *)closure;
  int reason = ((XmAnyCallbackStruct *)call)->reason;
  XtDestroyWidget(XtParent(w));
  if (reason == XmCR_CANCEL) return;
  if (reason == XmCR_OK) saveView(v, true);  // (closes it once saved)
  else closeView(v);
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
  XmString title = XmStringCreateLocalized((char *)"Question");
  XtSetArg(args[n], XmNmessageString, msg); n++;
  XtSetArg(args[n], XmNokLabelString, ok); n++;
  XtSetArg(args[n], XmNhelpLabelString, help); n++;
  XtSetArg(args[n], XmNdialogTitle, title); n++;
  Widget d = XmCreateQuestionDialog(v->shell, (char *)"saveQuestion", args, n);
  for (XmString x : {msg, ok, help, title}) XmStringFree(x);
  XtAddCallback(d, XmNokCallback, askSaveAnswer, v);
  XtAddCallback(d, XmNcancelCallback, askSaveAnswer, v);
  XtAddCallback(d, XmNhelpCallback, askSaveAnswer, v);
  XtManageChild(d);
}

// Shows the surface's word WHY in the status line (a command's answer);
// a command that went well clears what an earlier one said.
void commandSaid(View *v, const std::string &why) {
  if (!why.empty()) {
    v->message = why;
    v->commandSaid = true;
  } else if (v->commandSaid) {
    v->message.clear();
    v->commandSaid = false;
  }
  showStatus(v);
}

// The help page of the editor's window (at ANCHOR) in the help viewer.
void showHelp(View *v, const char *page, const char *anchor) {
  XtRealizeWidget(v->shell);
  XjtSetHelpData(v->shell, nullptr, page, anchor);
  XjtShowHelp(v->shell);
}

void helpCb(Widget w, XtPointer closure, XtPointer) {
  View *v = (View *)closure;
  if (!strcmp(XtName(w), "contents")) showHelp(v, "Contents", nullptr);
  else showHelp(v, "EditorWindow", !strcmp(XtName(w), "keys") ? "Keys" : nullptr);
}

// ---------------------------------------------------------------- Find and Replace

// The keys to the text (a surface without views of its own keeps them).
void focusText(View *v) {
  if (v->ops->focus) v->ops->focus(v->surface);
}

// Whether V's surface searches; the status line says when it does not.
bool searches(View *v) {
  if (!v->ops->find) commandSaid(v, "Not available in the plain text editor");
  return v->ops->find != nullptr;
}

int searchFlags(View::SearchBox &b) {
  return (XmToggleButtonGetState(b.matchCase) ? kFindCase : 0) | (XmToggleButtonGetState(b.backward) ? kFindBackward : 0);
}

std::string fieldText(Widget field) {
  char *t = XmTextFieldGetString(field);
  std::string s = t ? t : "";
  XtFree(t);
  return s;
}

// Finds the search's text again; the status line says when it is not there.
bool findNext(View *v) {
  bool found = v->ops->find(v->surface, v->lastWhat.c_str(), v->lastFlags);
  commandSaid(v, found ? "" : "Not found: " + v->lastWhat);
  return found;
}

// The buttons of the Find and Replace dialogs, told apart by name.
void searchButtonCb(Widget w, XtPointer closure, XtPointer) {
  View *v = (View *)closure;
  std::string name = XtName(w);
  bool replacing = v->replace.dialog && XtParent(w) == v->replace.dialog;
  View::SearchBox &b = replacing ? v->replace : v->find;
  if (name == "closeButton") {
    XtUnmanageChild(b.dialog);
    return;
  }
  if (name == "helpButton") {
    showHelp(v, "EditorWindow", "Search");
    return;
  }
  v->lastWhat = fieldText(b.what);
  v->lastWith = replacing ? fieldText(b.with) : "";
  v->lastFlags = searchFlags(b);
  v->lastReplaced = replacing;
  if (v->lastWhat.empty()) {
    commandSaid(v, "Type the text to find");
    return;
  }
  if (name == "replaceAllButton") {
    int n = v->ops->replace_all(v->surface, v->lastWhat.c_str(), v->lastWith.c_str(), v->lastFlags & kFindCase);
    commandSaid(v, v->read_only ? "Read-only view: nothing replaced"
                   : n == 0     ? "Not found: " + v->lastWhat
                                : "Replaced " + std::to_string(n) + (n == 1 ? " time" : " times"));
  } else {
    if (name == "replaceButton" && !v->read_only)
      v->ops->replace_selection(v->surface, v->lastWhat.c_str(), v->lastWith.c_str(), v->lastFlags);
    findNext(v);
  }
  publishMarks(v);
}

// A label and a text field, one row of a search dialog, below ABOVE.
Widget searchRow(Widget form, const char *label, const char *name, Widget above) {
  XmString xs = XmStringCreateLocalized((char *)label);
  Widget l = XtVaCreateManagedWidget("label", xmLabelWidgetClass, form, XmNlabelString, xs, XmNleftAttachment,
                                     XmATTACH_FORM, XmNleftOffset, 8, XmNwidth, 96, XmNalignment,
                                     XmALIGNMENT_BEGINNING, XmNrecomputeSize, False, NULL);
  XmStringFree(xs);
  Widget t = XtVaCreateManagedWidget(name, xmTextFieldWidgetClass, form, XmNleftAttachment, XmATTACH_WIDGET,
                                     XmNleftWidget, l, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 8,
                                     XmNcolumns, 32, NULL);
  for (Widget x : {l, t})
    XtVaSetValues(x, XmNtopAttachment, above ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget, above,
                  XmNtopOffset, 8, NULL);
  XtVaSetValues(l, XmNbottomAttachment, XmATTACH_OPPOSITE_WIDGET, XmNbottomWidget, t, NULL);
  // A field the keys go into shows its text selected: what is typed takes its place.
  XtAddCallback(t, XmNfocusCallback, [](Widget f, XtPointer, XtPointer) {
    XmTextFieldSetSelection(f, 0, XmTextFieldGetLastPosition(f), XtLastTimestampProcessed(XtDisplay(f)));
  }, nullptr);
  return t;
}

Widget searchToggle(Widget form, const char *name, const char *label, char mnemonic, Widget above, Widget left) {
  XmString xs = XmStringCreateLocalized((char *)label);
  Widget t = XtVaCreateManagedWidget(name, xmToggleButtonWidgetClass, form, XmNlabelString, xs, XmNmnemonic,
                                     (KeySym)mnemonic, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above,
                                     XmNtopOffset, 6, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 104, NULL);
  if (left) XtVaSetValues(t, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, left, XmNleftOffset, 16, NULL);
  XmStringFree(xs);
  return t;
}

struct DialogButton {
  const char *name, *label;
  char mnemonic;
};

// The row of BUTTONS at the foot of the form dialog FORM, below ABOVE and
// a separator: the first is the default, "closeButton" the one Escape
// presses; each calls CB with CLOSURE.
void buttonRow(Widget form, Widget above, const std::vector<DialogButton> &buttons, XtCallbackProc cb,
               XtPointer closure) {
  Widget sep = XtVaCreateManagedWidget("separator", xmSeparatorWidgetClass, form, XmNtopAttachment,
                                       XmATTACH_WIDGET, XmNtopWidget, above, XmNtopOffset, 6, XmNleftAttachment,
                                       XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, NULL);
  Widget left = nullptr;
  for (const DialogButton &k : buttons) {
    XmString xs = XmStringCreateLocalized((char *)k.label);
    Widget p = XtVaCreateManagedWidget(k.name, xmPushButtonWidgetClass, form, XmNlabelString, xs, XmNmnemonic,
                                       (KeySym)k.mnemonic, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, sep,
                                       XmNtopOffset, 6, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 8,
                                       XmNleftAttachment, left ? XmATTACH_WIDGET : XmATTACH_FORM, XmNleftWidget,
                                       left, XmNleftOffset, 8, XmNwidth, 96, NULL);
    XmStringFree(xs);
    XtAddCallback(p, XmNactivateCallback, cb, closure);
    if (!left) XtVaSetValues(form, XmNdefaultButton, p, NULL);
    left = p;
  }
  XtVaSetValues(form, XmNcancelButton, XtNameToWidget(form, "closeButton"), NULL);
}

// A form dialog NAME of V's window titled TITLE.
Widget formDialog(View *v, const char *name, const char *title) {
  XmString xs = XmStringCreateLocalized((char *)title);
  Widget d = XmCreateFormDialog(v->shell, (char *)name, nullptr, 0);
  XtVaSetValues(d, XmNdialogTitle, xs, XmNautoUnmanage, False, XmNhorizontalSpacing, 8, NULL);
  XmStringFree(xs);
  return d;
}

// The Find dialog, or with REPLACING the Replace dialog, of V: made the
// first time, then shown again with the search it ran last.
void showSearch(View *v, bool replacing) {
  View::SearchBox &b = replacing ? v->replace : v->find;
  if (!b.dialog) {
    b.dialog = formDialog(v, replacing ? "replaceDialog" : "findDialog", replacing ? "Replace" : "Find");
    b.what = searchRow(b.dialog, "Find:", "what", nullptr);
    Widget last = b.what;
    if (replacing) last = b.with = searchRow(b.dialog, "Replace with:", "with", b.what);
    b.matchCase = searchToggle(b.dialog, "matchCase", "Match case", 'M', last, nullptr);
    b.backward = searchToggle(b.dialog, "backward", "Backward", 'B', last, b.matchCase);
    // (named apart from the menu items, which the keys find by name)
    std::vector<DialogButton> buttons = {{"findButton", "Find", 'F'}};
    if (replacing)
      buttons.insert(buttons.end(), {{"replaceButton", "Replace", 'R'}, {"replaceAllButton", "Replace All", 'A'}});
    buttons.insert(buttons.end(), {{"closeButton", "Close", 'C'}, {"helpButton", "Help", 'H'}});
    buttonRow(b.dialog, b.matchCase, buttons, searchButtonCb, v);
  }
  std::string what = v->lastWhat.empty() && v->ops->word ? v->ops->word(v->surface) : v->lastWhat;
  XmTextFieldSetString(b.what, (char *)what.c_str());
  if (replacing) XmTextFieldSetString(b.with, (char *)v->lastWith.c_str());
  XtManageChild(b.dialog);
  XmProcessTraversal(b.what, XmTRAVERSE_CURRENT);
  XmTextFieldSetSelection(b.what, 0, XmTextFieldGetLastPosition(b.what), CurrentTime);
}

void findCb(Widget, XtPointer closure, XtPointer) {
  if (searches((View *)closure)) showSearch((View *)closure, false);
}
void replaceCb(Widget, XtPointer closure, XtPointer) {
  if (searches((View *)closure)) showSearch((View *)closure, true);
}

// Find/Replace Next: the last search again; after a replace the text
// found is replaced first.
void searchNextCb(Widget, XtPointer closure, XtPointer) {
  View *v = (View *)closure;
  if (!searches(v)) return;
  if (v->lastWhat.empty()) {
    showSearch(v, false);
    return;
  }
  if (v->lastReplaced && !v->read_only)
    v->ops->replace_selection(v->surface, v->lastWhat.c_str(), v->lastWith.c_str(), v->lastFlags);
  findNext(v);
  publishMarks(v);
}

// ---------------------------------------------------------------- files and tags

View *createView(const std::string &path, Client *owner, long orig_id);

// Opens PATH for the user in a window of its own (no client owns it) or
// shows the window that holds it, at LINE when it is above 0, else at
// the first TEXT; FROM's status line tells what went wrong.
View *openLocal(View *from, const std::string &name, long line, const std::string &text) {
  char real[PATH_MAX];
  std::string path = realpath(name.c_str(), real) ? real : name;
  View *v = nullptr;
  for (View *w : views)
    if (w->path == path) v = w;
  if (!v) {
    FileText file;
    std::string message;
    EdfStamp stamp;
    if (openText(surfaceOps, path, &file, &message, &stamp) != 0) {
      commandSaid(from, message);
      return nullptr;
    }
    v = createView(path, nullptr, 0);
    std::string why = showFile(v, file, false);
    v->disk = stamp;
    v->ops->set_language(v->surface, "", v->path.c_str());
    if (v->unsavable) v->message = why;
    showStatus(v);
    XtRealizeWidget(v->shell);
  }
  XtMapWidget(v->shell);
  XRaiseWindow(display, XtWindow(v->shell));
  if (line > 0) {
    v->line = std::min(line, kMaxLine);
    v->ops->select_line(v->surface, v->line);
  } else if (!text.empty() && v->ops->find) {
    v->ops->go_to_line(v->surface, 1, 0);
    v->ops->find(v->surface, text.c_str(), kFindCase);
  }
  publishMarks(v);
  if (v != from) askLeftCopy(v);
  return v;
}

void openChosenCb(Widget w, XtPointer closure, XtPointer call) {
  View *v = (View *)closure;
  char *file = nullptr;
  XmStringGetLtoR(((XmFileSelectionBoxCallbackStruct *)call)->value, (char *)XmFONTLIST_DEFAULT_TAG, &file);
  std::string path = file ? file : "";
  XtFree(file);
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    commandSaid(v, "Not a file: " + path);
    return;
  }
  XtUnmanageChild(w);
  openLocal(v, path, 0, "");
}

void unmanageCb(Widget w, XtPointer, XtPointer) { XtUnmanageChild(w); }

typedef Widget (*DialogMaker)(Widget, String, ArgList, Cardinal);

// The part of the window's help page that each dialog's Help shows.
void dialogHelpCb(Widget w, XtPointer closure, XtPointer) {
  static const std::map<std::string, const char *> anchors = {
      {"openFile", "Files"}, {"symbolDefinition", "Tags"}, {"symbolNavigator", "Symbols"}};
  auto at = anchors.find(XtName(w));
  showHelp((View *)closure, "EditorWindow", at == anchors.end() ? nullptr : at->second);
}

// The dialog NAME of V's window, made by MAKE the first time (*MADE) with
// the title TITLE, the labels TEXTS and the resource values VALUES.
Widget viewDialog(View *v, const char *name, DialogMaker make, const char *title,
                  std::initializer_list<std::pair<const char *, const char *>> texts,
                  std::initializer_list<std::pair<const char *, XtArgVal>> values, bool *made) {
  Widget d = XtNameToWidget(v->shell, (std::string("*") + name).c_str());
  *made = !d;
  if (d) return d;
  std::vector<Arg> args;
  std::vector<XmString> strings;
  auto text = [&](const char *resource, const char *value) {
    strings.push_back(XmStringCreateLocalized((char *)value));
    args.push_back({(String)resource, (XtArgVal)strings.back()});
  };
  text(XmNdialogTitle, title);
  for (auto &t : texts) text(t.first, t.second);
  for (auto &a : values) args.push_back({(String)a.first, a.second});
  d = make(v->shell, (char *)name, args.data(), (Cardinal)args.size());
  for (XmString x : strings) XmStringFree(x);
  XtAddCallback(d, XmNhelpCallback, dialogHelpCb, v);
  return d;
}

void openFileCb(Widget, XtPointer closure, XtPointer) {
  View *v = (View *)closure;
  std::string dir = v->path.substr(0, v->path.rfind('/') + 1) + "*";
  bool made;
  Widget d = viewDialog(v, "openFile", XmCreateFileSelectionDialog, "Open File", {{XmNdirMask, dir.c_str()}}, {},
                        &made);
  if (made) {
    XtAddCallback(d, XmNokCallback, openChosenCb, v);
    XtAddCallback(d, XmNcancelCallback, unmanageCb, nullptr);
  }
  XtManageChild(d);
}

// The tags files that name the view's symbols: TAGS and tags in the
// file's folder and each folder above it.
std::vector<std::string> tagsFiles(View *v) {
  std::vector<std::string> out;
  std::string dir = v->path.substr(0, v->path.rfind('/'));
  for (;;) {
    for (const char *name : {"/TAGS", "/tags"})
      if (access((dir + name).c_str(), R_OK) == 0) out.push_back(dir + name);
    if (dir.empty()) break;
    dir = dir.substr(0, dir.rfind('/'));
  }
  return out;
}

struct TagPlace {
  std::string file, text;
  long line;
};

// Where the tags files define TAG (files as paths from here).
std::vector<TagPlace> tagPlaces(View *v, const std::string &tag) {
  std::vector<std::string> names = tagsFiles(v);
  std::vector<const char *> list;
  for (const std::string &n : names) list.push_back(n.c_str());
  list.push_back(nullptr);
  char **files = nullptr, **texts = nullptr, **from = nullptr;
  long *lines = nullptr;
  int n = tag.empty() || names.empty() ? 0
                                       : BeditorDoJumpToTag(tag.c_str(), list.data(), &files, &lines, &texts, &from,
                                                            nullptr, nullptr);
  std::vector<TagPlace> out;
  for (int i = 0; i < n; i++) {
    std::string file = files[i], base = from[i];
    if (file[0] != '/') file = base.substr(0, base.rfind('/') + 1) + file;
    out.push_back({file, texts[i] ? texts[i] : "", lines[i]});
  }
  if (n > 0) BeditorFreeTagPlaces(n, files, lines, texts, from);
  return out;
}

// Opens the first definition of TAG; the status line tells how many there are.
void jumpToTag(View *v, const std::string &tag) {
  std::vector<TagPlace> places = tagPlaces(v, tag);
  if (tag.empty()) {
    commandSaid(v, "No symbol at the cursor");
    return;
  }
  if (places.empty()) {
    commandSaid(v, "No definition of " + tag + " in the tags files (TAGS, tags) of this folder and above");
    return;
  }
  View *to = openLocal(v, places[0].file, places[0].line, places[0].text);
  if (to)
    commandSaid(to, places.size() == 1 ? "Definition of " + tag
                                       : "Definition of " + tag + ": the first of " + std::to_string(places.size()));
}

std::string wordOf(View *v) { return v->ops->word ? v->ops->word(v->surface) : ""; }

// The buttons of the Jump to Tag dialog.
void tagButtonCb(Widget w, XtPointer closure, XtPointer) {
  View *v = (View *)closure;
  std::string name = XtName(w);
  if (name == "helpButton") {
    showHelp(v, "EditorWindow", "Tags");
    return;
  }
  std::string tag = fieldText(XtNameToWidget(XtParent(w), "tag"));
  XtUnmanageChild(XtParent(w));
  if (name == "jumpButton") jumpToTag(v, tag);
}

// Jump to Tag...: asks for the tag, offering the word at the cursor.
void jumpToTagCb(Widget, XtPointer closure, XtPointer) {
  View *v = (View *)closure;
  Widget d = XtNameToWidget(v->shell, "*jumpToTag");
  if (!d) {
    d = formDialog(v, "jumpToTag", "Jump to Tag");
    Widget field = searchRow(d, "Tag:", "tag", nullptr);
    buttonRow(d, field, {{"jumpButton", "Jump", 'J'}, {"closeButton", "Close", 'C'}, {"helpButton", "Help", 'H'}},
              tagButtonCb, v);
  }
  Widget field = XtNameToWidget(d, "tag");
  XmTextFieldSetString(field, (char *)wordOf(v).c_str());
  XtManageChild(d);
  XmProcessTraversal(field, XmTRAVERSE_CURRENT);
  XmTextFieldSetSelection(field, 0, XmTextFieldGetLastPosition(field), CurrentTime);
}

void jumpToFileCb(Widget, XtPointer closure, XtPointer) {
  View *v = (View *)closure;
  jumpToTag(v, wordOf(v));
}

// Shows where the tags files define the symbol at the cursor.
void showDefinitionCb(Widget, XtPointer closure, XtPointer) {
  View *v = (View *)closure;
  std::string tag = wordOf(v);
  std::vector<TagPlace> places = tagPlaces(v, tag);
  if (places.empty()) {
    jumpToTag(v, tag);  // says why
    return;
  }
  std::string text;
  for (const TagPlace &p : places)
    text += p.file + ":" + (p.line > 0 ? std::to_string(p.line) + ": " : " ") + EdfBoundedText(p.text.c_str(), 200) + "\n";
  text.pop_back();
  bool made;
  Widget d = viewDialog(v, "symbolDefinition", XmCreateInformationDialog, "Symbol Definition", {}, {}, &made);
  if (made) XtUnmanageChild(XmMessageBoxGetChild(d, XmDIALOG_CANCEL_BUTTON));
  XmString xs = XmStringCreateLtoR((char *)(tag + " is defined at\n" + text).c_str(), (char *)XmFONTLIST_DEFAULT_TAG);
  XtVaSetValues(d, XmNmessageString, xs, NULL);
  XmStringFree(xs);
  XtManageChild(d);
  commandSaid(v, "");
}

void manPageCb(Widget, XtPointer closure, XtPointer) {
  View *v = (View *)closure;
  std::string word = wordOf(v);
  if (word.empty()) {
    commandSaid(v, "No symbol at the cursor");
    return;
  }
  XtRealizeWidget(v->shell);
  XjtSetHelpData(v->shell, "-man", word.c_str(), nullptr);
  XjtShowHelp(v->shell);
}

// ---------------------------------------------------------------- functions

// The functions of the text into LIST, their lines into LINES.
void listFunctions(View *v, Widget list, std::vector<int> *lines) {
  XmListDeleteAllItems(list);
  lines->clear();
  if (!v->ops->functions) return;
  for (const EditorFunction &f : v->ops->functions(v->surface)) {
    // With the kind of function its language names it, where it does.
    std::string label = f.kind.empty() ? f.name : f.name + "  (" + f.kind + ")";
    XmString xs = XmStringCreateLocalized((char *)EdfBoundedText(label.c_str(), kMenuItemMax).c_str());
    XmListAddItemUnselected(list, xs, 0);
    XmStringFree(xs);
    lines->push_back(f.line);
  }
}

// A function chosen in a list of LINES: the view goes to it.
void goToChosen(View *v, Widget list, const std::vector<int> &lines) {
  int *pos = nullptr, count = 0;
  if (!XmListGetSelectedPos(list, &pos, &count) || count < 1) return;
  size_t at = (size_t)pos[0] - 1;
  XtFree((char *)pos);
  if (at >= lines.size()) return;
  v->line = lines[at];
  v->ops->go_to_line(v->surface, v->line, 0);
  commandSaid(v, "");
}

std::map<Widget, std::vector<int>> navigatorLines;

void navigatorChosenCb(Widget w, XtPointer closure, XtPointer) {
  View *v = (View *)closure;
  Widget list = XmSelectionBoxGetChild(w, XmDIALOG_LIST);
  goToChosen(v, list, navigatorLines[w]);
  XtUnmanageChild(w);
  focusText(v);
}

// The Symbol Navigator: the functions of the text; the one chosen is shown.
void navigatorCb(Widget, XtPointer closure, XtPointer) {
  View *v = (View *)closure;
  bool made;
  Widget d = viewDialog(v, "symbolNavigator", XmCreateSelectionDialog, "Symbol Navigator",
                        {{XmNlistLabelString, "Functions:"}, {XmNokLabelString, "Go To"}, {XmNcancelLabelString, "Close"}},
                        {{XmNautoUnmanage, False}, {XmNlistVisibleItemCount, 12}}, &made);
  if (made) {
    XtUnmanageChild(XmSelectionBoxGetChild(d, XmDIALOG_APPLY_BUTTON));
    XtUnmanageChild(XmSelectionBoxGetChild(d, XmDIALOG_TEXT));
    XtUnmanageChild(XmSelectionBoxGetChild(d, XmDIALOG_SELECTION_LABEL));
    XtAddCallback(d, XmNokCallback, navigatorChosenCb, v);
    XtAddCallback(d, XmNcancelCallback, unmanageCb, nullptr);
    XtAddCallback(d, XtNdestroyCallback, [](Widget w, XtPointer, XtPointer) { navigatorLines.erase(w); }, nullptr);
  }
  Widget list = XmSelectionBoxGetChild(d, XmDIALOG_LIST);
  listFunctions(v, list, &navigatorLines[d]);
  if (navigatorLines[d].empty()) {
    commandSaid(v, "No functions in this text");
    return;
  }
  XmListSelectPos(list, 1, False);
  XtManageChild(d);
  XmProcessTraversal(list, XmTRAVERSE_CURRENT);
}

// ---------------------------------------------------------------- the language's services

Widget addButton(Widget menu, const char *name, XtCallbackProc cb, XtPointer closure);
void setLabel(Widget w, const char *label, char mnemonic);

// What a Complete Symbol list offers: the words and the length of the
// word they complete.
struct Offered {
  std::vector<std::string> words;
  size_t prefix;
};
std::map<Widget, Offered> offered;

void completionChosenCb(Widget w, XtPointer closure, XtPointer) {
  View *v = (View *)closure;
  Widget list = XmSelectionBoxGetChild(w, XmDIALOG_LIST);
  int *pos = nullptr, count = 0;
  const Offered &o = offered[w];
  if (XmListGetSelectedPos(list, &pos, &count) && count > 0 && (size_t)pos[0] - 1 < o.words.size())
    v->ops->insert(v->surface, o.words[(size_t)pos[0] - 1].c_str() + o.prefix);
  XtFree((char *)pos);
  XtUnmanageChild(w);
  focusText(v);
  commandSaid(v, "");
}

// Complete Symbol: the language module's words that complete the word
// before the cursor (of the text and of the files it includes). One is
// typed at once; of several, what they share is typed and a list offers
// them.
void completeCb(Widget, XtPointer closure, XtPointer) {
  View *v = (View *)closure;
  if (!v->ops->completions) {
    commandSaid(v, "No completion in this window");
    return;
  }
  if (v->read_only || v->saving) {
    commandSaid(v, "Read-only view: nothing changed");
    return;
  }
  std::string why;
  int prefix = 0;
  std::vector<std::string> words = v->ops->completions(v->surface, &prefix, &why);
  if (words.empty()) {
    commandSaid(v, why);
    return;
  }
  // What the words share beyond the typed word is typed at once.
  size_t shared = words[0].size();
  for (const std::string &w : words) {
    size_t n = 0;
    while (n < shared && n < w.size() && w[n] == words[0][n]) n++;
    shared = n;
  }
  if (shared > (size_t)prefix) {
    v->ops->insert(v->surface, words[0].substr((size_t)prefix, shared - (size_t)prefix).c_str());
    prefix = (int)shared;
  }
  if (words.size() == 1) {
    commandSaid(v, "");
    return;
  }
  bool made;
  Widget d = viewDialog(v, "completion", XmCreateSelectionDialog, "Complete Symbol",
                        {{XmNlistLabelString, "Words:"}, {XmNokLabelString, "Insert"}, {XmNcancelLabelString, "Close"}},
                        {{XmNautoUnmanage, False}, {XmNlistVisibleItemCount, 12},
                         {XmNdialogStyle, XmDIALOG_PRIMARY_APPLICATION_MODAL}},
                        &made);
  if (made) {
    XtUnmanageChild(XmSelectionBoxGetChild(d, XmDIALOG_APPLY_BUTTON));
    XtUnmanageChild(XmSelectionBoxGetChild(d, XmDIALOG_TEXT));
    XtUnmanageChild(XmSelectionBoxGetChild(d, XmDIALOG_SELECTION_LABEL));
    XtAddCallback(d, XmNokCallback, completionChosenCb, v);
    XtAddCallback(d, XmNcancelCallback, [](Widget w, XtPointer c, XtPointer) {
      XtUnmanageChild(w);
      focusText((View *)c);
    }, v);
    XtAddCallback(d, XtNdestroyCallback, [](Widget w, XtPointer, XtPointer) { offered.erase(w); }, nullptr);
  }
  Widget list = XmSelectionBoxGetChild(d, XmDIALOG_LIST);
  XmListDeleteAllItems(list);
  for (const std::string &w : words) {
    XmString xs = XmStringCreateLocalized((char *)EdfBoundedText(w.c_str(), kMenuItemMax).c_str());
    XmListAddItemUnselected(list, xs, 0);
    XmStringFree(xs);
  }
  offered[d] = {words, (size_t)prefix};
  XmListSelectPos(list, 1, False);
  XtManageChild(d);
  XmProcessTraversal(list, XmTRAVERSE_CURRENT);
  commandSaid(v, std::to_string(words.size()) + " words begin with " + words[0].substr(0, (size_t)prefix));
}

void commentStyleCb(Widget w, XtPointer closure, XtPointer) {
  View *v = (View *)closure;
  XtPointer style = nullptr;
  XtVaGetValues(w, XmNuserData, &style, NULL);
  std::string why;
  v->ops->command(v->surface, ("comment " + std::to_string((long)style)).c_str(), &why);
  commandSaid(v, why);
}

// Edit > Comment: an entry for each comment style of the text's language.
void fillCommentMenu(View *v) {
  if (!v->commentMenu) return;
  WidgetList children = nullptr;
  Cardinal count = 0;
  XtVaGetValues(v->commentMenu, XmNchildren, &children, XmNnumChildren, &count, NULL);
  std::vector<Widget> old(children, children + count);
  for (Widget w : old) XtDestroyWidget(w);
  std::vector<std::string> styles;
  if (v->ops->comment_styles) styles = v->ops->comment_styles(v->surface);
  for (size_t i = 0; i < styles.size(); i++) {
    Widget b = addButton(v->commentMenu, ("commentStyle" + std::to_string(i)).c_str(), commentStyleCb, v);
    setLabel(b, EdfBoundedText(styles[i].c_str(), kMenuItemMax).c_str(), 0);
    XtVaSetValues(b, XmNuserData, (XtPointer)(long)i, NULL);
  }
  if (styles.empty()) {
    Widget b = addButton(v->commentMenu, "noCommentStyles", commentStyleCb, v);
    setLabel(b, "No comment styles for this language", 0);
    XtSetSensitive(b, False);
  }
  XjtGiveMnemonics(v->commentMenu);
}

// ---------------------------------------------------------------- panes and the object panel

// Lays the window out with the object panel at SIDE (0: none).
void placePanel(View *v, int side) {
  v->panelSide = side;
  Widget editor = v->ops->frame(v->surface), panel = v->panelFrame;
  if (side == 0) {
    XtUnmanageChild(panel);
  } else {
    listFunctions(v, v->panel, &v->panelLines);
  }
  auto attach = [](Widget w, unsigned char top, Widget topW, unsigned char bottom, Widget bottomW,
                   unsigned char left, Widget leftW, unsigned char right, Widget rightW) {
    XtVaSetValues(w, XmNtopAttachment, top, XmNtopWidget, topW, XmNbottomAttachment, bottom, XmNbottomWidget,
                  bottomW, XmNleftAttachment, left, XmNleftWidget, leftW, XmNrightAttachment, right,
                  XmNrightWidget, rightW, NULL);
  };
  const unsigned char F = XmATTACH_FORM, W = XmATTACH_WIDGET, N = XmATTACH_NONE;
  Widget st = v->status;
  // The editor first lets go of the panel, so that no attachment goes round.
  attach(editor, F, nullptr, W, st, F, nullptr, F, nullptr);
  switch (side) {
    case 1: attach(panel, F, nullptr, W, st, F, nullptr, N, nullptr); break;
    case 2: attach(panel, F, nullptr, W, st, N, nullptr, F, nullptr); break;
    case 3: attach(panel, F, nullptr, N, nullptr, F, nullptr, F, nullptr); break;
    case 4: attach(panel, N, nullptr, W, st, F, nullptr, F, nullptr); break;
  }
  if (side) {
    if (side <= 2) XtVaSetValues(panel, XmNwidth, 180, NULL);
    else XtVaSetValues(panel, XmNheight, 110, NULL);
    XtManageChild(panel);
  }
  switch (side) {
    case 1: attach(editor, F, nullptr, W, st, W, panel, F, nullptr); break;
    case 2: attach(editor, F, nullptr, W, st, F, nullptr, W, panel); break;
    case 3: attach(editor, W, panel, W, st, F, nullptr, F, nullptr); break;
    case 4: attach(editor, F, nullptr, W, panel, F, nullptr, F, nullptr); break;
  }
  if (side == 0) focusText(v);
}

void panelCb(Widget w, XtPointer closure, XtPointer) {
  View *v = (View *)closure;
  static const char *const names[] = {"object_panel_off", "object_panel_left", "object_panel_right",
                                      "object_panel_up", "object_panel_down"};
  for (int i = 0; i < 5; i++)
    if (!strcmp(XtName(w), names[i])) placePanel(v, i);
  commandSaid(v, "");
}

void panelChosenCb(Widget w, XtPointer closure, XtPointer) {
  View *v = (View *)closure;
  goToChosen(v, w, v->panelLines);
  publishMarks(v);
}

// Moves the keys between the views of the text and the object panel.
void navigateCb(Widget w, XtPointer closure, XtPointer) {
  View *v = (View *)closure;
  std::string name = XtName(w);
  bool inPanel = XmGetFocusWidget(v->shell) == v->panel;
  int side = v->panelSide;
  // the side that leads into the panel, and the one back out of it
  int in = name == "navigate_left" ? 1 : name == "navigate_right" ? 2 : name == "navigate_up" ? 3 : 4;
  int out = in == 1 ? 2 : in == 2 ? 1 : in == 3 ? 4 : 3;
  std::string why;
  if (inPanel && side == out) {
    focusText(v);
  } else if (!inPanel && (in == 3 || in == 4) &&
             v->ops->command(v->surface, in == 3 ? "paneUp" : "paneDown", &why)) {
  } else if (!inPanel && side == in) {
    XmProcessTraversal(v->panel, XmTRAVERSE_CURRENT);
    why.clear();
  } else {
    commandSaid(v, why.empty() ? "Nothing there to go to" : why);
    publishMarks(v);
    return;
  }
  commandSaid(v, "");
}

// Goto Current File View: the keys back to the text, the window on top.
// Tools > Compare with Saved: the text beside the file as it is on disk,
// in a window of the surface's own.
void compareSavedCb(Widget, XtPointer closure, XtPointer) {
  View *v = (View *)closure;
  if (!v->ops->compare) {
    commandSaid(v, "Not available in the plain text editor");
    return;
  }
  std::string saved, message;
  if (EdfReadFile(v->path.c_str(), fileLimit(v->ops), &saved, &message) != 0) {
    commandSaid(v, message);
    return;
  }
  size_t slash = v->path.rfind('/');
  std::string title = EdfBoundedText(("Changes of " + v->path.substr(slash + 1) + " since saved").c_str(), kTitleMax);
  std::string why;
  v->ops->compare(v->surface, saved, title.c_str(), &why);
  commandSaid(v, why);
}

void currentViewCb(Widget, XtPointer closure, XtPointer) {
  View *v = (View *)closure;
  XtMapWidget(v->shell);
  XRaiseWindow(display, XtWindow(v->shell));
  focusText(v);
  commandSaid(v, "");
}

// ---------------------------------------------------------------- menus

Widget addButton(Widget menu, const char *name, XtCallbackProc cb, XtPointer closure) {
  Widget b = XmCreatePushButton(menu, (char *)name, nullptr, 0);
  XtAddCallback(b, XmNactivateCallback, cb, closure);
  XtManageChild(b);
  return b;
}

void commandCb(Widget w, XtPointer closure, XtPointer);

// The editor's own menus, as the IDE's windows show theirs: each title
// and item with a letter of its own in its menu. Menus and buttons are
// named as the editor's key bindings name them, so that their keys reach
// them from inside the editor; the description finds the key. An entry
// runs the surface's command ACTION, or else the server's PROC; one
// without either is a cascade to the menu NAME, one without a name a
// separator.
struct MenuEntry {
  const char *menu, *name, *label;
  char mnemonic;
  const char *description, *action;
  XtCallbackProc proc;
};
const struct {
  const char *cascade, *menu, *title;
  char mnemonic;
} kMenus[] = {
    {"File", "fileMenu", "File", 'F'},         {"editCascade", "editMenu", "Edit", 'E'},
    {"searchCascade", "searchMenu", "Search", 'S'}, {"viewCascade", "viewMenu", "View", 'V'},
    {"toolsCascade", "toolsMenu", "Tools", 'T'}, {"helpCascade", "helpMenu", "Help", 'H'},
};
const MenuEntry kMenuEntries[] = {
    // Save first: the item a user reaches for most, at the top of the menu
    {"fileMenu", "save_current", "Save", 'S', "Save File", nullptr, saveCb},
    {"fileMenu", "open_file", "Open File...", 'O', "Open File", nullptr, openFileCb},
    {"fileMenu", "", "", 0, nullptr, nullptr, nullptr},
    {"fileMenu", "close", "Close", 'C', "Close Current View", nullptr, closeCb},
    {"fileMenu", "exit", "Close Window", 'W', "Close Window", nullptr, closeCb},
    {"editMenu", "undo", "Undo", 'U', "Undo", "undo", nullptr},
    {"editMenu", "redo", "Redo", 'R', "Redo", "redo", nullptr},
    {"editMenu", "", "", 0, nullptr, nullptr, nullptr},
    {"editMenu", "cut", "Cut", 't', "Cut", "cutToClipboard", nullptr},
    {"editMenu", "copy", "Copy", 'C', "Copy", "copyToClipboard", nullptr},
    {"editMenu", "paste", "Paste", 'P', "Paste", "pasteFromClipboard", nullptr},
    {"editMenu", "", "", 0, nullptr, nullptr, nullptr},
    {"editMenu", "upperCase", "To Upper Case", 'e', "To Upper Case", "upperCase", nullptr},
    {"editMenu", "lowerCase", "To Lower Case", 'L', "To Lower Case", "lowerCase", nullptr},
    {"editMenu", "complete", "Complete Symbol", 'S', "Complete Symbol", nullptr, completeCb},
    {"editMenu", "commentMenu", "Comment", 'm', nullptr, nullptr, nullptr},
    {"editMenu", "uncomment", "Uncomment", 'n', nullptr, "uncomment", nullptr},
    {"searchMenu", "search", "Find...", 'F', "Find", nullptr, findCb},
    {"searchMenu", "replace", "Replace...", 'R', "Replace", nullptr, replaceCb},
    {"searchMenu", "sr_next", "Find/Replace Next", 'N', "Find/Replace Next", nullptr, searchNextCb},
    {"searchMenu", "", "", 0, nullptr, nullptr, nullptr},
    {"searchMenu", "function_prev", "Previous Function", 'P', "Goto Prev Function", "functionPrev", nullptr},
    {"searchMenu", "function_next", "Next Function", 'x', "Goto Next Function", "functionNext", nullptr},
    {"searchMenu", "bm_prev", "Previous Bookmark", 'o', "Goto Previous Bookmark", "prevBookmark", nullptr},
    {"searchMenu", "bm_next", "Next Bookmark", 'k', "Goto Next Bookmark", "nextBookmark", nullptr},
    {"searchMenu", "", "", 0, nullptr, nullptr, nullptr},
    {"searchMenu", "flash_brackets", "Flash Matching Bracket", 'l', "Flash Matching Brackets", "flashBracket", nullptr},
    {"searchMenu", "goto_bracket", "Jump to Matching Bracket", 'J', "Jump To Matching Bracket", "gotoBracket", nullptr},
    {"searchMenu", "jumptotag", "Jump to Tag...", 'T', "Jump to Tag", nullptr, jumpToTagCb},
    {"viewMenu", "split", "Split View", 'S', "Split Current View", "split", nullptr},
    {"viewMenu", "remove", "Remove View Pane", 'R', "Remove Current View Pane", "removePane", nullptr},
    {"viewMenu", "", "", 0, nullptr, nullptr, nullptr},
    {"viewMenu", "navigate_left", "Navigate Left", 'L', "Navigate Panels Left", nullptr, navigateCb},
    {"viewMenu", "navigate_right", "Navigate Right", 'h', "Navigate Panels Right", nullptr, navigateCb},
    {"viewMenu", "navigate_up", "Navigate Up", 'U', "Navigate Panels Up", nullptr, navigateCb},
    {"viewMenu", "navigate_down", "Navigate Down", 'D', "Navigate Panels Down", nullptr, navigateCb},
    {"viewMenu", "goto_current_view", "Go to File View", 'G', "Goto Current File View", nullptr, currentViewCb},
    {"viewMenu", "", "", 0, nullptr, nullptr, nullptr},
    {"viewMenu", "objectPanelMenu", "Object Panel", 'O', nullptr, nullptr, nullptr},
    {"objectPanelMenu", "object_panel_left", "On the Left", 'L', "Put Object Panels on the Left", nullptr, panelCb},
    {"objectPanelMenu", "object_panel_right", "On the Right", 'R', "Put Object Panels on the Right", nullptr, panelCb},
    {"objectPanelMenu", "object_panel_up", "At the Top", 'T', "Put ObjectPanels Up", nullptr, panelCb},
    {"objectPanelMenu", "object_panel_down", "At the Bottom", 'B', "Put Object Panels Down", nullptr, panelCb},
    {"objectPanelMenu", "object_panel_off", "Off", 'O', "Turn Object Panels Off", nullptr, panelCb},
    {"viewMenu", "collapseMenu", "Collapse", 'C', nullptr, nullptr, nullptr},
    {"collapseMenu", "collapse_functions", "Collapse All Functions", 'A', "Collapse All Functions", "collapseFunctions", nullptr},
    {"collapseMenu", "expand_all", "Expand All", 'E', "Expand All", "expandAll", nullptr},
    {"collapseMenu", "remove_all_collapses", "Remove All Collapse Marks", 'M', "Remove All Collapse Marks", "removeAllCollapses", nullptr},
    {"collapseMenu", "collapse_sel", "Collapse Selection", 'S', "Collapse Selection", "collapseSelection", nullptr},
    {"collapseMenu", "collapse_bracket_block", "Collapse Block", 'B', "Collapse Block", "collapseBlock", nullptr},
    {"collapseMenu", "collapse", "Collapse Current Function", 'F', "Collapse Current Function", "collapseFunction", nullptr},
    {"collapseMenu", "toggle_function", "Toggle Function Mark", 'T', "Toggle Current Function Mark", "toggleFunction", nullptr},
    {"collapseMenu", "remove_collapse", "Remove Collapse Mark", 'R', "Remove Collapse Mark", "removeCollapse", nullptr},
    {"toolsMenu", "popupSourceBrowser", "Symbol Navigator...", 'N', "Popup Symbol Navigator", nullptr, navigatorCb},
    {"toolsMenu", "jumpToDefinition", "Show Symbol Definition", 'D', "Show Symbol Definition", nullptr, showDefinitionCb},
    {"toolsMenu", "jumpToFile", "Open Symbol Definition", 'O', "Open File On The Symbol Definition", nullptr, jumpToFileCb},
    {"toolsMenu", "man", "Man Page for Symbol", 'M', "Open Man Page For The Symbol", nullptr, manPageCb},
    {"toolsMenu", "copyPrototype", "Copy Prototype", 'P', nullptr, "copyPrototype", nullptr},
    {"toolsMenu", "", "", 0, nullptr, nullptr, nullptr},
    {"toolsMenu", "compare_saved", "Compare with Saved", 'C', nullptr, nullptr, compareSavedCb},
    {"helpMenu", "onWindow", "On Window...", 'W', nullptr, nullptr, helpCb},
    {"helpMenu", "keys", "Keys...", 'K', nullptr, nullptr, helpCb},
    {"helpMenu", "contents", "Contents...", 'C', nullptr, nullptr, helpCb},
};

// Runs the editor command of a menu button on its view.
void commandCb(Widget w, XtPointer closure, XtPointer) {
  View *v = (View *)closure;
  for (const MenuEntry &e : kMenuEntries)
    if (e.action && !strcmp(XtName(w), e.name)) {
      std::string why;
      v->ops->command(v->surface, e.action, &why);
      commandSaid(v, why);
    }
}

void setLabel(Widget w, const char *label, char mnemonic) {
  XmString xs = XmStringCreateLocalized((char *)label);
  XtVaSetValues(w, XmNlabelString, xs, XmNmnemonic, (KeySym)mnemonic, NULL);
  XmStringFree(xs);
}

// The menus of V's menu bar; the buttons that have keys go to BUTTONS
// with their descriptions.
void createMenus(View *v, std::vector<std::pair<Widget, const char *>> *buttons) {
  std::map<std::string, Widget> menus;
  for (const auto &m : kMenus) {
    Widget pd = XmCreatePulldownMenu(v->menubar, (char *)m.menu, nullptr, 0);
    Widget c = XtVaCreateManagedWidget(m.cascade, xmCascadeButtonWidgetClass, v->menubar, XmNsubMenuId, pd, NULL);
    setLabel(c, m.title, m.mnemonic);
    if (!strcmp(m.menu, "helpMenu")) XtVaSetValues(v->menubar, XmNmenuHelpWidget, c, NULL);
    menus[m.menu] = pd;
  }
  for (const MenuEntry &e : kMenuEntries) {
    Widget menu = menus[e.menu];
    if (!*e.name) {
      XtManageChild(XmCreateSeparator(menu, (char *)"separator", nullptr, 0));
      continue;
    }
    if (!e.action && !e.proc) {
      Widget pd = XmCreatePulldownMenu(menu, (char *)e.name, nullptr, 0);
      Widget c = XtVaCreateManagedWidget(e.name, xmCascadeButtonWidgetClass, menu, XmNsubMenuId, pd, NULL);
      setLabel(c, e.label, e.mnemonic);
      menus[e.name] = pd;
      if (!strcmp(e.name, "commentMenu")) v->commentMenu = pd;
      continue;
    }
    Widget b = addButton(menu, e.name, e.action ? commandCb : e.proc, v);
    setLabel(b, e.label, e.mnemonic);
    if (e.description) buttons->push_back({b, e.description});
    if (!strcmp(e.name, "onWindow")) {
      XmString f1 = XmStringCreateLocalized((char *)"F1");
      XtVaSetValues(b, XmNacceleratorText, f1, NULL);
      XmStringFree(f1);
    }
  }
}

View *createView(const std::string &path, Client *owner, long orig_id) {
  View *v = new View();
  v->id = nextViewId++;
  v->owner = owner;
  v->orig_id = orig_id;
  v->path = path;
  v->ops = surfaceOps;
  v->line = 1;
  std::string title = EdfBoundedText(path.c_str(), kTitleMax);
  v->shell = XtVaAppCreateShell("tarvel_editor", "TarvelEditor", topLevelShellWidgetClass,
                                display, XmNtitle, title.c_str(), XmNiconName, title.c_str(),
                                XmNdeleteResponse, XmDO_NOTHING, NULL);
  Widget main = XmCreateMainWindow(v->shell, (char *)"mainWindow", nullptr, 0);
  XtManageChild(main);
  // The Help key (the toolkit's help, which asks the widgets up from the
  // one with the keys) shows the window's page.
  XtAddCallback(main, XmNhelpCallback, [](Widget, XtPointer c, XtPointer) {
    showHelp((View *)c, "EditorWindow", nullptr);
  }, v);
  v->menubar = XmCreateMenuBar(main, (char *)"menuBar", nullptr, 0);
  XtManageChild(v->menubar);
  // File first; the owner's menus go after it, before Edit and Search.
  std::vector<std::pair<Widget, const char *>> buttons;
  createMenus(v, &buttons);
  Widget form = v->form = XmCreateForm(main, (char *)"form", nullptr, 0);
  XtManageChild(form);
  v->status = XtVaCreateManagedWidget("status", xmLabelWidgetClass, form, XmNalignment,
                                      XmALIGNMENT_BEGINNING, XmNleftAttachment, XmATTACH_FORM,
                                      XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment,
                                      XmATTACH_FORM, NULL);
  v->surface = v->ops->create(form, "text", bufferChanged, v);
  // The object panel (off until asked for): the functions of the text.
  Arg args[2];
  XtSetArg(args[0], XmNselectionPolicy, XmBROWSE_SELECT);
  XtSetArg(args[1], XmNvisibleItemCount, 6);
  v->panel = XmCreateScrolledList(form, (char *)"objectPanel", args, 2);
  v->panelFrame = XtParent(v->panel);
  XtManageChild(v->panel);
  XtUnmanageChild(v->panelFrame);
  XtAddCallback(v->panel, XmNdefaultActionCallback, panelChosenCb, v);
  XtAddCallback(v->panel, XmNbrowseSelectionCallback, panelChosenCb, v);
  placePanel(v, 0);
  // The keys of the View menus go last: a key bound later wins, and theirs
  // (Ctrl+Alt+S) hold the others' (Ctrl+S) and more.
  auto inView = [](Widget b) {
    std::string menu = XtName(XtParent(b));
    return menu == "viewMenu" || menu == "objectPanelMenu" || menu == "collapseMenu";
  };
  std::stable_partition(buttons.begin(), buttons.end(), [&](const auto &b) { return !inView(b.first); });
  for (auto &b : buttons) {
    v->ops->bind_key(v->surface, b.first, b.second);
    // The keys that lead between the panel and the text work in the panel too.
    if (v->ops == &BeditorSurfaceOps && XtParent(b.first) == XtNameToWidget(v->menubar, "*viewMenu"))
      BeditorSetAccelerator(b.first, b.second, &v->panel, 1);
  }
  XtAddEventHandler(v->ops->widget(v->surface), KeyPressMask, False, typedIntoView, v);
  Atom del = XmInternAtom(display, (char *)"WM_DELETE_WINDOW", False);
  XmAddWMProtocolCallback(v->shell, del, closeCb, v);
  XtAddEventHandler(v->shell, FocusChangeMask, False, focusIn, v);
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
  std::string bounded = error ? EdfBoundedText(error, kErrorMax) : "";
  rq.u.resp.error = error ? (char *)bounded.c_str() : nullptr;
  send(c, &rq);
}

void openFile(Client *c, EditOpenFields &o) {
  if (!findOriginator(o.orig_id, c)) {
    respond(c, 0, o.request_id, o.orig_id, ("Unknown originator " + std::to_string(o.orig_id)).c_str());
    return;
  }
  std::string path = o.file ? o.file : "";
  if (!path.empty() && path[0] != '/' && o.dir) path = std::string(o.dir) + "/" + path;
  if (path.empty() || path[0] != '/') {
    respond(c, 0, o.request_id, o.orig_id, ("Not an absolute path: " + path).c_str());
    return;
  }
  char real[PATH_MAX];
  if (realpath(path.c_str(), real)) path = real;
  View *v = nullptr;
  if (o.view_id) {
    // A reload goes only into a view of this client.
    v = findView(o.view_id);
    if (!v || v->owner != c) {
      respond(c, 0, o.request_id, o.orig_id, ("Unknown view " + std::to_string(o.view_id)).c_str());
      return;
    }
  } else {
    size_t held = 0;
    for (View *w : views)
      if (w->owner == c) held++;
    if (held >= kViewsPerClient) {
      respond(c, 0, o.request_id, o.orig_id,
              ("Open refused: this connection holds " + std::to_string(kViewsPerClient) +
               " views, the most one may hold")
                  .c_str());
      return;
    }
    // A view left behind by a lost client is taken over unless it holds
    // changes: those stay in their window, and the client gets a view of
    // its own.
    for (View *w : views)
      if (!w->owner && w->path == path && !w->ops->modified(w->surface)) v = w;
  }
  // The file is read before any view changes: a refused open or reload
  // leaves an existing view on the file it had.
  FileText file;
  std::string message;
  EdfStamp stamp;
  if (openText(v ? v->ops : surfaceOps, path, &file, &message, &stamp) != 0) {
    respond(c, 0, o.request_id, o.orig_id, message.c_str());
    return;
  }
  if (!v) v = createView(path, c, o.orig_id);
  v->owner = c;
  v->orig_id = o.orig_id;
  if (v->path != path) {
    v->path = path;
    setTitle(v, path);
  }
  std::string why = showFile(v, file, o.view != 0);
  v->disk = stamp;
  v->noticed.reset();
  v->module = EdfBoundedText(o.module, kModuleMax);
  v->ops->set_language(v->surface, v->module.c_str(), v->path.c_str());
  // The text of an open is the file's compiler options (the IDE sends its
  // include flags), which the language's completion reads; their relative
  // folders start from the open's folder, else the file's.
  if (v->ops->set_options)
    v->ops->set_options(v->surface, o.text, o.dir && *o.dir ? o.dir : path.substr(0, path.rfind('/')).c_str());
  fillCommentMenu(v);
  v->message.clear();
  if (v->unsavable) v->message = why;
  showStatus(v);
  XtRealizeWidget(v->shell);
  XtMapWidget(v->shell);
  XRaiseWindow(display, XtWindow(v->shell));
  respond(c, v->id, o.request_id, o.orig_id, nullptr);
  // The owner hears it too, once it knows the view.
  if (v->unsavable) sendSetState(v, 0, ("message " + v->message).c_str());
  // A copy left by an interrupted save is offered before anything else.
  askLeftCopy(v);
  // And it hears of changes to the file that another window holds.
  for (View *w : views)
    if (w != v && w->path == path && w->ops->modified(w->surface)) {
      std::string notice = "Another window holds unsaved changes of " + path;
      sendSetState(v, 0, ("message " + EdfBoundedText(notice.c_str(), kStatusMax)).c_str());
      break;
    }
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
    v->line = EdfClampNumber(val, 1, kMaxLine);
    v->ops->select_line(v->surface, v->line);
  } else if (flag == EDIT_COLUMN) {
    v->ops->go_to_line(v->surface, v->line, EdfClampNumber(val, 0, kMaxLine));
  } else if (flag == EDIT_BOOKMARK) {
    char *end;
    long line = strtol(val, &end, 10);
    if (*end == ' ') end++;
    if (line >= 1 && line <= kMaxLine) {
      std::string bookmark = EdfBoundedText(end, kBookmarkTextMax);
      v->ops->set_bookmark(v->surface, line, bookmark.c_str());
      v->bookmarks[line] = bookmark;
    }
  } else if (flag == EDIT_MESSAGE) {
    v->message = EdfBoundedText(val, kStatusMax);
    showStatus(v);
  } else if (flag == EDIT_TITLE) {
    setTitle(v, val);
  } else if (flag == EDIT_MODULE) {
    v->module = EdfBoundedText(val, kModuleMax);
    v->ops->set_language(v->surface, v->module.c_str(), v->path.c_str());
    fillCommentMenu(v);
    showStatus(v);
  } else if (flag == EDIT_SESSION) {
    setShellProperty(v, "_TARVEL_EDITOR_SESSION", val);
  } else if (flag == EDIT_PRINT_COMMAND) {
    setShellProperty(v, "_TARVEL_EDITOR_PRINT_COMMAND", val);
  } else if (flag == EDIT_FILE_SELECTION_DIR) {
    setShellProperty(v, "_TARVEL_EDITOR_FILE_DIR", val);
  } else if (flag == EDIT_REPLACE) {
    // Taken whole, however long (the message's own bound holds it); one
    // that cannot be carried out is answered, never dropped unsaid.
    long line = 0;
    std::string from, to;
    const char *refused = nullptr;
    if (!parseReplace(val, &line, &from, &to) || line < 1 || line > kMaxLine) refused = "not a replace of a line";
    else if (v->read_only) refused = "the file was opened read-only";
    else if (v->saving) refused = "a save of the file is being written";
    else if (v->ops->replace(v->surface, line, from.c_str(), to.c_str()) != 0)
      refused = "the line does not hold the text to replace";
    if (refused) tellOwner(v, "Not replaced on line " + std::to_string(line) + " of " + v->path + ": " + refused);
  }
  // Tab label and environment have no use in this server.
}

// The selected line, the language module, the status line and the
// bookmarks as the property "_TARVEL_EDITOR_MARKS" of the view's window
// ("line N", "module NAME" when one is set, "status TEXT", then one
// "bookmark L TEXT" line each, the editing state as the surface tells it,
// "panel SIDE" and "focus NAME"), for the owner's other programs and tests.
void publishMarks(View *v) {
  std::string text = "line " + std::to_string(v->line) + "\n";
  if (!v->module.empty()) text += "module " + v->module + "\n";
  text += "status " + v->status_text + "\n";
  for (auto &b : v->bookmarks) text += "bookmark " + std::to_string(b.first) + " " + b.second + "\n";
  // Then the editing state, the object panel's side and where the keys go.
  if (v->ops->describe) text += v->ops->describe(v->surface);
  static const char *const sides[] = {"off", "left", "right", "top", "bottom"};
  text += std::string("panel ") + sides[v->panelSide] + "\n";
  Widget focused = XmGetFocusWidget(v->shell);
  text += std::string("focus ") + (!focused ? "none" : focused == v->panel ? "panel" : XtName(focused)) + "\n";
  XtRealizeWidget(v->shell);
  Atom atom = XInternAtom(display, "_TARVEL_EDITOR_MARKS", False);
  XChangeProperty(display, XtWindow(v->shell), atom, XA_STRING, 8, PropModeReplace,
                  (const unsigned char *)text.data(), (int)text.size());
}

void setState(Client *c, EditSetStateFields &s) {
  View *v = findView(s.view_id);
  if (!v || v->owner != c) return;  // only views this client opened
  if (s.flags & EDIT_CLEAR_ALL_BOOKMARKS) {
    v->ops->clear_bookmarks(v->surface);
    v->bookmarks.clear();
  }
  for (long i = 0; i < s.nvalues; i++) applyValue(v, s.values[i]);
  if (s.flags & EDIT_CLEAR_ALL_BOOKMARKS || s.nvalues > 0) publishMarks(v);
  if (s.flags & EDIT_DOSAVE) saveView(v);
  if (s.flags & (EDIT_UP | EDIT_SHOW)) {
    XtMapWidget(v->shell);
    if (s.flags & EDIT_UP) XRaiseWindow(display, XtWindow(v->shell));
  }
  if (s.flags & EDIT_DOWN) XLowerWindow(display, XtWindow(v->shell));
  if (s.flags & EDIT_HIDE) XtUnmapWidget(v->shell);
  if (s.flags & EDIT_KILL) closeView(v);
  else if (s.flags & EDIT_CLOSE) {
    if (v->saving || v->ops->modified(v->surface)) saveView(v, true);  // (closes it once saved)
    else closeView(v);
  }
}

// A menu item text: "&" marks the mnemonic (the character after it), a
// last part in parentheses is the accelerator text ("&Make target(F5)").
struct MenuText {
  std::string label, accelerator;
  char mnemonic = 0;
};

MenuText parseMenuText(const std::string &text) {
  MenuText m;
  std::string body = text;
  size_t open = text.rfind('(');
  if (open != std::string::npos && open > 0 && text.back() == ')') {
    body = text.substr(0, open);
    m.accelerator = text.substr(open + 1, text.size() - open - 2);
  }
  for (size_t i = 0; i < body.size(); i++) {
    if (body[i] == '&' && i + 1 < body.size()) {
      if (!m.mnemonic) m.mnemonic = body[i + 1];
      continue;
    }
    m.label += body[i];
  }
  return m;
}

// A menu item tells the owner which item of which menu was picked:
// "MENU 'title' ITEM 'label'", without mnemonic marks and accelerator text.
void menuItemCb(Widget w, XtPointer closure, XtPointer) {
  long id = (long)closure;
  View *v = findView(id);
  if (!v) return;
  std::string value = std::string("message MENU '") + XtName(XtParent(w)) + "' ITEM '" + XtName(w) + "'";
  sendSetState(v, 0, value.c_str());
}

void addMenu(Client *c, EditMenuFields &m) {
  View *v = findView(m.view_id);
  if (!v || v->owner != c) return;
  MenuText title = parseMenuText(EdfBoundedText(m.title, kMenuTitleMax));
  // A menu sent again under its title (its owner made a viewer an editor)
  // takes the place of the one shown.
  WidgetList kids = nullptr;
  Cardinal count = 0;
  XtVaGetValues(v->menubar, XmNchildren, &kids, XmNnumChildren, &count, NULL);
  for (Cardinal i = 0; i < count; i++)
    if (XmIsCascadeButton(kids[i]) && !kids[i]->core.being_destroyed && title.label == XtName(kids[i]) &&
        title.label != "File") {
      Widget old = nullptr;
      XtVaGetValues(kids[i], XmNsubMenuId, &old, NULL);
      XtDestroyWidget(kids[i]);
      if (old) XtDestroyWidget(old);
      v->menus--;
      break;
    }
  if (v->menus >= kMenusPerView) return;
  v->menus++;
  // A letter another title of the bar has already is not taken again.
  auto clashes = [](Widget parent, char mnemonic) {
    WidgetList kids = nullptr;
    Cardinal count = 0;
    XtVaGetValues(parent, XmNchildren, &kids, XmNnumChildren, &count, NULL);
    for (Cardinal i = 0; i < count; i++) {
      KeySym m = NoSymbol;
      if (!kids[i]->core.being_destroyed && XtIsSubclass(kids[i], xmLabelWidgetClass))
        XtVaGetValues(kids[i], XmNmnemonic, &m, NULL);
      if (m != NoSymbol && tolower((int)m) == tolower((unsigned char)mnemonic)) return true;
    }
    return false;
  };
  if (clashes(v->menubar, title.mnemonic)) title.mnemonic = 0;
  Widget pd = XmCreatePulldownMenu(v->menubar, (char *)title.label.c_str(), nullptr, 0);
  XmString xs = XmStringCreateLocalized((char *)title.label.c_str());
  // The owner's menus stand after File, before the editor's Edit and Search.
  XtVaCreateManagedWidget(title.label.c_str(), xmCascadeButtonWidgetClass, v->menubar, XmNsubMenuId, pd,
                          XmNlabelString, xs, XmNmnemonic, (KeySym)title.mnemonic, XmNpositionIndex,
                          (short)v->menus, NULL);
  XmStringFree(xs);
  for (long i = 0; i < m.nitems && i < kItemsPerMenu; i++) {
    std::string text = EdfBoundedText(m.items[i], kMenuItemMax);
    if (text.empty()) {  // a separator
      XtManageChild(XmCreateSeparator(pd, (char *)"separator", nullptr, 0));
      continue;
    }
    MenuText item = parseMenuText(text);
    if (clashes(pd, item.mnemonic)) item.mnemonic = 0;
    Widget b = addButton(pd, item.label.c_str(), menuItemCb, (XtPointer)v->id);
    XtVaSetValues(b, XmNmnemonic, (KeySym)item.mnemonic, NULL);
    if (!item.accelerator.empty()) {
      XmString acc = XmStringCreateLocalized((char *)item.accelerator.c_str());
      XtVaSetValues(b, XmNacceleratorText, acc, NULL);
      XmStringFree(acc);
    }
  }
}

// A view whose owner went away stays open, with its changes.
void leaveView(View *v) {
  v->owner = nullptr;
  if (v->ops->modified(v->surface)) {
    v->message = "Unsaved changes: the program that opened this file has gone";
    showStatus(v);
  }
}

void dropClient(Client *c) {
  if (c->input) XtRemoveInput(c->input);
  turns.erase(std::remove(turns.begin(), turns.end(), c), turns.end());
  if (c->holding) FreeRequest(&c->held);
  if (c->output) XtRemoveInput(c->output);
  if (c->gap) XtRemoveTimeOut(c->gap);
  if (c->first) XtRemoveTimeOut(c->first);
  BrevConnDestroy(c->conn);
  for (View *v : views)
    if (v->owner == c) leaveView(v);
  originators.erase(originators.lower_bound({(uintptr_t)c, LONG_MIN}),
                    originators.upper_bound({(uintptr_t)c, LONG_MAX}));
  for (size_t i = 0; i < clients.size(); i++)
    if (clients[i] == c) clients.erase(clients.begin() + (long)i);
  for (SaveJob *job : savesRunning)
    if (job->client == c) job->client = nullptr;
  delete c;
  keepReserve();
}

// Answers the registration REG with the originator id ID (0: refused).
void answerRegistration(Client *c, long reg, long id) {
  EditRequest info;
  memset(&info, 0, sizeof info);
  info.type = REQ_ORIGINATOR_INFO;
  info.u.info.reg_id = reg;
  info.u.info.orig_id = id;
  send(c, &info);
}

// Refuses a request of C that passed the size a message may hold, of which
// RQ holds the kind and head numbers: an open or a registration gets its
// answer, every request the reason.
void refuseTooLong(Client *c, EditRequest &rq) {
  std::string why = "Refused: the request is longer than the " + std::to_string(kMaxMessage >> 20) +
                    " MB a request may hold";
  if (rq.type == REQ_OPEN_FILE) {
    respond(c, 0, rq.u.open.request_id, 0, why.c_str());
    return;
  }
  long view = rq.type == REQ_SET_STATE ? rq.u.set.view_id : rq.type == REQ_MENU ? rq.u.menu.view_id : 0;
  tellClient(c, view, why);
  if (rq.type == REQ_CREATE_ORIGINATOR) answerRegistration(c, rq.u.create.reg_id, 0);
}

void handleRequest(Client *c, EditRequest &rq) {
  switch (rq.type) {
    case REQ_CREATE_ORIGINATOR: {
      if (c->originators >= kOriginatorsPerClient) {
        tellClient(c, 0, "Registration refused: this connection holds " + std::to_string(kOriginatorsPerClient) +
                             " originators, the most one may hold");
        answerRegistration(c, rq.u.create.reg_id, 0);
        break;
      }
      Originator o = {nextOriginatorId++, c, EdfBoundedText(rq.u.create.user, kUserMax), 0};
      originators[{(uintptr_t)c, o.id}] = o;
      c->originators++;
      c->registered = true;
      answerRegistration(c, rq.u.create.reg_id, o.id);
      break;
    }
    case REQ_DELETE_ORIGINATOR:
      if (findOriginator(rq.u.del.orig_id, c)) {
        for (View *v : views)
          if (v->owner == c && v->orig_id == rq.u.del.orig_id) leaveView(v);
        originators.erase({(uintptr_t)c, rq.u.del.orig_id});
        c->originators--;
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
}

// A message that stopped half-way for too long ends its connection.
void messageGap(XtPointer closure, XtIntervalId *) {
  Client *c = (Client *)closure;
  c->gap = 0;
  breakClient(c);
}

// Whether a request waits for its turn: one that opens a window or
// changes, saves or closes a view may take long; registrations and the
// like are answered at once.
bool waitsItsTurn(const EditRequest &rq) {
  return rq.type == REQ_OPEN_FILE || rq.type == REQ_SET_STATE || rq.type == REQ_MENU;
}

void clientInput(XtPointer closure, int *, XtInputId *);

// Serves the whole messages C has sent, up to the first that waits for its
// turn: that one is held, and C's socket is not read until it was served
// (nor while a save of one of its views is written).
// Part of a message waits in the connection's buffer for the rest.
void serveMessages(Client *c) {
  // (while a save of one of its views is written, its socket is not read:
  // the save's end serves it on)
  if (c->saves > 0) {
    if (c->input) XtRemoveInput(c->input);
    c->input = 0;
    return;
  }
  EditRequest rq;
  int more;
  while (!c->broken && (more = BrevConnNextRequest(c->conn, &rq)) != 0) {
    if (more == -1) {
      FreeRequest(&rq);
      breakClient(c);
      return;
    }
    c->heard = nowMs();
    if (c->first) XtRemoveTimeOut(c->first);
    c->first = 0;
    if (more == -2) {
      refuseTooLong(c, rq);
      FreeRequest(&rq);
      continue;
    }
    if (waitsItsTurn(rq)) {
      c->held = rq;
      c->holding = true;
      turns.push_back(c);
      if (c->input) XtRemoveInput(c->input);
      c->input = 0;
      if (c->gap) XtRemoveTimeOut(c->gap);
      c->gap = 0;
      return;
    }
    handleRequest(c, rq);
    FreeRequest(&rq);
  }
  if (c->broken) return;
  if (!c->input)
    c->input = XtAppAddInput(app, BrevConnFd(c->conn), (XtPointer)XtInputReadMask, clientInput, c);
  if (c->gap) XtRemoveTimeOut(c->gap);
  c->gap = 0;
  if (BrevConnPartial(c->conn)) c->gap = XtAppAddTimeOut(app, kMessageGapMs, messageGap, c);
}

// Reads what the client sent and serves the whole messages in it.
void clientInput(XtPointer closure, int *, XtInputId *) {
  Client *c = (Client *)closure;
  if (c->broken) return;
  int got = BrevConnReceive(c->conn);
  if (got < 0) {
    breakClient(c);
    return;
  }
  if (got > 0) serveMessages(c);
}

// Serves the request of the client whose turn it is, then what it sent
// after it.
void serveTurn() {
  Client *c = turns.front();
  turns.pop_front();
  EditRequest rq = c->held;
  c->holding = false;
  if (!c->broken) handleRequest(c, rq);
  FreeRequest(&rq);
  if (!c->broken) serveMessages(c);
}

// A connection that sent no whole request in time is closed.
void firstRequestLate(XtPointer closure, XtIntervalId *) {
  Client *c = (Client *)closure;
  c->first = 0;
  breakClient(c);
}

// Connections served and not being dropped; with UNREGISTERED only those
// that have not registered.
size_t liveClients(bool unregistered) {
  size_t n = 0;
  for (Client *c : clients)
    if (!c->broken && (!unregistered || !c->registered)) n++;
  return n;
}

// Drops the oldest connection that has not registered; false when there
// is none.
bool dropOldestUnregistered() {
  for (Client *c : clients)
    if (!c->broken && !c->registered) {
      breakClient(c);
      return true;
    }
  return false;
}

// Closes the connection idle longest (its last whole request, or its
// connect, longest ago) that holds no view, telling it why; false when
// every one holds views.
bool closeIdlestWithoutViews() {
  std::vector<Client *> owners;
  for (View *v : views) owners.push_back(v->owner);
  std::sort(owners.begin(), owners.end());
  Client *idlest = nullptr;
  for (Client *c : clients)
    if (!c->broken && (!idlest || c->heard < idlest->heard) && !std::binary_search(owners.begin(), owners.end(), c))
      idlest = c;
  if (!idlest) return false;
  tellClient(idlest, 0, "Closed by the editor server: its connections ran short, and this one was idle longest "
                        "with no file open");
  breakClient(idlest);
  return true;
}

void acceptClient(XtPointer, int *, XtInputId *);

// Whether the descriptors the server may open would leave fewer than
// kSpareDescriptors free with one more connection.
bool descriptorsShort() {
  struct rlimit rl;
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return false;
  return liveClients(false) + pendingChecks + kSpareDescriptors >= rl.rlim_cur;
}

// Tells the newcomer on FD, which is not served, why (TEXT), and closes it.
void refuseNewcomer(int fd, const std::string &text) {
  BrevConn *conn = BrevConnCreate(fd, 4096, 4096);
  if (!conn) {
    close(fd);
    return;
  }
  sendText(conn, 0, text);
  BrevConnFlush(conn);
  // What it sent already is read and dropped, so that the close ends the
  // connection in order after the message and does not reset it.
  shutdown(fd, SHUT_WR);
  char drop[4096];
  for (int i = 0; i < 64 && read(fd, drop, sizeof drop) > 0; i++) {
  }
  BrevConnDestroy(conn);
}

void serveClient(int fd) {
  // Room for the newcomer: past kMaxUnregistered connections that have not
  // registered the oldest of them gives way (connections that never speak
  // push out no client that did); past kMaxClients, or where descriptors
  // run short, the one idle longest without views (one that has just come
  // goes after every idle one). Short of descriptors with every
  // connection holding views, the newcomer is told why and not served.
  bool scarce = descriptorsShort();
  if (liveClients(true) >= kMaxUnregistered) {
    dropOldestUnregistered();
  } else if ((liveClients(false) >= kMaxClients || scarce) && !closeIdlestWithoutViews() && scarce) {
    refuseNewcomer(fd, "Refused by the editor server: its file descriptors ran short, and each of its " +
                           std::to_string(liveClients(false)) + " connections holds files open");
    return;
  }
  BrevConn *conn = BrevConnCreate(fd, kMaxMessage, kMaxPending);
  if (!conn) {
    close(fd);
    return;
  }
  Client *c = new Client();
  c->conn = conn;
  c->input = XtAppAddInput(app, fd, (XtPointer)XtInputReadMask, clientInput, c);
  c->first = XtAppAddTimeOut(app, kFirstRequestMs, firstRequestLate, c);
  c->heard = nowMs();
  clients.push_back(c);
}

// Looks again at a peer that was not in the kernel's table yet.
void recheckPeer(XtPointer closure, XtIntervalId *) {
  Pending *p = (Pending *)closure;
  int state = BrevPeerCheck(p->fd);
  if (state == 1 && ++p->tries < kPeerTries) {
    XtAppAddTimeOut(app, kPeerRetryMs, recheckPeer, p);
    return;
  }
  pendingChecks--;
  if (state == 0) serveClient(p->fd);
  else close(p->fd);
  delete p;
}

void resumeAccepting(XtPointer, XtIntervalId *) {
  if (!listenInput)
    listenInput = XtAppAddInput(app, listenFd, (XtPointer)XtInputReadMask, acceptClient, nullptr);
}

// Stops taking connections for a while (too many clients, or no
// descriptors left), so that a waiting connection does not spin the loop.
void pauseAccepting() {
  if (listenInput) XtRemoveInput(listenInput);
  listenInput = 0;
  XtAppAddTimeOut(app, 200, resumeAccepting, nullptr);
}

// Connections taken at most at one wakeup of the listening socket.
const int kAcceptsAtOnce = 64;

void acceptOne(int fd);

// Takes every connection waiting (up to kAcceptsAtOnce): a crowd
// connecting at once is not left in the listen queue. With no descriptor
// left, the one held back takes a newcomer for as long as it takes to
// tell it why it is not served.
void acceptClient(XtPointer, int *, XtInputId *) {
  for (int i = 0; i < kAcceptsAtOnce; i++) {
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE) && reserveFd >= 0) {
      close(reserveFd);
      reserveFd = -1;
      fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      int why = errno;
      // (unchecked: the check itself takes a descriptor; the words are all
      // it gets, and they tell any peer nothing of the user's)
      if (fd >= 0) refuseNewcomer(fd, "Refused by the editor server: its file descriptors ran out");
      keepReserve();
      if (fd >= 0) continue;
      errno = why;
    }
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        pauseAccepting();
      return;
    }
    acceptOne(fd);
    if (!listenInput) return;
  }
}

void acceptOne(int fd) {
  // Only clients of this server's own user are served. The check never
  // waits: a peer not in the kernel's table yet is looked at again from a
  // timer, one that is gone is dropped at once.
  int state = BrevPeerCheck(fd);
  if (state == 0) {
    serveClient(fd);
  } else if (state < 0) {
    close(fd);
  } else {
    Pending *p = new Pending{fd, 0};
    pendingChecks++;
    XtAppAddTimeOut(app, kPeerRetryMs, recheckPeer, p);
  }
}

int listenOn(unsigned port) {
  // (non-blocking: every connection waiting is taken until none is left)
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  struct sockaddr_in sa;
  memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons((unsigned short)port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A long listen queue (the kernel's limit): a crowd of clients
  // connecting at once waits there, none refused.
  if (bind(fd, (struct sockaddr *)&sa, sizeof sa) != 0 || listen(fd, SOMAXCONN > 4096 ? SOMAXCONN : 4096) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads a size in bytes, with an optional K, M or G (1024, its square,
// its cube); false when TEXT is none.
bool parseSize(const char *text, size_t *size) {
  char *end;
  errno = 0;
  unsigned long long n = strtoull(text, &end, 10);
  if (end == text || errno || *text == '-') return false;
  unsigned shift = 0;
  if (*end == 'K' || *end == 'k') shift = 10;
  else if (*end == 'M' || *end == 'm') shift = 20;
  else if (*end == 'G' || *end == 'g') shift = 30;
  if (shift) end++;
  if (*end || n > (SIZE_MAX >> shift)) return false;
  *size = (size_t)(n << shift);
  return true;
}

// The server's own resources and the options that set them.
struct Resources {
  String memoryLimit;
};
XtResource resources[] = {
    {(String) "memoryLimit", (String) "MemoryLimit", XtRString, sizeof(String),
     XtOffsetOf(Resources, memoryLimit), XtRString, (XtPointer) "4G"},
};
XrmOptionDescRec options[] = {
    {(char *)"-memory_limit", (char *)"*memoryLimit", XrmoptionSepArg, nullptr},
};

// The IDE's own look (fonts, colours, menus), and the text widget's
// fixed font. Its font templates ("%family(1)%") come apart: see
// addFontResources.
std::vector<String> fallbacks() {
  std::vector<String> lines = {(String) "TarvelEditor*text.fontList: fixed"};
  for (String *l = appFallbackResources; *l; l++)
    if (!strchr(*l, '%')) lines.push_back(*l);
  lines.push_back(nullptr);
  return lines;
}

// The IDE's font lists with their templates filled in once, from the
// font resources: a template converted anew for every widget would load
// its fonts again for each window opened.
void addFontResources(Display *dpy) {
  XrmDatabase db = XtDatabase(dpy);
  for (String *l = appFallbackResources; *l; l++)
    if (strchr(*l, '%')) {
      char *expanded = XjtExpandFontName(dpy, *l);
      std::string line = expanded;
      XtFree(expanded);
      // the first font of a list (its NORMAL face) is all a window here shows
      size_t colon = line.find(':'), end = line.find_first_of("=,;", colon);
      if (colon != std::string::npos && end != std::string::npos) line.erase(end);
      XrmPutLineResource(&db, line.c_str());
    }
}

}  // namespace

// The programs the server starts (the help viewer) are waited for once
// they end: one still counted as running would never be started again.
void reapChildren(int) {
  int saved = errno;
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  errno = saved;
}

int main(int argc, char **argv) {
  signal(SIGPIPE, SIG_IGN);
  struct sigaction reap;
  memset(&reap, 0, sizeof reap);
  reap.sa_handler = reapChildren;
  reap.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigaction(SIGCHLD, &reap, nullptr);
  // A save past the file size limit fails with EFBIG instead of ending
  // the server.
  signal(SIGXFSZ, SIG_IGN);
  unsigned port = 9095;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "-help")) {
      printf("usage: %s [-port N] [-xmtext] [-memory_limit BYTES[K|M|G]] [X toolkit options]\n", argv[0]);
      return 0;
    }
  }
  std::vector<String> look = fallbacks();
  XtSetLanguageProc(nullptr, nullptr, nullptr);
  XjtSetConverters();
  Widget top = XtOpenApplication(&app, "TarvelEditor", options, XtNumber(options), &argc, argv, look.data(),
                                 applicationShellWidgetClass, nullptr, 0);
  display = XtDisplay(top);
  addFontResources(display);
  XjtInitialize(app, top);
  Resources res;
  XtGetApplicationResources(top, &res, resources, XtNumber(resources), nullptr, 0);
  if (!res.memoryLimit || !parseSize(res.memoryLimit, &memoryLimit)) {
    fprintf(stderr, "%s: bad memory limit %s (bytes, or a number with K, M or G)\n", argv[0],
            res.memoryLimit ? res.memoryLimit : "");
    return 1;
  }
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "-port") && i + 1 < argc) {
      char *end;
      long p = strtol(argv[++i], &end, 10);
      if (*end || p < 0 || p > 65535) {
        fprintf(stderr, "%s: bad port %s\n", argv[0], argv[i]);
        return 1;
      }
      port = (unsigned)p;
    } else if (!strcmp(argv[i], "-xmtext")) {
      // The plain Motif text widget instead of the source editor.
      surfaceOps = &TextSurfaceOps;
    } else {
      fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[i]);
      return 1;
    }
  }
  // As many connections as the system lets this user have: the soft
  // limit on descriptors goes up to the hard one (the toolkit and Xlib
  // wait on descriptors with poll, which takes any number).
  struct rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  keepReserve();
  int lfd = listenFd = listenOn(port);
  if (lfd < 0) {
    fprintf(stderr, "%s: cannot listen on port %u: %s\n", argv[0], port, strerror(errno));
    return 1;
  }
  struct sockaddr_in sa;
  socklen_t len = sizeof sa;
  getsockname(lfd, (struct sockaddr *)&sa, &len);
  printf("port %u\n", ntohs(sa.sin_port));
  fflush(stdout);
  XjtStartTestControl(app, top, "tarvel_editor");
  listenInput = XtAppAddInput(app, lfd, (XtPointer)XtInputReadMask, acceptClient, nullptr);
  if (pipe2(saveDone, O_CLOEXEC | O_NONBLOCK) != 0) {
    perror("tarvel_editor: pipe");
    return 1;
  }
  XtAppAddInput(app, saveDone[0], (XtPointer)XtInputReadMask, saveFinished, nullptr);
  // The window events already read go before the next message of a
  // client: the toolkit's own loop serves a busy client first, one event
  // a message, and the events of the windows it opens pile up (Xlib keeps
  // the room of its longest queue for good).
  // A request that waits for its turn is served once all that has come
  // was served: a crowd of busy clients delays a newcomer by one request,
  // not by one of each of theirs.
  while (!XtAppGetExitFlag(app)) {
    while (XEventsQueued(display, QueuedAlready) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      XtDispatchEvent(&event);
    }
    if (turns.empty()) {
      XtAppProcessEvent(app, XtIMAll);
      continue;
    }
    // (bounded: a client that never stops sending holds no turn back)
    size_t rounds = 4 * clients.size() + 64;
    for (XtInputMask pending; rounds-- > 0 && (pending = XtAppPending(app)) != 0;)
      XtAppProcessEvent(app, pending);
    if (!turns.empty()) serveTurn();
  }
  return 0;
}
