// A project of the test fixtures opened in a project window with the
// installation's tool configuration, and what make itself sees of its
// makefile, for the tests that hold the tree against make.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "prj_window_fixture.h"
#include "prjactions.h"
#include "prjhooks.h"
#include "prjnodes.h"
#include "prjopen.h"
#include "prjtypes.h"
#include "prjview.h"
#include "itemviews/PrjTree.h"
#include "toolcnf.h"

namespace {

// What COMMAND prints (the shared runner of the project window's tests).
std::string run(const std::string &command)
{
    return prjtest::commandOutput(command);
}

// Whether TEXT is the notice of the first rewrite of a plain makefile
// (where its original is kept), which the first save shows.
[[maybe_unused]] bool isRewriteNotice(const char *text)
{
    return text && strstr(text, "is rewritten as a project makefile; the original was kept as");
}

// Targets and prerequisite files of a makefile as `make -pnrR` lists them,
// less make's own entries and the makefile.
std::set<std::string> makeSees(const std::string &dir, const char *makefile)
{
    std::set<std::string> names;
    std::istringstream in(run("cd '" + dir + "' && make -pnrR -f " + makefile + " 2>/dev/null"));
    std::string line;
    bool inFiles = false;
    while (std::getline(in, line)) {
        if (line == "# Files")
            inFiles = true;
        if (!inFiles || line.empty() || line[0] == '#' || line[0] == '\t' || line[0] == '.')
            continue;
        size_t colon = line.find(':');
        if (colon == std::string::npos || line.find('=') < colon)
            continue;
        std::string name = line.substr(0, colon);
        if (name != makefile && name.find(' ') == std::string::npos)
            names.insert(name);
    }
    return names;
}

// The installation's tool configuration with its file types, read once.
void loadToolConfig()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    ASSERT_EQ(AppReadToolConfig(TARVEL_TEST_ROOT "/tarvel.cnf"), 0);
    ASSERT_EQ(AppSetupFileTypes(xjtTopLevel, TARVEL_TEST_ROOT), 0);
}

struct ConfiguredProject : prjtest::OpenedProject {
    // A blank in the directory: names handed to the shell must keep it.
    // WORKING: a working tree apart from the project's, in a directory of
    // that name beside the project's.
    explicit ConfiguredProject(const char *fixture = "cproj", const char *makefile = "app.mak",
                               const char *working = nullptr)
        : OpenedProject(fixture, "/tmp/prj hooks.XXXXXX")
    {
        loadToolConfig();
        // A message (a parse error of a tool command) would wait for an
        // answer: the test fails with its text instead.
        appMessageHook = [](int, const char *text) { ADD_FAILURE() << text; };
        // A choice between alternative tools takes the first one, as
        // Return in the list would.
        prjChooseAlternativeToolsProc = [](Widget, const char *, IDECfgTool **, int) { return 0; };
        PrjInstallModelHooks();
        PrjInstallTypeHooks();
        if (working) {
            // The makefile names its working tree.
            workingRoot = dir + "/" + working;
            mkdir(workingRoot.c_str(), 0755);
            std::string path = dir + "/" + makefile;
            std::string text = "# %UseWorkingDir:\t" + workingRoot + "\n" + run("cat '" + path + "'") + "\n";
            if (FILE *f = fopen(path.c_str(), "w")) {
                fputs(text.c_str(), f);
                fclose(f);
            }
        }
        open(makefile, nullptr, working ? workingRoot.c_str() : nullptr);
    }
    std::string workingRoot;
    // Makes the tree the current view with NODES selected, the first one
    // current.
    void select(std::vector<NodeItem *> nodes)
    {
        XmPrjTreeDeselectAllItems(window->w.tree);
        XmPrjTreeSetItem(window->w.tree, nodes[0]->treeItem, False);
        for (NodeItem *n : nodes)
            XmPrjTreeSelectItem(window->w.tree, n->treeItem);
        window->w.currentView = window->w.tree;
    }
    // The node labelled LABEL below a node labelled PARENT, or NULL.
    NodeItem *fileUnder(const char *parent, const char *label)
    {
        for (NodeItem *p : all())
            if (p->label && !strcmp(p->label, parent))
                for (NodeItem *n : children(p))
                    if (n->label && !strcmp(n->label, label))
                        return n;
        return nullptr;
    }
    std::string file(const std::string &name) { return run("cat '" + dir + "/" + name + "'"); }
    // What `make -n` prints for ARGS over the project's makefile.
    std::string makeN(const std::string &args) { return run("cd '" + dir + "' && make -n -f app.mak " + args + " 2>&1"); }
    // Saves the project; then every file the tree shows is one make knows.
    void expectMakeAgrees()
    {
        ASSERT_EQ(PrjSaveProject(window), 0);
        std::set<std::string> make = makeSees(dir, "app.mak");
        char buffer[PRJ_PATH_MAX];
        std::string prefix = dir + "/";
        for (NodeItem *node : all()) {
            NodeItem *folder = PrjNodeGetFolder(node);
            if (node->kind != PRJ_NODE_FILE || (folder && folder->folderKind != 0))
                continue; // files of physical folders come from the disk
            std::string path = PrjNodeStablePath(buffer, node);
            ASSERT_EQ(path.compare(0, prefix.size(), prefix), 0) << path;
            std::string name = path.substr(prefix.size());
            // A header that no object file reads yet is the project's
            // record only.
            if (PrjNodeGetParent(node) == window->includesNode && !make.count(name))
                EXPECT_NE(file("app.mak").find("# %TargetInfo " + name + "\t"), std::string::npos) << name;
            else
                EXPECT_TRUE(make.count(name)) << path << " is shown but unknown to make";
        }
    }
};

} // namespace
