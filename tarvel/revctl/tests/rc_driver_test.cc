// The driver of the version-control plug-in: loading, the options tool,
// the general calls with their results and copy-back rules, the login
// retry, revision trees freed through the back end, and the wait prompt
// of a long child (Interrupt and Cancel) with the request kept alive until
// the child's completion has arrived.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "../../../libtarvel/toolkit/tests/dialogs_testutil.h"
#include "rc_testutil.h"
#include "revctl.h"

// The tests call the driver's Rc functions on two kinds of back end: those loaded from
// vc_backends.so, run on real archives in scratch directories, and small modules defined here
// whose actions count their calls or start a sleeping child. Each test begins with load(), since
// the back-end table is filled once and then shared by the whole process. A test that swaps a
// shared value, such as the table, a template's text or the prompt interval, puts it back for the
// next one. The function below is read by AddressSanitizer at startup; its option lets memcmp stop
// at the first difference without the full length being checked.
extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

IDECfgTool *tool;

RCSModuleDescription *rcs()
{
    return RcFindBackendByName(RcBackendTable, "GNU RCS");
}

// The table is tested first because a second RcLoadBackends returns null, which would overwrite
// tool. A failed ASSERT here leaves only load(), not the test that called it.
void load()
{
    tvtApp();
    if (!RcBackendTable)
        tool = RcLoadBackends(TARVEL_TEST_ROOT);
    ASSERT_TRUE(RcBackendTable);
}

