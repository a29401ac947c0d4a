// Command templates, their macros, and the running of version-control
// commands as child processes watched from the event loop.
#include "vc_backend.h"

#include "base/i18n.h"
#include "base/paths.h"
#include "base/strpkg.h"
#include <X11/IntrinsicP.h> // init.h names class-method types
#include "toolkit/init.h"
#include "toolkit/process.h"
#include "toolkit/templ.h"

#include <X11/Intrinsic.h>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <poll.h>
#include <ctime>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

namespace {

// Values that macros hand out stay out of the template text while it is
// expanded: the text holds only a reference to each, fenced by these two
// bytes, so that no byte of a value (control characters included) can pass
// for a fence and no value counts against the engine's line limit. Once the
// whole template is expanded, each value is quoted for the place it sits in
// (outside quotes, inside '...', inside "...").
const char MARK_OPEN = '\001';
const char MARK_CLOSE = '\002';

templ_macro *macroList = nullptr;
std::string cachedProgramDir;
const char *currentTarget = "";
// The values of the expansion in progress, by reference number.
std::vector<std::string> *expansionValues = nullptr;

// New malloc'd string: a fenced reference to a copy of VALUE (outside an
// expansion, a plain copy).
char *markValue(const char *value) {
  if (!expansionValues) return strdup(value ? value : "");
  expansionValues->push_back(value ? value : "");
  std::string out = MARK_OPEN + std::to_string(expansionValues->size() - 1) + MARK_CLOSE;
  return strdup(out.c_str());
}

// The value a reference at TEXT[I] (a MARK_OPEN) names; *END gets the
// index of its MARK_CLOSE. False when TEXT[I] starts no reference.
bool fencedValue(const std::string &text, size_t i, std::string *value, size_t *end) {
  size_t close = text.find(MARK_CLOSE, i + 1);
  if (close == std::string::npos || close == i + 1 || !expansionValues) return false;
  size_t index = 0;
  for (size_t k = i + 1; k < close; k++) {
    if (text[k] < '0' || text[k] > '9') return false;
    index = index * 10 + (size_t)(text[k] - '0');
  }
  if (index >= expansionValues->size()) return false;
  *value = (*expansionValues)[index];
  *end = close;
  return true;
}

// TEXT with every reference replaced by its value.
std::string unmark(const char *text) {
  std::string in = text ? text : "", out, value;
  for (size_t i = 0; i < in.size(); i++) {
    size_t end;
    if (in[i] == MARK_OPEN && fencedValue(in, i, &value, &end)) {
      out += value;
      i = end;
    } else {
      out += in[i];
    }
  }
  return out;
}

RCSRequest *requestOf(void *arg) { return static_cast<RCSRequest *>(arg); }

char *macroRC(const char *, void *arg) { return markValue(requestOf(arg)->rc); }
char *macroSRC(const char *, void *arg) { return markValue(requestOf(arg)->src); }
char *macroWRK(const char *, void *arg) { return markValue(requestOf(arg)->wrk); }
char *macroPRJ(const char *, void *arg) { return markValue(requestOf(arg)->prj); }
char *macroTarget(const char *, void *) { return markValue(currentTarget); }

char *macroVER(const char *, void *arg) {
  RCSRequest *req = requestOf(arg);
  return markValue(req->ver && *req->ver ? req->ver : "1.1");
}

char *macroPRJNAME(const char *, void *arg) {
  RCSRequest *req = requestOf(arg);
  return markValue(req->prjname && *req->prjname ? req->prjname : "error");
}

char *macroTMP(const char *, void *) {
  const char *home = xjtHOME ? xjtHOME : getenv("HOME");
  std::string dir = std::string(home ? home : "") + "/.tarvel/tmp/";
  return markValue(dir.c_str());
}

char *macroMESSAGE(const char *, void *arg) {
  RCSRequest *req = requestOf(arg);
  if (!req->message && req->module && req->module->host) {
    void *answer = nullptr;
    if (req->module->host(RCS_HOST_ASK_MESSAGE, req, &answer) != 0) {
      req->flags |= RCS_RF_CANCELLED;
      if (answer) XtFree(static_cast<char *>(answer));
      return strdup("");
    }
    req->message = strdup(answer ? static_cast<char *>(answer) : "");
    if (answer) XtFree(static_cast<char *>(answer));
  }
  if (!req->message || !*req->message) return markValue("*** Empty Log Message ***");
  return markValue(req->message);
}

char *macroPathname(const char *argument, void *) {
  std::string text = unmark(argument);
  size_t slash = text.rfind('/');
  return markValue(slash == std::string::npos ? "" : text.substr(0, slash).c_str());
}

char *macroFilename(const char *argument, void *) {
  std::string text = unmark(argument);
  size_t slash = text.rfind('/');
  return markValue(slash == std::string::npos ? text.c_str() : text.c_str() + slash + 1);
}

char *macroOption(const char *argument, void *arg) {
  RCSRequest *req = requestOf(arg);
  std::string name = unmark(argument);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  if (name.size() > 98) name.resize(98);
  std::string option = "-" + name;
  if (req->options && req->module && req->module->options_tool) {
    IDECfgTool *tool = req->module->options_tool;
    if (req->entry && req->entry->code == RCS_CREATE_PROJECT) tool = req->module->new_project_tool;
    if (tool) {
      char *value = nullptr;
      IDECfgUpdateSettings(tool, 24);
      IDECfgStringToTool(req->options, tool);
      if (IDECfgGetValue(tool, option.c_str(), &value) && value && *value)
        return markValue(value);
    }
  }
  if (name == "newver") return markValue("1.1");
  if (name == "newmsg") return markValue("Initial revision");
  if (name == "newroot") return markValue("/usr/local/cvsroot");
  return markValue("");
}

// The toolkit's own macros get their arguments without marks and hand out
// fenced values, like ours; one trampoline per wrapped macro.
const int MAX_WRAPPED = 32; // the toolkit adds 10 today
templ_proc wrappedProcs[MAX_WRAPPED];

template <int I> char *wrappedMacro(const char *argument, void *arg) {
  std::string plain = unmark(argument);
  char *value = wrappedProcs[I](plain.c_str(), arg);
  if (!value) return nullptr;
  char *marked = markValue(value);
  free(value);
  return marked;
}

template <int... I> constexpr std::array<templ_proc, sizeof...(I)> trampolines(std::integer_sequence<int, I...>) {
  return {&wrappedMacro<I>...};
}

void buildMacroList() {
  templ_init(&macroList);
  static const auto wrappers = trampolines(std::make_integer_sequence<int, MAX_WRAPPED>());
  int n = 0;
  for (templ_macro *m = macroList; m && n < MAX_WRAPPED; m = m->next, n++) {
    wrappedProcs[n] = m->procedure;
    m->procedure = wrappers[n];
  }
  templ_add(&macroList, "vcTarget", "", macroTarget);
  templ_add(&macroList, "RC", "", macroRC);
  templ_add(&macroList, "VER", "", macroVER);
  templ_add(&macroList, "MESSAGE", "", macroMESSAGE);
  templ_add(&macroList, "SRC", "", macroSRC);
  templ_add(&macroList, "WRK", "", macroWRK);
  templ_add(&macroList, "TMP", "", macroTMP);
  templ_add(&macroList, "PRJ", "", macroPRJ);
  templ_add(&macroList, "PRJNAME", "", macroPRJNAME);
  templ_add(&macroList, "pathname", "Pathname part of the arg", macroPathname);
  templ_add(&macroList, "filename", "Filename of the arg", macroFilename);
  templ_add(&macroList, "option", "", macroOption);
  for (int i = 0; VC_backends[i]; i++)
    if (VC_backends[i]->macro_hook) VC_backends[i]->macro_hook(&macroList);
}

// The target references of a command template become macro calls, so that
// the target is quoted like every other value.
std::string routeTargetThroughMacros(const char *templ) {
  std::string out;
  for (const char *p = templ; *p; p++) {
    if (p[0] == '$' && p[1] == '$') {
      out += "$$";
      p++;
    } else if (p[0] == '$' && p[1] == '@') {
      out += "$(vcTarget)";
      p++;
    } else if (!strncmp(p, "$(@D)", 5)) {
      out += "$(pathname $(vcTarget))";
      p += 4;
    } else if (!strncmp(p, "$(@F)", 5)) {
      out += "$(filename $(vcTarget))";
      p += 4;
    } else {
      out += *p;
    }
  }
  return out;
}

// Quotes each fenced value of an expanded command for where it stands.
// For /bin/sh: a single-quoted word outside quotes, '\'' for a quote inside
// '...', a backslash before \ " $ ` inside "...". For the argument splitter
// (XjtCreateArgList), where a backslash escapes the next character
// everywhere: a backslash before every quote, backslash and blank.
std::string quoteFencedValues(const std::string &text, bool shell) {
  std::string out;
  char quote = 0;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    std::string value;
    size_t end;
    if (c == MARK_OPEN && fencedValue(text, i, &value, &end)) {
      i = end;
      if (!shell) {
        // Every blank and control character too: the splitter cuts words
        // at any of \t \n \v \f \r.
        for (char v : value) {
          if (v == '\\' || v == '\'' || v == '"' || v == ' ' || (unsigned char)v < 32) out += '\\';
          out += v;
        }
      } else if (quote == '\'') {
        for (char v : value) out += v == '\'' ? std::string("'\\''") : std::string(1, v);
      } else if (quote == '"') {
        for (char v : value) {
          if (v == '\\' || v == '"' || v == '$' || v == '`') out += '\\';
          out += v;
        }
      } else if (!value.empty()) {
        char *q = XjtShellQuote(value.c_str());
        if (q) out += q;
        XtFree(q);
      }
      continue;
    }
    out += c;
    if (c == '\\' && quote != '\'' && i + 1 < text.size() && text[i + 1] != MARK_OPEN) {
      out += text[++i];
    } else if (quote == 0 && (c == '\'' || c == '"')) {
      quote = c;
    } else if (quote == c) {
      quote = 0;
    }
  }
  return out;
}

