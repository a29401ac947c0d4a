// Editor originator client: one loopback TCP connection to the editor
// server serves every originator of the process. It is opened on first
// need, watched by a toolkit input handler and opened again by the next
// registration after it was lost.
#include "protocol/originator.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "protocol/peercheck.h"

// Registers originators with the editor server, asks it to open files and hands its reports to the
// callbacks of the editor records. Outgoing messages are built as an EditRequest and written to
// the one shared connection, or held in a record's queue until the answer to its open brings a
// view id. Incoming messages are handled in runMonitor, entered from the toolkit's input handler
// or from syncWait while a registration waits for its server id. Callbacks run from there and may
// call back into these functions, which is why records carry a nesting count and originators are
// looked up again by id after a wait. An originator must exist before a file can be opened for it;
// the lists and the connection are plain globals without a lock.
unsigned short BrevPort = 9095;

namespace {

// Owns its strings and its copy of the environment, which are kept so that a lost registration can
// be repeated later; DestroyEditorOriginator frees them.
struct EditorOriginator {
  char *user;
  char *display;
  int id;         // the caller's handle
  long server_id; // from the server's 'I'; 0 while not registered
  long reg_id;    // sent in the last 'r'
  int mode;
  OriginatorCallbackProc callback;
  XtPointer client_data;
  XtAppContext app;
  char *label;
  char *path_text;
  char **env;
  EditorOriginator *next, *prev;
};

struct EditorCallbackEntry {
  EditorCallbackProc callback;
  XtPointer client_data;
  EditorCallbackEntry *next;
};

// Owns the strings of its request: they move here from the caller's EditRequest and are freed
// after sending or with the record.
struct QueuedRequest {
  EditRequest request;
  QueuedRequest *next;
};

// One open file. editor_id is the caller's handle and stays fixed, while request_id changes with
// every reload; view_id is 0 until the server has accepted the open. The st_dev and st_ino in
// status identify the file, whatever path it is named by. nesting counts the callback passes now
// running, and close_pending marks a record to be destroyed once that count is back at 0.
struct EditorRecord {
  int editor_id;
  EditorOriginator *originator;
  long current_flag;
  char *path;
  int nesting;
  int close_pending;
  long view_id;
  long request_id;
  struct stat status;
  EditorCallbackEntry *callbacks;
  QueuedRequest *queue;
  EditorRecord *next, *prev;
  unsigned flags;  // bit 0: created empty by this client; bit 1: unsaved changes reported
};

FILE *connection;
XtInputId inputId;
EditorOriginator *originators;
EditorRecord *records;
int idCounter;

const size_t kMaxPath = 4094;

// One counter serves originators, registrations and open requests, so their ids do not collide,
// and 0 stays free to mean none. In a fresh process the first originator gets 1, its registration
// 2 and its first open 3.
int newId() { return ++idCounter; }

// A request of TYPE with every field zero.
EditRequest blankRequest(int type) {
  EditRequest rq;
  memset(&rq, 0, sizeof rq);
  rq.type = type;
  return rq;
}

EditorOriginator *findOriginator(int id) {
  for (EditorOriginator *o = originators; o; o = o->next)
    if (o->id == id) return o;
  return nullptr;
}

EditorRecord *findEditor(int id) {
  if (id == 0) return nullptr;
  for (EditorRecord *r = records; r; r = r->next)
    if (r->editor_id == id) return r;
  return nullptr;
}

EditorRecord *findByView(long view) {
  if (view == 0) return nullptr;
  for (EditorRecord *r = records; r; r = r->next)
    if (r->view_id == view) return r;
  return nullptr;
}

// Compares addresses only and does not touch REC, so it may be asked about a record that has
// already been freed.
bool isRecord(EditorRecord *rec) {
  for (EditorRecord *r = records; r; r = r->next)
    if (r == rec) return true;
  return false;
}

// The path of an open: DIR/FILE for a relative FILE with a directory, else
// FILE; cut to 4094 characters. Free with free.
char *buildPath(const char *dir, const char *file) {
  char *p;
  if (file[0] != '/' && dir && dir[0]) {
    // The 2 covers the slash and the terminator: "/a" and "b.c" need 2 + 3 + 2 = 7 bytes for
    // "/a/b.c".
    size_t n = strlen(dir) + strlen(file) + 2;
    p = (char *)malloc(n);
    if (!p) return nullptr;
    snprintf(p, n, "%s/%s", dir, file);
  } else {
    p = strdup(file);
  }
  if (p && strlen(p) > kMaxPath) p[kMaxPath] = '\0';
  return p;
}

void clearCallbacks(EditorRecord *rec) {
  while (EditorCallbackEntry *e = rec->callbacks) {
    rec->callbacks = e->next;
    free(e);
  }
}

// A pair already present is not added twice, and a pair of two nulls is ignored. New entries go to
// the front, so the callback added last is called first.
void addCallback(EditorRecord *rec, EditorCallbackProc cb, XtPointer client) {
  if (!cb && !client) return;
  for (EditorCallbackEntry *e = rec->callbacks; e; e = e->next)
    if (e->callback == cb && e->client_data == client) return;
  EditorCallbackEntry *e = (EditorCallbackEntry *)calloc(1, sizeof *e);
  if (!e) return;
  e->callback = cb;
  e->client_data = client;
  e->next = rec->callbacks;
  rec->callbacks = e;
}

// Frees the record and what it owns; removes the file the client created
// for it when nobody wrote it.
void destroyRecord(EditorRecord *rec) {
  struct stat now;
  // The size and the modification time to the nanosecond must still equal those noted at creation.
  // A save reported by the server clears bit 0, so a written file is kept even if these values
  // happen to match.
  if ((rec->flags & 1) && stat(rec->path, &now) == 0 && now.st_size == rec->status.st_size &&
      now.st_mtim.tv_sec == rec->status.st_mtim.tv_sec &&
      now.st_mtim.tv_nsec == rec->status.st_mtim.tv_nsec)
    unlink(rec->path);
  while (QueuedRequest *q = rec->queue) {
    rec->queue = q->next;
    FreeRequest(&q->request);
    free(q);
  }
  clearCallbacks(rec);
  if (rec->prev) rec->prev->next = rec->next;
  else records = rec->next;
  if (rec->next) rec->next->prev = rec->prev;
  free(rec->path);
  free(rec);
}

// Calls every callback of REC with FLAG and DATA; a record is never
// destroyed while a pass of it runs.
void report(EditorRecord *rec, long flag, char *data) {
  if (!rec->callbacks) {
    free(data);
    return;
  }
  // The entries are copied first because a callback may add or remove callbacks, which would
  // change the list under the loop. An entry removed during the pass is therefore still called in
  // it.
  std::vector<EditorCallbackEntry> pass;
  for (EditorCallbackEntry *e = rec->callbacks; e; e = e->next) pass.push_back(*e);
  rec->current_flag = flag;
  rec->nesting++;
  for (const EditorCallbackEntry &e : pass)
    if (e.callback) e.callback(e.client_data, flag, rec->editor_id, data);
  rec->nesting--;
}

// Destroys REC when it is closing and no pass of it runs any more.
void settle(EditorRecord *rec) {
  if (isRecord(rec) && rec->close_pending && rec->nesting == 0) {
    clearCallbacks(rec);
    destroyRecord(rec);
  }
}

void loseConnection() {
  if (!connection) return;
  XtRemoveInput(inputId);
  // Besides closing the stream this empties the line ring of its descriptor. The next connection
  // may get the same descriptor number and would otherwise start with leftover bytes of this one.
  my_fclose(connection);
  connection = nullptr;
  // The records are gathered before any callback runs, because a callback may destroy an
  // originator and with it records further down the list. Each one is checked with isRecord before
  // use for the same reason.
  std::vector<EditorRecord *> lost;
  for (EditorRecord *r = records; r; r = r->next)
    if (!r->close_pending) lost.push_back(r);
  for (EditorRecord *r : lost) {
    if (!isRecord(r) || r->close_pending) continue;
    // Set before the report, so that GetEditorOfFile called from the callback no longer finds this
    // editor.
    r->close_pending = 1;
    report(r, EDIT_CLOSE, nullptr);
    settle(r);
  }
  // A server id is valid for one connection only; 0 makes the next MbufClientRequestEdit register
  // the originator again.
  for (EditorOriginator *o = originators; o; o = o->next) o->server_id = 0;
}

// Takes over the contents of RQ in every case, so the caller must not free or reuse it. Without a
// view id the server could not tell which editor is meant, so the request waits in the queue.
void sendOrQueue(EditorRecord *rec, EditRequest *rq) {
  if (rec->view_id && connection) {
    SendRequest(rq, connection);
    FreeRequest(rq);
    return;
  }
  QueuedRequest *q = (QueuedRequest *)calloc(1, sizeof *q);
  if (!q) {
    FreeRequest(rq);
    return;
  }
  // A shallow copy: the strings now belong to the queue entry. It is appended at the tail, so
  // requests go out later in the order they were made.
  q->request = *rq;
  QueuedRequest **tail = &rec->queue;
  while (*tail) tail = &(*tail)->next;
  *tail = q;
}

void answerOpen(EditRequest &rq) {
  EditorRecord *rec = nullptr;
  // The second test covers a reload made before the first answer. If an open had id 3 and the
  // reload changed request_id to 4, the answer for 3 still finds the record through editor_id
  // while view_id is 0.
  for (EditorRecord *r = records; r && !rec; r = r->next)
    if (r->request_id == rq.u.resp.request_id ||
        (r->view_id == 0 && r->editor_id == rq.u.resp.request_id))
      rec = r;
  if (!rec) return;
  if (rq.u.resp.error) {
    // The 7 is the six characters of "error " and the terminator.
    char *text = (char *)malloc(strlen(rq.u.resp.error) + 7);
    if (text) sprintf(text, "error %s", rq.u.resp.error);
    report(rec, EDIT_MESSAGE, text);
    // An error ends the record, also when it answers a reload. The message goes out first, then
    // EDIT_CLOSE, and settle frees the record with its queue.
    rec->close_pending = 1;
    if (isRecord(rec)) report(rec, EDIT_CLOSE, nullptr);
  } else {
    rec->view_id = rq.u.resp.view_id;
    // The view id is known now, so the held requests are sent in order. A queued reload is an open
    // request built with view id 0 and gets the id filled in here; the call below is made for
    // every queued request. Each entry is unlinked before it is sent and freed.
    while (QueuedRequest *q = rec->queue) {
      rec->queue = q->next;
      if (q->request.type == REQ_OPEN_FILE && q->request.u.open.view_id == 0)
        q->request.u.open.view_id = rec->view_id;
      RequestAssigneViewId(&q->request, rec->view_id);
      if (connection) SendRequest(&q->request, connection);
      FreeRequest(&q->request);
      free(q);
    }
  }
  settle(rec);
}

void reportState(EditRequest &rq) {
  EditorRecord *rec = findByView(rq.type == REQ_STATE_INFO ? rq.u.state.view_id : rq.u.set.view_id);
  if (!rec) return;
  if (rq.type == REQ_STATE_INFO) {
    if (rq.u.state.changed == 1) {
      rec->flags |= 2;
    } else {
      // A save puts a new file in place: the record follows it, so that the
      // file is still found by its device and inode. The file the client
      // created empty has now been written, and is no longer removed.
      struct stat st;
      if (stat(rec->path, &st) == 0) rec->status = st;
      rec->flags &= ~(1u | 2u);
    }
    report(rec, rq.u.state.changed == 1 ? EDIT_CHANGES : EDIT_SAVED, nullptr);
  } else {
    // The close is reported before the option values, and the record lives on until the settle at
    // the end, so the values still reach its callbacks.
    if (rq.u.set.flags & EDIT_CLOSE) {
      rec->close_pending = 1;
      report(rec, EDIT_CLOSE, nullptr);
    }
    for (long i = 0; i < rq.u.set.nvalues && isRecord(rec); i++) {
      // Each value is a keyword, optionally followed by blanks and an argument: "name  x y" gives
      // the keyword "name" and the text "x y". Keywords of 32 characters or more do not fit the
      // buffer and are skipped, as are those without a positive flag. Without an argument the
      // callbacks get a null text.
      const char *v = rq.u.set.values[i];
      size_t n = strcspn(v, " \t\n");
      char keyword[32];
      if (n >= sizeof keyword) continue;
      memcpy(keyword, v, n);
      keyword[n] = '\0';
      long flag = get_option_flag(keyword);
      if (flag <= 0) continue;
      v += n;
      while (*v == ' ' || *v == '\t') v++;
      report(rec, flag, *v ? strdup(v) : nullptr);
    }
  }
  settle(rec);
}

// Reads and handles one message; a failed read means the connection is lost.
void runMonitor() {
  if (!connection) return;
  EditRequest rq;
  if (GetEditRequest(&rq, connection) == 0) {
    FreeRequest(&rq);
    loseConnection();
    return;
  }
  switch (rq.type) {
    case REQ_ORIGINATOR_INFO:
      // Matched by the id of the last registration sent, so a late answer to an earlier one
      // changes nothing.
      for (EditorOriginator *o = originators; o; o = o->next)
        if (o->reg_id == rq.u.info.reg_id) o->server_id = rq.u.info.orig_id;
      break;
    case REQ_RESPONCE:
      answerOpen(rq);
      break;
    case REQ_STATE_INFO:
    case REQ_SET_STATE:
      reportState(rq);
      break;
    default:
      break;
  }
  FreeRequest(&rq);
}

void monitor(XtPointer, int *, XtInputId *) { runMonitor(); }

// Opens the connection with APP's input handler; false when not possible.
bool openConnection(XtAppContext app) {
  if (connection) return true;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    perror("socket");
    return false;
  }
  struct sockaddr_in sa;
  memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  // The port is read at each connect, so a change to BrevPort takes effect the next time a
  // connection is opened.
  sa.sin_port = htons(BrevPort);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, (struct sockaddr *)&sa, sizeof sa) != 0) {
    close(fd);
    return false;
  }
  // Nothing (the environment in particular) goes to a server of another user.
  if (BrevCheckPeerUser(fd) != 0) {
    fprintf(stderr, "editor server on port %u does not run as this user\n", BrevPort);
    close(fd);
    return false;
  }
  // Closing may wait up to 15 seconds for data that has not been delivered yet.
  struct linger lg = {1, 15};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  connection = fdopen(fd, "r+");
  if (!connection) {
    close(fd);
    return false;
  }
  setvbuf(connection, nullptr, _IOLBF, BUFSIZ);
  inputId = XtAppAddInput(app, fd, (XtPointer)XtInputReadMask, monitor, nullptr);
  // Writing to a connection the server has closed would otherwise end the process by signal; now
  // the write fails with an error instead. The setting applies to the whole process.
  signal(SIGPIPE, SIG_IGN);
  return true;
}

