// Perforce back end. Every action runs p4 through the shell in the project
// directory, with the server address, the client name and the installation's
// form editor (tarvel_p4wrapper, which fills in the forms of "p4 submit"
// and "p4 client" from the text piped into p4) set for it; one completion
// reads what fstat, changes and have print. The default server host is the
// local machine.
#include "vc_backend.h"
#include "vc_common.h"

#include "base/paths.h"
#include "base/strpkg.h"

#include <X11/Intrinsic.h>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>

extern char **environ;

namespace {

const char *const DEFAULT_HOST = "localhost";
const char *const DEFAULT_PORT = "1666";
const size_t ENV_MAX = 4095;

// The value of OPTION in the request's options read into TOOL, or empty.
std::string optionValue(IDECfgTool *tool, const char *option) {
  char *value = nullptr;
  if (!tool || !IDECfgGetValue(tool, option, &value) || !value) return "";
  return value;
}

// Clears TOOL and reads the request's options into it; false when there is
// nothing to read.
bool readOptions(IDECfgTool *tool, RCSRequest *req) {
  if (!tool || !req->options) return false;
  IDECfgUpdateSettings(tool, 24);
  IDECfgStringToTool(req->options, tool);
  return true;
}

// A depot path as "p4 client" is given it: "//depot/dir/..." gives "dir".
std::string normaliseDepotDir(std::string dir) {
  if (dir.compare(0, 8, "//depot/") == 0) dir.erase(0, 8);
  size_t lead = dir.find_first_not_of('/');
  dir.erase(0, lead == std::string::npos ? dir.size() : lead);
  while (!dir.empty() && strchr("./*", dir.back())) dir.pop_back();
  return dir;
}

char *envString(const std::string &name, const std::string &value) {
  std::string text = name + "=" + value;
  if (text.size() > ENV_MAX) text.resize(ENV_MAX);
  return strdup(text.c_str());
}

// The rest of the line after the first MARKER in TEXT, or null.
bool valueAfter(const char *text, const char *marker, std::string &value) {
  const char *at = strstr(text, marker);
  if (!at) return false;
  at += strlen(marker);
  size_t n = strcspn(at, "\r\n");
  value.assign(at, n);
  return true;
}

RCSRevision *newChange(const std::string &number, RCSRequest *req) {
  RCSRevision *r = static_cast<RCSRevision *>(calloc(1, sizeof(RCSRevision)));
  r->revision = strdup(number.c_str());
  r->author = strdup("");
  r->log = strdup("");
  r->list_link = req->rev_list;
  req->rev_list = r;
  return r;
}

// "Change N on YYYY/MM/DD by USER@CLIENT": the date as local midnight and
// the author; a line without them leaves the change's fields as they are.
void readChangeLine(const std::string &line, RCSRevision *r) {
  size_t at = 7 + strlen(r->revision);
  if (line.compare(at, 4, " on ") != 0 || line.size() < at + 14) return;
  std::string date = line.substr(at + 4, 10);
  int y, m, d;
  char s1, s2;
  if (sscanf(date.c_str(), "%4d%c%2d%c%2d", &y, &s1, &m, &s2, &d) == 5 && s1 == '/' && s2 == '/') {
    struct tm tm = {};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_isdst = -1;
    r->date = static_cast<long>(mktime(&tm));
  }
  if (line.compare(at + 14, 4, " by ") == 0) {
    free(r->author);
    r->author = strdup(line.c_str() + at + 18);
  }
}

void readChanges(const char *output, RCSRequest *req) {
  RCSRevision *open = nullptr;
  for (const char *p = output; *p;) {
    size_t n = strcspn(p, "\n");
    std::string line(p, n);
    p += n + (p[n] == '\n');
    if (!line.empty() && line.back() == '\r') line.pop_back();
    bool tab = !line.empty() && line[0] == '\t';
    if ((!open || !tab) && line.compare(0, 7, "Change ") == 0 && line.size() > 7 &&
        isdigit(static_cast<unsigned char>(line[7]))) {
      std::string number = line.substr(7, line.find(' ', 7) - 7);
      RCSRevision *r = newChange(number, req);
      r->successor = open;
      req->rev_tree = r;
      open = r;
      readChangeLine(line, r);
    } else if (tab && open) {
      std::string log = open->log;
      if (!log.empty()) log += "\n";
      log += line.substr(1);
      free(open->log);
      open->log = strdup(log.c_str());
    }
  }
}

void readHave(const char *output, RCSRequest *req) {
  for (const char *p = output; *p;) {
    size_t n = strcspn(p, "\n");
    std::string line(p, n);
    p += n + (p[n] == '\n');
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t dash = line.find(" - /");
    if (dash == std::string::npos) continue;
    std::string path = line.substr(dash + 3);
    size_t digits = dash;
    while (digits > 0 && isdigit(static_cast<unsigned char>(line[digits - 1]))) digits--;
    RCSFileEntry *e = static_cast<RCSFileEntry *>(calloc(1, sizeof(RCSFileEntry) + path.size() + 1));
    e->path = reinterpret_cast<char *>(e + 1);
    memcpy(e->path, path.c_str(), path.size() + 1);
    if (digits < dash) e->revision = strdup(line.substr(digits, dash - digits).c_str());
    struct stat st;
    if (stat(e->path, &st) == 0 && (st.st_mode & S_IWUSR)) e->state |= RCS_FE_CHANGED;
    e->next = req->entries;
    req->entries = e;
  }
}

} // namespace

