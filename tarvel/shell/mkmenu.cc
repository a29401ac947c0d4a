// tarvel_mkmenu: writes the binary menu file from its text description.
//
// Usage: tarvel_mkmenu DESCRIPTION OUTPUT
//
// The description has one record a line, fields separated by tabs; blank
// lines and lines beginning with "#" are skipped:
//   title   TEXT                          main window title
//   status  TEXT                          status text when idle
//   startup KIND-AND-COMMAND              optional start-up command
//   menu    LABEL  HELP
//   item    LABEL  HELP  ACCELERATOR  ACTION  push|toggle
// An item belongs to the last menu before it. ACTION is a kind character
// and a procedure name of the action table (or a command).
#include "menufile.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

static std::vector<std::string> fields(const std::string &line)
{
    std::vector<std::string> v;
    std::stringstream in(line);
    std::string f;
    while (std::getline(in, f, '\t'))
        if (!f.empty())
            v.push_back(f);
    return v;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s DESCRIPTION OUTPUT\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        perror(argv[1]);
        return 1;
    }
    MenuFile m;
    std::string line;
    for (int no = 1; std::getline(in, line); no++) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f = fields(line);
        auto bad = [&](const char *why) {
            fprintf(stderr, "%s:%d: %s\n", argv[1], no, why);
            return 1;
        };
        if (f[0] == "title" && f.size() == 2) {
            m.hasTitle = true;
            m.title = f[1];
        } else if (f[0] == "status" && f.size() == 2) {
            m.status = f[1];
        } else if (f[0] == "startup" && f.size() == 2) {
            m.startup = f[1];
        } else if (f[0] == "menu" && f.size() == 3) {
            m.menuLabels.push_back(f[1]);
            m.menuHelps.push_back(f[2]);
            m.itemsPerMenu.push_back(0);
        } else if (f[0] == "item" && f.size() == 6) {
            if (m.itemsPerMenu.empty())
                return bad("an item before the first menu");
            if (f[5] != "push" && f[5] != "toggle")
                return bad("the item kind is neither push nor toggle");
            m.itemLabels.push_back(f[1]);
            m.itemHelps.push_back(f[2]);
            m.itemAccels.push_back(f[3]);
            m.itemActions.push_back(f[4]);
            m.itemKinds.push_back(f[5] == "toggle" ? 3 : 1);
            m.itemsPerMenu.back()++;
        } else {
            return bad("not a record of the menu description");
        }
    }
    std::string tmp = std::string(argv[2]) + ".tmp";
    FILE *out = fopen(tmp.c_str(), "wb");
    if (!out || !AppWriteMenuFile(out, m) || fclose(out) != 0 || rename(tmp.c_str(), argv[2]) != 0) {
        perror(argv[2]);
        return 1;
    }
    return 0;
}