// Waits up to 20 s for one message and handles it: 0 handled, 1 time-out,
// -1 no connection or a failed wait.
int syncWait() {
  if (!connection) return -1;
  struct pollfd p = {fileno(connection), POLLIN, 0};
  int rc;
  do {
    rc = poll(&p, 1, 20000);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return -1;
  if (rc == 0) return 1;
  runMonitor();
  return 0;
}

// Waits for the server id of originator ID, at most 10 messages. Returns
// false after a time-out or an error.
bool awaitServerId(int id) {
  for (int i = 0; i < 10; i++) {
    EditorOriginator *o = findOriginator(id);
    if (!o || o->server_id) return true;
    if (syncWait() != 0) return false;
  }
  return true;
}

// Needs an open connection. Each call takes a new reg_id and stores it before sending, so that the
// answer can be matched. The texts are duplicated because FreeRequest releases what the request
// holds, while the originator keeps its own.
void sendRegistration(EditorOriginator *o, const char *search_path, const char *path_text,
                      int mode, char **env) {
  EditRequest rq = blankRequest(REQ_CREATE_ORIGINATOR);
  EditCreateFields &c = rq.u.create;
  o->reg_id = newId();
  c.reg_id = o->reg_id;
  c.user = strdup(o->user ? o->user : "");
  c.display = strdup(o->display ? o->display : "");
  c.label = o->label ? strdup(o->label) : nullptr;
  c.search_path = search_path ? strdup(search_path) : nullptr;
  c.path_text = path_text ? strdup(path_text) : nullptr;
  c.mode = mode;
  c.nenv = AddUserEnvironment(&c.env, env);
  SendRequest(&rq, connection);
  FreeRequest(&rq);
}

// Registers an unregistered originator again. Returns true when it has a
// server id afterwards.
bool reregister(int id) {
  EditorOriginator *o = findOriginator(id);
  if (!o || !openConnection(o->app)) return false;
  sendRegistration(o, getenv_from("PATH", o->env), o->path_text, o->mode, o->env);
  if (!awaitServerId(id)) return false;
  o = findOriginator(id);
  return o && o->server_id != 0;
}

// The account of the real user id comes before the USER variable. The result is not owned by the
// caller and may be overwritten by a later passwd lookup, so it is copied at once.
const char *loginName() {
  struct passwd *pw = getpwuid(getuid());
  if (pw && pw->pw_name) return pw->pw_name;
  const char *u = getenv("USER");
  return u ? u : "";
}

char *dupOrNull(const char *s) { return s ? strdup(s) : nullptr; }

// Reports a failed open to CB with editor id 0.
void reportOpenError(EditorCallbackProc cb, XtPointer client, const char *fmt, const char *path,
                     const char *err) {
  if (!cb) return;
  // The format's own "%s" is counted too, which leaves a little room to spare. With a null ERR the
  // format must have just one "%s"; the extra argument is then ignored.
  size_t n = strlen(fmt) + strlen(path) + (err ? strlen(err) : 0) + 1;
  char *text = (char *)malloc(n);
  if (!text) return;
  snprintf(text, n, fmt, path, err);
  cb(client, EDIT_MESSAGE, 0, text);
}

}  // namespace

