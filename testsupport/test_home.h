// A test's home folder of its own, shared by the test guard (one for each
// test CTest runs) and by every test program (one for a program run by
// hand, outside the guard).
#pragma once

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// Makes a new empty folder under $TMPDIR (else /tmp) and points HOME and
// TARVEL_TEST_HOME at it. Returns its path, "" when none could be made
// (HOME is then left as it was).
inline std::string TvtMakeTestHome()
{
    const char *tmp = getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarvel-home.XXXXXX";
    if (!mkdtemp(path.data()))
        return "";
    setenv("HOME", path.c_str(), 1);
    setenv("TARVEL_TEST_HOME", path.c_str(), 1);
    return path;
}

// Removes the folder PATH and all it holds, folders a test made
// unwritable too; links are removed, never followed. "" does nothing.
inline void TvtRemoveTree(const std::string &path)
{
    if (path.empty())
        return;
    nftw(
        path.c_str(),
        [](const char *name, const struct stat *st, int kind, FTW *) {
            if (kind == FTW_D || kind == FTW_DNR)
                chmod(name, (st->st_mode & 07777) | S_IRWXU);
            return 0;
        },
        16, FTW_PHYS | FTW_MOUNT);
    nftw(
        path.c_str(),
        [](const char *name, const struct stat *, int kind, FTW *) {
            if (kind == FTW_DP || kind == FTW_D || kind == FTW_DNR)
                rmdir(name);
            else
                unlink(name);
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}
