// SCCS back end: file actions through the `sccs` front-end command,
// repository knowledge (default revision, revision tree, locks, file
// states) read from the "s." history files and "p." lock files themselves.
// Working files stay read-only unless checked out for editing.
#include "vc_backend.h"
#include "vc_common.h"

#include "base/i18n.h"
#include "base/paths.h"

#include <X11/Intrinsic.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// SCCS starts each control line of a history file with this byte; the readers below use it to tell
// header records from plain text.
const char CTRL = '\001';

// The result can be handed to cd as it stands: a bare name gives "." and "/a" gives "/", not an
// empty string.
std::string dirOf(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A path that ends in a slash gives an empty name, which deltaCanCompare refuses.
std::string baseOf(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The companion file of a history file: LETTER in place of the "s" of
// "s."; empty when the file name does not begin with "s.".
std::string companionFile(const std::string &historyFile, char letter) {
  // For "SCCS/s.main.c" and 'p', base.substr(1) is ".main.c" and the result "SCCS/p.main.c". The
  // directory part keeps its slash, so a bare name stays a bare name.
  std::string base = baseOf(historyFile);
  if (base.compare(0, 2, "s.") != 0) return "";
  size_t slash = historyFile.rfind('/');
  std::string dir = slash == std::string::npos ? "" : historyFile.substr(0, slash + 1);
  return dir + letter + base.substr(1);
}

// `sccs delta` compares the working file with the old revision through a
// shell command of its own in which a name beginning with "-" is taken
// for an option and a single quote breaks the quoting: the delta would be
// recorded without the change. Such files are refused.
bool deltaCanCompare(const std::string &workingFile) {
  // Only the last component counts; a quote or a leading "-" in a directory name does not lead to
  // a refusal.
  std::string base = baseOf(workingFile);
  return !base.empty() && base[0] != '-' && base.find('\'') == std::string::npos;
}

// Only fills in the output text. The caller decides what the refusal means: sccsExecuteAction sets
// the status, checkinEntry writes the text to the log and goes on to the next file.
void refuseDelta(const std::string &workingFile, RCSRequest *req) {
  std::string text = tvi18n_gettext("Cannot check in %s: sccs delta cannot compare a file whose name begins "
                                    "with \"-\" or holds a single quote.");
  // Translations have to keep the "%s": replace throws when find returns npos.
  text.replace(text.find("%s"), 2, workingFile);
  rcsSetString(&req->output, text.c_str());
}

// Fields of a delta line "^Ad D 1.2 26/12/14 08:22:07 user 2 1"; false
// for any other line.
struct DeltaLine {
  // First letter of the type word. 'D' marks an ordinary delta; the readers pass over other types,
  // such as removed deltas.
  char type;
  std::string sid, date, time, user;
};

// D is written only after all five words have been read, so a false return leaves it untouched.
// The numbers after the user name are ignored.
bool readDeltaLine(const std::string &line, DeltaLine &d) {
  if (line.size() < 5 || line[0] != CTRL || line[1] != 'd' || line[2] != ' ') return false;
  // Each width in the sscanf format is one less than its buffer, leaving room for the closing
  // null; change the two together.
  char type[8], sid[256], date[64], time[64], user[256];
  if (sscanf(line.c_str() + 3, "%7s %255s %63s %63s %255s", type, sid, date, time, user) != 5) return false;
  d.type = type[0];
  d.sid = sid;
  d.date = date;
  d.time = time;
  d.user = user;
  return true;
}

// The first ordinary delta (the newest) of the header lines in F.
bool newestDelta(std::ifstream &f, DeltaLine &d) {
  // Works because the newest delta stands first and the delta records come before the first header
  // line without the control byte. F must be at its start, since reading goes on from the current
  // position.
  std::string line;
  while (std::getline(f, line) && !line.empty() && line[0] == CTRL)
    if (readDeltaLine(line, d) && d.type == 'D' && isdigit(static_cast<unsigned char>(d.sid[0]))) return true;
  return false;
}

// Accepts two-digit and four-digit years: "26/12/14" gives 26, then 126, which is 2026, and 2026
// gives 126 as well, while 99 stays 1999. Parts that cannot be read keep their defaults.
long sccsParseDate(const std::string &date, const std::string &time) {
  struct tm tm = {};
  int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  sscanf(date.c_str(), "%d/%d/%d", &year, &month, &day);
  sscanf(time.c_str(), "%d:%d:%d", &hour, &minute, &second);
  if (year > 1900) year -= 1900;
  if (year < 70) year += 100;
  tm.tm_year = year;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // The time is taken as local, and -1 lets mktime work out whether summer time applied on that
  // day; 0 would shift summer times by an hour.
  tm.tm_isdst = -1;
  return static_cast<long>(mktime(&tm));
}

// Words of the first line of the lock file of HISTORY_FILE: locked SID,
// new SID, user, date, time. Empty when there is no lock file.
std::vector<std::string> readLock(const std::string &historyFile) {
  // The line "1.2 1.3 ann 26/12/14 08:22:07" gives five words. Only the first line is read, so
  // with several check-outs at once only the first is reported. Callers must check the size before
  // indexing, because a blank or unreadable lock file gives no words either.
  std::vector<std::string> words;
  std::string lockFile = companionFile(historyFile, 'p');
  if (lockFile.empty()) return words;
  std::ifstream f(lockFile);
  if (!f) return words;
  std::string line;
  std::getline(f, line);
  size_t pos = 0;
  while (pos < line.size()) {
    size_t start = line.find_first_not_of(" \t", pos);
    if (start == std::string::npos) break;
    size_t end = line.find_first_of(" \t", start);
    if (end == std::string::npos) end = line.size();
    words.push_back(line.substr(start, end - start));
    pos = end;
  }
  return words;
}

// An unreadable history file leaves the entry as it was. State bits are added to those already
// set, never cleared.
void sccsReadFileStatus(const std::string &historyFile, RCSFileEntry *entry) {
  std::ifstream f(historyFile);
  if (!f) return;
  DeltaLine d;
  if (newestDelta(f, d)) {
    rcsSetString(&entry->revision, d.sid.c_str());
    rcsSetString(&entry->author, d.user.c_str());
    entry->date = sccsParseDate(d.date, d.time);
  }
  std::vector<std::string> lock = readLock(historyFile);
  std::string lockFile = companionFile(historyFile, 'p');
  // The existence of the lock file is tested apart from its contents: a lock that cannot be read
  // or parsed still marks the file as locked, just without a locker.
  if (lockFile.empty() || access(lockFile.c_str(), F_OK) != 0) return;
  entry->state |= RCS_FE_LOCKED;
  if (lock.size() >= 3) {
    rcsSetString(&entry->locker, lock[2].c_str());
    // "Changed" is inferred, not compared: the current user holds the lock and the working file is
    // writable. sccsScanDirectory uses this bit to choose between check-in and update.
    if (xjtUSER && lock[2] == xjtUSER && rcsIsWritable(entry->path)) entry->state |= RCS_FE_CHANGED;
  }
}

// A history file opens with the control byte and "h", its checksum line. A file shorter than two
// bytes fails the read and is rejected.
bool isHistoryFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  char magic[2] = {0, 0};
  return f.read(magic, 2) && magic[0] == CTRL && magic[1] == 'h';
}

// Runs COMMAND in DIR through the shell; returns its output.
std::string runIn(const std::string &dir, const std::string &command, RCSRequest *req) {
  // With "&&" the command does not run in the wrong directory when cd fails. COMMAND goes to the
  // shell as it is, so callers must pass file names and messages through rcsShellWord first.
  char *out = rcsRunShell(("cd " + rcsShellWord(dir) + " && " + command).c_str(), req);
  std::string text = out;
  free(out);
  return text;
}

// Line ends at the very end are dropped first, so "a\nb\n" gives "b" and not an empty line. Empty
// output gives an empty string.
std::string lastLine(const std::string &text) {
  std::string t = text;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  size_t nl = t.rfind('\n');
  return nl == std::string::npos ? t : t.substr(nl + 1);
}

// Check-in all: the user's changed file becomes a new delta, then a
// read-only copy is fetched again.
void checkinEntry(const std::string &historyFile, RCSFileEntry *entry, RCSRequest *req) {
  // A message already in the request is used without asking. If none is obtained, the file is left
  // alone.
  if ((!req->message || !*req->message) && !rcsAskMessageFor(req, entry->path)) return;
  std::string path = entry->path, working = path;
  // The host may replace this pointer with the path of a copy kept elsewhere. Such a string is
  // copied and released with XtFree; an unchanged pointer still belongs to the entry and must not
  // be freed.
  void *arg = entry->path;
  if (rcsHostCall(req, RCS_HOST_WORKING_PATH, &arg) == 0 && arg && arg != entry->path) {
    working = static_cast<char *>(arg);
    XtFree(static_cast<char *>(arg));
  }
  // Tested before the rename below, so a refused file stays where the user had it. The name tested
  // is PATH, the one delta will compare.
  if (!deltaCanCompare(path)) {
    refuseDelta(path, req);
    rcsShowInLog((std::string(req->output) + "\n").c_str(), req);
    return;
  }
  // delta reads the working file beside the SCCS directory: a working copy
  // kept elsewhere takes its place there.
  if (working != path && rename(working.c_str(), path.c_str()) != 0) return;
  // Both commands run in the directory of the working file, because get writes its result into the
  // current directory.
  std::string dir = dirOf(path);
  runIn(dir, "sccs delta -y" + rcsShellWord(req->message) + " " + rcsShellWord(historyFile), req);
  runIn(dir, "sccs get -s -k " + rcsShellWord(historyFile), req);
  // get -k writes a writable file, so the permission has to be taken away afterwards.
  rcsMakeReadOnly(path);
}

// Update all: an unchanged working file that differs from the newest
// revision (or is missing) is fetched again, read-only. The history file
// names it to sccs: a working file named "s.x" would be taken for one.
void updateEntry(const std::string &historyFile, RCSFileEntry *entry, RCSRequest *req) {
  std::string path = entry->path, dir = dirOf(path);
  // A missing file needs no comparison and goes straight to the fetch.
  if (access(path.c_str(), F_OK) == 0) {
    std::string last = lastLine(runIn(dir, "sccs diffs -k -s " + rcsShellWord(historyFile), req));
    // The last line decides. A "-------" line is the heading printed before the differences; when
    // it comes last, nothing followed it and the file matches.
    if (last.find("are identical") != std::string::npos || last.find("-------") != std::string::npos) return;
  }
  runIn(dir, "sccs get -s -k " + rcsShellWord(historyFile), req);
  rcsMakeReadOnly(path);
}

// INSIDE says that DIR is itself an SCCS directory: its subdirectories are skipped and its working
// files belong one level up. VISITED is shared by the whole recursion, so a directory reached by
// two ways is scanned once and a loop of links ends.
void sccsScanDirectory(const std::string &dir, RCSRequest *req, bool inside, std::string &visited) {
  std::vector<RCSDirItem> items;
  if (!rcsListDirectory(dir, req, items)) return;
  for (const RCSDirItem &item : items) {
    if (S_ISDIR(item.st.st_mode)) {
      if (inside) continue;
      // The SCCS directory is entered even when descending is off, since it holds the histories of
      // DIR's own files.
      if ((req->flags & RCS_RF_NO_DESCEND) && item.name != "SCCS") continue;
      if (rcsFirstVisit(visited, item)) sccsScanDirectory(item.path, req, item.name == "SCCS", visited);
      continue;
    }
    if (!S_ISREG(item.st.st_mode) || item.name.compare(0, 2, "s.") != 0 || item.name.size() < 3) continue;
    // The name alone is not enough: an ordinary source file may also be called "s.x".
    if (!isHistoryFile(item.path)) continue;
    // "s.a.c" in "/p/SCCS" belongs to "/p/a.c"; lying directly in "/p" it also belongs to
    // "/p/a.c".
    std::string working = (inside ? dirOf(dir) : dir) + "/" + item.name.substr(2);
    RCSFileEntry *entry = rcsPushEntry(req, working);
    // A plain listing stops here with just the path. The actions below need the state bits, which
    // is why sccsProjectScan sets this flag.
    if (!(req->flags & RCS_RF_FULL_STATE)) continue;
    sccsReadFileStatus(item.path, entry);
    // The same walk serves listing, update and check-in; the request's action code tells them
    // apart. The changed bit keeps the two actions disjoint, so an update does not overwrite a
    // file the user is editing.
    long code = req->entry ? req->entry->code : 0;
    if (code == RCS_CHECKIN_ALL && (entry->state & RCS_FE_CHANGED))
      checkinEntry(item.path, entry, req);
    else if (code == RCS_UPDATE_ALL && !(entry->state & RCS_FE_CHANGED))
      updateEntry(item.path, entry, req);
  }
}

// Shared by update all and check-in all. The work on each file happens during the walk itself,
// between the started and finished calls to the host.
int sccsProjectScan(RCSRequest *req) {
  req->flags |= RCS_RF_FULL_STATE;
  std::string dir = req->prj ? req->prj : "";
  // An empty or "." source means the whole project; "lib" under "/p" limits the scan to "/p/lib".
  if (req->src && *req->src && strcmp(req->src, ".") != 0) dir += "/" + std::string(req->src);
  std::string visited;
  rcsHostCall(req, RCS_HOST_STARTED, nullptr);
  sccsScanDirectory(dir, req, false, visited);
  rcsHostCall(req, RCS_HOST_FINISHED, nullptr);
  // The entries served only the walk and are released here, unlike those of
  // sccsRepositoryContentsAction, which stay in the request.
  if (req->entries) defFreeRepContentsAction(nullptr, req);
  req->status = RCS_OK;
  return 0;
}

// Removes the write permission of the working files of every SCCS
// directory below DIR (the retrieved files of an import).
void protectImportedFiles(const std::string &dir, RCSRequest *req, std::string &visited) {
  // File names are taken from the histories: "s.a.c" in "/p/lib/SCCS" protects "/p/lib/a.c". Files
  // without a history beside them keep their permissions.
  std::vector<RCSDirItem> items;
  if (!rcsListDirectory(dir, req, items)) return;
  for (const RCSDirItem &item : items) {
    if (!S_ISDIR(item.st.st_mode) || !rcsFirstVisit(visited, item)) continue;
    if (item.name != "SCCS") {
      protectImportedFiles(item.path, req, visited);
      continue;
    }
    std::vector<RCSDirItem> histories;
    if (!rcsListDirectory(item.path, req, histories)) continue;
    for (const RCSDirItem &h : histories)
      if (h.name.size() > 2 && h.name.compare(0, 2, "s.") == 0) rcsMakeReadOnly(dir + "/" + h.name.substr(2));
  }
}

// The file that sccs get writes for the request: named after SRC, in the
// directory the command runs in (that of WRK, else of SRC).
std::string retrievedFile(RCSRequest *req) {
  // With WRK "/w/x.c" and SRC "/p/a.c" the result is "/w/a.c". SRC must not be null; both callers
  // test it first.
  std::string where = req->wrk && *req->wrk ? req->wrk : req->src;
  return dirOf(where) + "/" + baseOf(req->src);
}

// Runs when the command has ended. A status of -1 is no wait status, so it is ruled out before the
// W macros look at it.
int sccsExecDoneCallback(int status, char *output, RCSRequest *req) {
  long code = req->entry ? req->entry->code : 0;
  // A create that failed has put the user's own file back as it was.
  bool failedCreate = (code == RCS_CREATE || code == RCS_CREATE_INITIAL) &&
                      !(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // A checked-out file must stay writable, and a file put back after a failed create keeps the
  // permissions it had.
  if (req->src && code != RCS_CHECKOUT && !failedCreate) rcsMakeReadOnly(retrievedFile(req));
  return rcsExecuteDone(status, output, req);
}

} // namespace

extern "C" {

// A refused check-in runs no command: the reason is in the output and the failure in the status,
// while the return value is 0.
int sccsExecuteAction(const char *templ, RCSRequest *req) {
  long code = req->entry ? req->entry->code : 0;
  if (code == RCS_CHECKIN && req->src && !deltaCanCompare(req->src)) {
    refuseDelta(req->src, req);
    req->status = RCS_FAILED;
    return 0;
  }
  // The editing form of get refuses to replace a writable file.
  if (code == RCS_CHECKOUT && req->src) rcsMakeReadOnly(retrievedFile(req));
  // Creating removes the working file before get writes it anew: when get
  // fails the file comes back.
  if (code == RCS_CREATE || code == RCS_CREATE_INITIAL)
    return rcsRunTemplateKeepingSource(templ, sccsExecDoneCallback, req);
  return rcsRunTemplate(templ, sccsExecDoneCallback, req);
}

int sccsRemoveAction(const char *templ, RCSRequest *req) {
  defRmRCSaction(templ, req);
  // If the history file was not removed, its lock file must stay, as it still records who is
  // editing.
  if (req->status != RCS_OK) return 0;
  for (char letter : {'p', 'x', 'z', 'q', 'd', 'u'}) {
    std::string companion = companionFile(req->rc, letter);
    // Usually few of these files exist, so a failing unlink is ignored.
    if (!companion.empty()) unlink(companion.c_str());
  }
  return 0;
}

// Uses the same newest ordinary delta that sccsReadFileStatus shows as the revision. When the file
// cannot be read or holds no such delta, the version is left unchanged.
int sccsGetDefaultVersionAction(const char *, RCSRequest *req) {
  if (!req->rc) {
    req->status = RCS_MISSING_FIELD;
    return 0;
  }
  std::ifstream f(req->rc);
  DeltaLine d;
  if (!f || !newestDelta(f, d)) {
    req->status = RCS_FAILED;
    return 0;
  }
  rcsSetString(&req->ver, d.sid.c_str());
  req->status = RCS_OK;
  return 0;
}

int sccsBuildRevTreeAction(const char *, RCSRequest *req) {
  // Cleared before any check, so that a failed build leaves no old pointers in the request.
  req->rev_tree = nullptr;
  req->rev_list = nullptr;
  if (!req->rc) {
    req->status = RCS_MISSING_FIELD;
    return 0;
  }
  std::ifstream f(req->rc);
  if (!f) {
    req->status = RCS_FAILED;
    return 0;
  }
  RCSRevision *current = nullptr;
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] != CTRL) continue;
    // Stopping here keeps lines of the stored text from being read as header records.
    if (line[1] == 'T') break; // the body follows
    DeltaLine d;
    if (readDeltaLine(line, d)) {
      // Cleared first, so that the comments of a skipped delta are not added to the delta read
      // before it.
      current = nullptr;
      if (d.type != 'D') continue;
      // The zeroed memory matters: log, locker and links start as null, and the log code below
      // tests for that.
      current = static_cast<RCSRevision *>(calloc(1, sizeof(RCSRevision)));
      current->revision = strdup(d.sid.c_str());
      current->author = strdup(d.user.c_str());
      current->date = sccsParseDate(d.date, d.time);
      // Each delta is put in front of the list, which turns the file's order 1.3, 1.2, 1.1 into
      // 1.1, 1.2, 1.3.
      current->list_link = req->rev_list;
      req->rev_list = current;
    } else if (current && line.compare(1, 2, "c ") == 0) {
      // Each comment line is added with its own line end, so a log of several lines keeps its
      // shape; substr(3) drops the control byte, the "c" and the blank.
      std::string log = std::string(current->log ? current->log : "") + line.substr(3) + "\n";
      rcsSetString(&current->log, log.c_str());
    } else if (line[1] == 'e') {
      current = nullptr;
    }
  }
  // The file lists the newest delta first, so the list runs oldest first.
  req->rev_tree = req->rev_list;
  // The tree is a single chain in order of creation, 1.1 to 1.2 to 1.3, with no links for
  // branches.
  for (RCSRevision *r = req->rev_list; r; r = r->list_link) r->successor = r->list_link;
  std::vector<std::string> lock = readLock(req->rc);
  if (lock.size() >= 3) {
    for (RCSRevision *r = req->rev_list; r; r = r->list_link) {
      // Word 0 is the revision that was checked out, not the one to come: the lock "1.2 1.3 ann"
      // marks 1.2 as locked by ann.
      if (lock[0] == r->revision) {
        r->kind = RCS_REV_LOCKED;
        rcsSetString(&r->locker, lock[2].c_str());
      }
    }
  }
  req->status = RCS_OK;
  return 0;
}

