// Puts the projects manager into the slots through which start-up, the
// varn notifications and the quit reach it.
#include "prjmanager.h"

#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>

void AppInstallProjectsManager(void)
{
    appProjects.update = [](void *window, const char *path, int operation, int mode, int locked, int limit,
                            int users) {
        AppProjectListUpdate((AppProjectWindow)window, path, operation, mode, locked, limit, users);
    };
    appProjects.freeze = AppProjectsFreeze;
    appProjects.restoreView = [] {
        AppProjectsRestoreView();
        if (getenv("TARVEL_PRINT_PROJECTS")) {
            // For tests and scripts: the list as the first whole varn list left it.
            printf("projects:\n%send of projects\n", AppProjectListText().c_str());
            fflush(stdout);
        }
    };
    appProjects.closeAll = AppProjectsCloseAll;
    appProjects.writeGroups = [] {
        AppWriteGroups();
        AppFreeGroups();
    };
    appProjects.layout = [] {
        std::string layout, group;
        AppProjectsGeometry(&layout, &group);
        return layout;
    };
    appProjects.currentGroup = []() -> int {
        std::string layout, group;
        AppProjectsGeometry(&layout, &group);
        return group.empty() ? 0 : atoi(group.c_str());
    };
    appProjects.focus = AppProjectsFocus;
    appProjects.menuSensitivity = [](Widget pulldown) { AppMenuSensitivity(pulldown, nullptr, nullptr); };
}
