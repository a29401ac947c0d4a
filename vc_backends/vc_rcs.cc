// GNU RCS back end: file actions through the RCS tools, repository
// knowledge (default revision, locks, revision trees, file states) read
// from the ",v" files themselves.
#include "vc_backend.h"
#include "vc_common.h"

#include "base/i18n.h"
#include "base/paths.h"
#include "base/strpkg.h"

#include <X11/Intrinsic.h>
#include <Xm/CascadeB.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The scanf widths "%8191s" further down are this size less one, leaving room for the closing
// null, so the two have to change together.
const int LINE_MAX_RCS = 8192;
const size_t LOG_BUFFER = 256;

// The leading run of digits and dots of a text.
std::string leadingNumber(const char *text) {
  // "1.4; strict;" gives "1.4", and a text that does not start with a digit or dot gives an empty
  // string.
  size_t n = 0;
  while (text[n] && (isdigit(static_cast<unsigned char>(text[n])) || text[n] == '.')) n++;
  return std::string(text, n);
}

int countDots(const char *text) {
  int n = 0;
  for (; text && *text; text++) n += *text == '.';
  return n;
}

// Dot count shared by both numbers (of the first twice when the second is
// null), 0 when they differ.
int rcsSameDepth(const char *first, const char *second) {
  int a = countDots(first);
  int b = second ? countDots(second) : a;
  return a == b ? a : 0;
}

// The text before the first STOP, or the whole text when STOP does not occur in it.
std::string cutAt(const char *text, char stop) {
  const char *end = strchr(text, stop);
  return end ? std::string(text, end - text) : std::string(text);
}

// Searches the delta part of an open RCS file, from where it stands, for a
// delta numbered REV.
bool rcsFindDelta(FILE *f, const char *rev) {
  char line[LINE_MAX_RCS];
  while (fgets(line, sizeof line, f)) {
    if (!isdigit(static_cast<unsigned char>(line[0]))) {
      // The same revision numbers come again as headers of the delta texts after "desc", so the
      // search must end here.
      if (!strncmp(line, "desc", 4)) return false;
      continue;
    }
    // The whole number is compared, not a prefix: looking for "1.1" does not stop at a line
    // "1.10".
    if (leadingNumber(line) == rev) return true;
  }
  return false;
}

// Answers with a status code, not a truth value, and an RCS file that cannot be opened counts as
// "does not exist". The caller must have set the request's revision, since it is compared without
// a null test.
int rcsRevisionExists(RCSRequest *req) {
  FILE *f = req->rc ? fopen(req->rc, "r") : nullptr;
  if (!f) return RCS_FAILED;
  bool found = rcsFindDelta(f, req->ver);
  fclose(f);
  return found ? RCS_OK : RCS_FAILED;
}

// The current revision of an open RCS file: the default branch's delta when
// one of exactly that number exists, else the head. Empty when the file has
// no head. Leaves the file rewound.
std::string currentRevision(FILE *f) {
  char head[LINE_MAX_RCS], branch[LINE_MAX_RCS];
  std::string result;
  if (fscanf(f, " head %8191s", head) == 1) {
    // "%s" reads up to white space and so takes the semicolon along: "1.5;" becomes "1.5". A file
    // without a head gives just ";" and thus an empty result.
    result = cutAt(head, ';');
    if (fscanf(f, " branch %8191s", branch) == 1) {
      std::string b = cutAt(branch, ';');
      // A default branch "1.4" that names a revision wins over the head, which is what the "rcs
      // -b" after a check-in in rcsWorkOnEntry sets up. For a true branch number such as "1.2.1"
      // there is no delta of that number, and the head stays.
      if (!b.empty() && rcsFindDelta(f, b.c_str())) result = b;
    }
  }
  // The search may have read far into the deltas, while rcsReadFileStatus goes on with the same
  // file and needs the locks near its top.
  rewind(f);
  return result;
}

// Opens the request's RCS file for reading; without one, sets status 2
// (no RC) or 4 (cannot be opened) and returns null.
FILE *openRepositoryFile(RCSRequest *req) {
  // On success the status is left alone and the caller has to close the file.
  FILE *f = req->rc ? fopen(req->rc, "r") : nullptr;
  if (!f) req->status = req->rc ? RCS_FAILED : RCS_MISSING_FIELD;
  return f;
}

// An empty text gives an allocated empty string, not null. The copy comes from strdup, so the
// fields that hold it are released with free.
char *dupOrNull(const std::string &s) { return strdup(s.c_str()); }