int sccsGetProjectOptionsAction(const char *, RCSRequest *req) {
  struct stat st;
  std::string dir = std::string(req->prj ? req->prj : "") + "/SCCS";
  // A project counts as an SCCS project when an SCCS directory lies at its top. The null test on
  // the project is repeated because the path built above would then be "/SCCS".
  req->status = (req->prj && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? RCS_OK : RCS_FAILED;
  return 0;
}

int sccsConvertHeaderAction(const char *, RCSRequest *req) {
  if (req->message) {
    // SCCS has no keyword for the author, so the current user's name is written in as plain text.
    std::string author = std::string("Author: ") + (xjtUSER ? xjtUSER : "");
    const char *const table[][2] = {
        {"$Author$", author.c_str()},     {"$Date$", "Date: %D% %T%"}, {"$Header$", "%P% %I% %D% %T%"},
        {"$Id$", "%W%"},                  {"$Locker$", ""},            {"$Log$", ""},
        {"$Name$", ""},                   {"$RCSfile$", "SCCS File: %F%"},
        {"$Revision$", "Revision: %I%"}, {"$Source$", "Source: %P%"}, {"$State$", ""},
    };
    // Rows are applied one after another, each to the result of the last. RCS keywords paired with
    // an empty string are removed from the header.
    for (const auto &row : table) req->message = str_replace(row[0], row[1], req->message);
  }
  req->status = RCS_OK;
  return 0;
}

int sccsGetStatusAction(const char *, RCSRequest *req) {
  if (!req->src) {
    req->status = RCS_MISSING_FIELD;
    return 0;
  }
  // The entry is added even without a history file; it then carries the path and no SCCS state.
  RCSFileEntry *entry = rcsPushEntry(req, req->src);
  if (req->rc) sccsReadFileStatus(req->rc, entry);
  req->status = RCS_OK;
  return 0;
}

int sccsRepositoryContentsAction(const char *, RCSRequest *req) {
  std::string visited;
  // How much each entry holds depends on the caller's flags: without RCS_RF_FULL_STATE only the
  // paths are collected.
  if (req->prj) sccsScanDirectory(req->prj, req, false, visited);
  req->status = RCS_OK;
  return 0;
}

// This action and the next share one body; sccsScanDirectory tells them apart by the action code.
int sccsUpdateAllAction(const char *, RCSRequest *req) { return sccsProjectScan(req); }
int sccsCheckinAllAction(const char *, RCSRequest *req) { return sccsProjectScan(req); }

int sccsImportProjectAction(const char *, RCSRequest *req) {
  if (!req->prj || !req->src || !req->options) {
    req->status = RCS_FAILED;
    return 0;
  }
  std::string dir = req->prj;
  if (dir.empty() || dir.back() != '/') dir += "/";
  dir += req->src;
  // mkdir also fails when the directory exists, so an import does not mix with files already
  // there. The parent directory must exist.
  if (mkdir(dir.c_str(), 0755) != 0) {
    std::string text = tvi18n_gettext("Cannot create directory %s: %s");
    size_t at = text.find("%s");
    text.replace(at, 2, dir);
    // The search goes on after the inserted path, so a "%s" within the directory name is not taken
    // for the second placeholder.
    at = text.find("%s", at + dir.size());
    if (at != std::string::npos) text.replace(at, 2, strerror(errno));
    rcsSetString(&req->output, text.c_str());
    req->status = RCS_FAILED;
    return 0;
  }
  std::string source;
  char *value = nullptr;
  IDECfgUpdateSettings(&rcsImportTool, 24);
  IDECfgStringToTool(req->options, &rcsImportTool);
  bool duplicate = IDECfgGetValue(&rcsImportTool, "-dupdir", &value) && value;
  // Reset so that the value of "-dupdir" cannot be mistaken for the source directory.
  value = nullptr;
  if (IDECfgGetValue(&rcsImportTool, "-rdir", &value) && value) source = value;
  if (source.empty()) {
    req->status = RCS_FAILED;
    return 0;
  }
  // The size test keeps the root directory "/" from becoming empty.
  if (source.size() > 1 && source.back() == '/') source.pop_back();
  rcsHostCall(req, RCS_HOST_STARTED, nullptr);
  RCS_DupDirTree(source.c_str(), dir.c_str(), req, "SCCS", "sccs get -k", "s.*", duplicate, nullptr);
  std::string visited;
  // Has to follow the retrieval: "sccs get -k" leaves the files writable, and this pass makes them
  // read-only.
  protectImportedFiles(dir, req, visited);
  rcsHostCall(req, RCS_HOST_FINISHED, nullptr);
  req->status = RCS_OK;
  // The import has finished by now, so the completion callback is called directly; the error
  // returns above do not call it.
  if (req->done) req->done(req);
  return 0;
}

} // extern "C"

