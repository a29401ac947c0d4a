// Busy lamps blink between their two colours while on, stop in the off
// colour, and stop by themselves once their parent is unmanaged.
#include <gtest/gtest.h>

#include <Xm/DrawnB.h>
#include <Xm/Form.h>

#include "busylamp.h"
#include "cnf_testutil.h"

#include <set>

namespace {

TEST(BusyLamp, BlinksWhileOnStopsOffAndWithAnUnmanagedParent)
{
    Widget top = tvtTop();
    Widget shell = XtVaCreatePopupShell("lamps", topLevelShellWidgetClass, top, XmNwidth, 60, XmNheight, 30, nullptr);
    Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, nullptr);
    Widget w = XtVaCreateManagedWidget("lamp", xmDrawnButtonWidgetClass, form, XmNwidth, 20, XmNheight, 20, nullptr);
    XtPopup(shell, XtGrabNone);
    appBusyLampLook = {50, 11, 22, True};
    AppBusyLamp lamp{w, 0, False};

    AppBusyLampOn(&lamp);
    EXPECT_TRUE(lamp.on);
    EXPECT_TRUE(lamp.timer);
    std::set<Pixel> seen;
    for (int i = 0; i < 6; i++) {
        Pixel p = 0;
        XtVaGetValues(w, XmNbackground, &p, nullptr);
        seen.insert(p);
        TvtPump(tvtApp(), 60);
    }
    EXPECT_EQ(seen, (std::set<Pixel>{11, 22}));

    AppBusyLampOff(&lamp);
    EXPECT_FALSE(lamp.on);
    EXPECT_FALSE(lamp.timer);
    Pixel p = 0;
    XtVaGetValues(w, XmNbackground, &p, nullptr);
    EXPECT_EQ(p, 22u);

    // A lamp without widget does nothing; one whose parent goes stops.
    AppBusyLamp none{};
    AppBusyLampOn(&none);
    EXPECT_FALSE(none.on);
    AppBusyLampOn(&lamp);
    XtUnmanageChild(form);
    TvtPump(tvtApp(), 200);
    EXPECT_FALSE(lamp.timer);
    XtDestroyWidget(shell);
    appBusyLampLook = {400, 0, 0, False};
}

} // namespace