extern "C" {

int p4ExecDoneCallback(int status, char *output, RCSRequest *req) {
  long code = req->entry ? req->entry->code : 0;
  std::string value;
  if (status == 0 && output && *output) {
    switch (code) {
    case RCS_GET_REPOSITORY:
      if (valueAfter(output, "depotFile ", value)) {
        rcsSetString(&req->rc, value.c_str());
        req->flags |= RCS_RF_KNOWN;
      }
      break;
    case RCS_GET_DEFAULT_VERSION:
      if (valueAfter(output, "headChange ", value)) rcsSetString(&req->ver, value.c_str());
      break;
    case RCS_BUILD_REVISION_TREE:
      readChanges(output, req);
      break;
    case RCS_GET_REPOSITORY_CONTENTS:
    case RCS_GET_STATUS:
      readHave(output, req);
      break;
    default:
      break;
    }
  }
  return rcsExecuteDone(status, output, req);
}

int p4ExecuteAction(const char *templ, RCSRequest *req) {
  RCSModuleDescription *module = req->module;
  long code = req->entry ? req->entry->code : 0;
  IDECfgTool *tool = !module                         ? nullptr
                     : code == RCS_CREATE_PROJECT ? module->new_project_tool
                     : code == RCS_IMPORT_PROJECT ? module->import_tool
                                                  : module->options_tool;
  readOptions(tool, req);
  char **env = req->environment ? req->environment : environ;
  const char *installation = XjtGetEnv(env, "TARVEL");
  std::string editor = std::string(installation ? installation : "") + "/tarvel_p4wrapper";
  if (code == RCS_CREATE_PROJECT || code == RCS_IMPORT_PROJECT) editor += "1";
  std::string client = optionValue(tool, "-p4client");
  if (client.empty()) {
    const char *fromEnv = XjtGetEnv(env, "P4CLIENT");
    client = fromEnv && *fromEnv ? fromEnv : xjtUSER ? xjtUSER : "";
  }
  std::string host = optionValue(tool, "-p4host"), port = optionValue(tool, "-p4port");
  if (req->extra_env) {
    for (char **e = req->extra_env; *e; e++) free(*e);
    free(req->extra_env);
  }
  req->extra_env = static_cast<char **>(calloc(4, sizeof(char *)));
  req->extra_env[0] = envString("P4EDITOR", editor);
  req->extra_env[1] = envString("P4CLIENT", client);
  req->extra_env[2] = envString("P4PORT", (host.empty() ? DEFAULT_HOST : host) + ":" +
                                              (port.empty() ? DEFAULT_PORT : port));

  if (code == RCS_IMPORT_PROJECT && req->prj && req->src)
    rcsCreatePath((std::string(req->prj) + "/" + req->src).c_str());

  if (readOptions(tool, req)) {
    std::string depot = optionValue(tool, "-p4depotdir");
    std::string normalised = normaliseDepotDir(depot);
    if (!depot.empty() && normalised != depot && IDECfgSetValue(tool, "-p4depotdir", normalised.c_str())) {
      char *options = IDECfgGetToolOptions(tool); // NULL when nothing is set
      rcsSetString(&req->options, options ? options : "");
      XtFree(options);
    }
  }
  return rcsRunTemplate(templ, p4ExecDoneCallback, req);
}

} // extern "C"

