// The "Templates Binding" dialog driven with synthesised clicks: choosing,
// Add, Update, Remove, the default toggle, Insert Tag, read-only global
// templates, and templates dropped on another directory and on a type.
#include "prj_window_fixture.h"

#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <X11/extensions/XTest.h>

#include <filesystem>
#include <sys/stat.h>

#include "base/paths.h"
#include "prjdlgutil.h"
#include "prjtemplates.h"
#include "prjtmpldlg.h"
#include "widgets/ComboBox.h"

using namespace prjtest;

namespace {

// A file that can't be opened reads as an empty string, so a missing file shows up as a failed
// comparison.
std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// PATH needs a slash, since everything before the last one is created as directories. The stream
// is a temporary, so the text is flushed and the file closed when the statement ends.
void writeFile(const std::string &path, const std::string &text)
{
    std::filesystem::create_directories(path.substr(0, path.rfind('/')));
    std::ofstream(path) << text;
}

// Every question put to answerYes, in order. It outlives a single test, so the fixture clears it,
// and so does each step that counts questions.
std::vector<std::string> questions;
// Installed as prjConditProc: it notes the question and returns 1 for yes, so no real dialog opens
// and the tests can check what was asked.
int answerYes(Widget, const char *, int, const char *text)
{
    questions.push_back(text);
    return 1;
}

// The path chooseFile hands back. It has to be set before Add is clicked, because the selection
// runs during that click.
std::string chosenName;
// Installed as prjFileSelectionProc. RESULT works both ways: it comes in holding the proposed
// name, which must contain "/C-New", and goes out holding chosenName. The return value 1 means a
// file was chosen.
int chooseFile(Widget, const char *title, int, const char *, char *, char *, char *result)
{
    EXPECT_STREQ(title, "Select a File Name");
    EXPECT_TRUE(strstr(result, "/C-New")) << result;
    strcpy(result, chosenName.c_str());
    return 1;
}

// A project whose three template directories (Global read-only, Project,
// User) hold templates for C.
struct TemplatesProject : OpenedProject {
    std::string root, home, oldRoot;
    // Saved by the initialiser, before the constructor body points xjtHOME at this project's own
    // home.
    char *oldHome = xjtHOME;
    Widget form = nullptr;
    std::vector<Widget> lists; // types, Global, Project, User