void IDEOpenEditorConnection(void) {}

FILE *GetEditorServerConnection(void) { return connection; }

// Returns the id even if the server has not answered in time; server_id then stays 0 and
// MbufClientRequestEdit registers again when a file is opened.
int CreateEditorOriginator(XtAppContext app, const char *user, const char *display,
                           const char *label, int mode, const char *path,
                           OriginatorCallbackProc callback, XtPointer client_data,
                           char **environment) {
  if (!openConnection(app)) return 0;
  EditorOriginator *o = (EditorOriginator *)calloc(1, sizeof *o);
  if (!o) return 0;
  o->id = newId();
  o->user = dupOrNull(user);
  o->display = dupOrNull(display);
  o->label = dupOrNull(label);
  o->mode = mode;
  o->callback = callback;
  o->client_data = client_data;
  o->app = app;
  o->next = originators;
  if (originators) originators->prev = o;
  originators = o;
  o->env = EditorCopyEnvironment(environment);
  // Mode 1 takes both paths from the environment copy, mode 2 takes the path text from PATH's
  // caller argument and the search path from the environment. Mode 2 without a path is sent as
  // mode 0. The mode actually sent is stored, so that reregister repeats it.
  const char *search = nullptr, *ptext = nullptr;
  int sent_mode = mode;
  if (mode == 1) {
    search = getenv_from("PATH", o->env);
    ptext = getenv_from("CRPATH", o->env);
  } else if (mode == 2 && path) {
    ptext = path;
    search = getenv_from("PATH", o->env);
  } else if (mode == 2) {
    sent_mode = 0;
  }
  o->mode = sent_mode;
  o->path_text = dupOrNull(ptext);
  // Saved before the wait, during which a callback may destroy the originator and free O.
  int id = o->id;
  sendRegistration(o, search, o->path_text, sent_mode, o->env);
  awaitServerId(id);
  return id;
}