namespace {

// Texts are printed with printf rather than echo: /bin/sh's echo would
// turn backslash sequences of a log message into control codes. The
// repository listing names the client through P4CLIENT, which holds the
// client actually used also when no client option is set.
// Perforce keeps names in the lines of its forms.
int p4CreateAction(const char *templ, RCSRequest *req) {
  if (rcsRefuseUnstorableName(req, "Perforce", false)) return 0;
  return p4ExecuteAction(templ, req);
}

const RCSAction p4Actions[] = {
    {RCS_GET_DEFAULT_VERSION, nullptr, "p4 fstat $(SRC)", p4ExecuteAction, nullptr, 0x1, 0},
    {RCS_GET_REPOSITORY, nullptr, "p4 fstat $(SRC)", p4ExecuteAction, nullptr, 0x1, 0},
    // A submit that fails takes the file's add back: nothing stays opened.
    {RCS_CREATE, "Creating:",
     "p4 add $(SRC) && { printf '%s\\n' 'Creating' | p4 submit $(SRC) || { x=$?; p4 revert $(SRC); exit $x; }; }",
     p4CreateAction,
     "Creating %s", 0x1, 0},
    {RCS_EDIT, "Edit:", "p4 edit $(SRC)", p4ExecuteAction, nullptr, 0x1, 0},
    {RCS_CHECKOUT, "Check out:", "p4 sync $(SRC)", p4ExecuteAction, "Checking Out %s", 0x1, 0},
    {RCS_GET_DEFAULT, "Retrieve:", "p4 sync -f $(SRC)", p4ExecuteAction, "Retrieving %s", 0x1, 0},
    {RCS_CHECKIN, "Submit:", "printf '%s\\n' $(MESSAGE) | p4 submit $(SRC)", p4ExecuteAction, "Checking In %s",
     0x1, 0},
    {RCS_REMOVE, "Remove:",
     "[ -f $(SRC) ] && mv $(SRC) $(SRC).rm$$; p4 delete $(SRC) && printf '%s\\n' 'Removing' | p4 submit $(SRC); "
     "x=$?; [ -f $(SRC).rm$$ ] && mv $(SRC).rm$$ $(SRC); exit $x",
     p4ExecuteAction, "Removing %s", 0x1, 0},
    {RCS_GET_REPOSITORY_CONTENTS, nullptr, "p4 have \"//$P4CLIENT/...\"", p4ExecuteAction, nullptr, 0x1, 0},
    {RCS_GET_STATUS, nullptr, "p4 have $(SRC)", p4ExecuteAction, nullptr, 0x1, 0},
    {RCS_FREE_REPOSITORY_CONTENTS, nullptr, nullptr, defFreeRepContentsAction, nullptr, 0x1, 0},
    {RCS_UNDO, "Undo:", "p4 revert $(SRC)", p4ExecuteAction, "Reverting %s", 0x1, 0},
    {RCS_UPDATE_ALL, "Update All:", "p4 sync -f", p4ExecuteAction, "Updating Project", 0x1, 0},
    {RCS_CHECKIN_ALL, "Commit All:", "printf '%s\\n' $(MESSAGE) | p4 submit", p4ExecuteAction, "Committing Project",
     0x1, 0},
    {RCS_BUILD_REVISION_TREE, "Build Tree:", "p4 changes -l $(SRC)", p4ExecuteAction,
     "Building Revision Tree for %s", 0x1, 0},
    {RCS_FREE_REVISION_TREE, nullptr, nullptr, defFreeRevTreeRCSaction, nullptr, 0x1, 0},
    {RCS_CREATE_PROJECT, "Create project:",
     "cd $(PRJ)/$(SRC) && printf '%s\\n' $(option p4depotdir) | p4 client $(option p4client)", p4ExecuteAction,
     "Creating Project %s", 0x11, 0},
    {RCS_IMPORT_PROJECT, "Import project:",
     "cd $(PRJ)/$(SRC) && printf '%s\\n' $(option p4depotdir) | p4 client $(option p4client) && p4 sync",
     p4ExecuteAction, "Creating Project %s", 0x11, 0},
};

XjtMenuItem p4ProjectMenu[] = {rcsMenuItem("Sync All from Depot", RCS_UPDATE_ALL, "Sync all sources from depot"),
                               rcsMenuItem("Submit All to Depot", RCS_CHECKIN_ALL, "Submit all sources to depot"),
                               {}};

} // namespace

extern "C" {

RCSModuleDescription p4Module = {
    "Perforce", "Perforce (Fast Software Configuration Management)", "p4", p4Actions,
    sizeof p4Actions / sizeof p4Actions[0], 0x29, &p4Tool, &p4NewPrjTool, &p4NewPrjTool,
    "-p4hostlocalhost -p4port1666", p4ProjectMenu, nullptr, nullptr, nullptr, 2, nullptr, nullptr, nullptr,
    nullptr, nullptr};

} // extern "C"
