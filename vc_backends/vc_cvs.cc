// CVS back end: every action runs `cvs` in the project's working area with
// paths relative to it; project detection and file states come from the
// administration files ("CVS/Root", "CVS/Repository", "CVS/Entries"),
// revisions, states, trees and conflicts from the output of `cvs`.
#include "vc_backend.h"
#include "vc_common.h"

#include "base/i18n.h"
#include "base/paths.h"
#include "base/strpkg.h"
#include "toolkit/templ.h"

#include <X11/Intrinsic.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Carries out revision-control requests with cvs, through a table that ties action codes to
// command templates and procedures. cvsExecuteAction expands a template, starts the child and
// returns 1; cvsExecDoneCallback later reads the output according to the action code, fills in the
// request and passes it to rcsExecuteDone. Other procedures answer at once from the administration
// files or the option tools and return 0 with a status. cvsTool and cvsNewPrjTool are shared by
// all requests, so they have to be loaded from the request at hand before a value is read.
const char ON = 1;

std::string baseOf(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool startsWith(const std::string &text, const char *prefix) { return text.compare(0, strlen(prefix), prefix) == 0; }

// The value of OPTION in TOOL: its text, the option itself for a toggle or
// entry that is on, else empty.
std::string toolValue(IDECfgTool *tool, const char *option) {
  char *value = nullptr;
  // A failed lookup and a null value both give an empty string, so callers test for empty to learn
  // that an option is off or unset.
  if (IDECfgGetValue(tool, option, &value) && value) return value;
  return "";
}

// Clears TOOL and reads the request's options into it.
void loadOptions(IDECfgTool *tool, RCSRequest *req) {
  // The tool is shared between requests: without clearing it, options of an earlier request would
  // show through. A request without options leaves it cleared.
  IDECfgUpdateSettings(tool, 24);
  if (req->options) IDECfgStringToTool(req->options, tool);
}

void setText(IDECfgTool *tool, const char *option, const std::string &value) {
  IDECfgSetValue(tool, option, value.c_str());
}

// The options of TOOL's settings become the request's; status 0.
int storeToolOptions(IDECfgTool *tool, RCSRequest *req) {
  char *options = IDECfgGetToolOptions(tool);
  // The request gets its own malloc'd copy, because its fields are released with free while the
  // tool's text is released with XtFree.
  rcsSetString(&req->options, options ? options : "");
  XtFree(options);
  req->status = RCS_OK;
  return 0;
}

// A repository location ("[:method:][user@host:]root") into TOOL.
void cvsParseRoot(const std::string &location, IDECfgTool *tool) {
  // Peels the location from the left. For ":pserver:u@box:/src" the method is "pserver" and the
  // rest "u@box:/src"; the account "u@box" then gives user "u" and host "box", and "/src" remains
  // as the root. A plain "/src" skips both steps and sets only the root.
  std::string rest = location;
  if (startsWith(rest, ":")) {
    size_t end = rest.find(':', 1);
    // Without a second colon the whole remainder is the method and the root becomes empty. A
    // method that matches none of the three prefixes, as in ":local:/src", is cut off without
    // setting a toggle.
    std::string method = rest.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    if (startsWith(method, "ext")) IDECfgSetValue(tool, "-ext", &ON);
    else if (startsWith(method, "server")) IDECfgSetValue(tool, "-server", &ON);
    else if (startsWith(method, "pserver")) IDECfgSetValue(tool, "-pserver", &ON);
    rest = end == std::string::npos ? "" : rest.substr(end + 1);
  }
  size_t colon = rest.find(':');
  if (colon != std::string::npos) {
    std::string account = rest.substr(0, colon);
    size_t at = account.find('@');
    if (at != std::string::npos) {
      setText(tool, "-user", account.substr(0, at));
      setText(tool, "-host", account.substr(at + 1));
    }
    rest = rest.substr(colon + 1);
  }
  setText(tool, "-root", rest);
}

std::string firstLine(const std::string &path, bool &opened) {
  std::ifstream f(path);
  // The flag tells an empty file from one that could not be opened, as both return an empty line.
  opened = static_cast<bool>(f);
  std::string line;
  if (opened) std::getline(f, line);
  return line;
}

// The revision after MARKER in TEXT (blanks and tabs skipped, then the run
// of digits and dots); empty when there is none.
std::string cvsRevisionAfter(const char *text, const char *marker) {
  // Uses the first occurrence of the marker only. "Working revision:" followed by a tab and "1.4"
  // gives "1.4"; words in place of the number, as cvs prints for a file without a revision, give
  // an empty string.
  const char *p = text ? strstr(text, marker) : nullptr;
  if (!p) return "";
  p += strlen(marker);
  while (*p == ' ' || *p == '\t') p++;
  if (!isdigit(static_cast<unsigned char>(*p))) return "";
  size_t n = 0;
  while (isdigit(static_cast<unsigned char>(p[n])) || p[n] == '.') n++;
  return std::string(p, n);
}

std::string restOfLine(const char *p) {
  const char *end = strchr(p, '\n');
  std::string line = end ? std::string(p, end - p) : std::string(p);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
  return line;
}

// --- Dates ---

// "2026/12/14 08:20:39" or "2026-12-14 08:20:39 +0100" as seconds since
// 1970 UTC; -1 when it cannot be read.
long cvsParseLogDate(const std::string &text) {
  int year, month, day, hour, minute, second;
  char sep1, sep2;
  int used = 0;
  // Reading the separators as characters accepts both "/" and "-". The %n count is not part of the
  // 8 conversions; it records where the time ends, so that the zone can be looked for behind it.
  if (sscanf(text.c_str(), "%d%c%d%c%d %d:%d:%d%n", &year, &sep1, &month, &sep2, &day, &hour, &minute, &second,
             &used) != 8)
    return -1;
  struct tm tm = {};
  // tm_year counts from 1900, so 2026 becomes 126, and a two-digit 98 is taken as it is and means
  // 1998.
  tm.tm_year = year > 1900 ? year - 1900 : year;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm reads the fields as UTC whatever the local zone is; mktime would shift the result by
  // the user's offset.
  long t = static_cast<long>(timegm(&tm));
  int zone;
  // A sign is required, so a bare number after the time is not taken for a zone.
  if (sscanf(text.c_str() + used, " %d", &zone) == 1 && (text.find('+', used) != std::string::npos ||
                                                        text.find('-', used) != std::string::npos)) {
    // The zone is hours and minutes written together: "+0100" reads as 100, giving 1 * 60 + 0 = 60
    // minutes, and 08:20:39 becomes 07:20:39 UTC. "-0530" gives 330 minutes, which are added
    // instead.
    int minutes = (std::abs(zone) / 100) * 60 + std::abs(zone) % 100;
    t -= (zone < 0 ? -minutes : minutes) * 60L;
  }
  return t;
}

// An "Entries" date ("Mon Dec 14 08:20:39 2026", UTC); 0 when it is none.
long cvsParseEntryDate(const std::string &text) {
  static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char weekday[16], month[16];
  int day, hour, minute, second, year;
  // The widths of 15 leave room for the end byte in the 16-byte buffers. Text that is not a date,
  // such as "Result of merge", fails here and gives 0, which fillEntry takes as changed.
  if (sscanf(text.c_str(), "%15s %15s %d %d:%d:%d %d", weekday, month, &day, &hour, &minute, &second, &year) != 7)
    return 0;
  struct tm tm = {};
  // -1 marks a month name that was not found in the table, since 0 already stands for January.
  tm.tm_mon = -1;
  for (int i = 0; i < 12; i++)
    if (!strcmp(month, months[i])) tm.tm_mon = i;
  if (tm.tm_mon < 0) return 0;
  // Two steps cover both ways of writing a year: 2026 becomes 126 and stays, 26 becomes 126
  // through the second step, and 98 stays 98.
  if (year > 1900) year -= 1900;
  if (year < 70) year += 100;
  tm.tm_year = year;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return static_cast<long>(timegm(&tm));
}

// --- Working-area files ---

// Splits an "Entries" line "/name/revision/date/options/tag" at "/".
std::vector<std::string> entryFields(const std::string &line) {
  std::vector<std::string> fields;
  size_t start = 1;
  // The comparison includes the line's size so that an empty last field is kept: "/a.c/1.2/D//"
  // gives "a.c", "1.2", "D" and two empty fields. An empty line gives no fields at all, so callers
  // check before indexing.
  while (start <= line.size()) {
    size_t slash = line.find('/', start);
    if (slash == std::string::npos) slash = line.size();
    fields.push_back(line.substr(start, slash - start));
    start = slash + 1;
  }
  return fields;
}

// Fills ENTRY from the fields of its "Entries" line.
void fillEntry(RCSFileEntry *entry, const std::vector<std::string> &fields, RCSRequest *req) {
  // Without RCS_RF_FULL_STATE an entry carries its path only, which spares a stat for every file
  // of the project.
  if (!(req->flags & RCS_RF_FULL_STATE) || fields.size() < 3) return;
  rcsSetString(&entry->revision, fields[1].c_str());
  long date = cvsParseEntryDate(fields[2]);
  entry->date = date;
  struct stat st;
  // A file counts as changed when it is writable and either newer than the recorded date or
  // without a readable date. A read-only file is never marked, whatever its time.
  if (stat(entry->path, &st) == 0 && (st.st_mode & 0222) && (date == 0 || st.st_mtime > date))
    entry->state |= RCS_FE_CHANGED;
}

void cvsScanDirectory(const std::string &dir, RCSRequest *req, std::string &visited) {
  std::vector<RCSDirItem> items;
  // A directory that cannot be opened is left out and the scan of the others goes on.
  if (!rcsListDirectory(dir, req, items)) return;
  for (const RCSDirItem &item : items) {
    if (!S_ISDIR(item.st.st_mode)) continue;
    if (item.name != "CVS") {
      // The descend flag is tested first, so nothing is recorded as visited when no descent is
      // wanted. VISITED is shared by the whole recursion, which is what stops links that lead back
      // up the tree.
      if (!(req->flags & RCS_RF_NO_DESCEND) && rcsFirstVisit(visited, item)) cvsScanDirectory(item.path, req, visited);
      continue;
    }
    // The "CVS" directory describes its parent, so the names read here are joined to dir and not
    // to item.path.
    std::ifstream f(item.path + "/Entries");
    std::string line;
    while (std::getline(f, line)) {
      if (startsWith(line, "D/")) {
        // In "D/sub////" the name runs from position 2 to the next slash, giving "sub". A line
        // that holds only "D" names nothing and falls through both tests.
        size_t end = line.find('/', 2);
        if (end != std::string::npos && end > 2)
          rcsPushEntry(req, dir + "/" + line.substr(2, end - 2))->state |= RCS_FE_DIRECTORY;
        continue;
      }
      if (!startsWith(line, "/")) continue;
      std::vector<std::string> fields = entryFields(line);
      if (fields.size() < 3 || fields[0].empty()) continue;
      fillEntry(rcsPushEntry(req, dir + "/" + fields[0]), fields, req);
    }
  }
}

// --- Revision tree from `cvs log` ---

struct Symbol {
  // The revision is stored without the zero of a magic branch number, so that it compares equal to
  // the number of a branch record.
  std::string name, revision;
};

RCSRevision *newRecord(RCSRequest *req, const std::string &number, const std::vector<Symbol> &symbols) {
  RCSRevision *r = static_cast<RCSRevision *>(calloc(1, sizeof(RCSRevision)));
  r->revision = strdup(number.c_str());
  std::string names;
  for (const Symbol &s : symbols)
    if (s.revision == number) names += (names.empty() ? "" : ", ") + s.name;
  if (!names.empty()) r->symbols = strdup(names.c_str());
  // Records are pushed at the head, so the list runs in the opposite order to the log, and its
  // head is the record read last.
  r->list_link = req->rev_list;
  req->rev_list = r;
  return r;
}

// The previous revision on the same line: the last component less one;
// empty when that component is below 2.
std::string previousRevision(const std::string &number) {
  size_t dot = number.rfind('.');
  if (dot == std::string::npos) return "";
  long last = strtol(number.c_str() + dot + 1, nullptr, 10);
  if (last < 2) return "";
  return number.substr(0, dot + 1) + std::to_string(last - 1);
}

std::string trimmed(const std::string &text) {
  size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(start, end - start + 1);
}

void linkLogTree(RCSRequest *req) {
  std::map<std::string, RCSRevision *> revisions;
  // Indexes the plain and locked revisions by number. Branch records stay out, so a lookup of a
  // branch point or predecessor can only find a real revision.
  for (RCSRevision *r = req->rev_list; r; r = r->list_link)
    if (r->kind != RCS_REV_BRANCH) revisions[r->revision] = r;
  for (RCSRevision *a = req->rev_list; a; a = a->list_link) {
    if (a->kind == RCS_REV_BRANCH) {
      std::string number = a->revision;
      size_t dot = number.rfind('.');
      auto point = revisions.find(dot == std::string::npos ? "" : number.substr(0, dot));
      if (point != revisions.end()) {
        // Branches starting at one revision form a chain of branch records.
        a->successor = point->second->first_child;
        point->second->first_child = a;
      }
      auto first = revisions.find(number + ".1");
      if (first != revisions.end()) a->first_child = first->second;
    } else if (a->work && *a->work) {
      // work holds the predecessor's number at this stage, so the record of "1.4" becomes the
      // successor of "1.3".
      auto before = revisions.find(a->work);
      if (before != revisions.end()) before->second->successor = a;
    }
  }
  // work only carried the number needed for linking; it is freed in a pass of its own, after all
  // links are set, and left null.
  for (RCSRevision *r = req->rev_list; r; r = r->list_link) {
    free(r->work);
    r->work = nullptr;
  }
  // A log without 1.1 still gets a tree: the head of the list stands in as the root, or null when
  // there are no records.
  auto root = revisions.find("1.1");
  req->rev_tree = root != revisions.end() ? root->second : req->rev_list;
}

// The line breaks at both ends make a separator match only as a whole line, so dashes within a log
// message do not end it.
const char REVISION_SEPARATOR[] = "\n----------------------------\n";
const char FILE_SEPARATOR[] =
    "\n=============================================================================\n";

} // namespace

