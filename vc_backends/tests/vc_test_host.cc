/*
 * Drives the plug-in's actions from a test and records what they tell their host. VcTestHost::get
 * loads the library on first use and puts one callback into its modules; that callback writes to
 * the same shared object the tests read. A VcRequest looks up its action when it is made, takes
 * its fields through set, and run then calls the procedure and processes Xt events while a child
 * is active. Its destructor gives results back to the module that made them. The remaining
 * functions handle files, shell commands and PATH for the tests.
 */
#include <gtest/gtest.h> // before the X headers, which define None

#include "vc_test_host.h"

#include "base/paths.h"
#include "toolkit/init.h"

#include <X11/Intrinsic.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// Returns 0 when a question or notice was handled and 1 when it was refused or is not handled
// here. The argument is read as text only for the codes that pass text in.
int hostCallback(int code, RCSRequest *, void **arg) {
  VcTestHost &h = VcTestHost::get();
  std::string text;
  if ((code == RCS_HOST_STATUS || code == RCS_HOST_LOG_TEXT || code == RCS_HOST_WORKING_PATH ||
       code == RCS_HOST_CONFLICT || code == RCS_HOST_ASK_TEXT) &&
      arg && *arg)
    text = static_cast<const char *>(*arg);
  // Recorded before the switch, so count() includes refused questions as well.
  h.calls.push_back({code, text});
  switch (code) {
  case RCS_HOST_LOG_TEXT:
    h.log += text;
    return 0;
  case RCS_HOST_ASK_MESSAGE:
    if (!h.answerMessage) return 1;
    *arg = XtNewString(h.message.c_str());
    return 0;
  case RCS_HOST_ASK_TEXT:
    if (!h.answerText) return 1;
    *arg = XtNewString(h.text.c_str());
    return 0;
  case RCS_HOST_ASK_PASSWORD:
    // Waits in steps of 10 ms, so a delay of 50 takes five rounds. When pumping, a pending event
    // is processed in place of the sleep, so the module can receive events while its own question
    // is still open.
    for (int waited = 0; waited < h.passwordDelayMs; waited += 10) {
      if (h.pumpWhileAsking && XtAppPending(xjtApp))
        XtAppProcessEvent(xjtApp, XtIMAll);
      else
        usleep(10000);
    }
    if (!h.answerPassword) return 1;
    *arg = XtNewString(h.password.c_str());
    return 0;
  case RCS_HOST_STARTED:
    h.started++;
    return 0;
  case RCS_HOST_FINISHED:
    h.finished++;
    return 0;
  default:
    return 1;
  }
}

bool timedOut = false;
void onTimeout(XtPointer, XtIntervalId *) { timedOut = true; }

int requestDone(RCSRequest *) {
  VcTestHost::get().done++;
  return 0;
}

} // namespace

VcTestHost &VcTestHost::get() {
  static VcTestHost *host = nullptr;
  if (!host) {
    host = new VcTestHost;
    XjtInitializeUser();
    // Xt must be initialized before an application context can be created.
    XtToolkitInitialize();
    xjtApp = XtCreateApplicationContext();
    const char *root = getenv("TARVEL");
    std::string path = std::string(root ? root : TARVEL_TEST_ROOT) + "/vc_backends.so";
    void *handle = dlopen(path.c_str(), RTLD_NOW);
    if (!handle) {
      fprintf(stderr, "dlopen: %s\n", dlerror());
      abort();
    }
    host->handle = handle;
    host->table = static_cast<RCSModuleDescription *const *>(dlsym(handle, "VC_backends"));
    if (!host->table) abort();
    // The table ends with a null pointer.
    for (int i = 0; host->table[i]; i++) host->table[i]->host = hostCallback;
  }
  return *host;
}

void *VcTestHost::sym(const char *name) {
  void *f = dlsym(handle, name);
  if (!f) {
    fprintf(stderr, "missing %s\n", name);
    abort();
  }
  return f;
}

RCSModuleDescription *VcTestHost::module(const char *key) {
  for (int i = 0; table[i]; i++)
    if (!strcmp(table[i]->key, key)) return table[i];
  return nullptr;
}