    // The environment, xjtHOME and the template files are all prepared before open() at the end,
    // so the window finds them in place from the start.
    TemplatesProject() : OpenedProject("calc", "/tmp/prjtmpl.XXXXXX")
    {
        readToolConfig();
        prjConditProc = answerYes;
        questions.clear();
        oldRoot = getenv("TARVEL") ? getenv("TARVEL") : "";
        // With no system directory there are three template directories, and the tests count on
        // that when they index the dialog's lists.
        unsetenv("TARVEL_SYSTEM_TEMPLATES");
        root = dir + "/root";
        home = dir + "/home";
        setenv("TARVEL", root.c_str(), 1);
        xjtHOME = const_cast<char *>(home.c_str());
        writeFile(root + "/Templates/g.tpl", "/* global $(USER) */\n");
        writeFile(root + "/Templates/Templates.index",
                  "[Global C]\nFile=g.tpl\nType=*C\nDescription=The global one\n");
        chmod((root + "/Templates/g.tpl").c_str(), 0444);
        chmod((root + "/Templates/Templates.index").c_str(), 0444);
        // Permissions are what make the global templates read-only. The directory comes last
        // because nothing could be created in it afterwards without write permission.
        chmod((root + "/Templates").c_str(), 0555);
        writeFile(dir + "/Templates/p.tpl", "/* project */\n");
        writeFile(dir + "/Templates/Templates.index", "[Project C]\nFile=p.tpl\nType=C\n");
        writeFile(home + "/.tarvel/Templates/u.tpl", "/* user */\n");
        // User C is the default for C and lists INC as well, so a drop on INC can also be tried
        // with a template already bound to it.
        writeFile(home + "/.tarvel/Templates/Templates.index", "[User C]\nFile=u.tpl\nType=*C, INC\n");
        open("Makefile");
    }
    ~TemplatesProject()
    {
        // Files can only be removed from a directory that is writable, so the permission is given
        // back before cleaning up.
        chmod((root + "/Templates").c_str(), 0755);
        if (window && window->self == window && window->w.shell)
            XtDestroyWidget(window->w.shell);
        window = nullptr;
        // Events left over from destroying the shell are handled while the environment and xjtHOME
        // still belong to this project.
        TvtPump(tvtApp(), 100);
        setenv("TARVEL", oldRoot.c_str(), 1);
        // The home string dies after this body, so the global must stop pointing into it here.
        xjtHOME = oldHome;
        prjFileSelectionProc = nullptr;
    }
    // Opens the dialog for TYPE and collects its lists again, so it must run before anything that
    // uses form or lists. A failed ASSERT leaves only this method, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void show(AppFileType *type)
    {
        ASSERT_TRUE(PrjOpenTemplatesDialog(window->w.shell, window, type));
        form = window->w.templatesDialog;
        ASSERT_TRUE(form);
        TvtPump(tvtApp(), 300);
        lists.clear();
        // Matching the widget name as well as the class keeps other lists out. The tests address
        // the result by index, so the count of four checked next guards that order.
        tvtCollectWidgets(form, lists, [](Widget w) { return XmIsList(w) && strcmp(XtName(w), "list") == 0; });
        ASSERT_EQ(lists.size(), 4u);
    }
    // A name such as "*text" matches at any depth below the form; the result is null when there is
    // no such widget.
    Widget child(const char *name) { return XtNameToWidget(form, name); }
    // Finds a button by the label it shows. It gives null when none matches, and click() then
    // fails its assertion.
    Widget pushButton(const char *label)
    {
        std::vector<Widget> found;
        tvtCollectWidgets(form, found, [label](Widget w) { return XmIsPushButton(w) && tvtLabelText(w) == label; });
        return found.empty() ? nullptr : found[0];
    }
    // The labels of a list's items.
    std::vector<std::string> items(Widget list)
    {
        XmStringTable table = nullptr;
        int count = 0;
        // XmNitems hands out the widget's own table, not a copy, so it must not be freed. The text
        // made for each item below is ours and is.
        XtVaGetValues(list, XmNitems, &table, XmNitemCount, &count, nullptr);
        std::vector<std::string> out;
        for (int i = 0; i < count; i++) {
            char *text = static_cast<char *>(XmStringUnparse(table[i], nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT,
                                                             nullptr, 0, XmOUTPUT_ALL));
            out.push_back(text);
            XtFree(text);
        }
        return out;
    }
    // Clicks item POSITION (1-based) of LIST, twice for a double click.
    // PUMP false leaves the events to a waiting dialog's own loop.
    void clickItem(Widget list, int position, int clicks = 1, bool pump = true)
    {
        Position x = 0, y = 0;
        Dimension w = 0, h = 0;
        // This fails for an item scrolled out of view, so a click is never sent to a place where
        // the item does not show.
        ASSERT_TRUE(XmListPosToBounds(list, position, &x, &y, &w, &h));
        XRaiseWindow(XtDisplay(list), XtWindow(XtParent(form)));
        for (int i = 0; i < clicks; i++)
            TvtClick(XtDisplay(list), XtWindow(list), x + 10, y + h / 2);
        if (pump)
            TvtPump(tvtApp(), 150);
    }
    void click(Widget w, bool pump = true)
    {
        ASSERT_TRUE(w);
        tvtClickWidget(w);
        if (pump)
            TvtPump(tvtApp(), 150);
    }
    std::string text() { return PrjTextOf(child("*text")); }
    bool editable(Widget w)
    {
        // XtVaGetValues writes a value of the resource's own type through the pointer, so this has
        // to be a Boolean and not a bool.
        Boolean on = False;
        XtVaGetValues(w, XmNeditable, &on, nullptr);
        return on;
    }
};

// One long session in which each step starts from the files and the selection left by the one
// before, so steps can't be reordered or dropped on their own. The index on disk is compared in
// full after every change to it.
TEST(TemplatesBinding, EditorAddUpdateRemoveDefaultAndTags)
{
    TemplatesProject p;
    ASSERT_NO_FATAL_FAILURE(p.show(AppFileTypeByName("C")));
    ASSERT_EQ(p.window->templatesDirCount, 3);
    std::string userDir = p.home + "/.tarvel/Templates";
    EXPECT_EQ(p.items(p.lists[1]), std::vector<std::string>{"Global C"});
    EXPECT_EQ(p.items(p.lists[2]), std::vector<std::string>{"Project C"});
    EXPECT_EQ(p.items(p.lists[3]), std::vector<std::string>{"User C"});
    EXPECT_TRUE(XtIsManaged(p.child("*Descr")));
    EXPECT_FALSE(XtIsManaged(p.child("*editor"))) << "collapsed at first";
    p.click(p.pushButton("Customize"));
    EXPECT_TRUE(XtIsManaged(p.child("*editor")));
    EXPECT_FALSE(XtIsManaged(p.child("*Descr")));

    // A global template is shown read-only: no default toggle, no Remove,
    // and typing does not change it.
    p.clickItem(p.lists[1], 1);
    EXPECT_EQ(p.text(), "/* global $(USER) */\n");
    EXPECT_EQ(PrjTextOf(p.child("*description")), "The global one");
    EXPECT_FALSE(p.editable(p.child("*text")));
    EXPECT_FALSE(p.editable(p.child("*name")));
    EXPECT_FALSE(XtIsSensitive(p.child("*default")));
    EXPECT_FALSE(XtIsSensitive(p.pushButton("Remove")));
    // The click gives the text field the focus first, so the key would show up in the text if the
    // field took input.
    p.click(p.child("*text"));
    TvtKey(XtDisplay(p.form), "x");
    TvtPump(tvtApp(), 100);
    EXPECT_EQ(p.text(), "/* global $(USER) */\n");

    // Update: the user's template, typed into, stored with its description.
    p.clickItem(p.lists[3], 1);
    EXPECT_TRUE(p.editable(p.child("*text")));
    EXPECT_TRUE(XtIsSensitive(p.child("*default")));
    EXPECT_TRUE(XmToggleButtonGetState(p.child("*default"))) << "the user's default for C";
    EXPECT_FALSE(XtIsSensitive(p.pushButton("Update")));
    XmTextSetInsertionPosition(p.child("*text"), 0);
    p.click(p.child("*text"));
    XmTextSetInsertionPosition(p.child("*text"), 0);
    TvtKey(XtDisplay(p.form), "z");
    TvtPump(tvtApp(), 100);
    XmTextFieldSetString(p.child("*description"), const_cast<char *>("Mine"));
    EXPECT_TRUE(XtIsSensitive(p.pushButton("Update")));
    p.click(p.pushButton("Update"));
    EXPECT_EQ(readFile(userDir + "/u.tpl"), "z/* user */\n");
    EXPECT_EQ(readFile(userDir + "/Templates.index"),
              "# Templates index: 1 items\n\n[User C]\nFile=u.tpl\nType=*C, INC\nDescription=Mine\n");
    // Once stored, the fields match the files again and there is nothing left to update.
    EXPECT_FALSE(XtIsSensitive(p.pushButton("Update")));

    // Insert Tag: an upper-case macro without argument, a lower-case one
    // with the target name.
    Widget tags = XjtComboBoxGetList(p.child("*tags"));
    // The combo box lists macros by description, so the name is first looked up in the macro chain
    // and its description then searched in the list. XmListItemPos gives 0 for an item that is not
    // there.
    auto insert = [&](const char *macro) {
        XmString *table = nullptr;
        int count = 0, at = 0;
        XtVaGetValues(tags, XmNitems, &table, XmNitemCount, &count, nullptr);
        for (templ_macro *m = PrjTemplateMacros(); m; m = m->next)
            if (strcmp(m->name, macro) == 0) {
                XmString s = XmStringCreateLocalized(const_cast<char *>(m->description));
                at = XmListItemPos(tags, s);
                XmStringFree(s);
            }
        ASSERT_GT(at, 0) << macro;
        // False selects without running the list's callbacks, so the text is changed by the button
        // alone.
        XmListSelectPos(tags, at, False);
        // Inserting at the start makes the result a fixed prefix: USER gives "$(USER)z", and upper
        // then goes in front of that.
        XmTextSetInsertionPosition(p.child("*text"), 0);
        p.click(p.pushButton("Insert Tag:"));
    };
    insert("USER");
    EXPECT_EQ(p.text().substr(0, 8), "$(USER)z");
    insert("upper");
    EXPECT_EQ(p.text().substr(0, 19), "$(upper $@)$(USER)z");

    // A press in a list with unsaved changes asks first.
    questions.clear();
    p.clickItem(p.lists[3], 1);
    // The inserted tags were never stored, so even a click on the template already shown has to
    // ask. The answer is yes and they are discarded.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Do you really want to discard changes?");

    // Add: named, a file chosen in the user's directory, bound to C.
    XmListDeselectAllItems(p.lists[3]);
    XmTextFieldSetString(p.child("*name"), const_cast<char *>("  Second "));
    // An empty description leaves the Description line out of the index.
    XmTextFieldSetString(p.child("*description"), const_cast<char *>(""));
    XmTextSetString(p.child("*text"), const_cast<char *>("second\n"));
    EXPECT_TRUE(XtIsSensitive(p.pushButton("Add")));
    chosenName = userDir + "/second.tpl";
    prjFileSelectionProc = chooseFile;
    p.click(p.pushButton("Add"));
    EXPECT_EQ(readFile(chosenName), "second\n");
    EXPECT_EQ(readFile(userDir + "/Templates.index"),
              "# Templates index: 2 items\n\n[User C]\nFile=u.tpl\nType=*C, INC\nDescription=Mine\n\n"
              "[Second]\nFile=second.tpl\nType=C\n");
    // The list is sorted while the index file keeps the order of adding: Second is last in the
    // file but item 1 here. The clicks on item 1 that follow therefore hit Second.
    EXPECT_EQ(p.items(p.lists[3]), (std::vector<std::string>{"Second", "User C"}));

    // The default toggle moves the mark for C to the selected template.
    p.clickItem(p.lists[3], 1);
    EXPECT_FALSE(XmToggleButtonGetState(p.child("*default")));
    // The toggle alone writes nothing; the index changes with the Update below.
    p.click(p.child("*default"));
    EXPECT_TRUE(XmToggleButtonGetState(p.child("*default")));
    p.click(p.pushButton("Update"));
    EXPECT_TRUE(XtIsSensitive(p.child("*default")));
    EXPECT_TRUE(XmToggleButtonGetState(p.child("*default")));
    // A type has one default per directory, so giving the star for C to Second takes it from User
    // C.
    EXPECT_EQ(readFile(userDir + "/Templates.index"),
              "# Templates index: 2 items\n\n[User C]\nFile=u.tpl\nType=C, INC\nDescription=Mine\n\n"
              "[Second]\nFile=second.tpl\nType=*C\n");
    const char *name = nullptr;
    // Global C is starred for C as well, but the user's directory is asked first.
    EXPECT_EQ(std::string(PrjDefaultTemplate(p.window, AppFileTypeByName("C"), &name)), chosenName);
    TvtPump(tvtApp(), 200);
    TvtScreenshot(XtDisplay(p.form), XtWindow(XtParent(p.form)), "prj_templates_binding");

    // Remove, after the question.
    questions.clear();
    p.clickItem(p.lists[3], 1);
    p.click(p.pushButton("Remove"));
    // A count of one also shows that the click on the list asked nothing, since there were no
    // unsaved changes.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Are you sure you want to delete this template?");
    EXPECT_FALSE(std::filesystem::exists(chosenName));
    // Both the file and its entry are gone. The star is not handed back: User C stays bound to C
    // without being its default.
    EXPECT_EQ(readFile(userDir + "/Templates.index"),
              "# Templates index: 1 items\n\n[User C]\nFile=u.tpl\nType=C, INC\nDescription=Mine\n");
    EXPECT_EQ(p.items(p.lists[3]), std::vector<std::string>{"User C"});

    // Add with an empty name rings the bell and writes nothing.
    XmListDeselectAllItems(p.lists[3]);
    // A name of blanks counts as empty, just as the blanks around "  Second " were cut off
    // earlier.
    XmTextFieldSetString(p.child("*name"), const_cast<char *>("   "));
    p.click(p.pushButton("Add"));
    EXPECT_EQ(p.items(p.lists[3]), std::vector<std::string>{"User C"});
}

// Steps run from a timer while the dialog waits for its answer.
struct Script {
    std::vector<std::function<void()>> steps;
    size_t next = 0;
    // The timer keeps the address of this object, so it must stay where it is until its last step
    // has run. The tests declare it just before the blocking dialog call, whose event loop then
    // fires the timer.
    explicit Script(std::vector<std::function<void()>> s) : steps(std::move(s))
    {
        XtAppAddTimeOut(tvtApp(), 300, tick, this);
    }
    // Runs one step and sets the next timer only after that step has returned, so steps never
    // overlap. After the last one no timer is left pointing at the object.
    static void tick(XtPointer closure, XtIntervalId *)
    {
        auto *self = static_cast<Script *>(closure);
        if (self->next < self->steps.size())
            self->steps[self->next++]();
        if (self->next < self->steps.size())
            XtAppAddTimeOut(tvtApp(), 200, tick, self);
    }
};

TEST(TemplatesBinding, ChoosingByOkDoubleClickAndCancel)
{
    TemplatesProject p;
    ASSERT_NO_FATAL_FAILURE(p.show(AppFileTypeByName("C")));
    // show() left the dialog open; it is hidden so that PrjTemplatesDialog starts from a closed
    // one. The widgets collected from it stay valid, because the same dialog is used again.
    XtUnmanageChild(p.form);
    std::vector<Widget> buttons = {p.pushButton("OK"), p.pushButton("Cancel")};
    ASSERT_TRUE(buttons[0] && buttons[1]);
    char *name = nullptr;

    // The user's default is current but not selected: OK rings the bell
    // and the dialog stays; a double click on the project's template
    // chooses it.
    Script doubleClick({[&] { p.click(buttons[0], false); },
                        [&] {
                            EXPECT_TRUE(XtIsManaged(p.form)) << "OK without a selection";
                            p.clickItem(p.lists[2], 1, 2, false);
                        }});
    // Blocks until a template is chosen or the dialog is dismissed. The file and the name come
    // back as heap strings, which the caller releases with XtFree.
    char *file = PrjTemplatesDialog(p.window->w.shell, p.window, AppFileTypeByName("C"), &name);
    ASSERT_TRUE(file);
    EXPECT_EQ(std::string(file), p.dir + "/Templates/p.tpl");
    EXPECT_STREQ(name, "Project C");
    XtFree(file);
    XtFree(name);
    EXPECT_FALSE(XtIsManaged(p.form)) << "hidden between uses";

    // A single click only selects; it takes OK to choose. Events are not pumped inside the steps
    // because the dialog's own loop is already running.
    Script ok({[&] { p.clickItem(p.lists[1], 1, 1, false); }, [&] { p.click(buttons[0], false); }});
    file = PrjTemplatesDialog(p.window->w.shell, p.window, AppFileTypeByName("C"), &name);
    ASSERT_TRUE(file);
    EXPECT_EQ(std::string(file), p.root + "/Templates/g.tpl");
    EXPECT_STREQ(name, "Global C");
    XtFree(file);
    XtFree(name);

    Script cancel({[&] { p.click(buttons[1], false); }});
    EXPECT_EQ(PrjTemplatesDialog(p.window->w.shell, p.window, AppFileTypeByName("C"), &name), nullptr);
    // The variable still held the pointer freed above, so null here shows that the call resets it
    // when nothing is chosen.
    EXPECT_EQ(name, nullptr);

    // Closed by the window manager: none, and the dialog comes back.
    Widget shell = XtParent(p.form);
    Script close({[&] { TvtCloseWindow(XtDisplay(shell), XtWindow(shell)); }});
    EXPECT_EQ(PrjTemplatesDialog(p.window->w.shell, p.window, AppFileTypeByName("C"), &name), nullptr);
    // Uses the list widgets collected at the start, so this also shows that closing the window did
    // not destroy them.
    Script again({[&] { p.clickItem(p.lists[3], 1, 2, false); }});
    file = PrjTemplatesDialog(p.window->w.shell, p.window, AppFileTypeByName("C"), &name);
    ASSERT_TRUE(file);
    EXPECT_STREQ(name, "User C");
    XtFree(file);
    XtFree(name);
}

// Drags item 1 of FROM with the middle button to (TX, TY) of TO. The drag
// runs its own event loop from the press on, so the moves and the release
// come from timers that fire inside it. True when TO was stippled just
// before the release.
bool middleDrag(Widget from, Widget to, int tx, int ty)
{
    Display *dpy = XtDisplay(from);
    auto rootPoint = [&](Widget w, int x, int y) {
        Window child;
        int rx = 0, ry = 0;
        // The child window must be passed even though nobody reads it. Root coordinates are needed
        // because the fake motion events are given in screen positions.
        XTranslateCoordinates(dpy, XtWindow(w), DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
        return std::pair<int, int>(rx, ry);
    };
    Position x = 0, y = 0;
    Dimension w = 0, h = 0;
    EXPECT_TRUE(XmListPosToBounds(from, 1, &x, &y, &w, &h));
    auto start = rootPoint(from, x + 10, y + h / 2);
    auto end = rootPoint(to, tx, ty);
    struct Step {
        Display *dpy;
        int x, y;
        bool release;
    };
    // Static because the timer callback is a plain function pointer and its lambda can't capture
    // anything. They keep their values between calls, so all are set afresh below.
    static std::vector<Step> steps;
    static size_t next;
    static Widget target;
    static bool stippled, done;
    steps.clear();
    // Eight even moves along a straight line. From x 100 to 180 they give 110, 120 and so on;
    // multiplying before dividing makes the eighth land exactly on the end point.
    for (int i = 1; i <= 8; i++)
        steps.push_back({dpy, start.first + (end.first - start.first) * i / 8,
                         start.second + (end.second - start.second) * i / 8, false});
    steps.push_back({dpy, end.first, end.second, true});
    next = 0;
    target = to;
    stippled = done = false;
    // The callback gets its own address as closure, which is how it can set the timer for the next
    // step without capturing itself.
    XtTimerCallbackProc run = [](XtPointer closure, XtIntervalId *) {
        Step &s = steps[next++];
        Pixmap under = XmUNSPECIFIED_PIXMAP;
        XtVaGetValues(target, XmNbackgroundPixmap, &under, nullptr);
        // Looked at only in the release step and before the release is sent, while the drag still
        // hovers over the target.
        stippled = stippled || (s.release && under != XmUNSPECIFIED_PIXMAP);
        if (s.release)
            XTestFakeButtonEvent(s.dpy, 2, False, CurrentTime);
        else
            XTestFakeMotionEvent(s.dpy, DefaultScreen(s.dpy), s.x, s.y, CurrentTime);
        // Sends the fake event out at once; otherwise it could sit in the client's buffer while
        // the drag waits for it.
        XFlush(s.dpy);
        if (next < steps.size())
            XtAppAddTimeOut(tvtApp(), 60, reinterpret_cast<XtTimerCallbackProc>(closure), closure);
        else
            done = true;
    };
    // Set before the button goes down, because once the press is handled the drag's loop has
    // control and nothing after it here would run in time.
    XtAppAddTimeOut(tvtApp(), 150, run, reinterpret_cast<XtPointer>(run));
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), start.first, start.second, CurrentTime);
    XTestFakeButtonEvent(dpy, 2, True, CurrentTime);
    XFlush(dpy);
    // Handles the press and, through it, the whole drag. The few passes after it let the drop
    // itself finish before the caller looks at files and lists.
    EXPECT_TRUE(pumpUntil([] { return done; }));
    for (int i = 0; i < 5; i++)
        runWorkProcs();
    return stippled;
}

