// PRCS back end. PRCS versions a whole project at once, so most actions run
// prcs with the project's name, and single-file check-out and check-in only
// touch the file. The project's name comes from the auxiliary file that a
// checked-out project holds, its files from the project description, and
// each file's RCS history file in the repository from the auxiliary file,
// so that the GNU RCS reader builds the revision tree.
#include "vc_backend.h"
#include "vc_common.h"

#include "base/paths.h"
#include "base/strpkg.h"

#include <X11/Intrinsic.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

const int PRCS_LINE_MAX = 4096;

// One word of a project description or auxiliary line at P, which is
// moved past it: a double-quoted string ("\" escapes the next character)
// or the text up to a blank, a parenthesis or the line end. Empty at the
// line end; nothing past the line end is read.
std::string readWord(const char *&p) {
  while (*p == ' ' || *p == '\t') p++;
  std::string word;
  if (*p == '"') {
    for (p++; *p && *p != '"' && *p != '\n'; p++) {
      if (*p == '\\' && p[1] && p[1] != '\n') p++;
      word += *p;
    }
    if (*p == '"') p++;
    return word;
  }
  while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != '(' && *p != ')') word += *p++;
  return word;
}

// The lines of a file, each cut to PRCS_LINE_MAX - 1 characters.
std::vector<std::string> fileLines(const std::string &path) {
  std::vector<std::string> out;
  FILE *f = fopen(path.c_str(), "r");
  if (!f) return out;
  char line[PRCS_LINE_MAX];
  while (fgets(line, sizeof line, f)) {
    size_t n = strlen(line);
    bool whole = n > 0 && line[n - 1] == '\n';
    if (whole) line[n - 1] = 0;
    out.push_back(line);
    if (!whole) { // the rest of an overlong line is dropped
      int c;
      while ((c = fgetc(f)) != EOF && c != '\n') {
      }
    }
  }
  fclose(f);
  return out;
}

bool readable(const std::string &path) { return access(path.c_str(), R_OK) == 0; }

// The repository directory of the request's project (the project's
// directory in the repository, ending in "/"), or empty when the project
// has no name or its data directory is not readable.
std::string prcsRepositoryDir(RCSRequest *req) {
  if (!req->prjname || !*req->prjname) return "";
  char **env = req->environment ? req->environment : environ;
  const char *repo = XjtGetEnv(env, "PRCS_REPOSITORY");
  // Only the repository part is expanded ("$HOME", "~/"); the project
  // name is taken as it is.
  char *found = XjtFindPathExt(repo && *repo ? repo : "$HOME/PRCS", nullptr, env);
  if (!found) return "";
  std::string dir = std::string(found) + "/" + req->prjname + "/";
  if (!readable(dir + "prcs_data")) return "";
  return dir;
}

// The description of the RCS history file PATH (the text of its "desc"
// string), or empty. prcs describes a file's history with the name the
// file had in the project when it was first checked in.
std::string historyDescription(const std::string &path) {
  FILE *f = fopen(path.c_str(), "r");
  if (!f) return "";
  std::string text;
  char line[PRCS_LINE_MAX];
  bool inDesc = false;
  while (fgets(line, sizeof line, f)) {
    if (!inDesc) {
      if (strncmp(line, "desc", 4) != 0 || !isspace(static_cast<unsigned char>(line[4]))) continue;
      inDesc = true;
      text = line + 4;
    } else {
      text += line;
    }
    size_t at = text.find('@');
    if (at == std::string::npos) continue;
    // An @-string: "@@" stands for "@", a single "@" ends it.
    std::string value;
    for (size_t i = at + 1; i < text.size(); i++) {
      if (text[i] != '@') {
        value += text[i];
      } else if (i + 1 < text.size() && text[i + 1] == '@') {
        value += '@';
        i++;
      } else {
        fclose(f);
        if (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
      }
    }
  }
  fclose(f);
  return "";
}

// The history file in the repository directory REPO of the project file
// NAME that no longer belongs to the project (removed and checked in), or
// empty: such a name keeps its history.
std::string formerHistory(const std::string &repo, const std::string &name) {
  std::string dir = repo + "prcs_data";
  DIR *d = opendir(dir.c_str());
  if (!d) return "";
  std::string found;
  while (struct dirent *de = readdir(d)) {
    size_t len = strlen(de->d_name);
    if (len < 3 || strcmp(de->d_name + len - 2, ",v") != 0) continue;
    std::string path = dir + "/" + de->d_name;
    if (historyDescription(path) == name) {
      found = path;
      break;
    }
  }
  closedir(d);
  return found;
}

} // namespace