// Its editors go without an EDIT_CLOSE report of their own; only the originator's callback is
// told.
void DestroyEditorOriginator(int originator_id) {
  EditorOriginator *o = findOriginator(originator_id);
  if (!o) return;
  if (o->callback) {
    OriginatorCallbackProc cb = o->callback;
    // Cleared before the call, so a callback that destroys the same originator again does not call
    // itself without end. The lookup afterwards notices when that inner call has already freed it.
    o->callback = nullptr;
    cb(originator_id, EDIT_CLOSE, o->client_data);
    o = findOriginator(originator_id);
    if (!o) return;
  }
  for (EditorRecord *r = records, *next; r; r = next) {
    next = r->next;
    if (r->originator != o) continue;
    clearCallbacks(r);
    r->originator = nullptr;
    // A record whose callbacks are running right now is still in use by report, so it is only
    // marked and the settle after that pass destroys it.
    if (r->nesting == 0) destroyRecord(r);
    else r->close_pending = 1;
  }
  if (connection && o->server_id) {
    EditRequest rq = blankRequest(REQ_DELETE_ORIGINATOR);
    rq.u.del.orig_id = o->server_id;
    SendRequest(&rq, connection);
  }
  if (o->prev) o->prev->next = o->next;
  else originators = o->next;
  if (o->next) o->next->prev = o->prev;
  free(o->user);
  free(o->display);
  free(o->label);
  free(o->path_text);
  for (char **e = o->env; e && *e; e++) free(*e);
  free(o->env);
  free(o);
}