char *expand(const char *templ, const char *target, RCSRequest *req, bool command) {
  if (!templ || !req) return nullptr;
  if (!macroList) buildMacroList();
  // Path patterns too: the target then travels as a value, byte for byte.
  std::string text = routeTargetThroughMacros(templ);
  const char *savedTarget = currentTarget;
  currentTarget = target ? target : "";
  std::vector<std::string> values, *savedValues = expansionValues;
  expansionValues = &values;
  char *result = nullptr;
  int failed = templ_expand(macroList, currentTarget, text.c_str(), &result, req);
  currentTarget = savedTarget;
  std::string done;
  if (!failed && result) {
    bool shell = req && req->entry && (req->entry->flags & RCS_AF_SHELL);
    done = command ? quoteFencedValues(result, shell) : unmark(result);
  }
  expansionValues = savedValues;
  free(result);
  if (failed || !result) return nullptr;
  return strdup(done.c_str());
}

// One running child.
struct OutputReader {
  char *output;
  int exit_status;
  int pid;
  RCSCompletionProc completion;
  RCSRequest *request;
  size_t length;
  int fd;
  int is_pty;
  int asking; // the host is being asked for a password
  int ended;  // end of output seen while asking
  XtIntervalId limit; // the child's time is up
  int timedOut;
};

