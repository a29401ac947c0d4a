// Helpers shared by the back ends: directory listing, file entries, file
// modes, names they cannot keep, menu items.
#ifndef VC_COMMON_H
#define VC_COMMON_H

#include "vc_backend.h"

#include <string>
#include <sys/stat.h>
#include <vector>

// One entry of a listed directory; st describes the link target for a
// symbolic link, whose resolved path is then in target.
struct RCSDirItem {
  std::string name, path, target;
  struct stat st;
};

// Shows "Scanning DIR", lets the host process events and lists DIR without
// "." and ".."; links whose target is gone are left out. False when DIR
// cannot be opened.
bool rcsListDirectory(const std::string &dir, RCSRequest *req, std::vector<RCSDirItem> &items);
// True the first time the directory ITEM (or its link target) is met;
// VISITED records it.
bool rcsFirstVisit(std::string &visited, const RCSDirItem &item);
// A new file entry for PATH (malloc'd with its path text, freed by
// defFreeRepContentsAction) put at the head of the request's entry list.
RCSFileEntry *rcsPushEntry(RCSRequest *req, const std::string &path);
// WORD as one /bin/sh word.
std::string rcsShellWord(const std::string &word);
// True when the mode of PATH gives anyone write permission.
bool rcsIsWritable(const std::string &path);
// Removes every write permission bit of PATH when it has any.
void rcsMakeReadOnly(const std::string &path);
// Refuses a request for a name BACKEND cannot keep, before anything runs:
// a source or working path with a line break (the back end keeps names in
// lines), or, with DASH, a file named "-" (which its tools take for standard
// input or output). The status becomes RCS_FAILED and the output names the
// file. True when refused.
bool rcsRefuseUnstorableName(RCSRequest *req, const char *backend, bool dash);
// Runs TEMPL as rcsRunTemplate does, keeping a copy of the working file
// SRC beside it while the command runs: when the command fails the copy is
// put back over whatever the command left (the file comes back when the
// command removed it), else the copy is dropped. COMPLETION then runs as
// usual. When no copy can be made nothing runs and the request fails.
int rcsRunTemplateKeepingSource(const char *templ, RCSCompletionProc completion, RCSRequest *req);
// Asks the host for the log message of a check-in of FILE (the file named
// in the question; NULL: the request's source): true with the answer in
// the request's message, false when the user refused (the request is then
// cancelled).
bool rcsAskMessageFor(RCSRequest *req, const char *file);
// A cascade item of a module menu with its submenu.
XjtMenuItem rcsCascadeItem(const char *label, XjtMenuItem *submenu);

#endif
