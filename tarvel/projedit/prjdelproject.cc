// Deleting a whole project: its files and directories listed by the
// project database, the state file added, the list confirmed by the user,
// the confirmed entries removed and the failures shown.
#include <Xm/Xm.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "prjdlgutil.h"
#include "prjlistdlg.h"
#include "prjnewproj.h"
#include "prjopen.h"
#include "projectdb/pdb_ops.h"
#include "projectdb/pdb_lifecycle.h"
#include "toolkit/dialogs.h"
#include "varn.h"

void (*prjGroupRemoveProc)(const char *path);

namespace {

// Appends a copy of PATH to the malloc'ed list when WANTED and not listed.
void addEntry(char ***entries, int *count, const char *path, bool wanted)
{
    for (int i = 0; wanted && i < *count; i++)
        wanted = !(*entries)[i] || strcmp((*entries)[i], path) != 0;
    if (!wanted)
        return;
    *entries = static_cast<char **>(realloc(*entries, (size_t(*count) + 2) * sizeof(char *)));
    (*entries)[(*count)++] = strdup(path);
    (*entries)[*count] = nullptr;
}

} // namespace

Boolean PrjDeleteProject(Widget parent, const char *file)
{
    std::string path = file ? file : "";
    ProjectWindow *window = nullptr;
    {
        PrjBusyCursor busy(parent);
        XSync(XtDisplay(parent), False);
        window = PrjLoadProject(parent, path.c_str(), nullptr, nullptr, nullptr, True, nullptr, nullptr, False);
    }
    if (!window)
        return False;
    if (const char *home = getenv("HOME"); home && *home && chdir(home) != 0) {
        // The removal works on absolute paths; staying where we are is fine.
    }
    int count = 0;
    char **entries = PdbListProjectFiles(window->model, &count);
    Boolean result = False;
    if (!entries || count <= 0) {
        // Nothing is deleted when the list cannot be made: the caller
        // decides whether the project leaves the lists anyway.
        char *reason = PdbErrorText(pdbError);
        std::string text = "Can't delete project ^b`" + path + "'^b:\n" + (reason ? reason : "");
        free(reason);
        if (prjMessageProc)
            prjMessageProc(parent, "Error", XJT_CONDIT_ERROR, text.c_str());
        if (entries)
            free(entries);
        entries = nullptr;
        count = 0;
    } else {
        // The state file always goes; so does the project makefile the
        // project saved beside a plain makefile it was opened from.
        char state[PRJ_PATH_MAX];
        PrjStateFileName(window, state);
        addEntry(&entries, &count, state, true);
        std::string saved = std::string(window->stableRoot) + "/" + window->name + ".mak";
        addEntry(&entries, &count, saved.c_str(), access(saved.c_str(), F_OK) == 0);
        // So does the Makefile New Project wrote for plain make, while it
        // is as written; a makefile of the user's there stays.
        size_t slash = path.rfind('/');
        std::string plain = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/Makefile";
        std::ifstream in(plain, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        addEntry(&entries, &count, plain.c_str(),
                 text == PrjIncludingMakefileText(path.substr(slash == std::string::npos ? 0 : slash + 1)));
        result = PrjConfirmDeleteList(parent, &entries, &count);
        if (result && PdbRemoveFiles(entries, count) != 0)
            PrjShowNotDeletedList(parent, entries, count);
    }
    for (int i = 0; entries && i < count; i++)
        free(entries[i]);
    free(entries);
    PrjReleaseWindowRecord(parent, window);
    if (result) {
        if (prjGroupRemoveProc)
            prjGroupRemoveProc(path.c_str());
        VarnRemoveProject(path.c_str());
    }
    return result;
}