// The line that ends the output of a child ended for taking too long.
std::string timeLimitNote(long seconds) {
  char text[160];
  snprintf(text, sizeof text, tvi18n_gettext("The command did not finish within %ld seconds and was ended."), seconds);
  return std::string("\n") + text + "\n";
}

// Ends the process group of a child: politely first, then for good. The
// child is not reaped yet, so its group cannot have been taken by another.
void endChildGroup(pid_t pid) {
  kill(-pid, SIGTERM);
  kill(pid, SIGTERM);
  usleep(500 * 1000);
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
}

// Writes to a child's terminal or socket. A child that has closed its end
// of the socket gives a failed write here, never SIGPIPE to the program.
bool sendToChild(int fd, bool pty, const char *data, size_t length) {
  while (length > 0) {
    ssize_t n = pty ? write(fd, data, length) : send(fd, data, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// The child's output has ended: reap it, complete the request, free REC.
void finishChild(OutputReader *rec) {
  RCSRequest *req = rec->request;
  close(rec->fd);
  if (rec->limit) XtRemoveTimeOut(rec->limit);
  int status = 0;
  while (waitpid(rec->pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (rec->timedOut) {
    // Reported as a failure with what it said, not as a signal.
    std::string note = timeLimitNote(rcsChildTimeLimit());
    char *grown = static_cast<char *>(realloc(rec->output, rec->length + note.size() + 1));
    if (!grown) abort();
    rec->output = grown;
    memcpy(rec->output + rec->length, note.c_str(), note.size() + 1);
    rec->length += note.size();
    rcsShowInLog(note.c_str(), req);
    status = 1 << 8;
  }
  rec->exit_status = status;
  rec->completion(status, rec->output, req);
  req->pid = 0;
  rcsHostCall(req, RCS_HOST_FINISHED, nullptr);
  XtFree(reinterpret_cast<char *>(rec));
}

// Answers the password prompt of a child through the host, once per run.
// The host may process events meanwhile (a modal dialog), so this reader can
// run again inside; the flag is set first so that it asks no second time.
void answerPassword(OutputReader *rec) {
  RCSRequest *req = rec->request;
  req->flags |= RCS_RF_PASSWORD_ASKED;
  void *answer = nullptr;
  rec->asking = 1;
  int refused = rcsHostCall(req, RCS_HOST_ASK_PASSWORD, &answer);
  rec->asking = 0;
  char *password = static_cast<char *>(answer);
  if (!refused && password) {
    if (rec->is_pty) {
      // The answer must not come back as terminal echo into the log.
      struct termios modes;
      if (tcgetattr(rec->fd, &modes) == 0) {
        modes.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL);
        tcsetattr(rec->fd, TCSANOW, &modes);
      }
    }
    size_t len = strlen(password);
    if (!sendToChild(rec->fd, rec->is_pty, password, len) || !sendToChild(rec->fd, rec->is_pty, "\n", 1)) {
      /* the child has gone; its end of file follows */
    }
    memset(password, 0, len);
  } else {
    kill(rec->pid, SIGKILL);
    req->flags |= RCS_RF_CANCELLED;
  }
  if (password) XtFree(password);
}

// A prompt waits without a newline: only the unfinished last line of the
// output counts, so that a listed file named "password:" asks nothing.
bool endsInPasswordPrompt(const char *output) {
  const char *line = strrchr(output, '\n');
  std::string last = line ? line + 1 : output;
  while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.pop_back();
  return last.size() >= 8 && last.compare(last.size() - 8, 8, "assword:") == 0;
}

void readChildOutput(XtPointer closure, int *, XtInputId *id) {
  OutputReader *rec = static_cast<OutputReader *>(closure);
  RCSRequest *req = rec->request;
  char buf[8192];
  ssize_t n = read(rec->fd, buf, sizeof buf - 1);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n > 0) {
    buf[n] = 0;
    char *grown = static_cast<char *>(realloc(rec->output, rec->length + n + 1));
    if (!grown) abort();
    rec->output = grown;
    memcpy(rec->output + rec->length, buf, n + 1);
    rec->length += n;
    rcsShowInLog(buf, req);
    if (req->entry && (req->entry->flags & RCS_AF_PASSWORD) && !(req->flags & RCS_RF_PASSWORD_ASKED) &&
        endsInPasswordPrompt(rec->output)) {
      answerPassword(rec);
      if (rec->ended) finishChild(rec); // the end came while the host asked
    }
    return;
  }
  XtRemoveInput(*id);
  if (rec->asking)
    rec->ended = 1; // finished once the host has answered
  else
    finishChild(rec);
}

void childTimeIsUp(XtPointer closure, XtIntervalId *) {
  OutputReader *rec = static_cast<OutputReader *>(closure);
  rec->limit = 0;
  rec->timedOut = 1;
  // Its end of output follows once no process of the group holds it.
  endChildGroup(rec->pid);
}

// Full path of a program named without a directory; the last directory it
// was found in is tried first. Returns a new malloc'd path or nullptr.
char *findProgram(const char *name, char **environment) {
  if (!cachedProgramDir.empty()) {
    std::string path = cachedProgramDir + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXOTH))
      return strdup(path.c_str());
  }
  const char *search = environment ? XjtGetEnv(environment, "PATH") : getenv("PATH");
  if (!search) return nullptr;
  std::string dirs = search;
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    std::string dir = dirs.substr(start, colon - start);
    if (dir.empty()) dir = ".";
    std::string path = dir + "/" + name;
    if (access(path.c_str(), X_OK) == 0) {
      struct stat st;
      if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        cachedProgramDir = dir.size() < 4096 ? dir : "";
        return strdup(path.c_str());
      }
    }
    start = colon + 1;
  }
  return nullptr;
}