extern "C" {

// Reads the log with three states. START waits for the symbol list or the first dashed line,
// SYMBOLS collects names, and REVISION collects records and is not left again. The symbols are
// therefore complete before the first record looks for its own. Records go to rev_list as they are
// read; linkLogTree joins them at the end.
int GNURCS_BuildTreeFromRLOG(const char *text, RCSRequest *req) {
  req->status = RCS_OK;
  if (!text || !*text) return 0;
  std::vector<Symbol> symbols;
  enum { START, SYMBOLS, REVISION } state = START;
  std::string all = text;
  size_t pos = 0;
  while (pos < all.size()) {
    size_t nl = all.find('\n', pos);
    size_t next = nl == std::string::npos ? all.size() : nl + 1;
    std::string line = all.substr(pos, next - pos);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (state == SYMBOLS) {
      size_t colon = line.find(':');
      if (startsWith(line, "\t") && colon != std::string::npos) {
        std::string revision = trimmed(line.substr(colon + 1));
        size_t last = revision.rfind('.');
        if (last != std::string::npos && last >= 2 && revision.compare(last - 2, 2, ".0") == 0)
          revision.erase(last - 2, 2); // a magic branch number
        symbols.push_back({line.substr(1, colon - 1), revision});
        pos = next;
        continue;
      }
      // pos is not moved, so the line that ended the symbol list is examined again as a START
      // line; a dashed line there would otherwise be missed.
      state = START;
    }
    if (state == START) {
      if (startsWith(line, "--")) state = REVISION;
      else if (startsWith(line, "symbolic names:")) state = SYMBOLS;
      pos = next;
      continue;
    }
    // REVISION
    if (!startsWith(line, "revision ") || next >= all.size() || all.compare(next, 6, "date: ") != 0) {
      pos = next;
      continue;
    }
    size_t dateEnd = all.find('\n', next);
    std::string dateLine = all.substr(next, (dateEnd == std::string::npos ? all.size() : dateEnd) - next);
    size_t author = dateLine.find("author: ");
    size_t authorEnd = author == std::string::npos ? author : dateLine.find(';', author);
    // A missing "author: " sets authorEnd to npos as well, so this one test covers both gaps, and
    // no record is made for an incomplete header.
    if (authorEnd == std::string::npos) {
      pos = next;
      continue;
    }
    // The number starts after the 9 characters of "revision " and ends at a blank or tab, since
    // "locked by:" may follow on the same line.
    std::string number = line.substr(9, line.find_first_of(" \t", 9) - 9);
    RCSRevision *rev = newRecord(req, number, symbols);
    size_t locked = line.find("\tlocked by: ");
    if (locked != std::string::npos) {
      rev->kind = RCS_REV_LOCKED;
      std::string locker = line.substr(locked + 12);
      rev->locker = strdup(locker.substr(0, locker.find(';')).c_str());
    }
    std::string previous = previousRevision(number);
    // work is borrowed to remember the predecessor's number until linkLogTree turns it into a
    // link.
    if (!previous.empty()) rev->work = strdup(previous.c_str());
    rev->date = cvsParseLogDate(dateLine.substr(6, dateLine.find(';') - 6));
    rev->author = strdup(dateLine.substr(author + 8, authorEnd - author - 8).c_str());
    // Branches and log.
    size_t logStart = dateEnd == std::string::npos ? all.size() : dateEnd + 1;
    // This line is there only when branches start at the revision. "branches:  1.2.2;  1.2.4;"
    // makes two branch records, and the log then begins on the next line.
    if (all.compare(logStart, 9, "branches:") == 0) {
      size_t branchesEnd = all.find('\n', logStart);
      if (branchesEnd == std::string::npos) branchesEnd = all.size();
      std::string list = all.substr(logStart + 9, branchesEnd - logStart - 9);
      size_t b = 0;
      while (b < list.size()) {
        size_t semi = list.find(';', b);
        if (semi == std::string::npos) semi = list.size();
        std::string branch = trimmed(list.substr(b, semi - b));
        if (!branch.empty()) newRecord(req, branch, symbols)->kind = RCS_REV_BRANCH;
        b = semi + 1;
      }
      logStart = branchesEnd + 1;
    }
    // The search starts at the line break before the log, because the separator begins with one.
    // With an empty log the separator is found at logStart - 1, the test below sees that end is
    // not past logStart, and the log becomes an empty string.
    size_t from = logStart > 0 ? logStart - 1 : 0;
    size_t end = all.find(REVISION_SEPARATOR, from);
    // The last revision is closed by the line of equal signs instead of dashes. When neither is
    // found the text was cut short, and the record keeps a null log.
    if (end == std::string::npos) end = all.find(FILE_SEPARATOR, from);
    if (end == std::string::npos) {
      pos = logStart;
      continue;
    }
    rev->log = strdup(end > logStart ? trimmed(all.substr(logStart, end - logStart)).c_str() : "");
    // Moves past the separator's leading line break only; the dashed line itself is then read and
    // skipped as not being a revision header. As end is at least logStart - 1, pos always moves
    // forward.
    pos = end + 1; // the separator line
  }
  linkLogTree(req);
  return 0;
}

} // extern "C"

