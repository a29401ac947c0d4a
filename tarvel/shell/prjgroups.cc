// The project groups file "Project.groups": reading it into group
// records and writing the groups with the entries' memberships and flags.
#include "prjmanager.h"

#include <X11/Intrinsic.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "base/paths.h"
#include "base/strpkg.h"

namespace {

std::string trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

ProjectGroup *newGroup(const std::string &name)
{
    ProjectGroup *g = (ProjectGroup *)XtCalloc(1, sizeof(ProjectGroup));
    g->name = XtNewString(name.c_str());
    g->sortAscending = True;
    return g;
}

// Takes the settings of an "Info=" line into the group.
void readInfo(ProjectGroup *g, const std::string &settings)
{
    // XjtExtractString is given a terminated copy in a plain char buffer, so the settings string
    // itself stays untouched.
    std::vector<char> text(settings.begin(), settings.end());
    text.push_back('\0');
    char **names = nullptr, **values = nullptr;
    int n = XjtExtractString(text.data(), &names, &values);
    for (int i = 0; i < n; i++) {
        const char *v = values[i] ? values[i] : "";
        if (!strcasecmp(names[i], "current")) {
            XtFree(g->current);
            g->current = *v ? XtNewString(v) : nullptr;
        } else if (!strcasecmp(names[i], "sorting")) {
            int column = 0;
            char direction = '^';
            // One converted field is enough: "3,v" gives column 3 descending, while a bare "3"
            // keeps the preset '^' and sorts ascending. Text without a leading number leaves the
            // group's sorting as it was.
            if (sscanf(v, "%d,%c", &column, &direction) >= 1) {
                g->sortColumn = column;
                g->sortAscending = direction == '^';
            }
        } else if (!strcasecmp(names[i], "origin")) {
            g->origin = atoi(v);
        }
    }
    XtFree((char *)names);
    XtFree((char *)values);
}

} // namespace

// Returns a null-terminated array of group records that the caller owns, in file order. A file
// that can't be opened or has no group header gives null and a count of 0, on which the manager
// makes its own "All" group.
ProjectGroup **AppReadGroups(const char *path, int *count)
{
    *count = 0;
    FILE *f = fopen(path, "r");
    if (!f)
        return nullptr;
    std::vector<ProjectGroup *> groups;
    char line[8192];
    while (fgets(line, sizeof line, f)) {
        size_t len = strlen(line);
        // fgets stores at most 8191 characters here, so a full buffer without a newline is a line
        // that goes on in the file.
        if (len && line[len - 1] == '\n')
            line[--len] = '\0';
        else if (len == sizeof line - 1) {
            // The rest of an overlong line is dropped.
            int c;
            while ((c = fgetc(f)) != EOF && c != '\n')
                ;
        }
        const char *p = line + strspn(line, " \t");
        if (!*p || *p == '!' || *p == '#' || *p == ';')
            continue;
        if (*p == '[') {
            // The last bracket closes the name, so "[a]b]" names the group "a]b". A header without
            // a closing bracket starts no group, and the lines after it go to the group before it.
            const char *close = strrchr(p, ']');
            if (close)
                groups.push_back(newGroup(trim(std::string(p + 1, close))));
            continue;
        }
        if (groups.empty())
            continue;
        ProjectGroup *g = groups.back();
        std::string text = trim(p);
        if (text.size() >= 5 && !strncasecmp(text.c_str(), "Info=", 5)) {
            // Once an Info line has named a current entry, later Info lines of the same group are
            // ignored.
            if (!g->current)
                readInfo(g, text.substr(5));
            continue;
        }
        g->paths = (char **)XtRealloc((char *)g->paths, (Cardinal)((g->pathCount + 1) * sizeof(char *)));
        g->paths[g->pathCount++] = XtNewString(text.c_str());
    }
    fclose(f);
    if (groups.empty())
        return nullptr;
    // The extra zeroed slot ends the array; deleting a group moves this null down along with the
    // groups behind it.
    ProjectGroup **out = (ProjectGroup **)XtCalloc((Cardinal)groups.size() + 1, sizeof(ProjectGroup *));
    for (size_t i = 0; i < groups.size(); i++)
        out[i] = groups[i];
    *count = (int)groups.size();
    return out;
}

// Memberships and flags come from the entries, not from the groups' paths, so each entry's group
// number must match its group's place in the array.
bool AppWriteGroupsFile(const char *path, ProjectGroup *const *groups, int groupCount, ProjectEntry *const *entries,
                        int entryCount)
{
    std::string out;
    for (int i = 0; i < groupCount; i++) {
        const ProjectGroup *g = groups[i];
        char info[9000];
        snprintf(info, sizeof info, "Info=sorting=\"%d,%c\",current=\"%s\",origin=%d", g->sortColumn,
                 g->sortAscending ? '^' : 'v', g->current ? g->current : "", g->origin);
        out += std::string(i ? "\n" : "") + "[" + g->name + "]\n" + info + "\n";
        for (int e = 0; e < entryCount; e++) {
            const ProjectEntry *entry = entries[e];
            if (i == 0) {
                if (entry->flagInAll)
                    out += std::string("*") + entry->path + "\n";
            } else if (entry->group == i) {
                out += std::string(entry->flagInGroup == i ? "*" : "") + entry->path + "\n";
            }
        }
    }
    // The new file is complete before it takes the old one's place; the old
    // one stays beside it as the backup.
    std::string tmp = std::string(path) + ".tmp";
    FILE *f = fopen(tmp.c_str(), "w");
    if (!f)
        return false;
    bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
    // The call stands before "&& ok" so that the flush and the close still run after a short
    // write; a full disk may show up no earlier than here.
    ok = fflush(f) == 0 && ok;
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        unlink(tmp.c_str());
        return false;
    }
    std::string bak = std::string(path) + ".bak";
    if (access(path, F_OK) == 0) {
        // link fails when its target exists, so the old backup goes first. The hard link keeps the
        // previous contents reachable after the rename; where linking fails, the file is copied.
        unlink(bak.c_str());
        if (link(path, bak.c_str()) != 0)
            XjtCopyFile(path, bak.c_str());
    }
    // rename replaces the old file in one step, so a reader finds either the old or the new list.
    // If it fails, the old file is still in place.
    if (rename(tmp.c_str(), path) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}
