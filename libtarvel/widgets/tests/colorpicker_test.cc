// The colour picker on the test display: a colour chosen on the wheel, by
// the scales, by name and grabbed from a pixel of the screen gives the same
// red, green and blue and the same name.
#include <gtest/gtest.h>
#include <Xm/XmP.h>
#include <Xm/Form.h>
#include <Xm/Scale.h>
#include <Xm/TextF.h>
#include <cstring>
#include <string>

#include "widgets/ColorPicker.h"
#include "widgets/ComboBox.h"
#include "xtest_support.h"

static XtAppContext app;
static Display *dpy;

class ColorPickerTest : public ::testing::Test {
 protected:
  Widget shell = nullptr, target = nullptr;
  ColorPickerRec *cp = nullptr;
  void SetUp() override {
    if (!app) {
      XtToolkitInitialize();
      app = XtCreateApplicationContext();
      int argc = 1;
      static char name[] = "colorpicker_test";
      char *argv[] = {name, nullptr};
      dpy = XtOpenDisplay(app, nullptr, "colorpicker_test", "Tarvel", nullptr, 0, &argc, argv);
    }
    ASSERT_NE(dpy, nullptr) << "no display";
    shell = XtVaAppCreateShell("picker", "Tarvel", topLevelShellWidgetClass, dpy, XmNx, 10, XmNy, 10, NULL);
    Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, NULL);
    cp = ColorPicker(form, None, nullptr);
    XtRealizeWidget(shell);
    TvtPump(app, 300);
    // A window painted in the colour named "red", to grab it from the screen.
    XColor red, exact;
    XAllocNamedColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), "red", &red, &exact);
    target = XtVaAppCreateShell("target", "Tarvel", topLevelShellWidgetClass, dpy, XmNx, 700, XmNy, 10, XmNwidth,
                                60, XmNheight, 60, XmNbackground, red.pixel, NULL);
    XtRealizeWidget(target);
    TvtPump(app, 200);
  }
  void TearDown() override {
    if (shell) XtDestroyWidget(shell);
    if (target) XtDestroyWidget(target);
    if (cp) {
      ColorPickerFreeNames(cp->names, cp->nameCount);
      XtFree((char *)cp);
    }
    TvtPump(app, 30);
  }
  void expectRed(const char *how) {
    EXPECT_EQ((int)(cp->red * 255), 255) << how;
    EXPECT_EQ((int)(cp->green * 255), 0) << how;
    EXPECT_EQ((int)(cp->blue * 255), 0) << how;
    int n = ColorPickerCurrentName(cp);
    ASSERT_GE(n, 0) << how;
    EXPECT_STREQ(cp->names[n].name, "red") << how;
    EXPECT_EQ(XmScaleGetValue_(cp->scales[CP_RED]), 255) << how;
  }
  static int XmScaleGetValue_(Widget scale) {
    int v = -1;
    XmScaleGetValue(scale, &v);
    return v;
  }
  void white() { ColorPickerSetRGB(cp, 1, 1, 1); }
};

static void grabSteps(XtPointer closure, XtIntervalId *) {
  Widget target = (Widget)closure;
  TvtClick(XtDisplay(target), XtWindow(target), 30, 30);
}

TEST_F(ColorPickerTest, WheelScalesNameAndGrabAgreeOnRed) {
  ASSERT_GT(cp->nameCount, 0) << "no colour database";
  // The top of the wheel's rim: hue 0, full saturation, value 1.
  white();
  int cx = 1 + (cp->wheel->core.width - 2) / 2;
  TvtClick(dpy, XtWindow(cp->wheel), cx, 1);
  TvtPump(app, 150);
  expectRed("wheel");
  EXPECT_FALSE(TvtScreenshot(dpy, XtWindow(shell), "colorpicker_red").empty());

  // Scales: green and blue down to 0.
  white();
  for (int i : {CP_GREEN, CP_BLUE}) {
    XmScaleSetValue(cp->scales[i], 0);
    XmScaleCallbackStruct cbs = {};
    cbs.reason = XmCR_VALUE_CHANGED;
    cbs.value = 0;
    XtCallCallbacks(cp->scales[i], XmNvalueChangedCallback, &cbs);
  }
  expectRed("scales");

  // By name from the names box.
  white();
  int position = 0;
  for (int i = 0; i < cp->nameCount; i++)
    if (strcmp(cp->names[i].name, "red") == 0) position = i + 1;
  ASSERT_GT(position, 0);
  XjtComboBoxSelectPos(cp->namesBox, position, True);
  TvtPump(app, 50);
  expectRed("name");

  // Grabbed from the red window on the screen.
  white();
  XtAppAddTimeOut(app, 100, grabSteps, target);
  ColorPickerGrab(cp);
  expectRed("grab");
}

TEST_F(ColorPickerTest, UnitsOfTheChannelTexts) {
  ColorPickerSetRGB(cp, 1, 0, 0);
  auto text = [&](int i) {
    char *s = XmTextFieldGetString(cp->texts[i]);
    std::string r = s;
    XtFree(s);
    return r;
  };
  EXPECT_EQ(text(CP_RED), "255");
  XjtComboBoxSelectPos(cp->unitsBox, 2, True);  // hexadecimal
  EXPECT_EQ(text(CP_RED), "FF");
  EXPECT_EQ(text(CP_GREEN), "00");
  XjtComboBoxSelectPos(cp->unitsBox, 3, True);  // percent
  EXPECT_EQ(text(CP_RED), "100");
  EXPECT_EQ(text(CP_BLUE), "000");
  // A typed hue moves the colour: 120 is green.
  XmTextFieldSetString(cp->texts[CP_HUE], (char *)"120");
  TvtPump(app, 30);
  EXPECT_EQ((int)(cp->green * 255), 255);
  EXPECT_EQ((int)(cp->red * 255), 0);
}