// Reads the head, lock and date data of an RCS file into an entry.
void rcsReadFileStatus(const char *rcsFile, RCSFileEntry *entry) {
  FILE *f = fopen(rcsFile, "r");
  if (!f) return;
  std::string current = currentRevision(f);
  // Without a numeric current revision there is nothing to match locks or dates against, so the
  // entry keeps the values it came with.
  if (current.empty() || !isdigit(static_cast<unsigned char>(current[0]))) {
    fclose(f);
    return;
  }
  free(entry->revision);
  entry->revision = dupOrNull(current);
  char line[LINE_MAX_RCS];
  // One pass is enough because an RCS file lists its locks before its deltas. locksSeen keeps a
  // later line that starts with "locks" from opening the list again.
  bool locksSeen = false, inLocks = false;
  while (fgets(line, sizeof line, f)) {
    if (inLocks) {
      if (line[0] == '\t' && strchr(line, ':')) {
        std::string user = cutAt(line + 1, ':');
        // The last lock line may carry more text: "\tuser:1.4; strict;" still gives the revision
        // "1.4".
        std::string rev = leadingNumber(strchr(line, ':') + 1);
        // A lock on some other revision does not mark the file as locked.
        if (rev == current) {
          entry->state |= RCS_FE_LOCKED;
          free(entry->locker);
          entry->locker = dupOrNull(user);
          // "Changed" here means that the current revision is locked by the user running the
          // program; the file's contents are not compared. rcsWorkOnEntry relies on this flag to
          // choose between updating a file and checking it in.
          if (xjtUSER && user == xjtUSER) entry->state |= RCS_FE_CHANGED;
        }
        continue;
      }
      // The line that ends the lock list is not skipped but goes through the tests below.
      inLocks = false;
    }
    if (!locksSeen && !strncmp(line, "locks", 5)) {
      locksSeen = inLocks = true;
      continue;
    }
    if (!strncmp(line, "desc", 4)) break;
    if (isdigit(static_cast<unsigned char>(line[0])) && leadingNumber(line) == current) {
      char date[LINE_MAX_RCS], author[LINE_MAX_RCS];
      // The date and author stand on the line after the number, so they are read straight from the
      // file. The next fgets then gets the rest of that line, which matches none of the tests.
      if (fscanf(f, " date %8191s author %8191s", date, author) == 2) {
        entry->date = rcsParseDate(cutAt(date, ';').c_str());
        free(entry->author);
        entry->author = dupOrNull(cutAt(author, ';'));
      }
    }
  }
  fclose(f);
}

// The path lives in the same allocation, right behind the entry, so it goes away with the entry
// and must not be freed by itself. The zeroed fields let rcsReadFileStatus free the old revision,
// locker and author without a test.
RCSFileEntry *newEntry(const std::string &path) {
  RCSFileEntry *e = static_cast<RCSFileEntry *>(calloc(1, sizeof(RCSFileEntry) + path.size() + 1));
  e->path = reinterpret_cast<char *>(e + 1);
  memcpy(e->path, path.c_str(), path.size() + 1);
  return e;
}

std::string quoted(const std::string &word) {
  char *q = XjtShellQuote(word.c_str());
  // The quoted text is copied before XtFree releases it; a null result becomes an empty shell
  // word, so the argument does not vanish from the command.
  std::string out = q ? q : "''";
  XtFree(q);
  return out;
}

void runQuiet(const std::string &command, RCSRequest *req) { free(rcsRunShell(command.c_str(), req)); }

bool endsInComma_v(const char *path) {
  size_t n = path ? strlen(path) : 0;
  // A null path is no match, and a path that is just ",v" is one.
  return n >= 2 && !strcmp(path + n - 2, ",v");
}

// The RCS tools take a name ending in ",v" for an RCS file: a working file
// so named would have its history written beside the wrong name. Such a
// request is refused with a message, before anything runs. True when
// refused.
bool rcsRefuseName(RCSRequest *req) {
  for (const char *path : {req->src, req->wrk}) {
    if (!endsInComma_v(path)) continue;
    std::string text = tvi18n_gettext("RCS cannot keep a file whose name ends in \",v\": %s");
    // Translations must keep the "%s": without it find returns npos and replace throws
    // std::out_of_range.
    text.replace(text.find("%s"), 2, path);
    rcsSetString(&req->output, text.c_str());
    req->status = RCS_FAILED;
    return true;
  }
  return false;
}

// Update or check in one listed file, as the running action asks.
void rcsWorkOnEntry(const std::string &rcsFile, RCSFileEntry *entry, RCSRequest *req) {
  // Both project actions run the same scan, and the code of the action's table entry is what tells
  // them apart here. With other codes nothing is done to the file.
  long code = req->entry ? req->entry->code : 0;
  if (endsInComma_v(entry->path)) return;
  // Files the user has locked are passed over by an update, so that work in progress is not
  // overwritten.
  if (code == RCS_UPDATE_ALL && !(entry->state & RCS_FE_CHANGED)) {
    // Given no revision, rcsdiff compares with the default one. With -q it prints nothing for
    // equal files, so empty output means the file is up to date.
    char *diff = rcsRunShell(("rcsdiff -q " + quoted(rcsFile) + " " + quoted(entry->path)).c_str(), req);
    bool differs = *diff != 0;
    free(diff);
    if (!differs) return;
    // Only an old revision is replaced: a file that equals none holds the
    // user's own changes and stays as it is.
    std::string rc = quoted(rcsFile), file = quoted(entry->path);
    // The shell loop takes each revision number from the rlog output, prints that revision with
    // "co -p" and compares it byte by byte with the working file, stopping at the first match. The
    // marker "same as" is printed only on a match, and the test below looks for it.
    char *found = rcsRunShell(("for r in $(rlog " + rc + " | sed -n 's/^revision \\([0-9.]*\\).*/\\1/p'); do "
                               "co -q -p\"$r\" " + rc + " | cmp -s - " + file + " && echo \"same as $r\" && break; done")
                                  .c_str(),
                              req);
    bool old = strstr(found, "same as ") != nullptr;
    free(found);
    if (old) {
      // -f makes co replace the existing working file without asking.
      runQuiet("co -f " + rc + " " + file, req);
    } else {
      std::string text = tvi18n_gettext("%s differs from every revision: kept as it is.");
      text.replace(text.find("%s"), 2, entry->path);
      rcsShowInLog((text + "\n").c_str(), req);
    }
  } else if (code == RCS_CHECKIN_ALL && (entry->state & RCS_FE_CHANGED)) {
    // The question is put only while the request has no message, and a refused one leaves this
    // file out. The command below needs the message to be set.
    if (!req->message && !rcsAskMessageFor(req, entry->path)) return;
    std::string working = entry->path;
    void *arg = entry->path;
    // The host may answer with the path of another copy to check in. Such an answer is a separate
    // allocation, copied and then released here; an unchanged pointer still belongs to the entry
    // and must not be freed.
    if (rcsHostCall(req, RCS_HOST_WORKING_PATH, &arg) == 0 && arg && arg != entry->path) {
      working = static_cast<char *>(arg);
      XtFree(static_cast<char *>(arg));
    }
    // -f checks the file in even when it equals the previous revision, and -u leaves an unlocked
    // working copy behind.
    char *out = rcsRunShell(("ci -f -u -m" + quoted(req->message) + " " + quoted(rcsFile) + " " + quoted(working)).c_str(), req);
    std::string revision;
    // The phrase searched for is 14 characters long, so "new revision: 1.5; previous revision:
    // 1.4" gives "1.5". Without the phrase the revision stays empty and the default branch is not
    // moved.
    if (const char *at = strstr(out, "new revision: ")) revision = cutAt(at + 14, ';');
    free(out);
    if (!revision.empty())
      runQuiet("rcs -b" + quoted(revision) + " " + quoted(rcsFile) + " " + quoted(working), req);
    // A copy supplied by the host has served its purpose once checked in; the entry's own file is
    // not removed.
    if (working != entry->path) unlink(working.c_str());
    runQuiet("co -f " + quoted(rcsFile) + " " + quoted(entry->path), req);
  }
}