// The kernel runs no program with one argument of more than 32 pages (a
// long log message, say) or arguments of more than a quarter of the stack
// limit in all. A command past them is refused before anything runs, with
// a message in the request's output. True when it fits.
bool argumentsFit(char **argv, const char *command, RCSRequest *req) {
  const size_t one = 32 * 4096 - 1, all = 1024 * 1024;
  size_t longest = 0, total = 0;
  if (argv) {
    for (char **a = argv; *a; a++) {
      size_t n = strlen(*a);
      longest = n > longest ? n : longest;
      total += n + 1;
    }
  } else {
    longest = total = strlen(command);
  }
  if (longest <= one && total <= all) return true;
  char text[160];
  snprintf(text, sizeof text, tvi18n_gettext("Command too long to run: %zu bytes in one argument (at most %zu)"),
           longest, one);
  if (longest <= one)
    snprintf(text, sizeof text, tvi18n_gettext("Command too long to run: %zu bytes of arguments (at most %zu)"),
             total, all);
  rcsSetString(&req->output, text);
  return false;
}

void closeDescriptorsFrom(int first) {
  long limit = sysconf(_SC_OPEN_MAX);
  if (limit < 0 || limit > 65536) limit = 65536;
  for (int fd = first; fd < limit; fd++) close(fd);
}