// --- Module description ---

namespace {

// Rows with a command template are run by their function through the shell; rows without one do
// the work in the function. In the create rows "&&" keeps the source file from being removed
// unless admin succeeded. The -e of the check-out row writes the "p." file that readLock reads. -k
// leaves keywords unexpanded, so they survive the next check-in.
const RCSAction sccsActions[] = {
    {RCS_GET_REPOSITORY, "Repository file:", "$(@D)/SCCS/s.$(@F)", defRepositoryRCSaction, nullptr, 0, 0},
    {RCS_CREATE, "Creating:", "sccs admin -n -r$(option newver) -i$(SRC) $(RC) && rm -f $(SRC) && sccs get -k $(RC)",
     sccsExecuteAction, "Creating %s", 0xd, 0},
    {RCS_CREATE_INITIAL, "Creating:", "sccs admin -n -r1 -i$(SRC) $(RC) && rm -f $(SRC) && sccs get -k $(RC)",
     sccsExecuteAction, "Creating %s", 0x5, 0},
    {RCS_CHECKOUT, "Check out:", "sccs get -k -e -r$(VER) $(RC)", sccsExecuteAction, "Checking Out %s", 0xc, 0},
    {RCS_GET, "Retrieve:", "sccs get -k -r$(VER) $(RC)", sccsExecuteAction, "Retrieving %s", 0xc, 0},
    {RCS_GET_DEFAULT, "Retrieve Default:", "sccs get -k $(RC)", sccsExecuteAction, "Retrieving %s", 0x4, 0},
    {RCS_CHECKIN, "Check in:", "sccs delta -n -r$(VER) -y$(MESSAGE) $(RC)", sccsExecuteAction, "Checking In %s",
     0x10c, 0},
    {RCS_REMOVE, nullptr, nullptr, sccsRemoveAction, "Removing %s", 0x4, 0},
    {RCS_UNDO, "Undo:", "sccs unedit $(RC)", defExecuteAction, "Reverting %s", 0x4, 0},
    {RCS_GET_DEFAULT_VERSION, nullptr, nullptr, sccsGetDefaultVersionAction, nullptr, 0, 0},
    {RCS_CHECK_REPOSITORY, nullptr, nullptr, defCheckRepositoryRCSaction, nullptr, 0x4, 0},
    {RCS_BUILD_REVISION_TREE, nullptr, nullptr, sccsBuildRevTreeAction, "Building Revision Tree for %s", 0x4, 0},
    {RCS_FREE_REVISION_TREE, nullptr, nullptr, defFreeRevTreeRCSaction, nullptr, 0x4, 0},
    {RCS_GET_PROJECT_OPTIONS, nullptr, nullptr, sccsGetProjectOptionsAction, nullptr, 0, 0},
    {RCS_CONVERT_HEADER, nullptr, nullptr, sccsConvertHeaderAction, nullptr, 0, 0},
    {RCS_GET_STATUS, nullptr, nullptr, sccsGetStatusAction, nullptr, 0x4, 0},
    {RCS_GET_REPOSITORY_CONTENTS, nullptr, nullptr, sccsRepositoryContentsAction, nullptr, 0, 0},
    {RCS_FREE_REPOSITORY_CONTENTS, nullptr, nullptr, defFreeRepContentsAction, nullptr, 0, 0},
    {RCS_IMPORT_PROJECT, "Import project:", nullptr, sccsImportProjectAction, "Creating Project %s", 0, 0},
    {RCS_UPDATE_ALL, "Update All:", nullptr, sccsUpdateAllAction, "Updating Project", 0, 0},
    {RCS_CHECKIN_ALL, "Commit All:", nullptr, sccsCheckinAllAction, "Committing Project", 0, 0},
    {RCS_RENAME, "Rename:", nullptr, defRenameSource, "Renaming %s", 0x4, 0},
};

// The empty item ends each menu. The action codes refer to rows of sccsActions, so a new item
// needs a row there.
XjtMenuItem sccsProjectMenu[] = {
    rcsMenuItem("Update All", RCS_UPDATE_ALL, "Update all sources from SCCS repository"),
    rcsMenuItem("Checkin All", RCS_CHECKIN_ALL, "Checkin all sources to SCCS repository"), {}};
XjtMenuItem sccsSourceMenu[] = {
    rcsMenuItem("SCCS Update source", RCS_GET_DEFAULT, "Checkout current source from SCCS repository"),
    rcsMenuItem("SCCS Commit source", RCS_CHECKIN, "Checkin current source to SCCS repository"), {}};
// Uses the same codes as the project menu; the request's source directory narrows the scan in
// sccsProjectScan.
XjtMenuItem sccsDirectoryMenu[] = {
    rcsMenuItem("SCCS Update directory", RCS_UPDATE_ALL, "Update all SCCS sources in this directory"),
    rcsMenuItem("SCCS Checkin directory", RCS_CHECKIN_ALL, "Checkin all SCCS sources in this directory"), {}};

} // namespace

extern "C" {

// The initializers go by position, so their order must follow the structure. The number of actions
// comes from sizeof, which needs sccsActions to stay an array; rows can be added without touching
// this.
RCSModuleDescription sccsModule = {
    "SCCS", "SCCS (Source Code Control System)", "sccs", sccsActions, sizeof sccsActions / sizeof sccsActions[0],
    0x06, &sccsTool, nullptr, &rcsImportTool, "-newver1", sccsProjectMenu, sccsSourceMenu, sccsDirectoryMenu,
    "SCCS", 7, nullptr, nullptr, nullptr, nullptr, nullptr};

} // extern "C"