// RTLD_NOLOAD yields a handle only for a library already in the process, so load() has to come
// first; otherwise the result is null, as it is for an unknown symbol.
RCSActionProc pluginProc(const char *name)
{
    void *handle = dlopen((std::string(TARVEL_TEST_ROOT) + "/vc_backends.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    return handle ? reinterpret_cast<RCSActionProc>(dlsym(handle, name)) : nullptr;
}

// A back end of the test: an action asks for a login as often as told,
// and the login succeeds or not.
int loginsAsked, loginsRun, actionRuns;
bool loginWorks;
// The return value is 0 either way; the outcome travels in req->status and the flags. With
// loginsAsked at 1, the first run fails and asks for a login, and the second succeeds.
int askingAction(const char *, RCSRequest *req)
{
    actionRuns++;
    req->status = RCS_OK;
    if (loginsAsked > 0) {
        loginsAsked--;
        req->flags |= RCS_RF_LOGIN;
        req->status = RCS_FAILED;
    }
    return 0;
}
int loginAction(const char *, RCSRequest *req)
{
    loginsRun++;
    req->status = loginWorks ? RCS_OK : RCS_FAILED;
    // A heap copy rather than a literal, so that whoever ends up owning the output may free it.
    if (!loginWorks)
        req->output = strdup("login refused");
    return 0;
}
RCSAction loginActions[] = {{RCS_GET, "Get:", nullptr, askingAction, nullptr, 0, 0},
                            {RCS_LOGIN, nullptr, nullptr, loginAction, nullptr, 0, 0}};
// The 2 is the length of loginActions and must grow with it. The module is not entered in
// RcBackendTable; its test passes it directly in an RcPlace.
RCSModuleDescription loginModule = {"Login", "Login test", "login", loginActions, 2, 0, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                                    nullptr, RcHostCallback};

// Leftovers of an earlier run are removed first. The empty RCS directory makes ci put its archive
// there instead of beside the source, which the expected "/RCS/a.c,v" paths rely on.
std::string scratch(const char *name)
{
    std::string dir = std::string(TARVEL_TEST_BINARY_DIR) + "/" + name;
    EXPECT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/RCS'").c_str()), 0);
    return dir;
}

} // namespace

TEST(RcDriver, LoadsTheBackEndsAndBuildsTheirOptionsTool)
{
    load();
    ASSERT_TRUE(tool);
    EXPECT_STREQ(tool->name, "Revision Control Options");
    EXPECT_EQ(tool->serial, -1);
    int labelled = 0;
    for (int i = 0; RcBackendTable[i]; i++) {
        RCSModuleDescription *m = RcBackendTable[i];
        bool hasLabel = false;
        for (long a = 0; a < m->action_count; a++)
            hasLabel = hasLabel || m->actions[a].label;
        labelled += hasLabel;
        // A back end with at least one labelled action must have both the host callback and an
        // options division; one without labels must have neither.
        EXPECT_EQ(m->host == RcHostCallback, hasLabel) << m->key;
        EXPECT_EQ(m->options_division != nullptr, hasLabel) << m->key;
    }
    EXPECT_EQ(tool->divisionCount, labelled);
    EXPECT_STREQ(tool->divisions[0]->name, RcBackendTable[0]->key);
    EXPECT_EQ(RcLoadBackends(TARVEL_TEST_ROOT), nullptr) << "loaded once";
}

// A command changed in the "Revision Control Options" window is the one
// the action runs; an emptied one gives the back end's own back.
TEST(RcDriver, EditedTemplateRunsInsteadOfTheBackEndsOwn)
{
    load();
    RCSModuleDescription *module = rcs();
    ASSERT_TRUE(module);
    auto *division = static_cast<IDECfgDivision *>(module->options_division);
    ASSERT_TRUE(division);
    IDECfgTextItem *item = nullptr;
    for (int i = 0; i < division->itemCount; i++)
        if (division->items[i]->label && !strcmp(division->items[i]->label, "Repository file:"))
            item = reinterpret_cast<IDECfgTextItem *>(division->items[i]);
    ASSERT_TRUE(item);
    std::string dir = scratch("rc_driver_template");
    std::string file = dir + "/a.c";
    RcPlace place = {nullptr, module, "", nullptr, "p", dir.c_str()};
    // The division outlives this test, so the original pointer is kept and restored after the
    // loop. Only EXPECTs stand in between, so a mismatch cannot skip the restoring.
    char *kept = item->text;
    struct Case {
        const char *text;
        // For dir/a.c, $(@D) gives dir and $(@F) gives a.c, so the first template yields
        // dir/ARCHIVE/a.c,v.
        std::string repository;
    } cases[] = {{"$(@D)/ARCHIVE/$(@F),v", dir + "/ARCHIVE/a.c,v"}, {"", dir + "/RCS/a.c,v"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        item->text = const_cast<char *>(c.text);
        char *repository = nullptr, *output = nullptr;
        EXPECT_EQ(RcActionGetRepository(place, &repository, file.c_str(), nullptr, nullptr, nullptr, nullptr, &output), 0);
        EXPECT_EQ(repository ? std::string(repository) : "(none)", c.repository);
        XtFree(repository);
        XtFree(output);
    }
    item->text = kept;
}

TEST(RcDriver, MissingPluginSaysWhichStepFailed)
{
    load();
    RCSModuleDescription *const *kept = RcBackendTable;
    // With the table still set, the loader would return null at once and show no dialog. The old
    // table is put back afterwards, so later tests do not load again.
    RcBackendTable = nullptr;
    std::string text = tvtDialogDuring([] { EXPECT_EQ(RcLoadBackends("/nonexistent"), nullptr); });
    RcBackendTable = kept;
    EXPECT_NE(text.find("Can't find shared library"), std::string::npos) << text;
    EXPECT_NE(text.find("$(TARVEL)/vc_backends.so"), std::string::npos) << text;
}

TEST(RcDriver, ResultsAndCopyBack)
{
    load();
    RCSModuleDescription *module = rcs();
    ASSERT_TRUE(module);
    std::string dir = scratch("rc_driver_copy");
    std::string file = dir + "/a.c";
    // The empty description in -t- keeps ci from prompting for one, and -u leaves a working copy
    // in place. The first check-in becomes revision 1.1, which the checks below expect.
    ASSERT_EQ(system(("echo one > '" + file + "' && cd '" + dir + "' && ci -q -t- -u -m'first' a.c").c_str()), 0);
    RcPlace place = {nullptr, module, "", nullptr, "p", dir.c_str()};

    // A non-null marker that is never dereferenced: finding null afterwards proves that the driver
    // itself cleared the output.
    char *output = reinterpret_cast<char *>(1);
    EXPECT_EQ(RcRunFileAction(nullptr, module, "", RCS_CREATE_TAG, nullptr, "p", dir.c_str(), nullptr, file.c_str(),
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &output, 0),
              1);
    EXPECT_EQ(output, nullptr) << "an action the back end lacks clears the output";

    char *repository = nullptr, *version = XtNewString("1.1"), *status = nullptr;
    // The address is remembered because comparing text alone would not show whether the string had
    // been replaced by an equal one.
    char *keptVersion = version;
    EXPECT_EQ(RcActionGetRepository(place, &repository, file.c_str(), nullptr, nullptr, nullptr, nullptr, &output), 0);
    ASSERT_TRUE(repository);
    EXPECT_EQ(std::string(repository), dir + "/RCS/a.c,v");
    EXPECT_EQ(RcActionGetDefaultVersion(place, repository, file.c_str(), &version, &status, nullptr, &output), 0);
    EXPECT_EQ(version, keptVersion) << "an equal revision leaves the caller's string";
    EXPECT_STREQ(version, "1.1");
    EXPECT_EQ(output, nullptr);

    // A failing action hands its text back; a successful one never does.
    char *missing = XtNewString((dir + "/RCS/none.c,v").c_str());
    EXPECT_EQ(RcActionLock(place, missing, (dir + "/none.c").c_str(), "1.1", nullptr, &output), 1);
    EXPECT_TRUE(output && *output);
    XtFree(output);
    // Cleared after the free, so the null check below tests what the successful lock did and not a
    // stale pointer.
    output = nullptr;
    EXPECT_EQ(RcActionLock(place, repository, file.c_str(), "1.1", nullptr, &output), 0);
    EXPECT_EQ(output, nullptr);
    XtFree(missing);

    // Trees go back through the back end's free action, every record of
    // them (the sanitizer's leak check sees what stays).
    RCSRevision *tree = nullptr;
    EXPECT_EQ(RcActionBuildRevisionTree(place, repository, file.c_str(), &tree, nullptr, nullptr), 0);
    ASSERT_TRUE(tree);
    EXPECT_STREQ(tree->revision, "1.1");
    RcActionFreeRevisionTree(module, tree);
    // A caller may pass no place for the tree; the call still succeeds, and the leak check covers
    // the tree nobody receives.
    EXPECT_EQ(RcActionBuildRevisionTree(place, repository, file.c_str(), nullptr, nullptr, nullptr), 0);
    RCSFileEntry *list = RcActionRepositoryContents(place, nullptr, nullptr);
    ASSERT_TRUE(list);
    EXPECT_EQ(std::string(list->path), file);
    RcActionFreeRepositoryContents(module, list);
    XtFree(repository);
    XtFree(version);
    XtFree(status);
}

TEST(RcDriver, LoginRetriesOnce)
{
    load();
    RcPlace place = {nullptr, &loginModule, nullptr, nullptr, "p", "/tmp"};
    struct Case {
        int asks;
        bool works;
        int result, logins, runs;
    } cases[] = {{0, true, 0, 0, 1}, {1, true, 0, 1, 2}, {2, true, 5, 1, 2}, {1, false, 5, 1, 1}};
    for (const Case &c : cases) {
        loginsAsked = c.asks;
        loginWorks = c.works;
        loginsRun = actionRuns = 0;
        char *output = nullptr;
        EXPECT_EQ(RcActionGet(place, nullptr, "/tmp/x", nullptr, nullptr, &output), c.result) << c.asks;
        EXPECT_EQ(loginsRun, c.logins) << c.asks;
        EXPECT_EQ(actionRuns, c.runs) << c.asks;
        if (!c.works) {
            EXPECT_STREQ(output, "login refused");
        }
        XtFree(output);
    }
}

// A child that runs longer than the prompt's interval: the prompt's
// buttons end the wait; the request stays with the driver until the
// child's completion has come.
TEST(RcDriver, WaitPromptInterruptAndCancelEndTheWait)
{
    load();
    RCSActionProc execute = pluginProc("defExecuteAction");
    ASSERT_TRUE(execute);
    // Each child notes in a file that it ran to its end.
    char tmpl[] = "/tmp/rc-driver-wait.XXXXXX";
    std::string dir = mkdtemp(tmpl);
    // The command, actions and module are static because a request can outlive the call that
    // started it and still refer to them.
    static std::string command;
    command = dir + "/sleeper";
    // The temporary stream closes at the end of this statement; a script still open for writing
    // could not be executed.
    std::ofstream(command) << "#!/bin/sh\nsleep 3\necho >>'" << dir << "/ended'\n";
    chmod(command.c_str(), 0755);
    static RCSAction actions[] = {{RCS_GET, "Sleep:", nullptr, nullptr, nullptr, 0, 0}};
    actions[0].templ = command.c_str();
    actions[0].proc = execute;
    static RCSModuleDescription sleeper = {"Sleeper", "Sleeper", "sleeper", actions, 1, 0, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                           nullptr, nullptr, nullptr, RcHostCallback};
    int kept = rcWaitPromptMs;
    // The prompt comes after 300 ms while the child sleeps 3 seconds, which leaves ample time to
    // press a button before the child ends.
    rcWaitPromptMs = 300;
    RcPlace place = {nullptr, &sleeper, nullptr, nullptr, "p", "/tmp"};
    // Each child that finishes appends one newline, so the file's size in bytes is the number of
    // finished children.
    auto ended = [&] { return rctest::readFile(dir + "/ended").size(); };
    size_t started = 0;
    for (int button : {2, 3}) {
        int result = -1;
        std::string text = tvtDialogDuring(
            [&] { result = RcActionGet(place, nullptr, "/tmp/never-written", nullptr, nullptr, nullptr); }, button);
        started++;
        EXPECT_NE(text.find("Tarvel is waiting Revision Control..."), std::string::npos) << text;
        EXPECT_EQ(result, 2) << "button " << button;
        // The wait ended before the child did.
        EXPECT_LT(ended(), started) << "button " << button << " ended the wait only with the child";
    }
    // Another action may run meanwhile; each old request is freed once its
    // child has been collected: the interrupted child (button 2) was ended,
    // the one whose wait was cancelled (button 3) runs to its end.
    for (int i = 0; i < 600 && ended() < 1; i++)
        TvtPump(tvtApp(), 100);
    EXPECT_EQ(ended(), 1u);
    // The note is written just before the child exits, so a little more pumping lets its
    // completion arrive before the directory goes.
    TvtPump(tvtApp(), 500);
    rcWaitPromptMs = kept;
    std::filesystem::remove_all(dir);
}

TEST(RcDriver, ImportCompletesThroughTheCallersProcedure)
{
    load();
    RCSModuleDescription *module = rcs();
    std::string from = scratch("rc_driver_import_from");
    std::string into = std::string(TARVEL_TEST_BINARY_DIR) + "/rc_driver_import_into";
    // Without -u, ci removes the working file, so only the archive is left in the source directory
    // and the f.c found later must have been fetched from it.
    ASSERT_EQ(system(("rm -rf '" + into + "' && mkdir -p '" + into + "' && cd '" + from +
                      "' && echo text > f.c && ci -q -t- -m'first' f.c")
                         .c_str()),
              0);
    // Static, so the lambda needs no capture and can be passed as a plain function pointer; it is
    // reset below in case the test is repeated in one process.
    static int completed;
    completed = 0;
    std::string options = "-rdir" + from;
    RCSRequest *request = nullptr;
    char *output = nullptr;
    int result = RcImportProject(
        module, options.c_str(), nullptr, "p", into.c_str(), "mod",
        [](RCSRequest *) {
            completed++;
            return 0;
        },
        nullptr, &request, &output);
    EXPECT_EQ(result, 0) << (output ? output : "");
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(request, nullptr);
    EXPECT_EQ(system(("test -f '" + into + "/mod/f.c'").c_str()), 0) << "the file was fetched";
    XtFree(output);
}