// A file that does not exist is created empty first, so that it has a device and inode to be
// recognised by. The returned id is the id of the open request; it comes back before the server
// has answered, and a refusal arrives later through the callback.
int MbufClientRequestEdit(int originator_id, int open_mode, const char *dir, const char *file,
                          EditorCallbackProc callback, XtPointer client_data, long flags,
                          const char *text, const char *module, const char *edit_action) {
  EditorOriginator *o = findOriginator(originator_id);
  if (!o || !file) return 0;
  if (o->server_id == 0 && !reregister(originator_id)) return 0;
  o = findOriginator(originator_id);
  if (!o || !connection) return 0;
  char *path = buildPath(dir, file);
  if (!path) return 0;
  struct stat st;
  bool created = false;
  if (stat(path, &st) != 0) {
    // O_EXCL makes sure that bit 0 is set only for a file made by this call; if another process
    // creates it after the stat, the open fails and is reported. The fchmod sets mode 0664
    // whatever the umask.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
    if (fd < 0) {
      reportOpenError(callback, client_data, "error Can't create: %s", path, nullptr);
      free(path);
      return 0;
    }
    fchmod(fd, 0664);
    if (fstat(fd, &st) != 0) {
      int err = errno;
      close(fd);
      reportOpenError(callback, client_data, "error Can't fstat file %s: %s", path, strerror(err));
      free(path);
      return 0;
    }
    close(fd);
    created = true;
  }
  EditorRecord *rec = nullptr;
  for (EditorRecord *r = records; r && !rec; r = r->next)
    if (r->originator == o && !r->close_pending && r->status.st_dev == st.st_dev &&
        r->status.st_ino == st.st_ino)
      rec = r;
  // The file already has a view, so it is only sent the "up" option and the existing id is
  // returned; the callback given here is not added. A record still waiting for its answer does not
  // count, and a new one is made.
  if (rec && rec->view_id) {
    int id = rec->editor_id;
    free(path);
    ChangeEditorState(id, "up", NULL);
    return id;
  }
  rec = (EditorRecord *)calloc(1, sizeof *rec);
  if (!rec) {
    free(path);
    return 0;
  }
  rec->path = path;
  rec->status = st;
  rec->originator = o;
  if (created) rec->flags |= 1;
  rec->next = records;
  if (records) records->prev = rec;
  records = rec;

  EditRequest rq = blankRequest(REQ_OPEN_FILE);
  EditOpenFields &f = rq.u.open;
  f.request_id = newId();
  f.mode = open_mode;
  f.orig_id = o->server_id;
  f.dir = dir && dir[0] ? strdup(dir) : nullptr;
  f.file = strdup(file);
  f.user = strdup(loginName());
  f.display = dupOrNull(o->display);
  f.text = dupOrNull(text);
  f.module = dupOrNull(module);
  f.options = dupOrNull(edit_action);
  f.view = (flags & 0x2) ? 1 : 0;
  // Bit 0x4 takes precedence over 0x2 for burst: flags 2 give view 1 and burst 1, flags 4 give
  // view 0 and burst 2, flags 6 give view 1 and burst 2.
  f.burst = (flags & 0x4) ? 2 : (flags & 0x2) ? 1 : 0;
  rec->editor_id = rec->request_id = (int)f.request_id;
  int id = rec->editor_id;
  SendRequest(&rq, connection);
  FreeRequest(&rq);
  addCallback(rec, callback, client_data);
  return id;
}

