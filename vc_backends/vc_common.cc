// Helpers shared by the SCCS and CVS back ends.
#include "vc_common.h"

#include "base/i18n.h"
#include "base/paths.h"
#include "base/strpkg.h"

#include <X11/Intrinsic.h>
#include <Xm/CascadeB.h>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <dirent.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

// Gives the back ends their directory listing, entry records, quoting, mode changes and name
// checks, and protects a working file while a command runs on it. A tree walk lists a directory
// with rcsListDirectory and passes each subdirectory to rcsFirstVisit, which uses the resolved
// link target to end loops. rcsRunTemplateKeepingSource copies the source, files the copy in
// keptSources under the request and starts the command with keptSourceDone as its completion. That
// function settles the copy first and then calls the completion the caller gave.
bool rcsListDirectory(const std::string &dir, RCSRequest *req, std::vector<RCSDirItem> &items) {
  DIR *d = opendir(dir.c_str());
  if (!d) return false;
  std::string status = tvi18n_gettext("Scanning %s");
  size_t at = status.find("%s");
  if (at != std::string::npos) status.replace(at, 2, dir);
  void *arg = const_cast<char *>(status.c_str());
  rcsHostCall(req, RCS_HOST_STATUS, &arg);
  rcsHostCall(req, RCS_HOST_PROCESS_EVENTS, nullptr);
  while (struct dirent *de = readdir(d)) {
    RCSDirItem item;
    item.name = de->d_name;
    if (item.name == "." || item.name == "..") continue;
    item.path = dir + "/" + item.name;
    if (lstat(item.path.c_str(), &item.st) != 0) continue;
    // Only lstat reveals a link; stat then overwrites the record, so a caller's S_ISDIR test also
    // accepts a link to a directory.
    if (S_ISLNK(item.st.st_mode)) {
      if (stat(item.path.c_str(), &item.st) != 0) continue;
      char *real = realpath(item.path.c_str(), nullptr);
      item.target = real ? real : item.path;
      free(real);
    }
    items.push_back(item);
  }
  closedir(d);
  return true;
}

bool rcsFirstVisit(std::string &visited, const RCSDirItem &item) {
  // The colons on both sides make the search match whole paths: ":/p/a:" is not found inside
  // ":/p/ab:", while a bare "/p/a" would be.
  std::string key = ":" + (item.target.empty() ? item.path : item.target) + ":";
  if (visited.find(key) != std::string::npos) return false;
  visited += key;
  return true;
}

RCSFileEntry *rcsPushEntry(RCSRequest *req, const std::string &path) {
  // Record and path text share one block, so path must not be freed by itself. calloc leaves the
  // other strings null and the state zero.
  RCSFileEntry *e = static_cast<RCSFileEntry *>(calloc(1, sizeof(RCSFileEntry) + path.size() + 1));
  e->path = reinterpret_cast<char *>(e + 1);
  memcpy(e->path, path.c_str(), path.size() + 1);
  e->next = req->entries;
  req->entries = e;
  return e;
}

std::string rcsShellWord(const std::string &word) {
  char *q = XjtShellQuote(word.c_str());
  std::string out = q ? q : "''";
  XtFree(q);
  return out;
}

bool rcsIsWritable(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && (st.st_mode & 0222);
}

void rcsMakeReadOnly(const std::string &path) {
  struct stat st;
  // The last mask drops the file type bits: 0100644 becomes 0444.
  if (stat(path.c_str(), &st) == 0 && (st.st_mode & 0222)) chmod(path.c_str(), st.st_mode & ~0222 & 07777);
}

XjtMenuItem rcsCascadeItem(const char *label, XjtMenuItem *submenu) {
  XjtMenuItem item = {};
  item.name = label;
  item.widgetClass = &xmCascadeButtonWidgetClass;
  item.submenu = submenu;
  return item;
}

