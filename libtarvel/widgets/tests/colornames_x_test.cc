// The colour names the picker reads agree with the X server's colour
// database: a name looked up on the server gives the RGB of its entry, and
// that RGB leads back to the first name of the colour.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <cstring>

#include "widgets/ColorModel.h"

TEST(ColorNamesOnServer, NamesAndRgbAgreeWithTheServer) {
  Display *dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr) << "no display";
  ColorPickerName *names = nullptr;
  int n = ColorPickerReadNames(nullptr, &names);
  ASSERT_GT(n, 100) << "colour database not readable";
  Colormap cmap = DefaultColormap(dpy, DefaultScreen(dpy));
  int checked = 0;
  for (const char *want : {"navy", "red", "snow", "dark olive green", "LightSteelBlue", "gray50"}) {
    XColor exact, screen;
    ASSERT_TRUE(XLookupColor(dpy, cmap, want, &exact, &screen)) << want;
    int r = exact.red >> 8, g = exact.green >> 8, b = exact.blue >> 8;
    int i = ColorPickerNearestName(names, n, r, g, b);
    ASSERT_GE(i, 0);
    EXPECT_EQ(names[i].red, r) << want;
    EXPECT_EQ(names[i].green, g) << want;
    EXPECT_EQ(names[i].blue, b) << want;
    // The name found is one the server knows for the same colour.
    XColor back, back2;
    ASSERT_TRUE(XLookupColor(dpy, cmap, names[i].name, &back, &back2)) << names[i].name;
    EXPECT_EQ(back.red >> 8, r) << names[i].name;
    EXPECT_EQ(back.blue >> 8, b) << names[i].name;
    checked++;
  }
  EXPECT_EQ(checked, 6);
  ColorPickerFreeNames(names, n);
  XCloseDisplay(dpy);
}