// The file must exist, unlike in MbufClientRequestEdit. The editor keeps its id; only request_id
// is new, so that the answer is matched to this reload. Before the first answer view_id is 0 and
// the request waits in the queue.
int ReloadEditor(int editor_id, const char *dir, const char *file, EditorCallbackProc callback,
                 XtPointer client_data, long flags, const char *text) {
  if (!connection || !file) return 0;
  char *path = buildPath(dir, file);
  struct stat st;
  if (!path || stat(path, &st) != 0) {
    free(path);
    return 0;
  }
  free(path);
  EditorRecord *rec = findEditor(editor_id);
  if (!rec || !rec->originator) return 0;
  rec->status = st;
  EditRequest rq = blankRequest(REQ_OPEN_FILE);
  EditOpenFields &f = rq.u.open;
  f.view_id = rec->view_id;
  f.request_id = rec->request_id = newId();
  f.mode = editor_id;
  f.orig_id = rec->originator->server_id;
  f.dir = dir && dir[0] ? strdup(dir) : nullptr;
  f.file = strdup(file);
  f.user = strdup(loginName());
  f.display = dupOrNull(rec->originator->display);
  f.text = dupOrNull(text);
  f.view = (flags & 0x2) ? 1 : 0;
  sendOrQueue(rec, &rq);
  addCallback(rec, callback, client_data);
  return editor_id;
}

