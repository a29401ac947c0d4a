// Procedures that several back ends share through their action tables.
#include "vc_backend.h"

#include "base/i18n.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

extern "C" {

// Ends at once: the return value 0 means that no command is running and that req->status already
// holds the result. The message goes to req->output for display.
int defRCSaction(const char *, RCSRequest *req) {
  rcsSetString(&req->output, tvi18n_gettext("Function is not implemented..."));
  req->status = RCS_NOT_IMPLEMENTED;
  return 0;
}

// The answer is in the flags, not the status: an unreadable or absent history file still gives
// RCS_OK, just without RCS_RF_KNOWN being set. The flag is not cleared here.
int defCheckRepositoryRCSaction(const char *, RCSRequest *req) {
  if (req->rc && access(req->rc, R_OK) == 0) req->flags |= RCS_RF_KNOWN;
  req->status = RCS_OK;
  return 0;
}

int defRepositoryRCSaction(const char *templ, RCSRequest *req) {
  char *path = rcsExpandPattern(templ, req->src, req);
  // Freed only after the expansion, which is handed req and so may still read the old path. If the
  // expansion failed, rc ends up null.
  free(req->rc);
  req->rc = path;
  if (!path) {
    req->status = RCS_EXPAND_FAILED;
    return 0;
  }
  return defCheckRepositoryRCSaction(templ, req);
}

int defaultExecDoneCallback(int status, char *output, RCSRequest *req) {
  return rcsExecuteDone(status, output, req);
}

// Returns 1 once the command has started; req->status is then left for the completion procedure to
// settle. A return of 0 means nothing was started and status holds the error.
int rcsRunTemplate(const char *templ, RCSCompletionProc completion, RCSRequest *req) {
  char *command = Xpand_RCS_Macros(templ, req->src, req);
  if (!command) {
    req->status = RCS_EXPAND_FAILED;
    return 0;
  }
  int pid = rcsExecuteCommand(command, completion, req);
  free(command);
  if (pid < 0) {
    req->status = RCS_FAILED;
    return 0;
  }
  return 1;
}

int defExecuteAction(const char *templ, RCSRequest *req) {
  return rcsRunTemplate(templ, defaultExecDoneCallback, req);
}

int defRmRCSaction(const char *, RCSRequest *req) {
  if (!req->rc || !*req->rc) {
    req->status = RCS_MISSING_FIELD;
    return 0;
  }
  // A file that is already gone counts as removed.
  req->status = (unlink(req->rc) == 0 || errno == ENOENT) ? RCS_OK : RCS_FAILED;
  return 0;
}

int defSetNextVersion_action(const char *, RCSRequest *req) {
  const char *dot = req->ver ? strrchr(req->ver, '.') : nullptr;
  if (!dot) {
    req->status = RCS_FAILED;
    return 0;
  }
  // The prefix keeps the dot, and the last component is incremented as a number, not as a digit:
  // "1.9" gives "1." plus 10, so "1.10".
  std::string next(req->ver, dot + 1 - req->ver);
  next += std::to_string(strtol(dot + 1, nullptr, 10) + 1);
  rcsSetString(&req->ver, next.c_str());
  req->status = RCS_OK;
  return 0;
}

int defConvertHeaderAction(const char *, RCSRequest *req) {
  req->status = RCS_OK;
  return 0;
}

int defFreeRevTreeRCSaction(const char *, RCSRequest *req) {
  if (!req->rev_tree || !req->rev_list) {
    req->status = RCS_FAILED;
    return 0;
  }
  // Nodes are reached through list_link alone; the tree pointer is just cleared afterwards. The
  // next link is read before its node is freed.
  for (RCSRevision *r = req->rev_list, *next; r; r = next) {
    next = r->list_link;
    free(r->revision);
    free(r->symbols);
    free(r->author);
    free(r->log);
    free(r->locker);
    free(r->work);
    free(r);
  }
  req->rev_tree = nullptr;
  req->rev_list = nullptr;
  req->status = RCS_OK;
  return 0;
}

int defFreeRepContentsAction(const char *, RCSRequest *req) {
  if (!req->entries) {
    req->status = RCS_FAILED;
    return 0;
  }
  for (RCSFileEntry *e = req->entries, *next; e; e = next) {
    next = e->next;
    free(e->revision);
    free(e->author);
    free(e->locker);
    free(e);
  }
  req->entries = nullptr;
  req->status = RCS_OK;
  return 0;
}

int TouchSourceAction(const char *, RCSRequest *req) {
  if (!req->src) {
    req->status = RCS_FAILED;
    return 0;
  }
  // A null time buffer sets both access and modification time to now.
  req->status = utime(req->src, nullptr) == 0 ? RCS_OK : RCS_FAILED;
  return 0;
}

int OKAction(const char *, RCSRequest *req) {
  req->status = RCS_OK;
  return 0;
}

// Finds the history path for the new name in wrk by running the module's own RCS_GET_REPOSITORY
// action on this request, then renames the old history file to it. The source file itself is not
// touched.
int defRenameSource(const char *, RCSRequest *req) {
  if (!req->rc || !req->src || !req->wrk) {
    req->status = RCS_FAILED;
    return 0;
  }
  const RCSAction *lookup = rcsFindActionByType(req->module, RCS_GET_REPOSITORY);
  char *oldSrc = req->src, *oldRc = req->rc;
  req->src = strdup(req->wrk);
  // Null keeps the lookup, which may free rc as defRepositoryRCSaction does, from freeing the path
  // still held in oldRc.
  req->rc = nullptr;
  req->status = RCS_FAILED;
  // A module without such an action yields 1, which takes the failure branch below.
  int started = lookup && lookup->proc ? lookup->proc(lookup->templ, req) : 1;
  long status = req->status;
  struct stat st;
  // lstat also detects a dangling symbolic link, which rename would otherwise replace.
  if (started == 0 && status == RCS_OK && req->rc && lstat(req->rc, &st) == 0) {
    // Another file's history is there: it stays as it is.
    std::string text = tvi18n_gettext("Cannot rename: the history file %s exists already.");
    text.replace(text.find("%s"), 2, req->rc);
    rcsSetString(&req->output, text.c_str());
    status = RCS_FAILED;
  } else if (started == 0 && status == RCS_OK && req->rc) {
    if (rename(oldRc, req->rc) != 0) {
      rcsSetString(&req->output, tvi18n_gettext("Cannot rename repository file."));
      status = RCS_FAILED;
    }
  } else {
    status = RCS_FAILED;
  }
  // The lookup's strings are dropped and the caller's put back on success and failure alike, so
  // src and rc still hold the old names.
  free(req->src);
  free(req->rc);
  req->src = oldSrc;
  req->rc = oldRc;
  req->status = status;
  return 0;
}

} // extern "C"
