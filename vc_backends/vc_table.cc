// The table of version-control back ends, action lookup and the set-up
// that runs when the plug-in is loaded.
#include "vc_backend.h"

#include <Xm/PushB.h>
#include <cstddef>

extern "C" {

// A null pointer ends the list and copyModuleTools stops at it, so a new back end must go before
// it. The pointers are const but the modules are not, because the load-time copy writes to them.
RCSModuleDescription *const VC_backends[] = {&rcsModule, &sccsModule, &cvsModule, &prcsModule, &p4Module,
                                             nullptr};

// Scans the module's table in order, so the first of two entries with the same code wins. The
// result points into that table and is not a copy. Null covers a missing module, a missing table
// and an action without an entry.
const RCSAction *rcsFindActionByType(const RCSModuleDescription *module, int code) {
  if (!module || !module->actions) return nullptr;
  for (long i = 0; i < module->action_count; i++)
    if (module->actions[i].code == code) return &module->actions[i];
  return nullptr;
}

const char *RCSActionName(int code) {
  static const char *const names[] = {
      "RCS_GET_REPOSITORY", "RCS_INIT", "RCS_LOGIN", "RCS_LOGOUT", "RCS_CREATE", "RCS_CHECKOUT",
      "RCS_EDIT", "RCS_GET", "RCS_GET_DEFAULT", "RCS_CHECKIN", "RCS_REMOVE", "RCS_UNDO",
      "RCS_GET_DEFAULT_VERSION", "RCS_GET_NEXT_VERSION", "RCS_CHECK_REPOSITORY", "RCS_GET_COMMENT",
      "RCS_CHANGE_LOG", "RCS_LOCK", "RCS_UNLOCK", "RCS_SET_DEFAULT_VERSION", "RCS_BUILD_REVISION_TREE",
      "RCS_FREE_REVISION_TREE", "RCS_CONVERT_HEADER", "RCS_GET_PROJECT_OPTIONS", "RCS_CHECKIN_ALL",
      "RCS_UPDATE_ALL", "RCS_CHECK_ACTION", "RCS_GET_REPOSITORY_CONTENTS", nullptr,
      "RCS_SWITCH_REVISION", "RCS_ADD_DIRECTORY", "RCS_REMOVE_DIRECTORY", "RCS_GET_CONFLICTS"};
  const int count = sizeof names / sizeof names[0];
  // Codes start at 1 and the table at 0: code 6 reads names[5], "RCS_CHECKOUT". Code 29 falls on
  // the null placeholder, which keeps the later names in step, and gets the fallback like 0 or 34.
  if (code < 1 || code > count || !names[code - 1]) return "RCS_undefined";
  return names[code - 1];
}

XjtMenuItem rcsMenuItem(const char *label, int code, const char *help) {
  XjtMenuItem item = {};
  item.name = label;
  item.widgetClass = &xmPushButtonWidgetClass;
  item.help = help;
  // The action code itself travels in the pointer, with no storage behind it. Widening to long
  // first avoids a cast from an integer narrower than the pointer.
  item.closure = reinterpret_cast<XtPointer>(static_cast<long>(code));
  return item;
}

} // extern "C"

namespace {

// Each module gets its own copies of its option tools; the templates stay.
__attribute__((constructor)) void copyModuleTools() {
  for (int i = 0; VC_backends[i]; i++) {
    RCSModuleDescription *m = VC_backends[i];
    // A null slot means the module has no such tool and stays null. Otherwise the copy replaces
    // the template's address, so later users of the module reach only the copy.
    if (m->options_tool) m->options_tool = IDECfgNewTool(m->options_tool);
    if (m->new_project_tool) m->new_project_tool = IDECfgNewTool(m->new_project_tool);
    if (m->import_tool) m->import_tool = IDECfgNewTool(m->import_tool);
  }
}

} // namespace