int VcTestHost::count(int code) const {
  int n = 0;
  for (const VcHostCall &c : calls) n += c.code == code;
  return n;
}

// calloc leaves the fields null, so an unset one reads as missing and can be passed to free. An
// action the module lacks gives a null entry, which run() reports.
VcRequest::VcRequest(RCSModuleDescription *module, int code) {
  req = static_cast<RCSRequest *>(calloc(1, sizeof(RCSRequest)));
  req->module = module;
  req->done = requestDone;
  req->entry = VC(rcsFindActionByType)(module, code);
}

VcRequest::~VcRequest() {
  if (req->entries) {
    // Entries and trees were built by the module, so its own action frees them; the strings below
    // come from malloc.
    const RCSAction *e = VC(rcsFindActionByType)(req->module, RCS_FREE_REPOSITORY_CONTENTS);
    if (e) e->proc(nullptr, req);
  }
  if (req->rev_list) {
    const RCSAction *e = VC(rcsFindActionByType)(req->module, RCS_FREE_REVISION_TREE);
    if (e) e->proc(nullptr, req);
  }
  for (char **f : {&req->src, &req->wrk, &req->rc, &req->ver, &req->status_text, &req->message, &req->options,
                   &req->prj, &req->prjname, &req->ignore, &req->output, &req->saved_dir})
    free(*f);
  free(req);
}

VcRequest &VcRequest::set(char *RCSRequest::*field, const std::string &value) {
  free(req->*field);
  req->*field = strdup(value.c_str());
  return *this;
}

int VcRequest::run(const char *templ) {
  if (!req->entry) {
    ADD_FAILURE() << "no such action";
    return -1;
  }
  int result = req->entry->proc(templ ? templ : req->entry->templ, req);
  // A result of 1 means a child was started, and pid returns to 0 once it has finished. The timer
  // limits the wait to 30 seconds and also wakes XtAppProcessEvent, which blocks while nothing
  // happens.
  if (result == 1) {
    timedOut = false;
    XtIntervalId timer = XtAppAddTimeOut(xjtApp, 30000, onTimeout, nullptr);
    while (req->pid != 0 && !timedOut) XtAppProcessEvent(xjtApp, XtIMAll);
    // Xt drops a timer that has fired, so only a pending one may be removed.
    if (!timedOut) XtRemoveTimeOut(timer);
    EXPECT_FALSE(timedOut) << "child did not finish";
  }
  return result;
}

std::string vcScratchDir(const std::string &name) {
  std::string dir = std::string(TARVEL_TEST_BINARY_DIR) + "/scratch/" + name;
  // Emptied at the start and not at the end, so the files of a failed test stay on disk until its
  // next run.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// A file that cannot be opened gives an empty string.
std::string vcReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void vcWriteFile(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string vcShell(const std::string &dir, const std::string &command) {
  // The parentheses make the redirection cover the whole command list, so error messages appear in
  // the result too. The exit status is not passed on.
  std::string full = "cd '" + dir + "' && (" + command + ") 2>&1";
  std::string out;
  FILE *p = popen(full.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

bool vcUseStandIns(std::string &why) {
  static bool done = false;
  const std::string dir = TARVEL_TEST_STANDIN_DIR;
  for (const char *prog : {"prcs", "p4"}) {
    std::string path = dir + "/" + prog;
    if (access(path.c_str(), X_OK) != 0) {
      why = "stand-in " + path + " is missing (build target standin_" + prog + "): " + strerror(errno);
      return false;
    }
  }
  if (!done) {
    const char *old = getenv("PATH");
    setenv("PATH", (dir + ":" + (old ? old : "/usr/bin:/bin")).c_str(), 1);
    done = true;
  }
  // Started without arguments, each prints its usage and exits with 2.
  for (const char *prog : {"prcs", "p4"}) {
    // The exit code is echoed because vcShell returns only output. A program the shell cannot find
    // gives "status 127", which does not match.
    std::string out = vcShell("/", std::string(prog) + "; echo status $?");
    if (out.find("status 2") == std::string::npos) {
      why = std::string("stand-in ") + prog + " does not start: " + out;
      return false;
    }
  }
  return true;
}
