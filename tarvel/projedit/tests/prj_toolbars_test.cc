// The pictures of both tool bars: the main window's and the project
// window's buttons each draw an installed picture (never a label) and have
// a greyed form for when they are insensitive.
#include <gtest/gtest.h>

#include <Xm/Xm.h>
#include <Xm/DrawnB.h>
#include <Xm/Form.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/Shell.h>

#include <set>
#include <string>
#include <vector>

#include "maintoolbar.h"
#include "prj_window_fixture.h"
#include "toolkit/icons.h"

extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

// The buttons of tool bar BAR (a frame holding a form), in order.
std::vector<Widget> buttonsOf(Widget bar)
{
    std::vector<Widget> out;
    CompositeWidget frame = (CompositeWidget)bar;
    for (Cardinal i = 0; i < frame->composite.num_children; i++) {
        if (!XtIsComposite(frame->composite.children[i]))
            continue;
        CompositeWidget form = (CompositeWidget)frame->composite.children[i];
        for (Cardinal k = 0; k < form->composite.num_children; k++)
            if (XmIsDrawnButton(form->composite.children[k]))
                out.push_back(form->composite.children[k]);
    }
    return out;
}

std::string labelText(Widget w)
{
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, nullptr);
    char *text = s ? (char *)XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL)
                   : nullptr;
    std::string out = text ? text : "";
    XtFree(text);
    XmStringFree(s);
    return out;
}

// Every button of BAR shows a picture read from the installation's tool
// bar folder, no text, and has a greyed picture of the same size; the
// pictures are the ones named in PICTURES, in order. The tips stay.
void expectPictures(Widget bar, const std::vector<std::string> &pictures)
{
    std::vector<Widget> buttons = buttonsOf(bar);
    ASSERT_EQ(buttons.size(), pictures.size());
    std::string folder = std::string(TARVEL_TEST_ROOT) + "/icons/toolbar/";
    for (size_t i = 0; i < buttons.size(); i++) {
        SCOPED_TRACE(pictures[i]);
        XjtToolBarButtonDesc *d = XjtGetToolBarButtonDesc(buttons[i]);
        ASSERT_TRUE(d);
        ASSERT_TRUE(d->icon);
        EXPECT_NE(d->icon->pixmap, (Pixmap)None);
        EXPECT_EQ(d->icon->fileName ? std::string(d->icon->fileName) : "(built in)", folder + pictures[i] + ".xpm");
        EXPECT_EQ(d->icon->attributes.width, 24u);
        EXPECT_EQ(d->icon->attributes.height, 24u);
        ASSERT_TRUE(d->insensitiveIcon) << "no greyed picture";
        EXPECT_NE(d->insensitiveIcon->pixmap, (Pixmap)None);
        EXPECT_NE(d->insensitiveIcon->pixmap, d->icon->pixmap);
        EXPECT_EQ(d->insensitiveIcon->attributes.width, 24u);
        unsigned char type = 0;
        XtVaGetValues(buttons[i], XmNlabelType, &type, nullptr);
        EXPECT_TRUE(type == XmPIXMAP || labelText(buttons[i]).empty()) << "a label: " << labelText(buttons[i]);
        EXPECT_TRUE(d->shortHelp && *d->shortHelp) << "its tip stays";
    }
}

void noProcedure(Widget, XtPointer, XtPointer) {}
XtCallbackProc anyAction(const char *) { return noProcedure; }

TEST(ToolBarPictures, MainWindowBarDrawsInstalledPicturesWithGreyedForms)
{
    setenv("TARVEL", TARVEL_TEST_ROOT, 1);
    tvtApp();
    Widget shell = XtVaAppCreateShell("mainToolBar", "Tarvel", topLevelShellWidgetClass, XtDisplay(xjtTopLevel),
                                      XtNwidth, 360, XtNheight, 60, XtNx, 40, XtNy, 40, nullptr);
    Widget form = XtVaCreateManagedWidget("tarvelForm", xmFormWidgetClass, shell, nullptr);
    Widget bar = AppCreateToolBar(form, anyAction);
    ASSERT_TRUE(bar);
    XtRealizeWidget(shell);
    expectPictures(bar, {"new_project", "import_project", "save_project", "edit_file", "run_process",
                         "tools_options"});
    // Save greyed, as without a current project.
    std::vector<Widget> buttons = buttonsOf(bar);
    XjtSetToolBarButtonSensitive(buttons[2], False);
    prjtest::pumpUntil([&] { return tvtViewable(shell); });
    TvtPump(tvtApp(), 300);
    EXPECT_FALSE(TvtScreenshot(XtDisplay(shell), XtWindow(shell), "toolbar_main_window").empty());
    XtDestroyWidget(shell);
    TvtPump(tvtApp(), 50);
}

TEST(ToolBarPictures, ProjectWindowBarDrawsInstalledPicturesWithGreyedForms)
{
    setenv("TARVEL", TARVEL_TEST_ROOT, 1);
    prjtest::OpenedProject demo("demo");
    demo.open("demo.mak", "[Project Options]\n1 = -tb -sb -db\n");
    ProjectWindow *w = demo.window;
    ASSERT_TRUE(w->w.toolBar);
    expectPictures(w->w.toolBar, {"save_project", "add_folder", "add_target", "add_macro", "add_source",
                                  "remove_node", "edit_file", "run_process", "debug_target", "make_node",
                                  "make_target", "tools_options"});
    TvtPump(tvtApp(), 300);
    EXPECT_FALSE(TvtScreenshot(XtDisplay(w->w.shell), XtWindow(w->w.toolBar), "toolbar_project_window").empty());
    EXPECT_FALSE(TvtScreenshot(XtDisplay(w->w.shell), XtWindow(w->w.shell), "toolbar_project_window_whole").empty());
}

} // namespace