// Child side of RCSExecute; never returns.
[[noreturn]] void runChild(int action_flags, const char *command, char **argv, char **environment,
                           char **extra, int child_end, const char *slave_name) {
  if (action_flags & RCS_AF_PTY) {
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (tty >= 0) {
      ioctl(tty, TIOCNOTTY, 0);
      close(tty);
    }
    if (setsid() < 0) setpgid(0, 0);
    int slave = open(slave_name, O_RDWR);
    if (slave < 0) {
      perror(slave_name);
      _exit(127);
    }
    XjtPtyChildInit(slave);
    // The output is read back as the child wrote it (shown in messages,
    // parsed): no carriage return before each newline, tabs kept.
    struct termios modes;
    if (tcgetattr(slave, &modes) == 0) {
      modes.c_oflag &= ~(ONLCR | TABDLY);
      tcsetattr(slave, TCSANOW, &modes);
    }
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    closeDescriptorsFrom(3);
  } else {
    // Its own process group, so that an overrun ends every process of it.
    setpgid(0, 0);
    dup2(child_end, 0);
    dup2(child_end, 1);
    dup2(child_end, 2);
    closeDescriptorsFrom(3);
  }
  // Only an action that answers a password prompt has anything to read.
  if (!(action_flags & RCS_AF_PASSWORD)) {
    int none = open("/dev/null", O_RDONLY);
    if (none >= 0 && none != 0) {
      dup2(none, 0);
      close(none);
    }
  }
  char **childEnv = environment;
  if (extra && *extra) childEnv = XjtMergeStrings(environment ? environment : environ, extra, '=');
  const char *shown;
  int err;
  if (action_flags & RCS_AF_SHELL) {
    const char *shellArgs[] = {"sh", "-c", command, nullptr};
    execve("/bin/sh", const_cast<char **>(shellArgs), childEnv ? childEnv : environ);
    err = errno;
    shown = command;
  } else {
    if (childEnv)
      execve(argv[0], argv, childEnv);
    else
      execvp(argv[0], argv);
    err = errno;
    shown = argv[0];
  }
  fprintf(stderr, tvi18n_gettext("Error: Can't run `%s': %s"), shown, strerror(err));
  fputc('\n', stderr);
  fflush(stderr);
  _exit(err);
}

} // namespace

