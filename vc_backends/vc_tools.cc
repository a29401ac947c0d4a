// The option tools of the back ends: templates from which the front end
// builds the options, new-project and import dialogs, and into which the
// back ends read a request's options to look up single options.
#include "vc_backend.h"

namespace {

// The items are built by constexpr helpers so that the templates are
// constant-initialised: the load-time copy may run before any dynamic
// initialiser of this file.
constexpr IDECfgItem item(long type, const char *text, long y) {
  IDECfgItem it{};
  it.type = type;
  it.label = text;
  it.y = y;
  return it;
}
constexpr IDECfgItem label(const char *text, long y) { return item(IDECfgLabel, text, y); }
constexpr IDECfgItem separator(long y) { return item(IDECfgSeparator, nullptr, y); }
constexpr IDECfgItem editBox(const char *text, const char *option, long y, bool readOnly = false) {
  IDECfgItem it = item(IDECfgEditBox, text, y);
  it.x = 4;
  it.prefix = option;
  it.multiplicity = 1;
  it.read_only = readOnly;
  return it;
}
constexpr IDECfgItem checkButton(const char *text, const char *option, bool on, long y) {
  IDECfgItem it = item(IDECfgCheckButton, text, y);
  it.prefix = option;
  it.state = on;
  return it;
}

IDECfgChoice accessMethods[] = {
    {"pserver", "-pserver", 1},
    {"ext", "-ext", 0},
    {"server", "-server", 0},
};
IDECfgChoice accessMethodsImport[] = {
    {"pserver", "-pserver", 1},
    {"ext", "-ext", 0},
    {"server", "-server", 0},
};
constexpr IDECfgItem accessMenu(IDECfgChoice *choices) {
  IDECfgItem it = item(IDECfgMenu, "Repository Access Method:", 0);
  it.x = 4;
  it.choice_count = 3;
  it.choices = choices;
  return it;
}

constinit IDECfgItem rcsInitial[] = {label("New revision settings:", 0), separator(1),
                           editBox("Version:", "-newver", 2), editBox("Message:", "-newmsg", 3)};
IDECfgItem rcsCustom[] = {checkButton("Use local time in keyword substitution", "-zLT", false, 0)};
IDECfgDivision rcsDivisions[] = {{"initial", "Initial", nullptr, 4, rcsInitial},
                                 {"custom", "Custom", nullptr, 1, rcsCustom}};

IDECfgItem rcsImport[] = {editBox("Source Project/Repository:", "-rdir", 0),
                          checkButton("Duplicate subdirectories", "-dupdir", true, 1)};
IDECfgDivision rcsImportDivisions[] = {{"import", "Import RCS Project", nullptr, 2, rcsImport}};

IDECfgItem cvsInitial[] = {label("New revision settings:", 0), separator(1), editBox("Message:", "-newmsg", 2)};
IDECfgItem cvsRepository[] = {editBox("User:", "-user", 0, true), editBox("Host:", "-host", 1, true),
                              editBox("Root:", "-root", 2, true), editBox("Repository:", "-repository", 3, true)};
IDECfgItem cvsCustom[] = {checkButton("Do 'cvs update' on Check-Out", "-docvsupdate", true, 0),
                          checkButton("Do 'cvs commit' on Check-In", "-docvscommit", true, 1)};
IDECfgDivision cvsDivisions[] = {{"initial", "Initial", nullptr, 3, cvsInitial},
                                 {"repository", "Repository", nullptr, 4, cvsRepository},
                                 {"custom", "Custom", nullptr, 2, cvsCustom}};

IDECfgItem cvsNew[] = {accessMenu(accessMethods), editBox("User:", "-user", 1), editBox("Host:", "-host", 2),
                       editBox("Root:", "-root", 3), editBox("Vendor Tag:", "-vendortag", 4)};
IDECfgDivision cvsNewDivisions[] = {{"new", "New CVS Project", nullptr, 5, cvsNew}};

IDECfgItem cvsImport[] = {accessMenu(accessMethodsImport), editBox("User:", "-user", 1),
                          editBox("Host:", "-host", 2), editBox("Root:", "-root", 3)};
IDECfgDivision cvsImportDivisions[] = {{"new", "Import CVS Project", nullptr, 4, cvsImport}};

IDECfgItem sccsCustom[] = {label("New revision settings:", 0), separator(1), editBox("Revision:", "-newver", 2)};
IDECfgDivision sccsDivisions[] = {{"custom", "Custom", nullptr, 3, sccsCustom}};

IDECfgItem p4Repository[] = {editBox("Client Name:", "-p4client", 0), editBox("Host:", "-p4host", 1),
                             editBox("Port:", "-p4port", 2), editBox("Depot path:", "-p4depotdir", 3)};
IDECfgItem p4Custom[] = {checkButton("Do 'p4 sync' on Check-Out", "-dop4sync", true, 0),
                         checkButton("Do 'p4 submit' on Check-In", "-dop4submit", true, 1)};
IDECfgDivision p4Divisions[] = {{"repository", "Repository", nullptr, 4, p4Repository},
                                {"custom", "Custom", nullptr, 2, p4Custom}};

} // namespace

extern "C" {

IDECfgTool rcsTool = {-1, "GNU RCS Options", 2, rcsDivisions, 0};
IDECfgTool rcsImportTool = {-1, "Import RCS Project", 1, rcsImportDivisions, 0};
IDECfgTool cvsTool = {-1, "CVS Options", 3, cvsDivisions, 0};
IDECfgTool cvsNewPrjTool = {-1, "New CVS Project", 1, cvsNewDivisions, 0};
IDECfgTool cvsImportTool = {-1, "Import CVS Project", 1, cvsImportDivisions, 0};
IDECfgTool sccsTool = {-1, "SCCS Options", 1, sccsDivisions, 0};
IDECfgTool p4Tool = {-1, "Perforce Options", 2, p4Divisions, 0};
// The new-project tool shares the "repository" division record.
IDECfgTool p4NewPrjTool = {-1, "New Perforce Project Options", 1, p4Divisions, 0};

} // extern "C"
