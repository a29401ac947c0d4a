// The option tools of the back ends: templates of the tool configuration
// model from which the front end builds the options, new-project and import
// dialogs, and into which the back ends read a request's options to look up
// single options. The templates own nothing: their texts are static and no
// tool is its own owner, so neither they nor their copies free them.
#include "vc_backend.h"

namespace {

// The records are built by constexpr helpers so that the templates are
// constant-initialised: the load-time copy may run before any dynamic
// initialiser of this file.
constexpr char *T(const char *s) { return const_cast<char *>(s); }

// Value-initialisation clears all the fields not set here, so a label stands at x 0.
constexpr IDECfgItem label(const char *text, float y) {
  IDECfgItem it{};
  it.type = IDECfgLabel;
  it.label = T(text);
  it.y = y;
  return it;
}

// The common part of the item sits in head, and the item lists store the address of that head. The
// type must therefore be right, as it tells which record the head belongs to.
constexpr IDECfgSeparatorItem separator(float y) {
  IDECfgSeparatorItem it{};
  it.head.type = IDECfgSeparator;
  it.head.label = T("1");
  it.head.y = y;
  it.length = 8;
  return it;
}

// The option switch goes into prefix, unlike a check button, which keeps it in option. Boxes start
// at x 4, which leaves room for the caption, and take input unless readOnly is passed.
constexpr IDECfgTextItem editBox(const char *text, const char *option, float y, bool readOnly = false) {
  IDECfgTextItem it{};
  it.head.type = IDECfgEditBox;
  it.head.label = T(text);
  it.head.x = 4;
  it.head.y = y;
  it.prefix = T(option);
  it.rows = 1;
  it.width = 6;
  it.sensitive = !readOnly;
  return it;
}

// The argument on is the state the button has in the template, before any request's options are
// read into a tool.
constexpr IDECfgToggleItem checkButton(const char *text, const char *option, bool on, float y) {
  IDECfgToggleItem it{};
  it.head.type = IDECfgCheckButton;
  it.head.label = T(text);
  it.head.y = y;
  it.option = T(option);
  it.state = on;
  it.sensitive = 1;
  return it;
}

// The count is fixed at 3 because the parameter is a bare pointer that carries no length. It must
// match the number of entries in ACCESS_METHODS. The menu keeps y 0, so items below it start at 1.
constexpr IDECfgChoiceItem accessMenu(IDECfgChoice *choices) {
  IDECfgChoiceItem it{};
  it.head.type = IDECfgMenu;
  it.head.label = T("Repository Access Method:");
  it.head.x = 4;
  it.choiceCount = 3;
  it.choices = choices;
  return it;
}

// Taking the array by reference lets the compiler deduce N, so itemCount follows the list when an
// item is added or removed. The division keeps a pointer to the array, which must therefore have
// static storage.
template <int N> constexpr IDECfgDivision division(const char *name, const char *title, IDECfgItem *(&items)[N]) {
  IDECfgDivision d{};
  d.name = T(name);
  d.second = T(title);
  d.label = T(title);
  d.itemCount = N;
  d.items = items;
  return d;
}

// Counts the divisions in the same way as division() counts items: cvsDivisions has three entries,
// so N and divisionCount are 3.
template <int N> constexpr IDECfgTool tool(const char *name, IDECfgDivision *(&divisions)[N]) {
  IDECfgTool t{};
  t.serial = -1;
  t.name = T(name);
  t.divisionCount = N;
  t.divisions = divisions;
  return t;
}

// A macro, because each use has to initialise an array of its own. A method added here also needs
// a new choiceCount in accessMenu.
#define ACCESS_METHODS                                                                             \
  {{T("pserver"), T("-pserver"), 1, 0, 1}, {T("ext"), T("-ext"), 0, 0, 1}, {T("server"), T("-server"), 0, 0, 1}}

// GNU RCS
constinit IDECfgItem rcsNewLabel = label("New revision settings:", 0);
// With constinit the build fails if an initialiser stops being a compile-time constant, yet the
// record stays writable, which constexpr would not allow.
constinit IDECfgSeparatorItem rcsNewSeparator = separator(1);
constinit IDECfgTextItem rcsNewVersion = editBox("Version:", "-newver", 2);
constinit IDECfgTextItem rcsNewMessage = editBox("Message:", "-newmsg", 3);
// The y values, not the order in this list, set the rows: label 0, separator 1, version 2, message
// 3. An item inserted in the middle needs the later ones renumbered.
constinit IDECfgItem *rcsInitialItems[] = {&rcsNewLabel, &rcsNewSeparator.head, &rcsNewVersion.head,
                                           &rcsNewMessage.head};
constinit IDECfgToggleItem rcsLocalTime = checkButton("Use local time in keyword substitution", "-zLT", false, 0);
constinit IDECfgItem *rcsCustomItems[] = {&rcsLocalTime.head};
constinit IDECfgDivision rcsInitial = division("initial", "Initial", rcsInitialItems);
constinit IDECfgDivision rcsCustom = division("custom", "Custom", rcsCustomItems);
constinit IDECfgDivision *rcsDivisions[] = {&rcsInitial, &rcsCustom};

constinit IDECfgTextItem rcsImportSource = editBox("Source Project/Repository:", "-rdir", 0);
// Ticked by default, whereas the local time button above starts cleared.
constinit IDECfgToggleItem rcsImportDuplicate = checkButton("Duplicate subdirectories", "-dupdir", true, 1);
constinit IDECfgItem *rcsImportItems[] = {&rcsImportSource.head, &rcsImportDuplicate.head};
constinit IDECfgDivision rcsImport = division("import", "Import RCS Project", rcsImportItems);
constinit IDECfgDivision *rcsImportDivisions[] = {&rcsImport};

// CVS
constinit IDECfgItem cvsNewLabel = label("New revision settings:", 0);
constinit IDECfgSeparatorItem cvsNewSeparator = separator(1);
// There is no version box as in the RCS division, so the message moves up to row 2.
constinit IDECfgTextItem cvsNewMessage = editBox("Message:", "-newmsg", 2);
constinit IDECfgItem *cvsInitialItems[] = {&cvsNewLabel, &cvsNewSeparator.head, &cvsNewMessage.head};
// The four repository fields are read-only here: they show the settings of an existing project.
// The new-project and import tools offer user, host and root as editable boxes with the same
// option switches.
constinit IDECfgTextItem cvsUser = editBox("User:", "-user", 0, true);
constinit IDECfgTextItem cvsHost = editBox("Host:", "-host", 1, true);
constinit IDECfgTextItem cvsRoot = editBox("Root:", "-root", 2, true);
constinit IDECfgTextItem cvsRepositoryPath = editBox("Repository:", "-repository", 3, true);
constinit IDECfgItem *cvsRepositoryItems[] = {&cvsUser.head, &cvsHost.head, &cvsRoot.head, &cvsRepositoryPath.head};
constinit IDECfgToggleItem cvsUpdate = checkButton("Do 'cvs update' on Check-Out", "-docvsupdate", true, 0);
constinit IDECfgToggleItem cvsCommit = checkButton("Do 'cvs commit' on Check-In", "-docvscommit", true, 1);
constinit IDECfgItem *cvsCustomItems[] = {&cvsUpdate.head, &cvsCommit.head};
constinit IDECfgDivision cvsInitial = division("initial", "Initial", cvsInitialItems);
constinit IDECfgDivision cvsRepository = division("repository", "Repository", cvsRepositoryItems);
constinit IDECfgDivision cvsCustom = division("custom", "Custom", cvsCustomItems);
constinit IDECfgDivision *cvsDivisions[] = {&cvsInitial, &cvsRepository, &cvsCustom};

// The new-project and import tools each have their own choice array and menu record, so the
// templates do not share a selected method.
IDECfgChoice cvsNewMethods[] = ACCESS_METHODS;
constinit IDECfgChoiceItem cvsNewMethod = accessMenu(cvsNewMethods);
// Rows start at 1 because the access menu occupies row 0.
constinit IDECfgTextItem cvsNewUser = editBox("User:", "-user", 1);
constinit IDECfgTextItem cvsNewHost = editBox("Host:", "-host", 2);
constinit IDECfgTextItem cvsNewRoot = editBox("Root:", "-root", 3);
// Only the new-project tool has this field; the import tool ends with the root.
constinit IDECfgTextItem cvsNewVendorTag = editBox("Vendor Tag:", "-vendortag", 4);
constinit IDECfgItem *cvsNewItems[] = {&cvsNewMethod.head, &cvsNewUser.head, &cvsNewHost.head, &cvsNewRoot.head,
                                       &cvsNewVendorTag.head};
constinit IDECfgDivision cvsNew = division("new", "New CVS Project", cvsNewItems);
constinit IDECfgDivision *cvsNewDivisions[] = {&cvsNew};

IDECfgChoice cvsImportMethods[] = ACCESS_METHODS;
constinit IDECfgChoiceItem cvsImportMethod = accessMenu(cvsImportMethods);
constinit IDECfgTextItem cvsImportUser = editBox("User:", "-user", 1);
constinit IDECfgTextItem cvsImportHost = editBox("Host:", "-host", 2);
constinit IDECfgTextItem cvsImportRoot = editBox("Root:", "-root", 3);
constinit IDECfgItem *cvsImportItems[] = {&cvsImportMethod.head, &cvsImportUser.head, &cvsImportHost.head,
                                          &cvsImportRoot.head};
// The division name is "new", as in cvsNew, and only the title differs. Code that looks a division
// up by name must not expect "import" here, although the RCS import tool uses that name.
constinit IDECfgDivision cvsImport = division("new", "Import CVS Project", cvsImportItems);
constinit IDECfgDivision *cvsImportDivisions[] = {&cvsImport};

// SCCS
constinit IDECfgItem sccsNewLabel = label("New revision settings:", 0);
constinit IDECfgSeparatorItem sccsNewSeparator = separator(1);
// Uses the same switch as the RCS version box, "-newver", though the caption differs.
constinit IDECfgTextItem sccsNewRevision = editBox("Revision:", "-newver", 2);
constinit IDECfgItem *sccsCustomItems[] = {&sccsNewLabel, &sccsNewSeparator.head, &sccsNewRevision.head};
constinit IDECfgDivision sccsCustom = division("custom", "Custom", sccsCustomItems);
constinit IDECfgDivision *sccsDivisions[] = {&sccsCustom};

// Perforce; the new-project tool uses the same "repository" division record.
constinit IDECfgTextItem p4Client = editBox("Client Name:", "-p4client", 0);
constinit IDECfgTextItem p4Host = editBox("Host:", "-p4host", 1);
constinit IDECfgTextItem p4Port = editBox("Port:", "-p4port", 2);
constinit IDECfgTextItem p4Depot = editBox("Depot path:", "-p4depotdir", 3);
constinit IDECfgItem *p4RepositoryItems[] = {&p4Client.head, &p4Host.head, &p4Port.head, &p4Depot.head};
constinit IDECfgToggleItem p4Sync = checkButton("Do 'p4 sync' on Check-Out", "-dop4sync", true, 0);
constinit IDECfgToggleItem p4Submit = checkButton("Do 'p4 submit' on Check-In", "-dop4submit", true, 1);
constinit IDECfgItem *p4CustomItems[] = {&p4Sync.head, &p4Submit.head};
constinit IDECfgDivision p4Repository = division("repository", "Repository", p4RepositoryItems);
constinit IDECfgDivision p4Custom = division("custom", "Custom", p4CustomItems);
constinit IDECfgDivision *p4Divisions[] = {&p4Repository, &p4Custom};
// Points to the record already listed in p4Divisions, so a change to a field, row or default in
// p4Repository shows up in both tools.
constinit IDECfgDivision *p4NewPrjDivisions[] = {&p4Repository};

} // namespace

extern "C" {

// The tools are the only objects here with external linkage; the items and divisions are reached
// through their pointers. They must not become const, which would give them internal linkage and
// hide them from other files.
constinit IDECfgTool rcsTool = tool("GNU RCS Options", rcsDivisions);
constinit IDECfgTool rcsImportTool = tool("Import RCS Project", rcsImportDivisions);
constinit IDECfgTool cvsTool = tool("CVS Options", cvsDivisions);
constinit IDECfgTool cvsNewPrjTool = tool("New CVS Project", cvsNewDivisions);
constinit IDECfgTool cvsImportTool = tool("Import CVS Project", cvsImportDivisions);
constinit IDECfgTool sccsTool = tool("SCCS Options", sccsDivisions);
constinit IDECfgTool p4Tool = tool("Perforce Options", p4Divisions);
constinit IDECfgTool p4NewPrjTool = tool("New Perforce Project Options", p4NewPrjDivisions);

} // extern "C"
