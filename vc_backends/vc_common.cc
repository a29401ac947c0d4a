// Helpers shared by the SCCS and CVS back ends.
#include "vc_common.h"

#include "base/i18n.h"
#include "base/strpkg.h"

#include <X11/Intrinsic.h>
#include <Xm/CascadeB.h>
#include <cstdlib>
#include <cstring>
#include <dirent.h>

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
  std::string key = ":" + (item.target.empty() ? item.path : item.target) + ":";
  if (visited.find(key) != std::string::npos) return false;
  visited += key;
  return true;
}

RCSFileEntry *rcsPushEntry(RCSRequest *req, const std::string &path) {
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