// Walks a directory tree and makes one entry for each RCS file found. INSIDE tells that DIR is
// itself a repository directory, and VISITED is shared by all levels of the recursion. With
// RCS_RF_FULL_STATE set, each entry is also read and worked on as soon as it is found.
void rcsScanDirectory(const std::string &dir, RCSRequest *req, const char *repoName, bool inside,
                      std::string &visited) {
  DIR *d = opendir(dir.c_str());
  if (!d) return;
  char saved[4096];
  bool haveSaved = getcwd(saved, sizeof saved) != nullptr;
  // DIR has to be an absolute path: the paths below are built from it after this change of
  // directory and would otherwise be looked up in the wrong place.
  if (chdir(dir.c_str()) != 0) {
    closedir(d);
    return;
  }
  std::string status = tvi18n_gettext("Scanning %s");
  status.replace(status.find("%s"), 2, dir);
  {
    // rcsShowStatus formats with SRC; this text names the directory.
    void *arg = const_cast<char *>(status.c_str());
    rcsHostCall(req, RCS_HOST_STATUS, &arg);
  }
  rcsHostCall(req, RCS_HOST_PROCESS_EVENTS, nullptr);
  while (struct dirent *de = readdir(d)) {
    std::string name = de->d_name;
    std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    std::string target;
    if (S_ISLNK(st.st_mode)) {
      // From here on st describes what the link points to, so linked directories and files are
      // handled like real ones. A dangling link is skipped.
      if (stat(path.c_str(), &st) != 0) continue;
      char buf[4096];
      ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
      if (n < 0) continue;
      char *real = realpath(path.c_str(), nullptr);
      // readlink does not end the text with a null, hence the length. The raw link text serves
      // only when realpath cannot resolve the link.
      target = real ? real : std::string(buf, n);
      free(real);
    }
    if (S_ISDIR(st.st_mode)) {
      // Directories below a repository directory are not entered.
      if (inside || name == "." || name == "..") continue;
      // Without descending, the repository directory is still entered, since the history files of
      // this directory are in it.
      if ((req->flags & RCS_RF_NO_DESCEND) && name != repoName) continue;
      // The colons on both sides keep "/a/b" from being found inside ":/a/bc:". Links are recorded
      // by their target, so a link that leads back up the tree cannot make the scan run forever.
      std::string key = ":" + (target.empty() ? path : target) + ":";
      if (visited.find(key) != std::string::npos) continue;
      visited += key;
      rcsScanDirectory(path, req, repoName, name == repoName, visited);
    } else if (S_ISREG(st.st_mode) && name.size() > 2 && name.compare(name.size() - 2, 2, ",v") == 0) {
      std::string working = dir + "/" + name.substr(0, name.size() - 2);
      // "/p/RCS/a.c,v" belongs to "/p/a.c", while an RCS file lying beside its working file,
      // "/p/a.c,v", just loses the ending. DIR is the path walked, not a link's target, so with a
      // linked repository directory the working files are those beside the link.
      if (inside) working = dir.substr(0, dir.rfind('/')) + "/" + name.substr(0, name.size() - 2);
      RCSFileEntry *entry = newEntry(working);
      // Entries are put in front, so the list runs opposite to the order of reading.
      entry->next = req->entries;
      req->entries = entry;
      if (req->flags & RCS_RF_FULL_STATE) {
        // The state must be read first, as rcsWorkOnEntry decides by the RCS_FE_CHANGED flag that
        // this sets.
        rcsReadFileStatus(path.c_str(), entry);
        rcsWorkOnEntry(path, entry, req);
      }
    }
  }
  closedir(d);
  if (haveSaved && chdir(saved) != 0) { /* stays in dir */ }
}

// --- Revision tree reader ---

struct LockRecord {
  std::string user, revision;
  bool used;
};

// ADMIN covers the header and the delta records, with LOCKS and BRANCHES for their lists that run
// over several lines. IN_STRING passes over an "@"-string and then goes to the state kept in
// afterString. TEXT is the part after the description, and LOG_END stores a log message that has
// just been completed.
enum ReaderState { ADMIN, LOCKS, BRANCHES, TEXT, IN_STRING, LOG_END };

