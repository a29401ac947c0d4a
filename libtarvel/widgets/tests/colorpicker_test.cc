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
#include <vector>
#include <Xm/PushB.h>

#include "toolkit/init.h"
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
  static int to255i(float f) { return (int)(f * 255 + 0.5f); }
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

  // A press outside the wheel changes nothing; the value bar sets the value.
  TvtClick(dpy, XtWindow(cp->wheel), 2, 2);
  TvtPump(app, 100);
  expectRed("press outside");
  TvtClick(dpy, XtWindow(cp->valueBar), 5, cp->valueBar->core.height / 2);
  TvtPump(app, 100);
  EXPECT_NEAR(cp->value, 0.5f, 0.02f);
  EXPECT_NEAR(cp->red, 0.5f, 0.02f);
  EXPECT_EQ(cp->green, 0.0f);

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

  // The first entry of the names box gives that entry's colour.
  XjtComboBoxSelectPos(cp->namesBox, 1, True);
  TvtPump(app, 30);
  EXPECT_EQ(to255i(cp->red), cp->names[0].red);
  EXPECT_EQ(to255i(cp->green), cp->names[0].green);
  EXPECT_EQ(to255i(cp->blue), cp->names[0].blue);
  EXPECT_EQ(ColorPickerCurrentName(cp), 0);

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
  // In hexadecimal units only hexadecimal digits go in, upper case; a text
  // of more than two characters takes no more.
  XjtComboBoxSelectPos(cp->unitsBox, 2, True);
  XmTextFieldSetString(cp->texts[CP_GREEN], (char *)"");
  XmTextFieldInsert(cp->texts[CP_GREEN], 0, (char *)"g");
  EXPECT_EQ(text(CP_GREEN), "");
  XmTextFieldInsert(cp->texts[CP_GREEN], 0, (char *)"8f");
  EXPECT_EQ(text(CP_GREEN), "8F");
  EXPECT_EQ((int)(cp->green * 255 + 0.5f), 0x8f);
  XmTextFieldInsert(cp->texts[CP_GREEN], 2, (char *)"1");
  EXPECT_EQ(text(CP_GREEN), "8F1");
  EXPECT_EQ((int)(cp->green * 255), 255);  // limited to 255
  XmTextFieldInsert(cp->texts[CP_GREEN], 3, (char *)"2");
  EXPECT_EQ(text(CP_GREEN), "8F1");
  // A typed hue moves the colour: 120 is green.
  XmTextFieldSetString(cp->texts[CP_HUE], (char *)"120");
  TvtPump(app, 30);
  EXPECT_EQ((int)(cp->green * 255), 255);
  EXPECT_EQ((int)(cp->red * 255), 0);
}

namespace {
std::vector<ColorPickerCallbackStruct> answers;
void answered(Widget, XtPointer, XtPointer call) { answers.push_back(*(ColorPickerCallbackStruct *)call); }

Widget actionButton(Widget dialog, int index) {
  Widget area = XtNameToWidget(dialog, "*xjtActionArea");
  WidgetList children = nullptr;
  Cardinal n = 0;
  if (area) XtVaGetValues(area, XmNchildren, &children, XmNnumChildren, &n, NULL);
  for (Cardinal i = 0, k = 0; i < n; i++)
    if (XmIsPushButton(children[i]) && (int)k++ == index) return children[i];
  return nullptr;
}
}  // namespace

// Last in this file: it makes the toolkit's own top-level window.
TEST_F(ColorPickerTest, DialogAnswersWithTheColourAndIsMadeAgainAfterTheWindowClosed) {
  Widget top = XtVaAppCreateShell("cptop", "Tarvel", topLevelShellWidgetClass, dpy, XmNwidth, 10, XmNheight, 10,
                                  XmNmappedWhenManaged, False, NULL);
  XtRealizeWidget(top);
  XjtInitialize(app, top);
  XColor colour = {};
  colour.red = 0xffff;
  XtCallbackRec callback = {answered, nullptr};
  Widget handle = nullptr;
  answers.clear();
  EXPECT_EQ(XjtColorPicker(top, &callback, &handle, &colour), 1);
  TvtPump(app, 300);
  ASSERT_NE(handle, nullptr);
  Widget pane = XtNameToWidget(handle, "*colorPickerPane");
  ASSERT_NE(pane, nullptr);
  ColorPickerRec *dcp = nullptr;
  XtVaGetValues(pane, XmNuserData, &dcp, NULL);
  ASSERT_NE(dcp, nullptr);
  EXPECT_EQ((int)(dcp->red * 255), 255);
  EXPECT_EQ((int)(dcp->green * 255), 0);
  EXPECT_FALSE(TvtScreenshot(dpy, XtWindow(XtParent(handle)), "colorpicker_dialog").empty());
  ColorPickerSetRGB(dcp, 0, 1, 0);
  Widget ok = actionButton(handle, 0), cancel = actionButton(handle, 1);
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(cancel, nullptr);
  XtCallCallbacks(ok, XmNactivateCallback, nullptr);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].code, 31);
  EXPECT_EQ(answers[0].colour, &colour);
  EXPECT_EQ(colour.red, 0);
  EXPECT_EQ(colour.green, 0xffff);
  EXPECT_EQ(colour.flags, DoRed | DoGreen | DoBlue);
  XtCallCallbacks(cancel, XmNactivateCallback, nullptr);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1].code, 32);
  // Asked again with the handle: the same dialog, now with the new colour.
  Widget same = handle;
  colour.red = 0xffff, colour.green = 0xffff, colour.blue = 0;
  XjtColorPicker(top, &callback, &handle, &colour);
  EXPECT_EQ(handle, same);
  EXPECT_EQ((int)(dcp->blue * 255), 0);
  EXPECT_EQ((int)(dcp->red * 255), 255);
  // The window manager's close destroys it; the handle no longer names it.
  Widget shell = XtParent(handle);
  XClientMessageEvent ev = {};
  ev.type = ClientMessage;
  ev.window = XtWindow(shell);
  ev.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.format = 32;
  ev.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  ev.data.l[1] = CurrentTime;
  XSendEvent(dpy, XtWindow(shell), False, NoEventMask, (XEvent *)&ev);
  TvtPump(app, 300);
  EXPECT_EQ(handle, nullptr);
  XtDestroyWidget(top);
}
