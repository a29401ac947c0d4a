// tarvel: start-up of the IDE.
//
// The projects manager and the project windows are built on top of this
// start-up as they are written; until then the program opens a plain main
// window that names the project it was given.
#include <Xm/Label.h>
#include <Xm/MainW.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

extern "C" const char *XjtLibraryVersion(void);
extern "C" const char *BrevLibraryVersion(void);

static const char *usageText =
    "usage: tarvel [Xt options] [-help] [-version] [project]\n";

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        if (strcasecmp(argv[i], "-help") == 0) {
            fputs(usageText, stdout);
            return 0;
        }
        if (strcasecmp(argv[i], "-version") == 0) {
            printf("tarvel %s (libtarvel %s, libbrev %s)\n", "0.1.0", XjtLibraryVersion(),
                   BrevLibraryVersion());
            return 0;
        }
    }

    XtAppContext app;
    Widget top = XtVaOpenApplication(&app, "Tarvel", nullptr, 0, &argc, argv, nullptr,
                                     applicationShellWidgetClass, XmNwidth, 480, XmNheight, 200,
                                     nullptr);
    const char *project = argc > 1 ? argv[1] : "(no project)";
    char text[1024];
    snprintf(text, sizeof text, "tarvel %s\nProject: %s\n(the projects manager is not built yet)",
             "0.1.0", project);
    Widget main = XmCreateMainWindow(top, (char *)"main", nullptr, 0);
    XmString xs = XmStringCreateLocalized(text);
    Widget label = XtVaCreateManagedWidget("label", xmLabelWidgetClass, main, XmNlabelString, xs,
                                           nullptr);
    XmStringFree(xs);
    XtVaSetValues(main, XmNworkWindow, label, nullptr);
    XtManageChild(main);
    XtRealizeWidget(top);
    XtAppMainLoop(app);
    return 0;
}