extern "C" {

int rcsHostCall(RCSRequest *req, int code, void **arg) {
  if (!req || !req->module || !req->module->host) return -1;
  void *dummy = nullptr;
  return req->module->host(code, req, arg ? arg : &dummy);
}

void rcsSetString(char **field, const char *value) {
  char *copy = value ? strdup(value) : nullptr;
  free(*field);
  *field = copy;
}

char *rcsMacroValue(const char *value) { return markValue(value); }

char *Xpand_RCS_Macros(const char *templ, const char *target, RCSRequest *req) {
  return expand(templ, target, req, true);
}

char *rcsExpandPattern(const char *templ, const char *target, RCSRequest *req) {
  return expand(templ, target, req, false);
}

void rcsShowStatus(const char *format, RCSRequest *req) {
  if (!format || !req || !req->src || !req->module || !req->module->host) return;
  std::string text = tvi18n_gettext(format);
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, req->src);
  void *arg = const_cast<char *>(text.c_str());
  rcsHostCall(req, RCS_HOST_STATUS, &arg);
}

void rcsShowInLog(const char *text, RCSRequest *req) {
  if (!text) return;
  void *arg = const_cast<char *>(text);
  rcsHostCall(req, RCS_HOST_LOG_TEXT, &arg);
}

int rcsCreatePath(const char *path) {
  if (!path || path[0] != '/') return -1;
  std::string full(path, strnlen(path, 4095));
  for (size_t pos = 1; pos <= full.size(); pos++) {
    if (pos < full.size() && full[pos] != '/') continue;
    std::string prefix = full.substr(0, pos);
    struct stat st;
    if (stat(prefix.c_str(), &st) == 0) continue;
    if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return -1;
  }
  return 0;
}

char *str_replace(const char *needle, const char *replacement, char *text) {
  if (!text || !needle || !*needle) return text;
  size_t nlen = strlen(needle), rlen = replacement ? strlen(replacement) : 0;
  size_t from = 0;
  for (;;) {
    char *hit = strstr(text + from, needle);
    if (!hit) return text;
    size_t at = hit - text;
    if (rlen > nlen) {
      size_t len = strlen(text);
      char *grown = static_cast<char *>(malloc(len - nlen + rlen + 1));
      memcpy(grown, text, at);
      memcpy(grown + at, replacement, rlen);
      strcpy(grown + at + rlen, text + at + nlen);
      free(text);
      text = grown;
    } else {
      if (rlen) memcpy(hit, replacement, rlen);
      memmove(hit + rlen, hit + nlen, strlen(hit + nlen) + 1);
    }
    from = at + rlen;
  }
}

