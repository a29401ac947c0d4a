// The import-project dialog: a project made from an existing makefile, by
// attaching a folder to an existing directory, or from a revision-control
// repository; it fills the request the projects manager carries out.
#include <Xm/Xm.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <tuple>
#include <vector>

#include "prjdialogs.h"
#include "prjdlgutil.h"
#include "prjnewproj.h"
#include "prjnodes.h"
#include "prjview.h"
#include "base/paths.h"
#include "base/strpkg.h"
#include "toolcnf.h"
#include "toolkit/desk.h"
#include "toolkit/dialogs.h"
#include "toolkit/stddialogs.h"
#include "toolkit/widgetutil.h"

namespace {

// One source of import. The index in kKinds is the display position, which also indexes the frames
// of fields and is what the dialog remembers.
struct Kind {
    // The value that goes into the request; it is kept apart from the display position, so
    // reordering the table doesn't change what the caller receives.
    int code;
    const char *frameTitle, *toggleLabel;
};
// In the order they are shown.
const Kind kKinds[3] = {
    {IMPORT_MAKEFILE, "Makefile", "Import from existing Makefile"},
    {IMPORT_DIRECTORY, "Directory", "Attach to existing Directory"},
    {IMPORT_REPOSITORY, "Repository", "Import from existing Revision Control Repository"},
};

std::string trimmed(const std::string &text)
{
    // Text of blanks alone has no first character to keep and gives "", which the callers treat as
    // a missing entry.
    size_t a = text.find_first_not_of(" \t\n");
    if (a == std::string::npos)
        return "";
    size_t b = text.find_last_not_of(" \t\n");
    return text.substr(a, b - a + 1);
}

std::string expanded(const std::string &path)
{
    // When the expansion gives null the path is used as typed.
    char *e = XjtExpandTilde(path.c_str());
    std::string out = e ? e : path;
    free(e);
    return out;
}

// A path the project cannot hold, as typed in FIELD: shown refused with
// the field focused.
// Gives the height the dialog is made taller by to the makefile defines
// FIELD: it stretches with the work form, and the items BELOW it keep
// their distance from the form's bottom.
void growWithDefines(XjtDesk *desk, XjtDeskItem *field, std::initializer_list<XjtDeskItem *> below)
{
    // Read once, before any attachment changes, so that all the distances are measured against the
    // same layout.
    Dimension height = 0;
    XtVaGetValues(desk->work, XmNheight, &height, nullptr);
    auto fromBottom = [height](Widget w) {
        Position y = 0;
        Dimension h = 0, border = 0;
        XtVaGetValues(w, XmNy, &y, XmNheight, &h, XmNborderWidth, &border, nullptr);
        // In a form 500 high, an item at y 400 with height 30 and border 1 gives 500 - 400 - 30 -
        // 2 = 68. An item reaching past the form's end gives 0, not a negative offset.
        return std::max(0, int(height) - int(y) - int(h) - 2 * int(border));
    };
    // These items lose their top attachment, so they move down with the form's bottom edge and
    // keep their height.
    for (XjtDeskItem *item : below)
        if (item && item->widget)
            XtVaSetValues(item->widget, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, fromBottom(item->widget),
                          XmNtopAttachment, XmATTACH_NONE, nullptr);
    // The defines field keeps its top attachment and gains a bottom one; held at both ends, it
    // takes up the added height.
    if (field && field->widget)
        XtVaSetValues(field->widget, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset,
                      fromBottom(field->widget), nullptr);
}

bool refused(XjtDesk *desk, XjtDeskItem *field, const std::string &path)
{
    // An empty reason means the path is acceptable. True tells the caller that the error has been
    // shown and that it should go back to the dialog.
    std::string why = PrjNameRefusal(path);
    if (why.empty())
        return false;
    prjConditProc(desk->dialog, "Error", XJT_CONDIT_ERROR, why.c_str());
    PrjDeskFocus(field, false);
    return true;
}

std::string lastComponent(std::string path)
{
    // Trailing slashes go first, so "/p/src/" gives "src" and not an empty name. A lone "/" is
    // kept by the size test and has no last component, giving "".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t slash = path.rfind('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    return last == "/" ? "" : last;
}

bool endsWith(const std::string &s, const char *tail)
{
    size_t n = strlen(tail);
    // The length test comes first because the subtraction is unsigned and would wrap for a string
    // shorter than the tail.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The system error of the last call, as the error dialog words it.
void systemError(Widget parent, const char *verb, const char *path)
{
    // Saved before anything else, as building the message may itself change errno.
    int err = errno;
    std::string text = std::string("An error occurred while ") + verb + "\n^b" + path + "^b:\n" + strerror(err) + ".";
    prjConditProc(parent, "Error", XJT_CONDIT_ERROR, text.c_str());
}

std::string workingDirectory()
{
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? cwd : ".";
}

const char *defaultExclude()
{
    return appConfig && appConfig->defaultExcludeFilter ? appConfig->defaultExcludeFilter : "";
}

// What survives from one use of the dialog to the next.
struct Remembered {
    int kind = 0; // display position
    std::string makefile, defines, folderLabel, folderPath, include, exclude, subdirectory;
    // These hold the request's codes, not radio positions: placement is 2 for the first choice and
    // 4 for the second, doneAction 2 for the first and 0 for the second.
    int placement = 2, doneAction = 2;
    bool showLog = true, initialised = false;
};
Remembered kept;

} // namespace

void PrjFreeImportRequest(ProjectImportRequest *request)
{
    if (!request)
        return;
    // The tool is a pointer the reset below would lose, so it is freed first. The mode alone
    // survives the reset.
    IDECfgFreeTool(request->optionsTool);
    int mode = request->mode;
    *request = ProjectImportRequest{};
    request->mode = mode;
}

// Builds the fields of all kinds at once and shows one set at a time, then loops on the desk until
// OK passes its checks or the dialog ends. Returns 1 with the request filled. Returns 0 when the
// dialog can't be created, is closed or is cancelled; Cancel also empties the request except for
// its mode.
int PrjImportProjectDialog(Widget parent, ProjectImportRequest *request)
{
    std::vector<std::string> backends = PrjBackendNames();
    // Entry 0 is the choice of no revision control, so real back ends exist from the second entry
    // on. Without them the revision-control items are not created and their pointers stay null.
    bool rc = backends.size() > 1;
    // The repository kind lists the back ends that import projects.
    std::vector<std::string> importers;
    for (size_t i = 1; i < backends.size(); i++)
        if (prjNewProjectProcs.canImport && prjNewProjectProcs.canImport(backends[i].c_str()))
            importers.push_back(backends[i]);
    // The repository kind comes last in the table, so leaving it out doesn't shift the positions
    // of the other two.
    int kindCount = rc ? 3 : 2;
    // The configured exclude filter is read on first use and not when the static is constructed,
    // since the configuration may not be loaded by then.
    if (!kept.initialised) {
        kept.exclude = defaultExclude();
        kept.initialised = true;
    }
    const int kLength = 4095;
    auto buffer = [](const std::string &text, size_t size) {
        std::vector<char> b(size);
        // Text longer than the buffer is cut to size - 1 characters and still ends with a NUL,
        // which is why the sizes are the field limit plus one.
        snprintf(b.data(), b.size(), "%s", text.c_str());
        return b;
    };
    char *full = PrjGetUserFullName();
    std::vector<char> makeBuf = buffer(kept.makefile, kLength + 1), defBuf = buffer(kept.defines, 8192),
                      labelBuf = buffer(kept.folderLabel, kLength + 1), pathBuf = buffer(kept.folderPath, kLength + 1),
                      incBuf = buffer(kept.include, kLength + 1), excBuf = buffer(kept.exclude, kLength + 1),
                      subBuf = buffer(kept.subdirectory, kLength + 1);
    // An author already in the request wins over the user's full name.
    std::string author = request->author.empty() ? (full ? full : "") : request->author;
    XtFree(full);

    // A relative root is taken inside the folder the dialog proposes.
    std::string proposedRoot = request->directory.empty() ? workingDirectory() : request->directory;
    PrjProjectDialogFrame frame;
    // References and not copies: frame.create sets the members later, and the code below has to
    // see the values it stored.
    XjtDesk *&desk = frame.desk;
    IDECfgTool *&tool = frame.tool;
    XjtDeskItem *&nameField = frame.nameField, *&rootField = frame.rootField;
    XjtDeskItem *kindBox = nullptr, *frameTitle = nullptr;
    XjtDeskItem *makeField = nullptr, *makeBrowse = nullptr, *layoutBox = nullptr, *makeRc = nullptr,
                *makeCustom = nullptr, *placementBox = nullptr, *defField = nullptr;
    XjtDeskItem *labelField = nullptr, *pathField = nullptr, *pathBrowse = nullptr, *dirRc = nullptr,
                *dirCustom = nullptr, *incField = nullptr, *excField = nullptr;
    XjtDeskItem *repoRc = nullptr, *repoCustom = nullptr, *logBox = nullptr, *subField = nullptr, *doneBox = nullptr;
    PrjDescriptionArea about;
    int layoutState[1] = {request->layout ? 1 : 0}, logState[1] = {kept.showLog ? 1 : 0};
    // Items by display position, which is what showKind switches on. The third list stays empty
    // when no revision control is offered.
    std::vector<XjtDeskItem *> frames[3];
    {
        // The surrounding block ends this object's life once the desk is open, before the event
        // loop starts.
        PrjBusyCursor busy(parent);
        // A failure here returns with the request untouched.
        if (!frame.create(parent, "Import Project", request->name, request->group, proposedRoot))
            return 0;
        XjtDeskItem *line = nullptr;
        SetSeparator(desk, 0.3f, 2.3f, 17.0f, XJT_SEP_ETCHED_IN, &line);
        std::string choices;
        // The choices are separated by NUL characters. The '\0' must be added as a character,
        // since appending a string literal "\0" would add nothing.
        for (int i = 0; i < kindCount; i++)
            choices += std::string(kKinds[i].toggleLabel) + '\0';
        // The radio box counts from 1 and the remembered kind from 0. A remembered repository kind
        // falls back to the first choice when it is no longer offered.
        SetRadioBox(desk, 0.3f, 2.5f, "Import from", choices.c_str(), kindCount, kept.kind < kindCount ? kept.kind + 1 : 1,
                    &kindBox);
        // The three kinds share the rows from here down and overlap; the layout works because
        // showKind leaves one of them visible.
        const float top = 6.0f;
        SetLabel(desk, 0.3f, top, "Makefile", &frameTitle);
        std::string rcChoices;
        for (const std::string &b : backends)
            rcChoices += b + '\0';

        // Makefile
        SetEditField(desk, 0.3f, top + 0.7f, "Makefile:", 3.4f, makeBuf.data(), 0, kLength, 45, &makeField);
        SetButton(desk, 15.8f, top + 0.7f, " Browse...", &makeBrowse);
        SetCheckBox(desk, 0.3f, top + 1.7f, nullptr, "Use Stable/Work project layout\0", 1, layoutState, &layoutBox);
        frames[0] = {makeField, makeBrowse, layoutBox};
        if (rc) {
            SetOptionMenu(desk, 0.3f, top + 2.6f, "Revision Control", nullptr, rcChoices.c_str(),
                          int(backends.size()), 1, &makeRc);
            SetButton(desk, 9.0f, top + 2.6f, "Customize", &makeCustom);
            SetRadioBox(desk, 0.3f, top + 3.6f, nullptr,
                        "Prompt before placing file into Revision Control\0Use Revision Control for all sources\0", 2,
                        kept.placement == 4 ? 2 : 1, &placementBox);
            frames[0].insert(frames[0].end(), {makeRc, makeCustom, placementBox});
        }
        SetEditMultiField(desk, 0.3f, top + 5.3f, "Makefile defines:", 3.4f, defBuf.data(), 0,
                          int(defBuf.size()) - 1, 2, -45, &defField);
        frames[0].push_back(defField);

        // Directory
        SetEditField(desk, 0.3f, top + 0.7f, "Folder Label:", 3.4f, labelBuf.data(), 0, kLength, 20, &labelField);
        SetEditField(desk, 0.3f, top + 1.7f, "Folder Path:", 3.4f, pathBuf.data(), 0, kLength, 45, &pathField);
        SetButton(desk, 15.8f, top + 1.7f, " Browse...", &pathBrowse);
        frames[1] = {labelField, pathField, pathBrowse};
        if (rc) {
            SetOptionMenu(desk, 0.3f, top + 2.6f, "Revision Control", nullptr, rcChoices.c_str(),
                          int(backends.size()), 1, &dirRc);
            SetButton(desk, 9.0f, top + 2.6f, "Customize", &dirCustom);
            frames[1].insert(frames[1].end(), {dirRc, dirCustom});
        }
        SetEditField(desk, 0.3f, top + 3.6f, "Include:", 3.4f, incBuf.data(), 0, kLength, 45, &incField);
        SetEditField(desk, 0.3f, top + 4.6f, "Exclude:", 3.4f, excBuf.data(), 0, kLength, 45, &excField);
        frames[1].insert(frames[1].end(), {incField, excField});

        // Repository
        if (rc) {
            std::string importChoices;
            for (const std::string &b : importers)
                importChoices += b + '\0';
            // The menu needs at least one entry. Choosing this one gives no back end, because
            // repoName checks the choice against the empty importers list.
            if (importers.empty())
                importChoices = std::string("None") + '\0';
            SetOptionMenu(desk, 0.3f, top + 0.7f, "Revision Control", nullptr, importChoices.c_str(),
                          importers.empty() ? 1 : int(importers.size()), 1, &repoRc);
            SetButton(desk, 9.0f, top + 0.7f, "Customize", &repoCustom);
            SetCheckBox(desk, 0.3f, top + 1.7f, nullptr, "Show repository import log\0", 1, logState, &logBox);
            SetEditField(desk, 0.3f, top + 2.6f, "Project Subdirectory:", 4.4f, subBuf.data(), 0, kLength, 30,
                         &subField);
            SetRadioBox(desk, 0.3f, top + 3.6f, "Repository import done action",
                        "Attach to received Directory\0Import from received Makefile\0", 2,
                        kept.doneAction == 0 ? 2 : 1, &doneBox);
            frames[2] = {repoRc, repoCustom, logBox, subField, doneBox};
        }
        about.create(desk, top + 7.2f, author, request->description, request->comments);

        PrjDeskChain(makeField, makeRc ? makeRc->widget : nullptr);
        PrjDeskChain(subField, nullptr);
        PrjDeskChain(labelField, PrjDeskText(pathField));
        PrjDeskChain(incField, PrjDeskText(excField));
        PrjDeskChain(excField, nullptr);
        desk->spreadRows = 1;
        OpenDeskExt(desk, "&OK\0&Cancel\0&Options...\0&Help\0", 4);
        // Needs the widgets and their laid-out sizes, so it comes after the desk has been opened.
        growWithDefines(desk, defField, {about.toggle, about.authorField, about.descriptionField,
                                         about.commentsField});
    }

    int position = 0;          // display position of the kind shown
    // Menu choices counted from 1. For the makefile and directory kinds 1 means no revision
    // control; for the repository kind it is the first importing back end.
    int makeBackend = 1, dirBackend = 1, repoBackend = 1;
    // Each kind has its own options, so switching between kinds loses none of them. The flags
    // below tell options customised to an empty string from options that were not customised.
    std::string makeCustomOptions, dirCustomOptions, repoCustomOptions;
    bool makeHasCustom = false, dirHasCustom = false, repoHasCustom = false;
    // Changes the position as well as the visible items, so the checks made on OK work on the kind
    // the user sees.
    auto showKind = [&](int pos) {
        position = pos;
        for (int i = 0; i < 3; i++)
            for (XjtDeskItem *item : frames[i])
                PrjDeskShow(item, i == pos);
        PrjDeskSetLabel(frameTitle->widget, kKinds[pos].frameTitle);
    };
    // With the back ends {x, A, B}, choice 2 gives A, and choice 1 gives an empty name, which the
    // rest of the dialog reads as no revision control.
    auto nameAt = [&](int chosen) { return chosen > 1 ? backends[size_t(chosen - 1)] : std::string(); };
    auto repoName = [&]() {
        return repoBackend >= 1 && repoBackend <= int(importers.size()) ? importers[size_t(repoBackend - 1)]
                                                                        : std::string();
    };
    auto canCustomize = [](const std::string &b) {
        return !b.empty() && prjRcProcs.canCustomize && prjRcProcs.canCustomize(b.c_str());
    };
    auto makeBackendChanged = [&]() {
        std::string b = nameAt(makeBackend);
        // Customised options belong to the back end they were made for, so a change of back end
        // discards them.
        makeHasCustom = false;
        bool creates = prjNewProjectProcs.canCreate && prjNewProjectProcs.canCreate(b.c_str());
        // The placement choice is open only for a back end that is chosen and can't create
        // projects.
        if (placementBox)
            XtSetSensitive(placementBox->widget, !b.empty() && !creates);
        if (makeCustom)
            XtSetSensitive(makeCustom->widget, canCustomize(b));
        // A back end with its own work area rules out the Stable/Work layout. The check mark is
        // left as it is, and OK ignores it while the box is insensitive.
        bool own = !b.empty() && prjNewProjectProcs.ownWorkArea && prjNewProjectProcs.ownWorkArea(b.c_str());
        XtSetSensitive(layoutBox->widget, !own);
    };
    auto dirBackendChanged = [&]() {
        dirHasCustom = false;
        if (dirCustom)
            XtSetSensitive(dirCustom->widget, canCustomize(nameAt(dirBackend)));
        // The exclude filter goes back to the configured default with each change of back end,
        // replacing what the field held.
        PrjDeskSetFieldText(excField, defaultExclude());
    };
    auto repoBackendChanged = [&]() {
        std::string b = repoName();
        repoHasCustom = false;
        if (repoCustom)
            XtSetSensitive(repoCustom->widget, canCustomize(b));
        const char *label = !b.empty() && prjRcProcs.importLabel ? prjRcProcs.importLabel(b.c_str()) : nullptr;
        // A back end may name this field in its own terms. The plain "Subdirectory:" is shown as
        // the dialog's own longer label, just as when there is no label.
        if (subField)
            PrjDeskSetLabel(reinterpret_cast<XjtDeskEditField *>(subField)->label,
                            label && strcmp(label, "Subdirectory:") ? label : "Project Subdirectory:");
    };
    // Sets both the menu and *CHOSEN, so the event loop sees no difference afterwards. The callers
    // therefore run the matching change step themselves.
    auto selectDetected = [&](XjtDeskItem *menu, int *chosen, const std::string &directory) {
        if (!menu || !prjRcProcs.detectBackend)
            return;
        const char *found = prjRcProcs.detectBackend(directory.c_str());
        // With nothing detected, or a name not in the list, the menu goes back to no revision
        // control. A match at index 2 becomes menu choice 3.
        int at = 1;
        for (size_t i = 1; found && i < backends.size(); i++)
            if (backends[i] == found)
                at = int(i) + 1;
        PrjDeskSelectOption(menu, at);
        *chosen = at;
    };
    auto detectMakefile = [&]() {
        std::string path = expanded(PrjCleanPathText(PrjDeskFieldText(makeField)));
        size_t slash = path.rfind('/');
        // The directory is the part before the last slash: "src/Makefile" gives "src", a bare
        // "Makefile" gives ".", and "/Makefile" gives "/" because at least one character is kept.
        selectDetected(makeRc, &makeBackend, slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1));
        makeBackendChanged();
    };
    auto detectFolder = [&]() {
        selectDetected(dirRc, &dirBackend, expanded(PrjCleanPathText(PrjDeskFieldText(pathField))));
        dirBackendChanged();
    };
    // Return in the root moves to the first field of the kind shown.
    if (Widget root = PrjDeskText(rootField)) {
        if (prjActivateTranslations)
            XtOverrideTranslations(root, prjActivateTranslations);
        struct Hop {
            // A pointer, so the callback uses the kind shown when Return is pressed and not the
            // one shown at registration.
            int *position;
            Widget targets[3];
        };
        // Static because the callback gets its address and runs after this block has ended. Each
        // opening of the dialog fills it anew.
        static Hop hop;
        hop = Hop{&position, {PrjDeskText(makeField), PrjDeskText(labelField), repoRc ? repoRc->widget : nullptr}};
        XtAddCallback(root, XmNactivateCallback,
                      [](Widget w, XtPointer closure, XtPointer data) {
                          auto *h = static_cast<Hop *>(closure);
                          PrjFocusNextField(w, h->targets[*h->position], data);
                      },
                      &hop);
    }
    // Return in the makefile and folder path detects their back ends too.
    bool detectMake = false, detectPath = false;
    if (Widget t = PrjDeskText(makeField))
        XtAddCallback(t, XmNactivateCallback, [](Widget, XtPointer c, XtPointer) { *static_cast<bool *>(c) = true; },
                      &detectMake);
    if (Widget t = PrjDeskText(pathField)) {
        if (prjActivateTranslations)
            XtOverrideTranslations(t, prjActivateTranslations);
        XtAddCallback(t, XmNactivateCallback, [](Widget, XtPointer c, XtPointer) { *static_cast<bool *>(c) = true; },
                      &detectPath);
        XtAddCallback(t, XmNactivateCallback, PrjFocusNextField,
                      dirRc ? dirRc->widget : PrjDeskText(incField));
    }