// Adds to the callbacks already there and does not replace them; two nulls remove them all.
void EditorSetCallback(int editor_id, EditorCallbackProc callback, XtPointer client_data) {
  EditorRecord *rec = findEditor(editor_id);
  if (!rec) return;
  if (!callback && !client_data) clearCallbacks(rec);
  else addCallback(rec, callback, client_data);
}

void EditorRemoveCallback(int editor_id, EditorCallbackProc callback, XtPointer client_data) {
  EditorRecord *rec = findEditor(editor_id);
  if (!rec) return;
  // Walks the links rather than the entries, so the first entry is unlinked like any other.
  for (EditorCallbackEntry **e = &rec->callbacks; *e; e = &(*e)->next)
    if ((*e)->callback == callback && (*e)->client_data == client_data) {
      EditorCallbackEntry *gone = *e;
      *e = gone->next;
      free(gone);
      return;
    }
}

// Changes the first entry with this callback, which is the one added last, and returns its former
// data. Null can mean either no match or a former value of null. A pass already running still uses
// the old data.
XtPointer EditorSetUserData(int editor_id, EditorCallbackProc callback, XtPointer client_data) {
  EditorRecord *rec = findEditor(editor_id);
  if (!rec) return 0;
  for (EditorCallbackEntry *e = rec->callbacks; e; e = e->next)
    if (e->callback == callback) {
      XtPointer old = e->client_data;
      e->client_data = client_data;
      return old;
    }
  return 0;
}