bool rcsRefuseUnstorableName(RCSRequest *req, const char *backend, bool dash) {
  for (const char *path : {req->src, req->wrk}) {
    if (!path) continue;
    const char *slash = strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    const char *pattern = nullptr;
    if (strchr(path, '\n'))
      pattern = "%s cannot keep a file whose name holds a line break: %s";
    else if (dash && !strcmp(base, "-"))
      pattern = "%s cannot keep a file named \"-\": %s";
    if (!pattern) continue;
    std::string text = tvi18n_gettext(pattern);
    text.replace(text.find("%s"), 2, backend);
    text.replace(text.find("%s"), 2, path);
    rcsSetString(&req->output, text.c_str());
    req->status = RCS_FAILED;
    return true;
  }
  return false;
}

bool rcsAskMessageFor(RCSRequest *req, const char *file) {
  void *answer = const_cast<char *>(file);
  int refused = rcsHostCall(req, RCS_HOST_ASK_MESSAGE, &answer);
  // The pointer still being the question's file means the host put nothing there; it is cleared so
  // that XtFree does not get a string that belongs to the caller.
  if (answer == file) answer = nullptr; // no answer given
  if (!refused) rcsSetString(&req->message, answer ? static_cast<char *>(answer) : "");
  XtFree(static_cast<char *>(answer));
  if (refused) req->flags |= RCS_RF_CANCELLED;
  return !refused;
}

namespace {

struct KeptSource {
  std::string path, copy;
  RCSCompletionProc completion;
};

// The copies kept for running requests.
std::map<RCSRequest *, KeptSource> keptSources;

// Puts the copy back when the command failed, else drops it.
void settleKeptSource(const KeptSource &kept, bool succeeded) {
  // An empty copy name means there was no source to keep.
  if (kept.copy.empty()) return;
  if (succeeded || rename(kept.copy.c_str(), kept.path.c_str()) != 0) unlink(kept.copy.c_str());
}

int keptSourceDone(int status, char *output, RCSRequest *req) {
  auto at = keptSources.find(req);
  if (at == keptSources.end()) return rcsExecuteDone(status, output, req);
  KeptSource kept = at->second;
  // The entry goes before the completion runs, because the completion may end the request or start
  // another command on it.
  keptSources.erase(at);
  // Only a normal exit with code 0 counts as success; a signal or the -1 marker brings the copy
  // back.
  settleKeptSource(kept, status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return kept.completion(status, output, req);
}

// A copy of PATH beside it, with its mode, in COPY; true when PATH is not
// there (nothing to keep) or the copy was made.
bool keepCopy(const std::string &path, std::string &copy, std::string &error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT;
  size_t slash = path.rfind('/');
  // The copy lies in the source's own directory so that rename can put it back in one step,
  // without crossing file systems.
  std::string name = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/.tvkeepXXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back(0);
  int fd = mkstemp(buffer.data());
  if (fd < 0) {
    error = strerror(errno);
    return false;
  }
  close(fd);
  copy = buffer.data();
  // mkstemp creates the file with mode 0600, so the source's mode is set here; a copy that is put
  // back brings its own mode along.
  if (XjtCopyFile(path.c_str(), copy.c_str()) != 0 || chmod(copy.c_str(), st.st_mode & 07777) != 0) {
    error = strerror(errno);
    unlink(copy.c_str());
    copy.clear();
    return false;
  }
  return true;
}

} // namespace

int rcsRunTemplateKeepingSource(const char *templ, RCSCompletionProc completion, RCSRequest *req) {
  KeptSource kept{req->src ? req->src : "", "", completion};
  std::string error;
  if (!kept.path.empty() && !keepCopy(kept.path, kept.copy, error)) {
    std::string text = tvi18n_gettext("Cannot keep a copy of %s: %s");
    text.replace(text.find("%s"), 2, kept.path);
    text.replace(text.find("%s"), 2, error);
    rcsSetString(&req->output, text.c_str());
    req->status = RCS_FAILED;
    return 0;
  }
  // The entry must exist before the start, since keptSourceDone finds the caller's completion only
  // through it.
  keptSources[req] = kept;
  int started = rcsRunTemplate(templ, keptSourceDone, req);
  if (!started) { // nothing runs: nothing was replaced either
    keptSources.erase(req);
    settleKeptSource(kept, true);
  }
  return started;
}