namespace {

// --- Command completion ---

struct ConflictText {
  // The file name stands between marker and the end character; heading opens that group in the
  // summary, and a code other than 0 is reported to the host for each file.
  const char *marker;
  char end;
  const char *heading;
  int code;
};

const ConflictText conflictTexts[] = {
    {"Up-to-date check failed for `", '\'', "Up-to-date check failed for:\n", 0},
    {" conflicts found in ", '\n', "Conflicts found in:\n", RCS_HOST_CONFLICT},
};

// Files that failed the up-to-date check or got merge conflicts: entries,
// host reports and a summary that replaces the output; the exit status
// becomes a failure.
void cvsCollectConflicts(char *&output, RCSRequest *req, int &status) {
  std::string summary;
  for (const ConflictText &row : conflictTexts) {
    bool headed = false;
    for (const char *p = strstr(output, row.marker); p; p = strstr(p, row.marker)) {
      // Stepping over the marker first gives the start of the name and also keeps the next search
      // from finding the same place again.
      p += strlen(row.marker);
      const char *end = strchr(p, row.end);
      std::string name = end ? std::string(p, end - p) : std::string(p);
      while (!name.empty() && name.back() == '\r') name.pop_back();
      if (name.empty()) continue;
      // cvs names files relative to the project directory, while entries carry full paths: "a.c"
      // in project "/p" is entered as "/p/a.c". The summary keeps the short name.
      std::string path = std::string(req->prj ? req->prj : "") + "/" + name;
      rcsPushEntry(req, path);
      if (!headed) summary += tvi18n_gettext(row.heading);
      headed = true;
      summary += name + "\n";
      // -1 makes the request fail even when cvs itself exited with 0.
      status = -1;
      if (row.code) {
        // The argument points into a local string, so it is valid only during the call.
        void *arg = const_cast<char *>(path.c_str());
        rcsHostCall(req, row.code, &arg);
      }
    }
  }
  if (!summary.empty()) {
    // The summary takes the place of the whole output. The pointer is passed by reference because
    // the caller hands it on to rcsExecuteDone, which takes ownership.
    free(output);
    output = strdup(summary.c_str());
  }
}

void readStatus(const char *output, RCSRequest *req) {
  if (const char *p = strstr(output, "Status: ")) {
    std::string word = restOfLine(p + 8);
    if (!startsWith(word, "Unknown")) req->flags |= RCS_RF_KNOWN;
    rcsSetString(&req->status_text, word.c_str());
  }
  // A name removed and committed keeps its history in the Attic: it has
  // one also while a new file of that name waits unknown to the sandbox.
  if (const char *p = strstr(output, "Repository revision:")) {
    // The path of a history file ends in ",v", so its presence proves a history even when the
    // status word is "Unknown".
    std::string rest = restOfLine(p);
    if (rest.find(",v") != std::string::npos) req->flags |= RCS_RF_KNOWN;
    if (rest.find("/Attic/") != std::string::npos) req->flags |= RCS_RF_REMOVED;
  }
  const char *start = output;
  while (*start == ' ' || *start == '\t' || *start == '\n' || *start == '\r' || *start == '=') start++;
  rcsSetString(&req->message, start);
  if (const char *p = strstr(output, "Repository revision:")) {
    std::string line = restOfLine(p);
    // Everything from the first slash is the history file's path. "/r/a.c,v" is stored as it is
    // for a local repository and as "box:/r/a.c,v" when the options name the host "box".
    size_t slash = line.find('/');
    if (slash != std::string::npos) {
      loadOptions(&cvsTool, req);
      std::string host = toolValue(&cvsTool, "-host");
      std::string path = line.substr(slash);
      rcsSetString(&req->rc, (host.empty() ? path : host + ":" + path).c_str());
    }
  }
}

void readDefaultVersion(const char *output, RCSRequest *req) {
  std::string ver = cvsRevisionAfter(output, "Working revision:");
  // The repository's number serves when the working area has no revision of the file. With
  // neither, ver is cleared, so no number from an earlier request remains.
  if (ver.empty()) ver = cvsRevisionAfter(output, "Repository revision:");
  rcsSetString(&req->ver, ver.empty() ? nullptr : ver.c_str());
}

void readLogHeaders(const char *output, RCSRequest *req) {
  const char *marker = "\nWorking file: ";
  for (const char *p = strstr(output, marker); p; p = strstr(p, marker)) {
    p += strlen(marker);
    rcsPushEntry(req, std::string(req->prj ? req->prj : "") + "/" + restOfLine(p));
  }
}

int cvsExecDoneCallback(int status, char *output, RCSRequest *req) {
  // Tested before the action code, since this output holds a refusal and no results to read. The
  // flag stays on the request, so whoever gets it back can tell a missing login from other
  // failures.
  if (output && strstr(output, "use \"cvs login\" to log in first")) {
    req->flags |= RCS_RF_LOGIN;
    rcsHostCall(req, RCS_HOST_LOGIN_REQUIRED, nullptr);
    return rcsExecuteDone(status, output, req);
  }
  // A cancelled request is finished as failed whatever the child's exit status was, and its output
  // is not read.
  if (req->flags & RCS_RF_CANCELLED) return rcsExecuteDone(-1, output, req);
  if (!output) return rcsExecuteDone(status, output, req);
  switch (req->entry ? req->entry->code : 0) {
  case RCS_GET_REPOSITORY:
    readStatus(output, req);
    readDefaultVersion(output, req);
    break;
  case RCS_GET_DEFAULT_VERSION:
    readDefaultVersion(output, req);
    break;
  case RCS_BUILD_REVISION_TREE:
    // Without this heading the output has no log in it, so the request fails instead of returning
    // an empty tree as a success.
    if (strstr(output, "RCS file: "))
      GNURCS_BuildTreeFromRLOG(output, req);
    else
      status = -1;
    break;
  case RCS_GET_LOG_HEADERS:
    readLogHeaders(output, req);
    break;
  }
  // Must follow the readers above, because it may free the output and put the summary in its
  // place.
  cvsCollectConflicts(output, req, status);
  return rcsExecuteDone(status, output, req);
}

// --- Command procedure ---

// A relative name (a module of the project actions, whose paths are not
// cut) that `cvs` would take for an option gets a "./"; the cut of the
// project directory keeps one before absolute paths itself.
std::string guardLeadingDash(const std::string &path) { return startsWith(path, "-") ? "./" + path : path; }

// "cvs add" commands for the directories between PRJ and SRC that are not
// yet under version control, from the top, each followed by "&&".
std::string addDirectoriesPrefix(RCSRequest *req) {
  std::string prefix;
  if (!req->prj || !req->src) return prefix;
  std::string top = std::string(req->prj) + "/", src = req->src;
  // A source outside the project gets no prefix, so only directories below the project directory
  // are added.
  if (!startsWith(src, top.c_str())) return prefix;
  // The search starts behind "PRJ/" and stops at slashes, so neither the project directory nor the
  // file itself is added. For project "/p" and source "/p/a/b/f.c" it looks at "/p/a" and then
  // "/p/a/b"; the order matters because cvs adds a directory only inside one it already controls.
  for (size_t slash = src.find('/', top.size()); slash != std::string::npos; slash = src.find('/', slash + 1)) {
    std::string dir = src.substr(0, slash);
    struct stat st;
    if (stat((dir + "/CVS").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    prefix += "cvs add " + rcsShellWord(dir) + " && ";
  }
  return prefix;
}

// Writes the request's ignore patterns, one a line, as DIR/.cvsignore.
bool writeIgnoreFile(const std::string &dir, const char *patterns) {
  std::string text = patterns;
  for (char &c : text)
    if (c == ';') c = '\n';
  text += "\n";
  // The text is written under a temporary name that holds the process id and is then renamed, so
  // an existing .cvsignore stays whole when writing fails.
  std::string path = dir + "/.cvsignore", temp = path + ".tmp" + std::to_string(getpid());
  FILE *f = fopen(temp.c_str(), "w");
  if (!f) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose is part of the check, since buffered text may first fail to reach the disk there. It
  // comes first in the expression so that the file is closed in either case.
  ok = (fclose(f) == 0) && ok;
  if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
  unlink(temp.c_str());
  return false;
}

// Opens SRC for reading; status 4 when it cannot be.
bool openSource(RCSRequest *req, std::ifstream &in) {
  if (req->src) in.open(req->src);
  if (in.is_open()) return true;
  req->status = RCS_FAILED;
  return false;
}

void setExtraEnvironment(RCSRequest *req) {
  if (req->extra_env) {
    for (char **e = req->extra_env; *e; e++) free(*e);
    free(req->extra_env);
  }
  // Two zeroed slots hold one variable and the null pointer that ends the list; the loops that
  // free it rely on that end.
  req->extra_env = static_cast<char **>(calloc(2, sizeof(char *)));
  req->extra_env[0] = strdup("CVSROOT=");
}

} // namespace

extern "C" {

// Returns 1 when a child was started and cvsExecDoneCallback will finish the request, or 0 when it
// is already settled and status holds the result.
int cvsExecuteAction(const char *templ, RCSRequest *req) {
  long code = req->entry ? req->entry->code : 0;
  long flags = req->entry ? req->entry->flags : 0;
  // Names are expanded so that none can reach cvs as an option.
  char *src = req->src;
  std::string guarded = src ? guardLeadingDash(src) : "";
  // The guarded name replaces src only while the template is expanded, since macros read it from
  // the request. The original pointer is put back right after, because the checks below and the
  // completion work with the real path.
  if (src) req->src = strdup(guarded.c_str());
  char *command = Xpand_RCS_Macros(templ, req->src, req);
  if (src) {
    free(req->src);
    req->src = src;
  }
  if (!command) {
    req->status = RCS_EXPAND_FAILED;
    return 0;
  }
  // Expansion can ask the user for a tag through macroGETTAG, which sets this flag when none is
  // given. The test therefore has to come after the expansion and before anything is started.
  if (req->flags & RCS_RF_CANCELLED) {
    free(command);
    req->status = RCS_OK;
    return 0;
  }
  std::string text = command;
  free(command);
  std::string projectDir = std::string(req->prj ? req->prj : "") + "/" + (req->src ? req->src : "");
  // A "CVS" directory in the target means it is already a working area, so import and checkout are
  // skipped. The request ends with status RCS_OK, and RCS_RF_DIR_EXISTED tells the caller which of
  // the two happened.
  if (code == RCS_CREATE_PROJECT && req->prj && req->src && access((projectDir + "/CVS").c_str(), F_OK) == 0) {
    std::string message = tvi18n_gettext("Directory %s already exists.\nWill use project in this directory.");
    message.replace(message.find("%s"), 2, projectDir);
    rcsSetString(&req->output, message.c_str());
    req->flags |= RCS_RF_DIR_EXISTED;
    req->status = RCS_OK;
    return 0;
  }
  // The prefix joins commands with "&&", which only a shell understands, so an action with
  // RCS_AF_ADD_DIRS needs RCS_AF_SHELL too; both such rows of the table use 0x21. It is put on
  // after the expansion because its words are already quoted.
  if (flags & RCS_AF_ADD_DIRS) text = addDirectoriesPrefix(req) + text;
  if ((flags & RCS_AF_WRITE_IGNORE) && req->ignore && *req->ignore && req->prj && req->src)
    writeIgnoreFile(projectDir, req->ignore);
  setExtraEnvironment(req);
  if (rcsExecuteCommand(text.c_str(), cvsExecDoneCallback, req) < 0) {
    // No child runs, so no completion will come; the list made just above is released here.
    for (char **e = req->extra_env; e && *e; e++) free(*e);
    free(req->extra_env);
    req->extra_env = nullptr;
    req->status = RCS_FAILED;
    return 0;
  }
  return 1;
}

int cvsBuildRevTreeAction(const char *templ, RCSRequest *req) {
  // newRecord pushes onto rev_list, so both fields must be null at the start; otherwise records of
  // an earlier tree would be linked into this one.
  req->rev_tree = nullptr;
  req->rev_list = nullptr;
  return cvsExecuteAction(templ, req);
}

int cvsGetProjectOptionsAction(const char *, RCSRequest *req) {
  // Set first, so that each early return reports that the directory is not a CVS working area.
  req->status = RCS_FAILED;
  if (!req->prj) return 0;
  bool rootOpened, repositoryOpened;
  std::string root = firstLine(std::string(req->prj) + "/CVS/Root", rootOpened);
  std::string repository = firstLine(std::string(req->prj) + "/CVS/Repository", repositoryOpened);
  if (!rootOpened || !repositoryOpened) return 0;
  IDECfgUpdateSettings(&cvsTool, 24);
  cvsParseRoot(root, &cvsTool);
  setText(&cvsTool, "-repository", repository);
  // Without a host the repository is local, and updating and committing are switched on at once.
  // For a network repository both stay off in these options, and cvsCheckAction then answers with
  // a failure for them.
  if (toolValue(&cvsTool, "-host").empty()) {
    IDECfgSetValue(&cvsTool, "-docvsupdate", &ON);
    IDECfgSetValue(&cvsTool, "-docvscommit", &ON);
  }
  return storeToolOptions(&cvsTool, req);
}

int cvsNewProjectOptionsAction(const char *, RCSRequest *req) {
  // The request's own environment wins over that of the process. A variable that is unset or empty
  // in the one consulted gives the built-in path two lines below.
  const char *location = req->environment ? XjtGetEnv(req->environment, "CVSROOT") : getenv("CVSROOT");
  IDECfgUpdateSettings(&cvsNewPrjTool, 24);
  cvsParseRoot(location && *location ? location : "/usr/local/cvsroot", &cvsNewPrjTool);
  setText(&cvsNewPrjTool, "-vendortag", xjtUSER ? xjtUSER : "");
  return storeToolOptions(&cvsNewPrjTool, req);
}

int cvsCheckAction(const char *, RCSRequest *req) {
  loadOptions(&cvsTool, req);
  long code = req->entry ? req->entry->code : 0;
  bool update = !toolValue(&cvsTool, "-docvsupdate").empty();
  bool commit = !toolValue(&cvsTool, "-docvscommit").empty();
  // The status is the answer and nothing is run: a checkout needs "-docvsupdate", a check-in or
  // undo needs "-docvscommit", and any other code is accepted.
  req->status = ((code == RCS_CHECKOUT && !update) || ((code == RCS_CHECKIN || code == RCS_UNDO) && !commit))
                    ? RCS_FAILED
                    : RCS_OK;
  return 0;
}

int cvsRepositoryContentsAction(const char *, RCSRequest *req) {
  std::string visited;
  if (req->prj) cvsScanDirectory(req->prj, req, visited);
  req->status = RCS_OK;
  return 0;
}

int cvsGetStatusAction(const char *, RCSRequest *req) {
  const char *slash = req->src ? strrchr(req->src, '/') : nullptr;
  std::ifstream f;
  std::string dir = slash ? std::string(req->src, slash - req->src) : "";
  if (slash) f.open(dir + "/CVS/Entries");
  // A source without a directory part or a directory without "CVS/Entries" is a failure. A file
  // that is merely not listed there ends with RCS_OK and no new entry.
  if (!slash || !f.is_open()) {
    req->status = RCS_FAILED;
    return 0;
  }
  std::string name = slash + 1, line;
  while (std::getline(f, line)) {
    std::vector<std::string> fields = entryFields(line);
    if (!startsWith(line, "/") || fields.empty() || fields[0] != name) continue;
    fillEntry(rcsPushEntry(req, dir + "/" + name), fields, req);
    break;
  }
  req->status = RCS_OK;
  return 0;
}

// Splits a file with merge markers into two temporary files. The lines "a", "<<<<<<< f", "b",
// "=======", "c", ">>>>>>> 1.3" give "a", "b" on the left and "a", "c" on the right, with "1.3" as
// the right revision. On success src and wrk no longer name the working file but the left and
// right results.
int cvsGetConflictsAction(const char *, RCSRequest *req) {
  std::ifstream in;
  if (!openSource(req, in)) return 0;
  static std::string tempDir;
  if (tempDir.empty()) tempDir = std::string(xjtHOME ? xjtHOME : "") + "/.tarvel/tmp";
  rcsCreatePath(tempDir.c_str());
  std::string name = baseOf(req->src), ver = req->ver ? req->ver : "";
  std::string leftPath = tempDir + "/" + name + (ver.empty() ? "" : "[" + ver + "]");
  std::string rightPath = tempDir + "/" + name + "[right]";
  std::ofstream left(leftPath, std::ios::trunc), right(rightPath, std::ios::trunc);
  if (!left || !right) {
    rcsSetString(&req->output, tvi18n_gettext("Cannot create temp file for writing..."));
    req->status = RCS_FAILED;
    return 0;
  }
  enum { BOTH, LEFT, RIGHT } part = BOTH;
  std::string line, rightRevision;
  while (std::getline(in, line)) {
    // Each marker counts only in the state it belongs to, so a line of equal signs outside a
    // conflict is copied to both sides like other text.
    if (part == BOTH && startsWith(line, "<<<<<<<")) {
      part = LEFT;
    } else if (part == LEFT && startsWith(line, "=======")) {
      part = RIGHT;
    } else if (part == RIGHT && startsWith(line, ">>>>>>>")) {
      rightRevision = trimmed(line.substr(7));
      part = BOTH;
    } else {
      if (part != RIGHT) left << line << '\n';
      if (part != LEFT) right << line << '\n';
    }
  }
  // Both streams are closed before the renames and before the paths are handed on, so that a
  // reader finds the complete text.
  left.close();
  right.close();
  rcsSetString(&req->src, leftPath.c_str());
  // The label after the closing marker may also be a name; only one that starts with a digit is
  // used as a revision.
  if (!rightRevision.empty() && isdigit(static_cast<unsigned char>(rightRevision[0]))) {
    // With the same revision on both sides both files would be called "f.c[1.3]", and the rename
    // of the right one would overwrite the left. The left file therefore moves to the plain "f.c"
    // first.
    if (ver == rightRevision) {
      std::string plain = tempDir + "/" + name;
      if (rename(leftPath.c_str(), plain.c_str()) == 0) rcsSetString(&req->src, plain.c_str());
    }
    std::string named = tempDir + "/" + name + "[" + rightRevision + "]";
    if (rename(rightPath.c_str(), named.c_str()) == 0) rightPath = named;
  }
  rcsSetString(&req->wrk, rightPath.c_str());
  req->status = RCS_OK;
  return 0;
}

int cvsConflictLinesAction(const char *, RCSRequest *req) {
  std::ifstream in;
  if (!openSource(req, in)) return 0;
  std::string lines, line;
  for (int number = 1; std::getline(in, line); number++)
    if (startsWith(line, "<<<<<<<")) lines += (lines.empty() ? "" : ":") + std::to_string(number);
  rcsSetString(&req->message, lines.c_str());
  req->status = RCS_OK;
  return 0;
}

} // extern "C"

// --- Macros ---

namespace {

char *macroCVSROOT(const char *argument, void *arg) {
  RCSRequest *req = static_cast<RCSRequest *>(arg);
  // $(CVSROOT new) reads the options of a project about to be created, and $(CVSROOT) those of an
  // existing one.
  IDECfgTool *tool = argument && !strcmp(argument, "new") ? &cvsNewPrjTool : &cvsTool;
  loadOptions(tool, req);
  std::string location, host = toolValue(tool, "-host");
  if (!host.empty()) {
    // The reverse of cvsParseRoot: host "box", user "u" and root "/src" give ":pserver:u@box:/src"
    // when neither "-ext" nor "-server" is on. If both are on, "-ext" wins. Without a host only
    // the root is inserted.
    if (!toolValue(tool, "-ext").empty()) location = ":ext:";
    else if (!toolValue(tool, "-server").empty()) location = ":server:";
    else location = ":pserver:";
    std::string user = toolValue(tool, "-user");
    location += (user.empty() ? std::string(xjtUSER ? xjtUSER : "") : user) + "@" + host + ":";
  }
  std::string root = toolValue(tool, "-root");
  location += root.empty() ? "/usr/cvsroot" : root;
  if (location.size() > 8191) location.resize(8191);
  return rcsMacroValue(location.c_str());
}

// Asks the user for a tag name and makes it a valid one.
char *macroGETTAG(const char *argument, void *arg) {
  RCSRequest *req = static_cast<RCSRequest *>(arg);
  void *answer = const_cast<char *>(argument ? argument : "");
  std::string tag;
  // The argument is the question shown to the user. A pointer that still equals it means no answer
  // came, and it must not be freed, as it belongs to the template.
  if (rcsHostCall(req, RCS_HOST_ASK_TEXT, &answer) == 0 && answer && answer != argument) {
    tag = static_cast<char *>(answer);
    XtFree(static_cast<char *>(answer));
  }
  if (tag.empty()) {
    // The macro itself succeeds with an empty word; it is this flag that makes cvsExecuteAction
    // drop the expanded command.
    req->flags |= RCS_RF_CANCELLED;
    return rcsMacroValue("");
  }
  // cvs tags start with a letter and hold letters, digits, "-" and "_". "rel 1.2" becomes
  // "rel_1_2". A wrong first character is replaced and not preceded by a letter, so "2beta"
  // becomes "abeta".
  for (char &c : tag)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') c = '_';
  if (!isalpha(static_cast<unsigned char>(tag[0]))) tag[0] = 'a';
  return rcsMacroValue(tag.c_str());
}

// Called as the module's macro hook; it makes the two macros known to the templates of the table
// below.
void cvsAddMacros(templ_macro **list) {
  templ_add(list, "CVSROOT", "", macroCVSROOT);
  templ_add(list, "GETTAG", "", macroGETTAG);
}

// --- Module description ---

#define E cvsExecuteAction
// CVS keeps names in the lines of CVS/Entries, and "cvs update -p" of a
// file named "-" prints more than its revision.
static int cvsCreateAction(const char *templ, RCSRequest *req) {
  // The refusal has already set the status and the output, so returning 0 ends the request before
  // any command is expanded.
  if (rcsRefuseUnstorableName(req, "CVS", true)) return 0;
  return cvsExecuteAction(templ, req);
}
static int cvsAddDirectoryAction(const char *templ, RCSRequest *req) {
  if (rcsRefuseUnstorableName(req, "CVS", true)) return 0;
  return defExecuteAction(templ, req);
}
// Rows are found by code, and the first match counts. The numbers near the end of a row are sums
// of RCS_AF flags: 0x21 is shell and added directories, 0x9 shell and a needed version, 0x51
// shell, kept paths and ignore file, 0x82 pseudo terminal and password, 0x92 the same with kept
// paths. A template that uses "&&", ";", a redirection or a shell variable must have 0x1, because
// without it the text is split straight into arguments. The two label rows have no procedure;
// their template is the label text.
const RCSAction cvsActions[] = {
    {RCS_GET_DEFAULT_VERSION, nullptr, "cvs status $(SRC)", E, nullptr, 0, 0},
    {RCS_GET_REPOSITORY, nullptr, "cvs status $(SRC)", E, nullptr, 0, 0},
    {RCS_CHECK_ACTION, nullptr, nullptr, cvsCheckAction, nullptr, 0, 0},
    {RCS_LOGIN, "Login:", "cvs -d $(CVSROOT) login", E, "Logging in", 0x82, 0},
    {RCS_LOGOUT, "Logout:", "cvs logout", E, "Logging out", 0, 0},
    {RCS_BUILD_REVISION_TREE, "Build Tree:", "cvs log $(SRC)", cvsBuildRevTreeAction, "Building Revision Tree for %s",
     0, 0},
    {RCS_FREE_REVISION_TREE, nullptr, nullptr, defFreeRevTreeRCSaction, nullptr, 0, 0},
    {RCS_LOCK, "Lock:", "cvs admin -l$(VER) $(SRC)", E, "Locking %s", 0x8, 0},
    {RCS_UNLOCK, "Unlock:", "cvs admin -u$(VER) $(SRC)", E, "Unlocking %s", 0x8, 0},
    {RCS_CHANGE_LOG, "Change log:", "cvs admin -m$(VER):$(MESSAGE) $(SRC)", E, "Changing Log for %s", 0x8, 0},
    {RCS_GET_PROJECT_OPTIONS, nullptr, nullptr, cvsGetProjectOptionsAction, nullptr, 0, 0},
    {RCS_GET_NEW_PROJECT_OPTIONS, nullptr, nullptr, cvsNewProjectOptionsAction, nullptr, 0, 0},
    {RCS_CREATE, "Creating:", "cvs add $(SRC)", cvsCreateAction, "Creating %s", 0x21, 0},
    // A commit that fails takes the file's add back (cvs remove wants the
    // file out of the way for that).
    {RCS_CREATE_INITIAL, "Creating:",
     "cvs add $(SRC) && { cvs commit -mInitial $(SRC) || { x=$?; mv $(SRC) $(SRC).rm$$ && cvs -Q remove $(SRC); "
     "mv $(SRC).rm$$ $(SRC); exit $x; }; }",
     cvsCreateAction, "Creating %s", 0x21, 0},
    // The revision goes to a file beside the source, which replaces the
    // source only when cvs did retrieve it (it exits 0 for an unknown
    // revision, printing no "VERS:" header).
    {RCS_GET, "Retrieve:",
     "t=$(SRC).get$$; cvs update -p -r $(VER) $(SRC) > \"$t\" 2> \"$t.err\"; x=$?; cat \"$t.err\"; "
     "grep -q '^VERS: ' \"$t.err\" || x=1; if [ $x = 0 ]; then mv -f \"$t\" $(SRC) || x=1; fi; "
     "rm -f \"$t\" \"$t.err\"; exit $x",
     E, "Retrieving %s", 0x9, 0},
    {RCS_GET_DEFAULT, "Retrieve Default:", "cvs update $(SRC)", E, "Updating %s", 0, 0},
    {RCS_CHECKOUT, "Update:", "cvs update $(SRC)", E, "Updating %s", 0, 0},
    {RCS_EDIT, nullptr, nullptr, OKAction, nullptr, 0, 0},
    {RCS_CHECKIN, "Commit:", "cvs commit -m $(MESSAGE) $(SRC)", E, "Committing %s", 0, 0},
    {RCS_REMOVE, "Remove:",
     "[ -f $(SRC) ] && mv $(SRC) $(SRC).rm$$; cvs remove $(SRC) && cvs commit -m 'Removing' $(SRC); x=$?; "
     "[ -f $(SRC).rm$$ ] && mv $(SRC).rm$$ $(SRC); exit $x",
     E, "Removing %s", 0x1, 0},
    {RCS_UNDO, nullptr, nullptr, OKAction, nullptr, 0, 0},
    {RCS_UPDATE_ALL, "Update All:", "cvs update -R", E, "Updating Project", 0x80, 0},
    {RCS_CHECKIN_ALL, "Commit All:", "cvs commit -R -m $(MESSAGE)", E, "Committing Project", 0x80, 0},
    {RCS_CONVERT_HEADER, nullptr, nullptr, defConvertHeaderAction, nullptr, 0, 0},
    {RCS_GET_LOG_HEADERS, nullptr, "cvs log -h", E, nullptr, 0, 0},
    {RCS_GET_REPOSITORY_CONTENTS, nullptr, nullptr, cvsRepositoryContentsAction, nullptr, 0, 0},
    {RCS_GET_STATUS, nullptr, nullptr, cvsGetStatusAction, nullptr, 0, 0},
    {RCS_FREE_REPOSITORY_CONTENTS, nullptr, nullptr, defFreeRepContentsAction, nullptr, 0, 0},
    {RCS_ADD_DIRECTORY, "Add directory:", "cvs add $(SRC)", cvsAddDirectoryAction, nullptr, 0, 0},
    {RCS_REMOVE_DIRECTORY, "Remove directory:", "cvs remove $(SRC)", defExecuteAction, nullptr, 0, 0},
    {RCS_GET_CONFLICTS, nullptr, nullptr, cvsGetConflictsAction, "Checking Conflicts in %s", 0, 0},
    {RCS_GET_CONFLICT_LINES, nullptr, nullptr, cvsConflictLinesAction, "Checking Conflicts in %s", 0, 0},
    {RCS_NEW_PROJECT_LABEL, nullptr, "New Module Name:", nullptr, nullptr, 0, 0},
    {RCS_IMPORT_PROJECT_LABEL, nullptr, "Module Name:", nullptr, nullptr, 0, 0},
    {RCS_CREATE_PROJECT, "Create project:",
     "cd $(SRC) && cvs -d $(CVSROOT new) import -m new $(SRC) $(USER) new && cd $(PRJ) && "
     "cvs -d $(CVSROOT new) co $(SRC)",
     E, "Creating Project %s", 0x51, 0},
    {RCS_IMPORT_PROJECT, "Import project:", "cvs -d $(CVSROOT new) co $(SRC) ", E, "Creating Project %s", 0x92, 0},
    {RCS_CREATE_TAG, nullptr, "cvs tag -c $(GETTAG Create tag:)", E, nullptr, 0, 0},
    {RCS_START_BRANCH, nullptr, "t='$(GETTAG Tag for new branch:)'; cvs tag -c -b $t && cvs update -r $t", E, nullptr,
     0x1, 0},
    {RCS_MERGE_BRANCH, nullptr, "cvs update -j $(GETTAG Merge from branch:)", E, nullptr, 0x1, 0},
    {RCS_SWITCH_TO_TAG, nullptr, "cvs update -r $(GETTAG Switch to branch:)", E, nullptr, 0x1, 0},
    {RCS_SWITCH_TO_TRUNK, nullptr, "cvs update -R -A", E, nullptr, 0x1, 0},
};
#undef E

// Each menu ends with an empty record, so new items have to go before it.
XjtMenuItem cvsTagMenu[] = {
    rcsMenuItem("Create New Tag", RCS_CREATE_TAG, "Create a tag for current sources in the repository"),
    rcsMenuItem("Switch to the Tag", RCS_SWITCH_TO_TAG, "Switch current working revision to given tag"),
    rcsMenuItem("Start New Branch", RCS_START_BRANCH, "Start new branch from current revision"),
    rcsMenuItem("Merge from Branch", RCS_MERGE_BRANCH, "Merge changes from given branch"),
    rcsMenuItem("Switch to Main Trunk", RCS_SWITCH_TO_TRUNK,
                "Switch current working revision to main development trunk"),
    {}};
// Refers to cvsTagMenu by address, which is why that menu is defined first.
XjtMenuItem cvsProjectMenu[] = {
    rcsMenuItem("Update All", RCS_UPDATE_ALL, "Update all sources from CVS repository"),
    rcsMenuItem("Commit All", RCS_CHECKIN_ALL, "Commit all sources to CVS repository"),
    rcsMenuItem("Login", RCS_LOGIN, "Login into network repository"),
    rcsMenuItem("Logout", RCS_LOGOUT, "Logout from network repository"),
    rcsCascadeItem("Tags & Branches", cvsTagMenu),
    {}};
XjtMenuItem cvsSourceMenu[] = {
    rcsMenuItem("CVS Update source", RCS_GET_DEFAULT, "Update current source from CVS repository"),
    rcsMenuItem("CVS Commit source", RCS_CHECKIN, "Commit current source to CVS repository"), {}};
// Uses the same action codes as the source menu; the templates work for both because cvs accepts a
// directory where it accepts a file.
XjtMenuItem cvsDirectoryMenu[] = {
    rcsMenuItem("CVS Update directory", RCS_GET_DEFAULT, "Update all CVS sources in this directory"),
    rcsMenuItem("CVS Commit directory", RCS_CHECKIN, "Commit all CVS sources in this directory"), {}};

} // namespace

extern "C" {

// The initializer goes by position and must follow the field order of RCSModuleDescription. The
// row count comes from the table's size, so added rows are counted without a change here. 0x7d
// sets every RCS_MF flag except RCS_MF_IN_FILE_DIR. The last four pointers start as null, among
// them host; until that one is set, rcsHostCall returns -1 and questions to the user go
// unanswered.
RCSModuleDescription cvsModule = {
    "CVS", "CVS (Concurrent Version System)", "cvs", cvsActions, sizeof cvsActions / sizeof cvsActions[0], 0x7d,
    &cvsTool, &cvsNewPrjTool, &cvsImportTool, "-newmsg\"Initial Revision\"", cvsProjectMenu, cvsSourceMenu,
    cvsDirectoryMenu, "CVS;.cvs*;.#*", 6, cvsAddMacros, nullptr, nullptr, nullptr, nullptr};

} // extern "C"