// Real drags with the middle button: from the global list onto the
// project's list the template is copied there; from the project's list
// onto a type it is bound to that type.
TEST(TemplatesBinding, DragsCopyBetweenListsAndBindToAType)
{
    TemplatesProject p;
    ASSERT_NO_FATAL_FAILURE(p.show(AppFileTypeByName("C")));
    XRaiseWindow(XtDisplay(p.form), XtWindow(XtParent(p.form)));
    TvtPump(tvtApp(), 200);
    EXPECT_TRUE(middleDrag(p.lists[1], p.lists[2], 30, 40)) << "the target list is stippled under the drag";
    std::string copied = p.dir + "/Templates/g.tpl";
    EXPECT_EQ(readFile(copied), "/* global $(USER) */\n");
    // Global C is "*C" in its own index but arrives as a plain C, so a copied template does not
    // become a default.
    EXPECT_EQ(readFile(p.dir + "/Templates/Templates.index"),
              "# Templates index: 2 items\n\n[Project C]\nFile=p.tpl\nType=C\n\n"
              "[Global C]\nFile=g.tpl\nType=C\nDescription=The global one\n");
    EXPECT_EQ(p.items(p.lists[2]), (std::vector<std::string>{"Global C", "Project C"}));
    Pixmap under = 0;
    XtVaGetValues(p.lists[2], XmNbackgroundPixmap, &under, nullptr);
    EXPECT_EQ(under, (Pixmap)XmUNSPECIFIED_PIXMAP) << "and plain again after the drop";

    // The types pane shows after Customize; "Project C" goes onto INC.
    p.click(p.pushButton("Customize"));
    AppFileType *inc = AppFileTypeByName("INC");
    std::vector<std::string> types = p.items(p.lists[0]);
    // The types list shows a type's description, or its name when it has none, so the same choice
    // is made to find the row.
    auto at = std::find(types.begin(), types.end(), std::string(inc->description ? inc->description : inc->name));
    ASSERT_NE(at, types.end());
    Position x = 0, y = 0;
    Dimension w = 0, h = 0;
    ASSERT_TRUE(XmListPosToBounds(p.lists[0], (int)(at - types.begin()) + 1, &x, &y, &w, &h));
    // middleDrag always takes item 1, and in the sorted project list that is now Global C, so this
    // is the entry that gains INC below.
    middleDrag(p.lists[2], p.lists[0], x + 10, y + h / 2);
    EXPECT_EQ(readFile(p.dir + "/Templates/Templates.index"),
              "# Templates index: 2 items\n\n[Project C]\nFile=p.tpl\nType=C\n\n"
              "[Global C]\nFile=g.tpl\nType=C, INC\nDescription=The global one\n");
}