// Collects an "@"-string from LINE, starting at POS. Returns true when the
// string ended on this line. Characters past the first 256 are dropped.
bool rcsReadAtString(const char *line, bool &inside, std::string &buffer) {
  const char *p = line;
  // Text before the opening "@" is skipped. When the line has none, INSIDE stays false and the
  // next call looks again, as for "desc" with its string on the following line. The opening "@" is
  // stepped over first, so "@@" at the start is an empty string, not an escaped "@".
  if (!inside) {
    p = strchr(line, '@');
    if (!p) return false;
    inside = true;
    p++;
  }
  for (; *p; p++) {
    if (*p == '@') {
      // A doubled "@" stands for one: the first is skipped and the second is added below.
      if (p[1] == '@') {
        p++;
      } else {
        inside = false;
        return true;
      }
    }
    // Reading goes on past the limit, since the closing "@" still has to be found.
    if (buffer.size() < LOG_BUFFER) buffer += *p;
  }
  return false;
}

RCSRevision *newRevision(const std::string &number, RCSRequest *req) {
  RCSRevision *r = static_cast<RCSRevision *>(calloc(1, sizeof(RCSRevision)));
  r->revision = dupOrNull(number);
  // New records go to the front of the list; the reader relies on that when it takes back a record
  // it could not complete.
  r->list_link = req->rev_list;
  req->rev_list = r;
  return r;
}

// Branch records are left out because they carry the number of the branch's first revision and
// could be returned in its place.
RCSRevision *findRevision(RCSRequest *req, const std::string &number) {
  for (RCSRevision *r = req->rev_list; r; r = r->list_link)
    if (r->kind != RCS_REV_BRANCH && number == r->revision) return r;
  return nullptr;
}

// Turns the flat list into a tree by comparing every pair of records. Until then "work" holds the
// link as text: for a revision the number from its "next" line, for a branch record the revision
// it starts from.
void linkRevisionTree(RCSRequest *req, std::vector<LockRecord> &locks) {
  for (RCSRevision *a = req->rev_list; a; a = a->list_link) {
    for (RCSRevision *b = req->rev_list; b; b = b->list_link) {
      if (a == b || b->kind == RCS_REV_BRANCH) continue;
      const char *aw = a->work ? a->work : "";
      const char *bw = b->work ? b->work : "";
      if (a->kind == RCS_REV_BRANCH) {
        if (!strcmp(b->revision, aw)) {
          // Several branches from one revision are chained through successor, the one linked last
          // coming first.
          a->successor = b->first_child;
          b->first_child = a;
        } else if (!strcmp(b->revision, a->revision)) {
          a->first_child = b;
        }
      } else {
        int depth = rcsSameDepth(b->revision, a->revision);
        if (depth == 1 && !strcmp(bw, a->revision))
          a->successor = b;
        else if (depth > 1 && !strcmp(aw, b->revision))
          a->successor = b;
      }
    }
  }
  for (RCSRevision *r = req->rev_list; r; r = r->list_link) {
    if (r->kind == RCS_REV_BRANCH) {
      if (char *dot = strrchr(r->revision, '.')) *dot = 0;
    } else if ((!r->work || !*r->work) && countDots(r->revision) == 1) {
      // A trunk revision that names no next one is the oldest, such as 1.1, and is the root of the
      // tree.
      req->rev_tree = r;
    }
    // The text links are of no more use once the pointers are set, and the root test above has
    // already looked at them.
    free(r->work);
    r->work = nullptr;
    if (r->kind == RCS_REV_PLAIN) {
      for (LockRecord &lock : locks) {
        if (!lock.used && lock.revision == r->revision) {
          r->kind = RCS_REV_LOCKED;
          r->locker = dupOrNull(lock.user);
          lock.used = true;
          break;
        }
      }
    }
  }
}

} // namespace

