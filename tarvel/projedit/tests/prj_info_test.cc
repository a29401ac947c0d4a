// The project information dialog on the test display: what it shows, an
// unchanged OK, Cancel, and a change saved into the project makefile and
// read back by the project database.
#include <gtest/gtest.h>

#include <Xm/Xm.h>
#include <Xm/Text.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "prj_desk_driver.h"
#include "prj_window_fixture.h"
#include "prjdlgutil.h"
#include "prjinfo.h"
#include "prjopen.h"
#include "prjwin.h"
#include "projectdb/pdb_ops.h"

extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

// The dialog's text fields in order: name, file, creation, last change,
// author, description, comments.
std::vector<Widget> fields(Widget dialog)
{
    std::vector<Widget> texts;
    tvtCollectWidgets(dialog, texts, [](Widget w) { return XmIsText(w) != 0; });
    return texts;
}

std::vector<std::string> shown(Widget dialog)
{
    std::vector<std::string> out;
    for (Widget w : fields(dialog))
        out.push_back(PrjTextOf(w) + (XmTextGetEditable(w) ? "" : " (read-only)"));
    return out;
}

std::string text(const char *value)
{
    return value ? value : "NULL";
}

} // namespace

TEST(ProjectInfo, ShowsChangesAndSaves)
{
    prjtest::OpenedProject project("macros");
    project.open("app.mak");
    ProjectWindow *window = project.window;
    XtFree(window->author);
    window->author = nullptr;
    XtFree(window->comment);
    window->comment = XtNewString("\nkept comment");
    struct stat st;
    ASSERT_EQ(stat(window->file, &st), 0);
    struct tm changed;
    localtime_r(&st.st_mtime, &changed);
    std::string lastChange = PrjFormatTime(&changed);

    // OK with nothing typed changes nothing: no author stays no author,
    // and the comment's leading newline is not shown.
    std::vector<std::string> first;
    PrjDeskDriver look(window->w.shell, "Project Information", {[&](Widget d) {
                                                               first = shown(d);
                                                               TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)),
                                                                             "prj_project_info");
                                                               prjClick(prjDeskButton(d, 0));
                                                           }});
    window->state &= (unsigned char)~PRJ_CHANGED;
    ASSERT_EQ(PrjInfoDialog(window->w.shell, window), 1);
    ASSERT_EQ(first.size(), 7u);
    EXPECT_EQ(first[0], std::string(window->name) + " (read-only)");
    EXPECT_EQ(first[1], std::string(window->file) + " (read-only)");
    EXPECT_EQ(first[3], lastChange + " (read-only)");
    EXPECT_EQ(first[4], "");
    EXPECT_EQ(first[6], "kept comment");
    EXPECT_EQ(text(window->author), "NULL");
    EXPECT_EQ(text(window->comment), "\nkept comment");
    EXPECT_FALSE(window->state & PRJ_CHANGED);

    // Cancel after typing leaves the project alone.
    PrjDeskDriver cancel(window->w.shell, "Project Information",
                         {[](Widget d) { prjFocusText(fields(d)[4]); }, [](Widget d) { prjTypeText(d, "Nobody"); },
                          [](Widget d) { prjClick(prjDeskButton(d, 1)); }});
    EXPECT_EQ(PrjInfoDialog(window->w.shell, window), 0);
    EXPECT_EQ(text(window->author), "NULL");
    EXPECT_FALSE(window->state & PRJ_CHANGED);

    // Typed author and description are taken, saved and read back.
    PrjDeskDriver edit(window->w.shell, "Project Information",
                       {[](Widget d) { prjFocusText(fields(d)[4]); }, [](Widget d) { prjTypeText(d, "Ann Smith"); },
                        [](Widget d) {
                            XmTextSetString(fields(d)[5], const_cast<char *>("two\nlines"));
                            prjClick(prjDeskButton(d, 0));
                        }});
    ASSERT_EQ(PrjInfoDialog(window->w.shell, window), 1);
    EXPECT_EQ(text(window->author), "Ann Smith");
    EXPECT_EQ(text(window->description), "two\nlines");
    EXPECT_EQ(text(window->comment), "\nkept comment") << "an unchanged comment keeps its form";
    EXPECT_TRUE(window->state & PRJ_CHANGED);
    tvtDialogDuring([&] { EXPECT_EQ(PrjSaveProject(window), 0); });
    PdbProject *saved = PdbOpenProject(window->file, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(saved);
    char *author = PdbGetAuthor(saved), *description = PdbGetDescription(saved);
    EXPECT_STREQ(author, "Ann Smith");
    EXPECT_STREQ(description, "two\nlines\n") << "the makefile's block ends its last line";
    free(author);
    free(description);
    PdbFreeProject(saved);
}
