// A recording stand-in for the project editor's tree procedures.
#ifndef PDB_EDITOR_FAKE_H
#define PDB_EDITOR_FAKE_H

#include <map>
#include <string>
#include <vector>

#include "projectdb/pdb.h"

struct EditorCall {
    std::string what;          // "insert", "delete", "reorder", "rename", "renumber", "open"
    std::vector<int> path;     // tree path positions (without the count)
    std::vector<int> values;   // ids, positions or order
    std::string text;
};

// Installs itself into the hook slots for its lifetime.
class EditorFake {
public:
    EditorFake();
    ~EditorFake();
    void attach(PdbProject *p);
    std::vector<EditorCall> calls;
    std::map<std::string, std::string> types; // file base name → type the lookup answers

private:
    PdbEditorHooks saved_;
};

#endif