int RCSExecute(int action_flags, const char *command, char **environment, RCSCompletionProc completion,
               RCSRequest *req) {
  int parentFd = -1, childFd = -1;
  const char *slaveName = nullptr;
  bool pty = action_flags & RCS_AF_PTY;
  if (pty) {
    char *name = nullptr;
    parentFd = XjtPtyOpen(&name, nullptr, nullptr);
    if (parentFd <= 0) {
      rcsSetString(&req->output, tvi18n_gettext("Cannot create ptys !\n"));
      return -1;
    }
    slaveName = name;
  } else {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) < 0) {
      perror(tvi18n_gettext("Cannot create socketpair !\n"));
      rcsSetString(&req->output, tvi18n_gettext("Cannot create socketpair !\n"));
      return -1;
    }
    parentFd = pair[0];
    childFd = pair[1];
  }
  char **argv = nullptr;
  if (!(action_flags & RCS_AF_SHELL)) {
    argv = XjtCreateArgList(command);
    if (!argv || !argv[0]) {
      XjtDestroyArgList(argv);
      close(parentFd);
      if (childFd >= 0) close(childFd);
      return -1;
    }
    if (argv[0][0] != '.' && argv[0][0] != '/') {
      char *full = findProgram(argv[0], environment);
      if (full) {
        free(argv[0]);
        argv[0] = full;
      }
    }
  }
  std::string slave = slaveName ? slaveName : "";
  if (!argumentsFit(argv, command, req)) {
    XjtDestroyArgList(argv);
    close(parentFd);
    if (childFd >= 0) close(childFd);
    return -1;
  }
  pid_t pid = fork();
  if (pid < 0) {
    XjtDestroyArgList(argv);
    close(parentFd);
    if (childFd >= 0) close(childFd);
    return -1;
  }
  if (pid == 0) {
    if (!pty) close(parentFd);
    runChild(action_flags, command, argv, environment, req->extra_env, childFd, slave.c_str());
  }
  if (pty)
    XjtPtyParentInit(parentFd);
  else
    close(childFd);
  fcntl(parentFd, F_SETFD, FD_CLOEXEC);
  OutputReader *rec = reinterpret_cast<OutputReader *>(XtCalloc(1, sizeof(OutputReader)));
  rec->pid = pid;
  rec->completion = completion;
  rec->request = req;
  rec->fd = parentFd;
  rec->is_pty = pty;
  XtAppAddInput(xjtApp, parentFd, reinterpret_cast<XtPointer>(XtInputReadMask), readChildOutput, rec);
  rec->limit = XtAppAddTimeOut(xjtApp, static_cast<unsigned long>(rcsChildTimeLimit()) * 1000, childTimeIsUp, rec);
  req->pid = pid;
  rcsHostCall(req, RCS_HOST_STARTED, nullptr);
  XjtDestroyArgList(argv);
  if (req->extra_env) {
    for (char **e = req->extra_env; *e; e++) free(*e);
    free(req->extra_env);
    req->extra_env = nullptr;
  }
  return pid;
}

int rcsExecuteCommand(const char *command, RCSCompletionProc completion, RCSRequest *req) {
  if (!req || !req->done || (req->flags & RCS_RF_CANCELLED) || !command) return -1;
  const RCSAction *entry = req->entry;
  if (entry && entry->progress) rcsShowStatus(entry->progress, req);
  std::string dir;
  long mflags = req->module ? req->module->flags : 0;
  if (mflags & RCS_MF_IN_FILE_DIR) {
    const char *path = req->wrk && *req->wrk ? req->wrk : req->src;
    const char *slash = path ? strrchr(path, '/') : nullptr;
    if (slash) dir.assign(path, slash - path == 0 ? 1 : slash - path);
  } else if ((mflags & RCS_MF_IN_PRJ) && req->prj) {
    dir = req->prj;
  }
  if (dir.size() > 4095) dir.resize(4095);
  std::string text = command;
  std::string shownDir = dir;
  if (!dir.empty()) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) && dir != cwd) rcsSetString(&req->saved_dir, cwd);
    if (chdir(dir.c_str()) != 0) {
      rcsSetString(&req->output, strerror(errno));
      if (req->saved_dir) {
        free(req->saved_dir);
        req->saved_dir = nullptr;
      }
      return -1;
    }
    if (!(entry && (entry->flags & RCS_AF_KEEP_PATHS)) && (mflags & RCS_MF_CUT_PATHS)) {
      std::string cut = dir;
      if (cut.back() != '/' && !(req->src && req->prj && !strcmp(req->src, req->prj))) cut += '/';
      shownDir = cut;
      // A path that would begin with "-" keeps a "./", so that no command
      // takes it for an option.
      size_t at = 0;
      while ((at = text.find(cut, at)) != std::string::npos) {
        const char *rest = at + cut.size() < text.size() && text[at + cut.size()] == '-' ? "./" : "";
        text.replace(at, cut.size(), rest);
        at += strlen(rest);
      }
    }
  }
  if (req->module && req->module->host) {
    std::string line = "$ cd " + shownDir + "\n";
    rcsShowInLog(line.c_str(), req);
    line = "$ " + text + "\n";
    rcsShowInLog(line.c_str(), req);
  }
  int pid = RCSExecute(entry ? entry->flags : 0, text.c_str(), req->environment, completion, req);
  if (pid < 0 && req->saved_dir) {
    // Nothing runs, so nothing would bring the directory back later.
    if (chdir(req->saved_dir) != 0) { /* stays where it is */ }
    free(req->saved_dir);
    req->saved_dir = nullptr;
  }
  return pid;
}

