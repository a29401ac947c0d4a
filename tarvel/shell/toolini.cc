// The tools' ini sections: "Tool Commands", "Tools" and "Tool Options
// Symbolic Names" applied at start-up, "Tools" and "Tool Commands" written
// by the quit, and a tool's pages written as one section.
#include <X11/Intrinsic.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/ini.h"
#include "shell.h"

namespace {

// One key and value of a section. The used mark matters only for the symbolic names, where it
// keeps an entry already taken as a tool's default from being added a second time.
struct Entry {
    std::string key, value;
    bool used = false;
};

// The entries of a section, in file order; empty when it cannot be read.
std::vector<Entry> readSection(const char *iniPath, const char *section)
{
    std::vector<Entry> out;
    char **keys = nullptr, **values = nullptr;
    int count = 0;
    if (!XjtReadIni(iniPath, section, &keys, &values, &count))
        return out;
    // The reader hands over malloc'd arrays of malloc'd strings, so each string is freed once it
    // is copied and the two arrays after the loop. A key without a value becomes an empty string.
    for (int i = 0; i < count; i++) {
        out.push_back({keys[i], values[i] ? values[i] : ""});
        free(keys[i]);
        free(values[i]);
    }
    free(keys);
    free(values);
    return out;
}

int writeSection(const char *iniPath, const char *section, const std::vector<Entry> &entries)
{
    // Nothing to write counts as success and leaves the section in the file untouched.
    if (entries.empty())
        return 1;
    // These arrays borrow the strings inside the entries, so the entries must stay unchanged until
    // the write returns.
    std::vector<const char *> keys, values;
    for (const Entry &e : entries) {
        keys.push_back(e.key.c_str());
        values.push_back(e.value.c_str());
    }
    return XjtWriteIni(iniPath, section, keys.data(), values.data(), (int)entries.size());
}

std::string toolOptions(IDECfgTool *tool)
{
    char *options = IDECfgGetToolOptions(tool);
    std::string text = options ? options : "";
    XtFree(options);
    return text;
}

void addPair(IDECfgTool *tool, const std::string &name, const std::string &value)
{
    // Grows the array by one pair. It also works on the null array freePairs leaves, since
    // XtRealloc then allocates. The copies made here belong to the tool until freePairs releases
    // them.
    tool->pairs = (IDECfgPair *)XtRealloc((char *)tool->pairs, (Cardinal)(sizeof(IDECfgPair) * (tool->pairCount + 1)));
    tool->pairs[tool->pairCount].name = XtNewString(name.c_str());
    tool->pairs[tool->pairCount].value = XtNewString(value.c_str());
    tool->pairCount++;
}

void freePairs(IDECfgTool *tool)
{
    for (int i = 0; i < tool->pairCount; i++) {
        XtFree(tool->pairs[i].name);
        XtFree(tool->pairs[i].value);
    }
    XtFree((char *)tool->pairs);
    // Reset to an empty list, so that addPair can start again and a second call frees nothing
    // twice.
    tool->pairs = nullptr;
    tool->pairCount = 0;
}

// With duplicate keys the first entry in file order wins. The result points into the vector and is
// valid only while that is unchanged.
const Entry *byKey(const std::vector<Entry> &entries, const char *key)
{
    for (const Entry &e : entries)
        if (e.key == key)
            return &e;
    return nullptr;
}

const char *symbolicSection = "Tool Options Symbolic Names";

} // namespace

void AppApplyToolSections(const char *iniPath, IDECfgTool **tools, int count)
{
    // Entries are found by the tool's name: the quit writes "Tool Commands"
    // only for tools with a command of their own, so positions shift.
    std::vector<Entry> commands = readSection(iniPath, "Tool Commands");
    std::vector<Entry> options = readSection(iniPath, "Tools");
    for (int i = 0; i < count; i++) {
        IDECfgTool *tool = tools[i];
        if (!tool->name)
            continue;
        if (const Entry *e = byKey(commands, tool->name); e && !e->value.empty()) {
            XtFree(tool->command);
            tool->command = XtNewString(e->value.c_str());
        }
        // Unlike a command, an empty options value is applied too.
        if (const Entry *e = byKey(options, tool->name))
            IDECfgStringToTool(e->value.c_str(), tool);
    }

    std::vector<Entry> symbolic = readSection(iniPath, symbolicSection);
    // Without stored names the section is seeded from the options the tools have after the "Tools"
    // entries were applied above. A tool "cc" gets the key "Default cc Options@cc".
    if (symbolic.empty()) {
        for (int i = 0; i < count; i++)
            if (tools[i]->name)
                symbolic.push_back({std::string("Default ") + tools[i]->name + " Options@" + tools[i]->name,
                                    toolOptions(tools[i])});
        writeSection(iniPath, symbolicSection, symbolic);
    }
    // Each tool's list starts with its default entry, written back as used.
    std::vector<Entry> defaults;
    for (int i = 0; i < count; i++) {
        IDECfgTool *tool = tools[i];
        if (!tool->name)
            continue;
        // The list is rebuilt from nothing, so applying the sections again does not double the
        // pairs.
        freePairs(tool);
        std::string name = std::string("Default ") + tool->name + " Options";
        std::string key = name + "@" + tool->name, value;
        bool found = false;
        for (Entry &e : symbolic)
            if (!e.used && e.key == key) {
                // Marking the entry keeps the loop over the remaining entries from adding it
                // again.
                e.used = found = true;
                value = e.value;
                break;
            }
        if (!found)
            value = toolOptions(tool);
        addPair(tool, name, value);
        defaults.push_back({key, value});
    }
    // The other entries follow their tool's default in file order. "Debug@cc" adds the pair
    // "Debug" to the tool "cc"; the split is at the first '@'. A key without '@' or with an
    // unknown tool name is passed over.
    for (Entry &e : symbolic) {
        size_t at = e.key.find('@');
        if (e.used || at == std::string::npos)
            continue;
        std::string toolName = e.key.substr(at + 1);
        for (int i = 0; i < count; i++)
            if (tools[i]->name && toolName == tools[i]->name) {
                addPair(tools[i], e.key.substr(0, at), e.value);
                break;
            }
    }
    writeSection(iniPath, symbolicSection, defaults);
}

void AppWriteToolsSections(const char *iniPath, IDECfgTool **tools, int count)
{
    std::vector<Entry> options, commands;
    for (int i = 0; i < count; i++) {
        IDECfgTool *tool = tools[i];
        if (!tool->name)
            continue;
        options.push_back({tool->name, toolOptions(tool)});
        // A command that starts with '@' is left out, as is an empty one, so this list can be
        // shorter than the options list.
        if (tool->command && tool->command[0] && tool->command[0] != '@')
            commands.push_back({tool->name, tool->command});
    }
    writeSection(iniPath, "Tools", options);
    writeSection(iniPath, "Tool Commands", commands);
}

int AppWriteToolSection(const char *iniPath, const char *section, IDECfgTool *tool)
{
    // One entry per named division, with the division's option string as its value. A tool without
    // named divisions writes nothing and still returns 1.
    std::vector<Entry> entries;
    for (int i = 0; i < tool->divisionCount; i++) {
        IDECfgDivision *division = tool->divisions[i];
        if (!division || !division->name)
            continue;
        char *text = IDECfgDivisionToString(division);
        entries.push_back({division->name, text ? text : ""});
        XtFree(text);
    }
    return writeSection(iniPath, section, entries);
}
