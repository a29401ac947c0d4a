// Linked into every test program: a program run by hand, outside the test
// guard, gets a home folder of its own before anything of it runs, so no
// test writes in the user's real home (~/.tarvel and the like). The folder
// is removed when the program ends. Under the guard (TARVEL_TEST_HOME
// names the HOME it gave the test) the guard's folder is kept.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "test_home.h"

namespace {

// Plain data: it outlives the destructors of the program's objects.
char *ownHome;
pid_t ownPid;

// Removes the program's home folder; a child the program forked and that
// ends through exit() leaves it to the program.
void removeOwnHome()
{
    if (getpid() == ownPid)
        TvtRemoveTree(ownHome);
    free(ownHome);
    ownHome = nullptr;
}

// Runs before the constructors of the program's own objects and libraries,
// which may read HOME.
__attribute__((constructor(101))) void takeOwnHome()
{
    const char *home = getenv("HOME"), *given = getenv("TARVEL_TEST_HOME");
    if (home && given && !strcmp(home, given))
        return;
    std::string made = TvtMakeTestHome();
    if (made.empty())
        return;
    ownHome = strdup(made.c_str());
    ownPid = getpid();
    atexit(removeOwnHome);
}

} // namespace