extern "C" {

int prcsGetRepositoryAction(const char *, RCSRequest *req) {
  std::string repo = prcsRepositoryDir(req);
  if (repo.empty()) {
    req->status = RCS_FAILED;
    return 0;
  }
  if (!req->prj || !req->src) {
    req->status = RCS_MISSING_FIELD;
    return 0;
  }
  bool known = false;
  std::string aux = std::string(req->prj) + "/." + req->prjname + ".prcs_aux";
  for (const std::string &line : fileLines(aux)) {
    if (line[0] != '(' || line.find(' ') == std::string::npos) continue;
    const char *p = line.c_str() + 1;
    std::string name = readWord(p);
    readWord(p);
    readWord(p);
    std::string history = readWord(p);
    if (name.empty() || history.empty()) continue;
    std::string path = std::string(req->prj) + "/" + name, rc = repo + history + ",v";
    // The name has a history whether or not its working file is there
    // (a rename must not take it over).
    if (path == req->src && readable(rc)) {
      rcsSetString(&req->rc, rc.c_str());
      req->flags |= RCS_RF_KNOWN;
      known = true;
      break;
    }
  }
  size_t prjLen = strlen(req->prj);
  if (!known && !strncmp(req->src, req->prj, prjLen) && req->src[prjLen] == '/') {
    std::string rc = formerHistory(repo, req->src + prjLen + 1);
    if (!rc.empty()) {
      rcsSetString(&req->rc, rc.c_str());
      req->flags |= RCS_RF_KNOWN;
    }
  }
  req->status = RCS_OK;
  return 0;
}

int prcsGetProjectOptionsAction(const char *, RCSRequest *req) {
  DIR *d = req->prj ? opendir(req->prj) : nullptr;
  req->status = RCS_FAILED;
  if (!d) return 0;
  const char *suffix = ".prcs_aux";
  const size_t suffixLen = strlen(suffix);
  while (struct dirent *de = readdir(d)) {
    size_t len = strlen(de->d_name);
    if (de->d_name[0] != '.' || len < 11 || strcmp(de->d_name + len - suffixLen, suffix) != 0) continue;
    std::string name(de->d_name + 1, len - 1 - suffixLen);
    rcsSetString(&req->prjname, name.c_str());
    req->status = RCS_OK;
    break;
  }
  closedir(d);
  return 0;
}

int prcsRepositoryContentsAction(const char *, RCSRequest *req) {
  if (prcsRepositoryDir(req).empty() || !req->prj) {
    req->status = RCS_FAILED;
    return 0;
  }
  std::string description = std::string(req->prj) + "/" + req->prjname + ".prj";
  bool inFiles = false;
  for (const std::string &line : fileLines(description)) {
    if (!inFiles) {
      inFiles = line.compare(0, 6, "(Files") == 0;
      continue;
    }
    const char *p = line.c_str();
    while (*p == ' ' || *p == '\t') p++;
    if (*p == ')') break;
    if (*p != '(') continue;
    p++;
    std::string name = readWord(p);
    if (name.empty()) continue;
    std::string path = std::string(req->prj) + "/" + name;
    RCSFileEntry *e = static_cast<RCSFileEntry *>(calloc(1, sizeof(RCSFileEntry) + path.size() + 1));
    e->path = reinterpret_cast<char *>(e + 1);
    memcpy(e->path, path.c_str(), path.size() + 1);
    e->next = req->entries;
    req->entries = e;
  }
  req->status = RCS_OK;
  return 0;
}

// Keyword conversion for texts taken into a PRCS project. The table's
// first keyword-conversion entry wins the lookup, so this one is listed
// but not reached.
int prcsConvertHeaderAction(const char *, RCSRequest *req) {
  static const char *const pairs[][2] = {
      {"$Header$", ""},         {"$Locker$", ""},   {"$Log$", ""},
      {"$Name$", "$Basename$"}, {"$RCSfile$", ""},  {"$Revision$", "Revision: %I%"},
      {"$Source$", "Source: %P%"}, {"$State$", ""}};
  if (req->message)
    for (auto &pair : pairs) req->message = str_replace(pair[0], pair[1], req->message);
  req->status = RCS_OK;
  return 0;
}

} // extern "C"