// A template dropped on another directory's list is copied there; on its
// own list nothing happens; dropped on a type it is bound to it once.
TEST(TemplatesBinding, DropCopiesAndBinds)
{
    // Calls the drop handler directly with the text a drag would carry, so no pointer events are
    // involved and the return value can be checked.
    TemplatesProject p;
    ASSERT_NO_FATAL_FAILURE(p.show(AppFileTypeByName("C")));
    // The directories run global, project, user, one index lower than their lists, since list 0
    // holds the types.
    TemplatesIndex *global = p.window->templatesDirs[0];
    ASSERT_EQ(global->entryCount, 1);
    std::string text = PrjTemplateDragText(global->entries[0]);
    std::string userDir = p.home + "/.tarvel/Templates";

    EXPECT_EQ(PrjTemplateDropped(p.lists[3], text.data(), text.size(), 0), 1);
    EXPECT_EQ(readFile(userDir + "/g.tpl"), "/* global $(USER) */\n");
    EXPECT_EQ(p.items(p.lists[3]), (std::vector<std::string>{"Global C", "User C"}));
    EXPECT_EQ(PrjTemplateDropped(p.lists[1], text.data(), text.size(), 0), 0) << "its own directory";
    // The extra field in front makes the first one a relative path and the total six, so the text
    // is refused and nothing is copied.
    std::string bad = "relative|" + text;
    EXPECT_EQ(PrjTemplateDropped(p.lists[2], bad.data(), bad.size(), 0), 0);

    // Bound to the type at the drop position, once.
    std::string userText = PrjTemplateDragText(p.window->templatesDirs[2]->entries[0]);
    // Entries keep the order of the index file. The user's entry 0 is still User C, although the
    // sorted list now shows Global C first.
    std::string projectText = PrjTemplateDragText(p.window->templatesDirs[1]->entries[0]);
    std::vector<std::string> types = p.items(p.lists[0]);
    AppFileType *inc = AppFileTypeByName("INC");
    auto at = std::find(types.begin(), types.end(), std::string(inc->description ? inc->description : inc->name));
    ASSERT_NE(at, types.end());
    // List positions start at 1, so the offset in the vector is one less than the position passed
    // to the drop.
    int position = (int)(at - types.begin()) + 1;
    EXPECT_EQ(PrjTemplateDropped(p.lists[0], projectText.data(), projectText.size(), position), 1);
    EXPECT_EQ(readFile(p.dir + "/Templates/Templates.index"),
              "# Templates index: 1 items\n\n[Project C]\nFile=p.tpl\nType=C, INC\n");
    // INC is listed by now, so the second drop returns 0 for no change.
    EXPECT_EQ(PrjTemplateDropped(p.lists[0], projectText.data(), projectText.size(), position), 0);
    EXPECT_EQ(PrjTemplateDropped(p.lists[0], userText.data(), userText.size(), position), 0) << "lists INC";
}

} // namespace