int rcsExecuteDone(int status, char *output, RCSRequest *req) {
  if (output) {
    free(req->output);
    req->output = output;
  }
  req->status = (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) ? RCS_OK : RCS_FAILED;
  if (status != -1 && WIFSIGNALED(status)) {
    std::string text = std::string(tvi18n_gettext("Command terminated by signal: ")) + strsignal(WTERMSIG(status));
    rcsSetString(&req->output, text.c_str());
    req->status = RCS_FAILED;
  }
  if (req->saved_dir) {
    if (chdir(req->saved_dir) != 0) { /* stays where it is */ }
    free(req->saved_dir);
    req->saved_dir = nullptr;
  }
  return req->done ? req->done(req) : 0;
}

long rcsChildTimeLimit(void) {
  const char *text = getenv("TARVEL_VC_TIME_LIMIT");
  long seconds = text ? strtol(text, nullptr, 10) : 0;
  return seconds > 0 ? seconds : 900;
}

char *rcsRunShellLines(const char *command, RCSRequest *req, void (*line)(const char *, void *), void *closure) {
  std::string out, pending;
  auto deliver = [&](const std::string &text) {
    rcsShowInLog(text.c_str(), req);
    if (line) line(text.c_str(), closure);
  };
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return strdup("");
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    int none = open("/dev/null", O_RDONLY);
    dup2(none, 0);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    closeDescriptorsFrom(3);
    execl("/bin/sh", "sh", "-c", command, static_cast<char *>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return strdup("");
  }
  long limit = rcsChildTimeLimit();
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  bool timedOut = false;
  for (;;) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long left = limit * 1000 - ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
    struct pollfd pf = {fds[0], POLLIN, 0};
    int ready = left > 0 ? poll(&pf, 1, static_cast<int>(std::min(left, 60000L))) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0 && left <= 0 && !timedOut) {
      timedOut = true;
      endChildGroup(pid);
      continue;
    }
    if (ready <= 0) {
      if (timedOut) break;
      continue;
    }
    char buf[8192];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, n);
    pending.append(buf, n);
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1))
      deliver(pending.substr(0, nl + 1));
  }
  close(fds[0]);
  if (!pending.empty()) deliver(pending);
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) {
    std::string note = timeLimitNote(limit);
    rcsShowInLog(note.c_str(), req);
    out += note;
  }
  return strdup(out.c_str());
}

// Runs COMMAND through /bin/sh with standard error joined to standard output
// and waits for it; the command and each output line go to the log.
// Returns the output (malloc'd; the caller frees it), never nullptr.
char *rcsRunShell(const char *command, RCSRequest *req) {
  std::string line = std::string("$ ") + command + "\n";
  rcsShowInLog(line.c_str(), req);
  return rcsRunShellLines(command, req, nullptr, nullptr);
}

} // extern "C"
