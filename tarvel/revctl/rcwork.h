// What the operations of the revision-control front end share: texts,
// collected errors shown once, the status text and busy state of an
// operation, and files set aside while an action writes them.
#ifndef TARVEL_REVCTL_RCWORK_H
#define TARVEL_REVCTL_RCWORK_H

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "revctl.h"
#include "prjview.h"
#include "itemviews/PrjTree.h"
#include "base/paths.h"
#include "toolkit/init.h"
#include "toolkit/stddialogs.h"

namespace rcwork {

inline std::string format(const char *pattern, const char *a, const char *b = "", const char *c = "")
{
    char text[3 * PRJ_PATH_MAX + 512];
    snprintf(text, sizeof text, pattern, a ? a : "", b ? b : "", c ? c : "");
    return text;
}

inline Widget parentOf(ProjectWindow *window)
{
    return window && window->w.shell && !window->w.shell->core.being_destroyed ? window->w.shell : xjtTopLevel;
}

// Errors of a list operation, shown once at its end.
struct Errors {
    std::string text;
    RCSModuleDescription *module = nullptr;
    void add(const std::string &heading, const char *error, RCSModuleDescription *m)
    {
        if (!text.empty())
            text += "\n\n";
        text += heading;
        text += error && *error ? error : "Unknown error";
        module = m;
    }
    void addWhole(const std::string &whole, RCSModuleDescription *m)
    {
        if (!text.empty())
            text += "\n\n";
        text += whole;
        module = m;
    }
    void show(ProjectWindow *window)
    {
        if (!text.empty())
            XjtShowStdDialog(parentOf(window), RcErrorTitle(module), text.c_str(), XJT_STD_ERROR);
    }
};

// Status text (and busy state) for the time of an operation.
struct Running {
    ProjectWindow *window;
    bool madeBusy = false;
    Running(ProjectWindow *w, const char *status, bool busy) : window(w)
    {
        if (status)
            PrjSetStatusText(status, w);
        if (busy && !(w->rcFlags & PRJ_RC_BUSY)) {
            w->rcFlags |= PRJ_RC_BUSY;
            PrjBusyOn(w);
            madeBusy = true;
        }
    }
    ~Running()
    {
        if (!PrjCheckWindowRecord(window, False))
            return;
        PrjSetStatusText(nullptr, window);
        if (madeBusy) {
            window->rcFlags &= ~PRJ_RC_BUSY;
            PrjBusyOff(window);
        }
    }
};

// A file set aside before an action that writes it.
struct Aside {
    std::string path, copy;
    struct stat st{};
    bool active = false;

    bool set(const char *file, const char *tag, bool copyIt)
    {
        if (!file || !*file || stat(file, &st) != 0)
            return false;
        path = file;
        copy = path + "." + tag + "." + std::to_string(int(getpid()));
        active = copyIt ? XjtCopyFile(file, copy.c_str()) == 0 : rename(file, copy.c_str()) == 0;
        return active;
    }
    // The action's file stays when it wrote one; else the copy goes back.
    void settle()
    {
        if (!active)
            return;
        struct stat now;
        if (stat(path.c_str(), &now) == 0)
            unlink(copy.c_str());
        else if (rename(copy.c_str(), path.c_str()) != 0) { /* the copy stays beside it */
        }
        active = false;
    }
    void discard()
    {
        if (active)
            unlink(copy.c_str());
        active = false;
    }
};

inline void setTimes(const char *path, time_t access, time_t modified)
{
    struct utimbuf times = {access, modified};
    utime(path, &times);
}

inline void clearDigest(NodeRcInfo *info)
{
    if (!info)
        return;
    memset(info->digest, 0, sizeof info->digest);
    info->digestRecorded = False;
}

// The nodes of the project window's tree, each model object once, in tree
// order, for which KEEP holds.
template <typename Keep> std::vector<NodeItem *> projectNodes(ProjectWindow *window, Keep keep)
{
    struct Tour {
        std::vector<NodeItem *> nodes;
        Keep &keep;
    } tour{{}, keep};
    if (!window->w.tree)
        return tour.nodes;
    XmPrjTreeTourTree(
        window->w.tree,
        [](t_node *item, XtPointer, XtPointer closure) -> Boolean {
            auto *t = static_cast<Tour *>(closure);
            NodeItem *node = PrjNodeOfItem(item);
            if (node && node->self == node && t->keep(node) &&
                std::none_of(t->nodes.begin(), t->nodes.end(), [&](NodeItem *n) { return n->modelId == node->modelId; }))
                t->nodes.push_back(node);
            return False;
        },
        &tour);
    return tour.nodes;
}

} // namespace rcwork

#endif