// May be called right after an open: the view id is then 0, and answerOpen fills it in when it
// sends the queue.
int ChangeEditorState(int editor_id, ...) {
  EditorRecord *rec = findEditor(editor_id);
  if (!connection || !rec) return 0;
  EditRequest rq = blankRequest(REQ_SET_STATE);
  rq.u.set.view_id = rec->view_id;
  va_list ap;
  va_start(ap, editor_id);
  MbufAddOptionsToRequest(&rq, ap);
  va_end(ap);
  sendOrQueue(rec, &rq);
  return 0;
}

void CreateExternalMenu(int editor_id, const char *title, ...) {
  EditorRecord *rec = findEditor(editor_id);
  if (!connection || !rec) return;
  EditRequest rq = blankRequest(REQ_MENU);
  rq.u.menu.view_id = rec->view_id;
  rq.u.menu.title = strdup(title ? title : "");
  va_list ap;
  va_start(ap, title);
  MbufFillMenuRequest(&rq, ap);
  va_end(ap);
  sendOrQueue(rec, &rq);
}

void EditorSetOriginatorFlags(int originator_id, long flags) {
  EditorOriginator *o = findOriginator(originator_id);
  if (!connection || !o) return;
  EditRequest rq = blankRequest(REQ_ORIGINATOR_FLAGS);
  rq.u.oflags.orig_id = o->server_id;
  rq.u.oflags.flags = flags;
  SendRequest(&rq, connection);
}

int GetEditorByName(int originator_id, const char *dir, const char *file) {
  EditorOriginator *o = findOriginator(originator_id);
  if (!o || !file) return 0;
  char *path = buildPath(dir, file);
  struct stat st;
  int rc = path ? stat(path, &st) : -1;
  free(path);
  if (rc != 0) return 0;
  for (EditorRecord *r = records; r; r = r->next)
    if (r->originator == o && r->status.st_dev == st.st_dev && r->status.st_ino == st.st_ino)
      return r->editor_id;
  return 0;
}

// Compares device and inode, so another spelling of the path or a link finds the same editor.
// *CHANGED is cleared first and so is 0 on every failure. If several records have the file, the
// newest decides.
int GetEditorOfFile(const char *path, int *changed) {
  struct stat st;
  if (changed) *changed = 0;
  if (!path || stat(path, &st) != 0) return 0;
  for (EditorRecord *r = records; r; r = r->next)
    if (!r->close_pending && r->status.st_dev == st.st_dev && r->status.st_ino == st.st_ino) {
      if (changed) *changed = (r->flags & 2) != 0;
      return r->editor_id;
    }
  return 0;
}

// The pointer stays valid only until the record is destroyed, which any close report or
// DestroyEditorOriginator can bring about.
char *GetNameByEditor(int editor_id) {
  EditorRecord *rec = findEditor(editor_id);
  return rec ? rec->path : nullptr;
}

void ClientRemoveCallback(void) {}

// The outputs are written only on success, and all three pointers must then be valid.
int CheckUser(const char *user, uid_t *uid, gid_t *gid, char **home) {
  struct passwd *pw = user ? getpwnam(user) : nullptr;
  if (!pw) return -1;
  *uid = pw->pw_uid;
  *gid = pw->pw_gid;
  *home = strdup(pw->pw_dir ? pw->pw_dir : "");
  return 0;
}