    // Runs once the frames are filled, as until now the items of all kinds lie on top of each
    // other.
    showKind(kept.kind < kindCount ? kept.kind : 0);
    // The first run of each change step brings sensitivity and labels in line with the initial
    // menu choices.
    if (makeRc)
        makeBackendChanged();
    if (dirRc)
        dirBackendChanged();
    if (repoRc)
        repoBackendChanged();
    PrjDeskFocus(nameField, true);

    // The root follows the makefile's folder until the user changes it.
    std::string autoRoot = PrjDeskFieldText(rootField), followed = PrjDeskFieldText(makeField);
    bool rootFollows = true;
    auto followMakefile = [&]() {
        // A root that differs from what the dialog wrote was changed by the user, and following
        // stops for good. After "/p/app/Makefile" has set the root to "/p/app", typing "/q" there
        // ends it.
        if (rootFollows && PrjDeskFieldText(rootField) != autoRoot)
            rootFollows = false;
        std::string text = PrjDeskFieldText(makeField);
        std::string path = expanded(PrjCleanPathText(text));
        size_t slash = path.rfind('/');
        // A makefile name without a slash gives no folder to follow, and the other kinds leave the
        // root alone.
        if (!rootFollows || position != 0 || text == followed || slash == std::string::npos)
            return;
        followed = text;
        std::string dir = slash ? path.substr(0, slash) : "/";
        if (dir != autoRoot)
            PrjDeskSetFieldText(rootField, dir);
        // Read back from the field instead of taken from dir, so the next comparison uses the text
        // exactly as the field returns it.
        autoRoot = PrjDeskFieldText(rootField);
    };

