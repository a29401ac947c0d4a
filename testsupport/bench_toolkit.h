// The toolkit of a benchmark that shows windows: the application and its
// top level, realized.
#pragma once

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include "toolkit/init.h"

inline Widget BenchInitToolkit(XtAppContext *app)
{
    static int argc = 1;
    static char arg0[] = "tarvel-bench";
    static char *argv[] = {arg0, nullptr};
    Widget top = XtVaAppInitialize(app, "Tarvel", nullptr, 0, &argc, argv, nullptr, XmNwidth, 200, XmNheight, 100,
                                   nullptr);
    XjtInitialize(*app, top);
    XtRealizeWidget(top);
    return top;
}
