// Saving a project: the state file, the texts and tool and back-end names
// into the model, the model's makefiles written; and the question that a
// close asks about unsaved changes.
#include <Xm/Xm.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "prjopen.h"
#include "prjview.h"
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

int PrjSaveProject(ProjectWindow *window)
{
    if (!PrjCheckWindowRecord(window, True) || !window->model)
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
    auto *backEnd = static_cast<RCSModuleDescription *>(window->rcModule);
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