extern "C" {

long rcsParseDate(const char *text) {
  struct tm tm = {};
  int fields[6] = {0, 0, 0, 0, 0, 0};
  int n = 0;
  for (const char *p = text; n < 6 && p && *p; n++) {
    // atoi stops at the dot, and fields missing at the end stay 0.
    fields[n] = atoi(p);
    p = strchr(p, '.');
    if (p) p++;
  }
  // Older RCS files write two-digit years: 97 is taken as it is and 2024 becomes 124, both counted
  // from 1900 as struct tm wants.
  tm.tm_year = fields[0] > 1900 ? fields[0] - 1900 : fields[0];
  tm.tm_mon = fields[1] - 1;
  tm.tm_mday = fields[2];
  tm.tm_hour = fields[3];
  tm.tm_min = fields[4];
  tm.tm_sec = fields[5];
  // RCS dates are in UTC, so timegm is used; mktime would shift them by the local time zone.
  return static_cast<long>(timegm(&tm));
}

int rcsGetDefaultVersionAction(const char *, RCSRequest *req) {
  FILE *f = openRepositoryFile(req);
  if (!f) return 0;
  // The file is open only for this call; a file without a head leaves the request's revision
  // untouched and fails.
  std::string current = currentRevision(f);
  fclose(f);
  if (current.empty()) {
    req->status = RCS_FAILED;
    return 0;
  }
  rcsSetString(&req->ver, current.c_str());
  req->status = RCS_OK;
  return 0;
}

static int rcsCheckinDoneCallback(int status, char *output, RCSRequest *req) {
  // Only a check-in that succeeded moves the request's revision.
  if (output && status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    // "new revision: 1.6; previous revision: 1.5" gives 1.6. The second search catches messages
    // such as "reverting to previous revision 1.5", which ci prints for an unchanged file.
    const char *at = strstr(output, "new revision: ");
    if (!at) at = strstr(output, "revision ");
    if (at) {
      while (*at && *at != '\n' && !isdigit(static_cast<unsigned char>(*at))) at++;
      std::string rev = leadingNumber(at);
      if (!rev.empty()) rcsSetString(&req->ver, rev.c_str());
    }
  }
  // Success or failure, the common completion runs last, when the request already holds its new
  // revision.
  return rcsExecuteDone(status, output, req);
}

int rcsCheckinAction(const char *templ, RCSRequest *req) {
  if (!req->src || !req->rc || !req->ver) {
    req->status = RCS_MISSING_FIELD;
    return 0;
  }
  if (rcsRefuseName(req)) return 0;
  // The steps below use the request's revision as scratch space for the macro expansion, so the
  // original is kept here.
  std::string base = req->ver;
  defSetNextVersion_action(templ, req);
  if (req->status == RCS_OK && rcsRevisionExists(req) == RCS_OK) {
    // Someone checked in past our revision: start a branch instead.
    for (int n = 1;; n++) {
      std::string candidate = base + "." + std::to_string(n) + ".1";
      rcsSetString(&req->ver, candidate.c_str());
      if (rcsRevisionExists(req) != RCS_OK) break;
    }
  }
  // The new revision goes into the command only; the request keeps its
  // revision until the completion has seen the check-in succeed.
  char *command = Xpand_RCS_Macros(templ, req->src, req);
  // Put back before the command is tested, so that a failed expansion leaves the request with its
  // old revision too.
  rcsSetString(&req->ver, base.c_str());
  if (!command) {
    req->status = RCS_EXPAND_FAILED;
    return 0;
  }
  int pid = rcsExecuteCommand(command, rcsCheckinDoneCallback, req);
  free(command);
  if (pid < 0) {
    req->status = RCS_FAILED;
    return 0;
  }
  // 1 is returned only when the command was started, and its outcome then arrives through
  // rcsCheckinDoneCallback. The paths returning 0 have already set the status.
  return 1;
}

// The file actions that run the RCS tools on a working file.
static int rcsFileAction(const char *templ, RCSRequest *req) {
  if (rcsRefuseName(req)) return 0;
  return defExecuteAction(templ, req);
}

static int rcsRenameAction(const char *templ, RCSRequest *req) {
  if (rcsRefuseName(req)) return 0;
  return defRenameSource(templ, req);
}

int GNURCS_BuildRevTreeRCSaction(const char *, RCSRequest *req) {
  // The pointers are cleared, not freed, so a tree from an earlier call has to be released
  // beforehand. The file is read once, line by line, into the flat rev_list; the tree comes from
  // linkRevisionTree at the end.
  req->rev_tree = nullptr;
  req->rev_list = nullptr;
  FILE *f = openRepositoryFile(req);
  if (!f) return 0;
  std::vector<LockRecord> locks;
  ReaderState state = ADMIN, afterString = TEXT;
  // open is the delta record whose "next" and "branches" lines are being read; logOwner is the
  // revision that the current log message belongs to.
  RCSRevision *open = nullptr, *logOwner = nullptr;
  bool inside = false;
  std::string buffer;
  char line[LINE_MAX_RCS];
  while (fgets(line, sizeof line, f)) {
    if (state == LOCKS) {
      if (line[0] == '\t' && strchr(line, ':')) {
        std::string rev = cutAt(strchr(line, ':') + 1, ';');
        rev = cutAt(rev.c_str(), '\n');
        locks.push_back({cutAt(line + 1, ':'), rev, false});
        continue;
      }
      // The line that ends the lock list is not used up and goes on to the ADMIN tests below.
      state = ADMIN;
    } else if (state == BRANCHES) {
      if (line[0] == '\t' && isdigit(static_cast<unsigned char>(line[1]))) {
        RCSRevision *b = newRevision(leadingNumber(line + 1), req);
        b->kind = RCS_REV_BRANCH;
        b->work = strdup(open ? open->revision : "");
        // A semicolon closes the list on its last entry, so the "next" line that follows is read
        // as usual.
        if (strchr(line, ';')) state = ADMIN;
        continue;
      }
      state = ADMIN;
      continue;
    } else if (state == IN_STRING) {
      if (rcsReadAtString(line, inside, buffer)) state = afterString;
      continue;
    } else if (state == LOG_END) {
      // This runs on the line after the log string, normally "text", which is thereby skipped. The
      // buffer still holds the message, cut to LOG_BUFFER characters.
      if (logOwner && !logOwner->log) logOwner->log = dupOrNull(buffer);
      state = TEXT;
      continue;
    }
    if (state == ADMIN) {
      if (!strncmp(line, "desc", 4)) {
        open = nullptr;
        buffer.clear();
        afterString = TEXT;
        // The description is read only to get past it; the buffer is cleared before a log message
        // goes in.
        state = rcsReadAtString(line, inside, buffer) ? TEXT : IN_STRING;
      } else if (!strncmp(line, "locks", 5) && !open) {
        state = LOCKS;
      } else if (isdigit(static_cast<unsigned char>(line[0]))) {
        open = newRevision(leadingNumber(line), req);
        char date[LINE_MAX_RCS], author[LINE_MAX_RCS];
        if (fscanf(f, " date %8191s author %8191s", date, author) == 2) {
          open->date = rcsParseDate(cutAt(date, ';').c_str());
          open->author = dupOrNull(cutAt(author, ';'));
        } else {
          // Without a date and author the record is dropped. newRevision has just put it at the
          // front, so stepping to its list_link takes it out.
          req->rev_list = open->list_link;
          free(open->revision);
          free(open);
          open = nullptr;
        }
      } else if (open && !strncmp(line, "next", 4)) {
        const char *p = line + 4;
        while (*p == ' ' || *p == '\t') p++;
        if (isdigit(static_cast<unsigned char>(*p))) {
          free(open->work);
          // "next 1.2;" stores "1.2". An empty "next ;" leaves work null, which marks the end of a
          // chain and, on the trunk, the root.
          open->work = dupOrNull(cutAt(p, ';'));
        }
      } else if (open && !strncmp(line, "branches", 8) && line[8] != ';') {
        state = BRANCHES;
        // A first branch may stand on the same line.
        const char *p = line + 8;
        while (*p == ' ' || *p == '\t') p++;
        if (isdigit(static_cast<unsigned char>(*p))) {
          RCSRevision *b = newRevision(leadingNumber(p), req);
          b->kind = RCS_REV_BRANCH;
          b->work = strdup(open->revision);
          if (strchr(p, ';')) state = ADMIN;
        }
      }
      continue;
    }
    // TEXT: the deltatext part.
    if (isdigit(static_cast<unsigned char>(line[0]))) {
      std::string number = cutAt(line, '\n');
      // A number without a record gives null; its log string is then passed over like any other
      // string.
      logOwner = findRevision(req, leadingNumber(number.c_str()));
      if (logOwner && fgets(line, sizeof line, f) && !strncmp(line, "log", 3)) {
        buffer.clear();
        afterString = LOG_END;
        state = rcsReadAtString(line + 3, inside, buffer) ? LOG_END : IN_STRING;
      }
    } else if (line[0] == '@') {
      // File text is of no use to the tree but must be followed to its closing "@", since its
      // lines may begin with digits and look like headers. Later lines of the string go into the
      // shared buffer, which is therefore cleared below.
      std::string skipped;
      afterString = TEXT;
      state = rcsReadAtString(line, inside, skipped) ? TEXT : IN_STRING;
      buffer.clear();
    }
  }
  linkRevisionTree(req, locks);
  fclose(f);
  req->status = RCS_OK;
  return 0;
}

int rcsGetProjectOptionsAction(const char *, RCSRequest *req) {
  struct stat st;
  std::string dir = std::string(req->prj ? req->prj : "") + "/RCS";
  // A project counts as kept in RCS when it has a directory named RCS at its top; a request
  // without a project fails before stat is tried.
  req->status = (req->prj && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? RCS_OK : RCS_FAILED;
  return 0;
}

int rcsRepositoryContentsAction(const char *, RCSRequest *req) {
  std::string visited;
  // A missing or unreadable project directory is no failure: the status is OK and no entry is
  // added.
  if (req->prj) rcsScanDirectory(req->prj, req, "RCS", false, visited);
  req->status = RCS_OK;
  return 0;
}

int rcsGetStatusAction(const char *, RCSRequest *req) {
  if (!req->src) {
    req->status = RCS_MISSING_FIELD;
    return 0;
  }
  RCSFileEntry *entry = newEntry(req->src);
  entry->next = req->entries;
  req->entries = entry;
  // Without an RCS file the entry is still listed, with just its path.
  if (req->rc) rcsReadFileStatus(req->rc, entry);
  req->status = RCS_OK;
  return 0;
}

static int rcsProjectScan(RCSRequest *req) {
  // Without this flag the scan would list the files and do nothing to them.
  req->flags |= RCS_RF_FULL_STATE;
  std::string dir = req->prj ? req->prj : "";
  // An empty source or "." means the whole project; with project "/p" and source "lib" the scan
  // starts at "/p/lib".
  if (req->src && *req->src && strcmp(req->src, ".") != 0) dir += "/" + std::string(req->src);
  std::string visited;
  rcsHostCall(req, RCS_HOST_STARTED, nullptr);
  rcsScanDirectory(dir, req, "RCS", false, visited);
  rcsHostCall(req, RCS_HOST_FINISHED, nullptr);
  // The work was done during the scan, so the entries are dropped instead of being handed to the
  // caller.
  if (req->entries) defFreeRepContentsAction(nullptr, req);
  req->status = RCS_OK;
  return 0;
}

int rcsUpdateAllAction(const char *, RCSRequest *req) { return rcsProjectScan(req); }
int rcsCheckinAllAction(const char *, RCSRequest *req) { return rcsProjectScan(req); }

} // extern "C"

namespace {

// Links REPO_NAME of SRC into DST and fetches its files there.
bool fetchRepositoryDir(const std::string &src, const std::string &dst, RCSRequest *req, const char *repoName,
                        const char *getCommand, const std::string &getArg,
                        void (*lineCallback)(const char *, RCSRequest *, const char *)) {
  std::string link = dst + "/" + repoName;
  // A link or directory left from an earlier import is accepted; any other failure is reported
  // before a command has run.
  if (symlink(src.c_str(), link.c_str()) != 0 && errno != EEXIST) return false;
  std::string text = "$ cd " + dst + "\n";
  rcsShowInLog(text.c_str(), req);
  text = std::string("$ ") + getCommand + " " + getArg + "\n";
  rcsShowInLog(text.c_str(), req);
  std::string command = "cd " + quoted(dst) + " && " + getCommand + " " + getArg;
  // rcsRunShellLines passes a single pointer to its callback, so the three values travel together.
  // The struct is on this frame and is valid only until that call returns.
  struct Lines {
    void (*callback)(const char *, RCSRequest *, const char *);
    RCSRequest *req;
    const char *dst;
  } lines{lineCallback, req, dst.c_str()};
  free(rcsRunShellLines(command.c_str(), req, lineCallback ? +[](const char *text, void *closure) {
    auto *l = static_cast<Lines *>(closure);
    l->callback(text, l->req, l->dst);
  } : nullptr, &lines));
  return true;
}

std::string lastComponent(const std::string &path) {
  // A path ending in a slash gives an empty name, so callers have to strip the slash first.
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

extern "C" {

void RCS_DupDirTree(const char *src, const char *dst, RCSRequest *req, const char *repoName, const char *getCommand,
                    const char *pattern, int recurse,
                    void (*lineCallback)(const char *line, RCSRequest *req, const char *dst)) {
  rcsHostCall(req, RCS_HOST_PROCESS_EVENTS, nullptr);
  // Only the directory name is quoted. The pattern stays bare, so that the shell expands it in the
  // target directory.
  std::string getArg = quoted(repoName);
  if (pattern) getArg += std::string("/") + pattern;
  std::string source = src, target = dst;
  // A source that is itself a repository directory has its files fetched straight into the target.
  // If the link cannot be made, the directory is walked like any other.
  if (lastComponent(source) == repoName) {
    std::string text = tvi18n_gettext("Importing from %s");
    text.replace(text.find("%s"), 2, source);
    void *arg = const_cast<char *>(text.c_str());
    rcsHostCall(req, RCS_HOST_STATUS, &arg);
    if (fetchRepositoryDir(source, target, req, repoName, getCommand, getArg, lineCallback)) return;
  }
  DIR *d = opendir(src);
  if (!d) return;
  while (struct dirent *de = readdir(d)) {
    std::string name = de->d_name;
    if (name == "." || name == "..") continue;
    std::string from = source + "/" + name, to = target + "/" + name;
    struct stat lst, st;
    if (lstat(from.c_str(), &lst) != 0) continue;
    // A linked directory is linked again in the target and not entered, so links cannot lead the
    // recursion in a circle. Links to files are left out.
    if (S_ISLNK(lst.st_mode)) {
      if (stat(from.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (symlink(from.c_str(), to.c_str()) != 0) { /* an existing link stays */ }
      }
      continue;
    }
    // Plain files are not copied; the working files come from the check-out in fetchRepositoryDir.
    if (!S_ISDIR(lst.st_mode)) continue;
    if (name == repoName) {
      fetchRepositoryDir(from, target, req, repoName, getCommand, getArg, lineCallback);
    } else if (recurse) {
      // A directory that is already there is used as it is, so an import can be run again over the
      // same target.
      if (mkdir(to.c_str(), 0755) != 0 && errno != EEXIST) continue;
      RCS_DupDirTree(from.c_str(), to.c_str(), req, repoName, getCommand, pattern, recurse, lineCallback);
    }
  }
  closedir(d);
}

int rcsImportProjectAction(const char *, RCSRequest *req) {
  if (!req->prj || !req->src || !req->options) {
    req->status = RCS_FAILED;
    return 0;
  }
  std::string dir = req->prj;
  if (dir.empty() || dir.back() != '/') dir += "/";
  dir += req->src;
  rcsCreatePath(dir.c_str());
  std::string source;
  bool duplicate = false;
  {
    char *value = nullptr;
    IDECfgUpdateSettings(&rcsImportTool, 24);
    // The options are parsed into the module's shared import tool, replacing its present settings,
    // and the values below are read back from there.
    IDECfgStringToTool(req->options, &rcsImportTool);
    // The presence of a value is all that counts here; it decides whether subdirectories are
    // walked.
    duplicate = IDECfgGetValue(&rcsImportTool, "-dupdir", &value) && value;
    value = nullptr;
    if (IDECfgGetValue(&rcsImportTool, "-rdir", &value) && value) source = value;
  }
  if (source.empty()) {
    req->status = RCS_FAILED;
    return 0;
  }
  // "/src/RCS/" has to become "/src/RCS", or lastComponent would give an empty name and the
  // repository directory would not be recognized. A lone "/" is kept.
  if (source.size() > 1 && source.back() == '/') source.pop_back();
  rcsHostCall(req, RCS_HOST_STARTED, nullptr);
  RCS_DupDirTree(source.c_str(), dir.c_str(), req, "RCS", "co -f", "*,v", duplicate, nullptr);
  rcsHostCall(req, RCS_HOST_FINISHED, nullptr);
  req->status = RCS_OK;
  // The status is set first so that the callback sees it. The early returns above do not call it.
  if (req->done) req->done(req);
  return 0;
}

} // extern "C"

// --- Module description ---

namespace {

// Entries with a null command do their work in the function; the others have their macros expanded
// and run through the shell. rcsFileAction and rcsCheckinAction refuse names ending in ",v" first.
// When switching revisions, a failing check-in falls back to "rcs -u", so the lock taken by "co
// -l" is given up, and the final "co" runs either way.
const RCSAction rcsActions[] = {
    {RCS_GET_REPOSITORY, "Repository file:", "$(@D)/RCS/$(@F),v", defRepositoryRCSaction, nullptr, 0, 0},
    {RCS_CREATE, "Creating:", "ci $(option zLT) -t- -u$(option newver) -m'$(option newmsg)' $(RC) $(SRC)",
     rcsFileAction, "Creating %s", 0x4, 0},
    {RCS_CREATE_INITIAL, "Creating:", "ci $(option zLT) -t- -u -m'Initial' $(RC) $(SRC)", rcsFileAction,
     "Creating %s", 0x4, 0},
    {RCS_CHECKOUT, "Check out:", "co $(option zLT) -f -l$(VER) $(RC) $(WRK)", rcsFileAction,
     "Checking Out %s", 0xc, 0},
    {RCS_GET, "Retrieve:", "co $(option zLT) -f -r$(VER) $(RC) $(WRK)", rcsFileAction, "Retrieving %s", 0xc, 0},
    {RCS_GET_DEFAULT, "Retrieve Default:", "co $(option zLT) -f $(RC) $(WRK)", rcsFileAction, "Retrieving %s",
     0x4, 0},
    {RCS_CHECKIN, "Check in:", "ci $(option zLT) -t- -u$(VER) -m$(MESSAGE) $(RC) $(WRK)", rcsCheckinAction,
     "Checking In %s", 0x10c, 0},
    {RCS_REMOVE, nullptr, nullptr, defRmRCSaction, "Removing %s", 0x4, 0},
    {RCS_UNDO, "Undo:", "rcs -u$(VER) $(RC)", rcsFileAction, "Reverting %s", 0xc, 0},
    {RCS_GET_DEFAULT_VERSION, nullptr, nullptr, rcsGetDefaultVersionAction, nullptr, 0x4, 0},
    {RCS_CHECK_REPOSITORY, nullptr, nullptr, defCheckRepositoryRCSaction, nullptr, 0, 0},
    {RCS_BUILD_REVISION_TREE, nullptr, nullptr, GNURCS_BuildRevTreeRCSaction, "Building Revision Tree for %s", 0x4,
     0},
    {RCS_FREE_REVISION_TREE, nullptr, nullptr, defFreeRevTreeRCSaction, nullptr, 0x4, 0},
    {RCS_CHANGE_LOG, "Change log:", "rcs -m$(VER):$(MESSAGE) $(RC)", rcsFileAction, "Changing Log for %s", 0xc,
     0},
    {RCS_LOCK, "Lock:", "rcs -l$(VER) $(RC)", rcsFileAction, "Locking %s", 0xc, 0},
    {RCS_UNLOCK, "Unlock:", "rcs -u$(VER) $(RC)", rcsFileAction, "Unlocking %s", 0xc, 0},
    {RCS_SET_DEFAULT_VERSION, "Set default branch:", "rcs -b$(VER) $(RC) && co $(option zLT) -f $(RC) $(SRC)",
     rcsFileAction, "Setting Default Version for %s", 0xd, 0},
    {RCS_GET_PROJECT_OPTIONS, nullptr, nullptr, rcsGetProjectOptionsAction, nullptr, 0, 0},
    {RCS_CONVERT_HEADER, nullptr, nullptr, defConvertHeaderAction, nullptr, 0, 0},
    {RCS_GET_REPOSITORY_CONTENTS, nullptr, nullptr, rcsRepositoryContentsAction, nullptr, 0, 0},
    {RCS_GET_STATUS, nullptr, nullptr, rcsGetStatusAction, nullptr, 0x4, 0},
    {RCS_FREE_REPOSITORY_CONTENTS, nullptr, nullptr, defFreeRepContentsAction, nullptr, 0, 0},
    {RCS_SWITCH_REVISION, nullptr,
     "co -l -f $(RC) $(SRC) && ( (ci $(option zLT) -u -f$(VER) -m$(MESSAGE) $(RC) $(SRC) && rcs -b$(VER) $(RC)) || "
     "rcs -u $(RC) ); co -f $(RC) $(SRC)",
     rcsFileAction, "Switching to New Revision %s", 0xd, 0},
    {RCS_IMPORT_PROJECT, "Import project:", nullptr, rcsImportProjectAction, "Creating Project %s", 0, 0},
    {RCS_UPDATE_ALL, "Update All:", nullptr, rcsUpdateAllAction, "Updating Project", 0, 0},
    {RCS_CHECKIN_ALL, "Commit All:", nullptr, rcsCheckinAllAction, "Committing Project", 0, 0},
    {RCS_RENAME, "Rename:", nullptr, rcsRenameAction, "Renaming %s", 0x4, 0},
};

// The empty item ends the menu, so new items go before it.
XjtMenuItem rcsProjectMenu[] = {rcsMenuItem("Update All", RCS_UPDATE_ALL, "Update all sources from RCS repository"),
                                rcsMenuItem("Checkin All", RCS_CHECKIN_ALL, "Checkin all sources to RCS repository"),
                                {}};
XjtMenuItem rcsSourceMenu[] = {
    rcsMenuItem("RCS Update source", RCS_GET_DEFAULT, "Checkout current source from RCS repository"),
    rcsMenuItem("RCS Commit source", RCS_CHECKIN, "Checkin current source to RCS repository"), {}};
// These use the same action codes as the project menu; the request's source tells rcsProjectScan
// which directory to start from.
XjtMenuItem rcsDirectoryMenu[] = {
    rcsMenuItem("RCS Update directory", RCS_UPDATE_ALL, "Update all RCS sources in this directory"),
    rcsMenuItem("RCS Checkin directory", RCS_CHECKIN_ALL, "Checkin all RCS sources in this directory"), {}};

} // namespace

extern "C" {

// The fields are given by position, so their order must match the struct. The action count is
// computed from the table and follows it by itself. The option text provides newver, newmsg and
// zLT, the names that the "$(option ...)" macros in the commands ask for.
RCSModuleDescription rcsModule = {
    "GNU RCS", "RCS (GNU Revision Control System)", "rcs", rcsActions, sizeof rcsActions / sizeof rcsActions[0],
    0x06, &rcsTool, nullptr, &rcsImportTool, "-newver1.1 -newmsg\"Initial Revision\" -zLT", rcsProjectMenu,
    rcsSourceMenu, rcsDirectoryMenu, "RCS;*,v", 7, nullptr, nullptr, nullptr, nullptr, nullptr};

} // extern "C"
