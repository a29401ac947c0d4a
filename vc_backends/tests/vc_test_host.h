// A small host for the version-control plug-in: loads vc_backends.so the way
// the program does (after libtarvel, which holds the tool configuration
// model), answers the host callback and runs actions to their end on an Xt
// application context without a display.
#ifndef VC_TEST_HOST_H
#define VC_TEST_HOST_H

#include "vc_backend.h"

#include <functional>
#include <string>
#include <vector>

struct VcHostCall {
  int code;
  std::string text;
};

struct VcTestHost {
  RCSModuleDescription *const *table = nullptr;
  std::vector<VcHostCall> calls;
  std::string log;          // everything sent with RCS_HOST_LOG_TEXT
  bool answerMessage = true; // RCS_HOST_ASK_MESSAGE
  std::string message;
  bool answerPassword = true; // RCS_HOST_ASK_PASSWORD
  std::string password;
  bool answerText = true; // RCS_HOST_ASK_TEXT (the prompt is recorded)
  std::string text;
  int passwordDelayMs = 0; // the user takes this long to answer
  bool pumpWhileAsking = false; // ... in a dialog that processes events
  int started = 0, finished = 0, done = 0;

  // Loads the plug-in once per process and installs the callback in every
  // module; clears the recorded calls.
  void *handle = nullptr;
  static VcTestHost &get();
  // A function of the plug-in, found with dlsym (fails the test when absent).
  void *sym(const char *name);
  RCSModuleDescription *module(const char *key);
  int count(int code) const;
};

// Calls a function of the loaded plug-in by its declared name.
#define VC(name) (reinterpret_cast<decltype(&name)>(VcTestHost::get().sym(#name)))

// Owns one request; strings are malloc'd as the front end does.
struct VcRequest {
  RCSRequest *req;
  VcRequest(RCSModuleDescription *module, int code);
  ~VcRequest();
  VcRequest &set(char *RCSRequest::*field, const std::string &value);
  // Runs the entry's procedure with its template (or TEMPL) and, when it
  // started a child, processes events until the child has been reported
  // finished. Returns what the procedure returned.
  int run(const char *templ = nullptr);
};

// A scratch directory below the build tree, emptied first.
std::string vcScratchDir(const std::string &name);
std::string vcReadFile(const std::string &path);
void vcWriteFile(const std::string &path, const std::string &text);
// Output of a shell command run in DIR.
std::string vcShell(const std::string &dir, const std::string &command);

// Puts the build tree's stand-ins (prcs, p4) first on PATH, once per
// process. False, with the reason in WHY, when one of them is missing or
// does not start.
bool vcUseStandIns(std::string &why);

#endif