namespace {

// PRCS keeps names in the lines of the project description.
int prcsCreateAction(const char *templ, RCSRequest *req) {
  if (rcsRefuseUnstorableName(req, "PRCS", false)) return 0;
  return defExecuteAction(templ, req);
}

// The working file is replaced only by a copy prcs has in hand: a failing
// check-out (a file never added, an unreachable repository) leaves it and
// its edits as they were.
int prcsUndoAction(const char *templ, RCSRequest *req) {
  return rcsRunTemplateKeepingSource(templ, defaultExecDoneCallback, req);
}

const RCSAction prcsActions[] = {
    {RCS_GET_REPOSITORY, nullptr, nullptr, prcsGetRepositoryAction, nullptr, 0, 0},
    {RCS_BUILD_REVISION_TREE, nullptr, nullptr, GNURCS_BuildRevTreeRCSaction, nullptr, 0x4, 0},
    {RCS_FREE_REVISION_TREE, nullptr, nullptr, defFreeRevTreeRCSaction, nullptr, 0, 0},
    {RCS_GET_PROJECT_OPTIONS, nullptr, nullptr, prcsGetProjectOptionsAction, nullptr, 0, 0},
    {RCS_CREATE, "Creating:", "prcs populate -f $(PRJNAME) $(SRC)", prcsCreateAction, "Creating %s", 0, 0},
    {RCS_GET, "Retrieve:", "prcs checkout -f -r$(VER) $(PRJNAME) $(SRC)", defExecuteAction, "Retrieving %s", 0x8,
     0},
    {RCS_CHECKOUT, "Check out:", "touch $(SRC)", defExecuteAction, nullptr, 0, 0},
    {RCS_CHECKIN, "Check in:", "touch $(SRC)", defExecuteAction, nullptr, 0, 0},
    {RCS_REMOVE, "Remove:", "prcs depopulate -f $(PRJNAME) $(SRC)", defExecuteAction, "Removing %s", 0x1, 0},
    {RCS_UNDO, "Undo:", "prcs checkout -f $(PRJNAME) $(SRC)", prcsUndoAction, "Reverting %s", 0x1, 0},
    {RCS_UPDATE_ALL, "Update All:", "prcs merge -f -s $(PRJNAME)", defExecuteAction, "Updating Project", 0, 0},
    {RCS_CHECKIN_ALL, "Commit All:", "prcs checkin -f $(PRJNAME)", defExecuteAction, "Committing Project", 0, 0},
    {RCS_CONVERT_HEADER, nullptr, nullptr, defConvertHeaderAction, nullptr, 0, 0},
    {RCS_GET_REPOSITORY_CONTENTS, nullptr, nullptr, prcsRepositoryContentsAction, nullptr, 0, 0},
    {RCS_FREE_REPOSITORY_CONTENTS, nullptr, nullptr, defFreeRepContentsAction, nullptr, 0, 0},
    {RCS_ADD_DIRECTORY, "Add directory:", "prcs populate -f $(PRJNAME) $(SRC)", prcsCreateAction, nullptr, 0, 0},
    {RCS_REMOVE_DIRECTORY, "Remove directory:", "prcs depopulate -f $(PRJNAME) $(SRC)", defExecuteAction, nullptr,
     0, 0},
    {RCS_CONVERT_HEADER, nullptr, nullptr, prcsConvertHeaderAction, nullptr, 0, 0},
    {RCS_CREATE_PROJECT, "Create project:",
     "cd $(PRJ)/$(SRC) && prcs checkout -f $(PRJNAME) && prcs populate -f $(PRJNAME) $(PRJNAME).mak && "
     "prcs checkin -f $(PRJNAME)",
     defExecuteAction, "Creating Project %s", 0x11, 0},
};

XjtMenuItem prcsProjectMenu[] = {rcsMenuItem("Merge All", RCS_UPDATE_ALL, "Merge all sources from repository"),
                                 rcsMenuItem("Checkin All", RCS_CHECKIN_ALL, "Checkin all sources to repository"),
                                 {}};

} // namespace

extern "C" {

RCSModuleDescription prcsModule = {
    "PRCS", "PRCS (Project Revision Control System)", "prcs", prcsActions,
    sizeof prcsActions / sizeof prcsActions[0], 0x29, nullptr, nullptr, nullptr, "", prcsProjectMenu, nullptr,
    nullptr, "*.prcs_aux", 6, nullptr, nullptr, nullptr, nullptr, nullptr};

} // extern "C"
