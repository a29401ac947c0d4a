/*
 * Records the project editor's tree calls so that tests can compare them with what they expect.
 * The constructor saves the hook slots and fills them with functions that append to calls; the
 * destructor puts the old ones back. Those functions capture nothing and find the live object
 * through current, so one fake may exist at a time. Insertions go through a project's node
 * procedure instead and are recorded only after attach.
 */
#include "editor_fake.h"

#include <cstring>

namespace {

EditorFake *current;

std::vector<int> pathOf(const int *path)
{
    // The first element is the count: {2, 0, 0} becomes {0, 0}. A null path becomes an empty list.
    return path ? std::vector<int>(path + 1, path + 1 + path[0]) : std::vector<int>{};
}

void insertNode(ProjectWindow *, int id, int *path)
{
    current->calls.push_back({"insert", pathOf(path), {id}, ""});
}

} // namespace

EditorFake::EditorFake() : saved_(pdbEditorHooks)
{
    current = this;
    pdbEditorHooks.treeDeleteChildren = [](ProjectWindow *, PdbTreePath path, const int *pos, int n, int) {
        current->calls.push_back({"delete", pathOf(path), std::vector<int>(pos, pos + n), ""});
    };
    pdbEditorHooks.treeReorderChildren = [](ProjectWindow *, PdbTreePath path, const int *order, int n, int) {
        current->calls.push_back({"reorder", pathOf(path), std::vector<int>(order, order + n), ""});
    };
    pdbEditorHooks.treeRenameNode = [](ProjectWindow *, int id, PdbTreePath path) {
        current->calls.push_back({"rename", pathOf(path), {id}, ""});
    };
    pdbEditorHooks.treeRenumberNode = [](ProjectWindow *, int id, PdbTreePath path) {
        current->calls.push_back({"renumber", pathOf(path), {id}, ""});
    };
    pdbEditorHooks.openTreePath = [](ProjectWindow *, const char *label) {
        current->calls.push_back({"open", {}, {}, label});
    };
    pdbEditorHooks.chooseTargetTypes = [](ProjectWindow *, char **names, const char **types, int n, int) -> int {
        for (int i = 0; i < n; i++) {
            std::string name = names[i];
            std::string base = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
            auto it = current->types.find(base);
            // Names without an entry keep whatever type the caller put there.
            if (it != current->types.end())
                types[i] = it->second.c_str();
        }
        return 0;
    };
}

EditorFake::~EditorFake()
{
    pdbEditorHooks = saved_;
    current = nullptr;
}

void EditorFake::attach(PdbProject *p)
{
    PdbSetNodeProc(p, insertNode, nullptr);
}
