// Saving a project: the state file, the texts and tool and back-end names
// into the model, the model's makefiles written; and the question that a
// close asks about unsaved changes.
#include <Xm/Xm.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "prjcreate.h"
#include "prjdlgutil.h"
#include "prjnodes.h"
#include "prjopen.h"
#include "prjview.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_ops.h"
#include "projectdb/pdb_writer.h"
#include "toolkit/dialogs.h"
#include "../../vc_backends/vc_backend.h"

namespace {

int askClose(Widget parent, const char *text)
{
    static const char labels[] = "Yes\0No\0Cancel";
    return condit(parent, "Close", XJT_CONDIT_QUESTION, text, labels, 3, 1, 3);
}

} // namespace

int (*prjCloseQuestionProc)(Widget parent, const char *text) = askClose;

namespace {
int saveProject(ProjectWindow *window);
}

bool PrjProjectFolderGone(ProjectWindow *window)
{
    struct stat st;
    return window && !(window->state & PRJ_NEW) && window->stableRoot[0] && stat(window->stableRoot, &st) != 0 &&
           errno == ENOENT;
}

int PrjOfferOtherFolder(ProjectWindow *window)
{
    std::string gone = window->stableRoot;
    std::string text = "The project's folder ^b`" + gone +
                       "'^b is gone (renamed or removed).\nDo you want to save the project in another folder?";
    window->otherFolderDeclined = True;
    if (PrjAskQuestion(text.c_str(), PDB_ASK_YES_NO, window) != PDB_ANSWER_YES)
        return 0;
    // The folder's parent (where a renamed folder lies) is proposed.
    size_t slash = gone.rfind('/');
    std::string parent = slash == std::string::npos || slash == 0 ? "/" : gone.substr(0, slash);
    const char *name = strrchr(window->file, '/');
    char directory[PRJ_PATH_MAX], pattern[PRJ_PATH_MAX] = "*.mak", chosen[PRJ_PATH_MAX + 16];
    snprintf(directory, sizeof directory, "%s", parent.c_str());
    snprintf(chosen, sizeof chosen, "%s%s", parent.c_str(), name ? name : "/");
    for (;;) {
        if (!prjFileSelectionProc ||
            !prjFileSelectionProc(PrjDialogParent(window), "Select a File", 0, "Project|*.mak", directory, pattern,
                                  chosen) ||
            !chosen[0])
            return 0;
        std::string file = chosen;
        std::string folder = file.substr(0, file.rfind('/') == std::string::npos ? 0 : file.rfind('/'));
        int err = PdbMoveProject(window->model, folder.empty() ? "/" : folder.c_str());
        if (!err) {
            window->otherFolderDeclined = False;
            PrjSetPaths(window->model->makefilePath, window);
            PrjTakeWorkingDir(window);
            return 1;
        }
        std::string why = "Can't save the project in ^b`" + folder + "'^b:\n" + strerror(err);
        if (prjMessageProc)
            prjMessageProc(PrjDialogParent(window), "Error", XJT_CONDIT_ERROR, why.c_str());
    }
}

int PrjSaveProject(ProjectWindow *window)
{
    if (!PrjCheckWindowRecord(window, True) || !window->model)
        return 1;
    // A save asked for from inside a question of this one (a SIGTERM's
    // shut-down) does not write the model in the middle of its save.
    if (window->saving)
        return 1;
    window->saving = 1;
    int result = saveProject(window);
    window->saving = 0;
    return result;
}

namespace {

int saveProject(ProjectWindow *window)
{
    // Nothing is written where the user no longer keeps the project.
    if (PrjProjectFolderGone(window) && !PrjOfferOtherFolder(window))
        return 1;
    PdbProject *model = window->model;
    PrjSetStatusText("Saving project file ...", window);
    PrjBusyOn(window);
    PrjWriteStateFile(window);
    PdbSetVersion(model, "2013");
    if (window->author)
        PdbSetAuthor(model, window->author);
    if (window->description)
        PdbSetDescription(model, window->description);
    if (window->comment)
        PdbSetComment(model, window->comment);
    std::string tools;
    for (int i = 0; i < window->toolCount; i++)
        if (window->tools[i] && window->tools[i]->name)
            tools += (tools.empty() ? "" : " ") + std::string(window->tools[i]->name);
    PdbSetMacro(model, "IDE_PROJECT_TOOLS", tools.c_str());
    // A back end the project was only given for want of one named (a plain
    // makefile's) is not written in as its choice; without any back end
    // loaded the makefile keeps what it says.
    auto *backEnd = static_cast<RCSModuleDescription *>(window->rcModule);
    if (backEnd ? !PrjNamedRcType(window).empty() : !PrjBackEndsMissing())
        PdbSetMacro(model, "IDE_RCS_TYPE", backEnd && backEnd->name ? backEnd->name : "none");
    int result = 0;
    if (int err = PdbSave(model); err == ECANCELED) {
        result = 1; // the user chose not to save what the makefile would lose
    } else if (err) {
        char *reason = PdbErrorText(err);
        std::string text = std::string("Can't create project ^b`") + window->file + "'^b:\n" + (reason ? reason : "");
        free(reason);
        if (prjMessageProc)
            prjMessageProc(window->w.shell ? window->w.shell : window->topLevel, "Error", XJT_CONDIT_ERROR,
                           text.c_str());
        result = 1;
    } else {
        window->state &= (unsigned char)~(PRJ_CHANGED | PRJ_NEW);
    }
    PrjShowNodeInfo(PrjGetCurrentNode(window), True);
    PrjBusyOff(window);
    return result;
}

} // namespace