    int result = 0;
    for (;;) {
        // 1 is OK, 2 Cancel, 3 Options and 4 Help. 0 means something else happened on the desk,
        // and a negative value ends the dialog with result 0.
        int pressed = UseDesk(desk, nullptr);
        if (pressed < 0)
            break;
        // Preset to the current kind, so a call that stores nothing counts as no change. The range
        // test keeps showKind within the kinds on offer.
        int chosenKind = position + 1;
        GetRadioBox(kindBox, &chosenKind);
        if (chosenKind - 1 != position && chosenKind >= 1 && chosenKind <= kindCount)
            showKind(chosenKind - 1);
        followMakefile();
        about.follow();
        // The three menus are created under the same condition, so testing one pointer covers them
        // all.
        if (makeRc) {
            int now = makeBackend;
            GetOptionMenu(makeRc, &now);
            if (now != makeBackend) {
                makeBackend = now;
                makeBackendChanged();
            }
            now = dirBackend;
            GetOptionMenu(dirRc, &now);
            if (now != dirBackend) {
                dirBackend = now;
                dirBackendChanged();
            }
            now = repoBackend;
            GetOptionMenu(repoRc, &now);
            if (now != repoBackend) {
                repoBackend = now;
                repoBackendChanged();
            }
        }
        if (detectMake) {
            // Lowered before the detection, so one press of Return starts one detection.
            detectMake = false;
            detectMakefile();
        }
        if (detectPath) {
            detectPath = false;
            detectFolder();
        }
        frame.followRootBrowse();
        // Cleared before each button query, so an earlier hit can't be taken for the next
        // button's.
        int hit = 0;
        GetButton(pathBrowse, &hit);
        if (hit)
            if (char *dir = PrjSelectPathDialog(desk->dialog, PrjDeskFieldText(pathField).c_str(), PrjNameRefusal)) {
                PrjDeskSetFieldText(pathField, dir);
                XtFree(dir);
                detectFolder();
            }
        hit = 0;
        GetButton(makeBrowse, &hit);
        if (hit && prjFileSelectionProc) {
            char directory[4096] = ".", pattern[4096] = "", chosen[4096] = "";
            char *list = prjNewProjectProcs.makefileFilter ? prjNewProjectProcs.makefileFilter() : nullptr;
            std::string filters = list ? list : "Makefiles|[Mm]akefile*;*.mk|Project files|*.mak";
            XtFree(list);
            if (prjFileSelectionProc(desk->dialog, "Select a File", 0, filters.c_str(), directory, pattern, chosen) &&
                *chosen) {
                // An unreadable file is reported and leaves the makefile, root and back end as
                // they were.
                if (access(chosen, R_OK) != 0) {
                    systemError(desk->dialog, "opening", chosen);
                } else {
                    PrjDeskSetFieldText(makeField, chosen);
                    std::string dir = chosen;
                    size_t slash = dir.rfind('/');
                    if (slash != std::string::npos) {
                        // Browsing sets the root even when the user had typed another one. A file
                        // directly under "/" gives "/" and not an empty root.
                        PrjDeskSetFieldText(rootField, slash ? dir.substr(0, slash) : "/");
                        // Keeps followMakefile from taking this change for one made by the user.
                        autoRoot = PrjDeskFieldText(rootField);
                    }
                    detectMakefile();
                }
            }
        }
        // One pass for each Customize button. The -1 marks the repository kind, whose name comes
        // from the importers list and not from the full list of back ends.
        for (auto [button, chosen, custom, has] :
             {std::tuple{makeCustom, makeBackend, &makeCustomOptions, &makeHasCustom},
              std::tuple{dirCustom, dirBackend, &dirCustomOptions, &dirHasCustom},
              std::tuple{repoCustom, -1, &repoCustomOptions, &repoHasCustom}}) {
            hit = 0;
            GetButton(button, &hit);
            if (!hit || !prjRcProcs.customize)
                continue;
            std::string b = chosen < 0 ? repoName() : nameAt(chosen);
            // Only the directory kind has an existing folder to customise for; the others pass an
            // empty directory.
            std::string directory =
                button == dirCustom ? expanded(PrjCleanPathText(PrjDeskFieldText(pathField))) : std::string();
            // A null result keeps the options customised earlier, if there were some.
            if (char *options = prjRcProcs.customize(nullptr, b.c_str(), directory.c_str())) {
                *custom = options;
                *has = true;
                XtFree(options);
            }
        }
        if (pressed == 3) {
            PrjProjectOptionsButton(desk->dialog, tool);
            continue;
        }
        if (pressed == 0 || pressed == 4)
            continue;
        if (pressed == 2) {
            // Also clears what a refused OK may have stored in the request.
            PrjFreeImportRequest(request);
            break;
        }
        if (pressed != 1)
            break;

        // OK: the kind's own fields first.
        int kind = kKinds[position].code;
        request->kind = kind;
        kept.kind = position;
        if (kind == IMPORT_MAKEFILE) {
            std::string path = expanded(PrjCleanPathText(PrjDeskFieldText(makeField)));
            // The text is remembered as typed, while the request gets the cleaned and expanded
            // path.
            kept.makefile = PrjDeskFieldText(makeField);
            if (path.empty()) {
                XjtBell(desk->dialog);
                PrjDeskFocus(makeField, false);
                continue;
            }
            if (refused(desk, makeField, path))
                continue;
            if (access(path.c_str(), R_OK) != 0) {
                XjtBell(desk->dialog);
                systemError(desk->dialog, "opening", path.c_str());
                PrjDeskFocus(makeField, false);
                continue;
            }
            request->makefile = path;
            // A ".mak" file ends the dialog at once: the name, root and description are not
            // checked or stored, and no directory is made. The request's name, directory and
            // options tool stay as they were passed in.
            if (endsWith(path, ".mak")) {
                result = 1;
                break;
            }
            request->defines = kept.defines = PrjDeskFieldText(defField);
            GetCheckBox(layoutBox, layoutState);
            // The sensitivity counts too, as a checked box may have been disabled by a back end
            // with its own work area.
            request->layout = layoutState[0] && XtIsSensitive(layoutBox->widget);
            request->backend = nameAt(makeBackend);
            request->backendOptions = makeHasCustom ? makeCustomOptions : std::string();
            int placement = 1;
            if (placementBox)
                GetRadioBox(placementBox, &placement);
            // The user's choice is remembered even when no back end is set, while the request then
            // gets 1.
            kept.placement = placement == 2 ? 4 : 2;
            request->placement = request->backend.empty() ? 1 : kept.placement;
        } else if (kind == IMPORT_REPOSITORY) {
            std::string sub = trimmed(PrjDeskFieldText(subField));
            kept.subdirectory = sub;
            if (sub.empty()) {
                XjtBell(desk->dialog);
                PrjDeskFocus(subField, false);
                continue;
            }
            request->subdirectory = sub;
            GetCheckBox(logBox, logState);
            request->showLog = kept.showLog = logState[0];
            int done = 1;
            GetRadioBox(doneBox, &done);
            // The second button, importing from a received makefile, is code 0 and the first is
            // code 2.
            request->doneAction = kept.doneAction = done == 2 ? 0 : 2;
            request->backend = repoName();
            // Without customised options the back end's options are those
            // of the new project's own directory (never a folder path left
            // from an earlier import).
            if (repoHasCustom)
                request->backendOptions = repoCustomOptions;
            else {
                // The directory the new project will have: root "/p/app" and subdirectory "lib"
                // give "/p/app/lib". The options are asked for under this path.
                std::string own = PrjRootOfText(PrjDeskFieldText(rootField), proposedRoot) +
                                  "/" + sub;
                char *options = prjRcProcs.projectOptions && !request->backend.empty()
                                    ? prjRcProcs.projectOptions(request->backend.c_str(), own.c_str())
                                    : nullptr;
                request->backendOptions = options ? options : "";
                XtFree(options);
            }
            // Import options are a second set beside the back end's own, and can't be customised
            // in this dialog.
            char *options = prjRcProcs.importOptions && !request->backend.empty()
                                ? prjRcProcs.importOptions(request->backend.c_str())
                                : nullptr;
            request->importOptions = options ? options : "";
            XtFree(options);
        } else {
            std::string label = trimmed(PrjDeskFieldText(labelField));
            std::string pathText = PrjCleanPathText(PrjDeskFieldText(pathField));
            if (label.empty()) {
                XjtBell(desk->dialog);
                // An empty label is filled in from the path, so "/p/src/" suggests "src". The
                // dialog stays open, and the user has to confirm the suggestion with another OK.
                PrjDeskSetFieldText(labelField, lastComponent(pathText));
                PrjDeskFocus(labelField, false);
                continue;
            }
            std::string path = PrjWithoutTrailingSlash(expanded(pathText));
            kept.folderLabel = label;
            kept.folderPath = PrjDeskFieldText(pathField);
            if (refused(desk, pathField, path))
                continue;
            struct stat st;
            // stat follows symbolic links, so a link to a directory is accepted.
            if (stat(path.c_str(), &st) != 0) {
                systemError(desk->dialog, "stat", path.c_str());
                PrjDeskFocus(pathField, false);
                continue;
            }
            if (!S_ISDIR(st.st_mode)) {
                std::string text = "The path ^b`" + path + "'^b is not a directory.";
                prjConditProc(desk->dialog, "Error", XJT_CONDIT_ERROR, text.c_str());
                PrjDeskFocus(pathField, false);
                continue;
            }
            request->folderLabel = label;
            request->folderPath = path;
            request->backend = nameAt(dirBackend);
            // Customised options win; otherwise the back end is asked for the options of the
            // attached directory itself.
            if (dirHasCustom)
                request->backendOptions = dirCustomOptions;
            else {
                char *options = prjRcProcs.projectOptions && !request->backend.empty()
                                    ? prjRcProcs.projectOptions(request->backend.c_str(), path.c_str())
                                    : nullptr;
                request->backendOptions = options ? options : "";
                XtFree(options);
            }
            request->include = kept.include = PrjDeskFieldText(incField);
            request->exclude = kept.exclude = PrjDeskFieldText(excField);
        }

        // Every kind: the name and the root.
        std::string name = expanded(PrjCleanPathText(PrjDeskFieldText(nameField)));
        if (name.empty()) {
            XjtBell(desk->dialog);
            PrjDeskFocus(nameField, false);
            continue;
        }
        // The same proposed folder that the dialog opened with resolves a relative root, so the
        // result doesn't depend on later changes of the fields.
        std::string root = PrjRootOfText(PrjDeskFieldText(rootField), proposedRoot);
        if (root.empty()) {
            XjtBell(desk->dialog);
            PrjDeskFocus(rootField, false);
            continue;
        }
        // Taken as typed: what a project cannot hold is refused, not changed.
        std::string refusal = PrjProjectNameRefusal(name);
        // The name is checked before the root, and this pointer keeps the focus on the field the
        // shown reason is about.
        XjtDeskItem *refusedField = nameField;
        if (refusal.empty()) {
            refusal = PrjProjectNameRefusal(root);
            refusedField = rootField;
        }
        if (!refusal.empty()) {
            prjConditProc(desk->dialog, "Error", XJT_CONDIT_ERROR, refusal.c_str());
            PrjDeskFocus(refusedField, false);
            continue;
        }
        // Directories are made after all the checks, so an OK refused earlier leaves nothing on
        // disk. A result of 1 keeps the dialog open with the root focused.
        if (PrjMakeDirectories(desk->dialog, nullptr, False, root.c_str(), PrjCreationMode(1)) == 1) {
            PrjDeskFocus(rootField, false);
            continue;
        }
        request->name = name;
        request->directory = root;
        request->author = PrjDeskFieldText(about.authorField);
        request->description = PrjDeskFieldText(about.descriptionField);
        request->comments = PrjDeskFieldText(about.commentsField);
        request->group = frame.takeGroup();
        // The request owns its tool, so the old one is freed before the pointer is replaced.
        IDECfgFreeTool(request->optionsTool);
        request->optionsTool = PrjCopyWithOptions(tool);
        result = 1;
        break;
    }
    return result;
}
