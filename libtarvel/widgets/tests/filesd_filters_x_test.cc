// The filter list on the root window property: put by one client, read by
// another, replaced, removed, and turned into filter sets.
#include <gtest/gtest.h>
#include <X11/Intrinsic.h>
#include <X11/Xatom.h>

#include "widgets/FileSDFilters.h"
#include "widgets/FileSDScan.h"

TEST(FileSDFiltersProperty, ListGoesFromOneClientToAnother) {
  Display *writer = XOpenDisplay(nullptr), *reader = XOpenDisplay(nullptr);
  ASSERT_NE(writer, nullptr) << "no display";
  ASSERT_NE(reader, nullptr);
  Screen *ws = DefaultScreenOfDisplay(writer), *rs = DefaultScreenOfDisplay(reader);
  XmFileSDPutFiltersProperty(ws, "All source files|*.c;*.h|All files|*");
  XSync(writer, False);  // the reader is another connection: wait until the server has it
  char *text = XmFileSDGetFiltersProperty(rs);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "All source files|*.c;*.h|All files|*");
  XmFileSDPatternSets sets = {};
  EXPECT_EQ(XmFileSDBuildPatternSets(&sets, "", text, NULL), 2);
  EXPECT_STREQ(sets.sets[1].patternText, "*.c; *.h");
  XmFileSDFreePatternSets(&sets);
  XtFree(text);

  XmFileSDPutFiltersProperty(ws, "Makefiles|Makefile;*.mak");  // replaces
  XSync(writer, False);
  text = XmFileSDGetFiltersProperty(rs);
  EXPECT_STREQ(text, "Makefiles|Makefile;*.mak");
  XtFree(text);

  // A value of another type is not a filter list.
  Atom prop = XInternAtom(writer, XmFILESD_FILTERS_PROPERTY, False);
  long number = 7;
  XChangeProperty(writer, RootWindowOfScreen(ws), prop, XA_INTEGER, 32, PropModeReplace,
                  (unsigned char *)&number, 1);
  XSync(writer, False);
  EXPECT_EQ(XmFileSDGetFiltersProperty(rs), nullptr);

  XmFileSDPutFiltersProperty(ws, nullptr);  // removed
  XSync(writer, False);
  EXPECT_EQ(XmFileSDGetFiltersProperty(rs), nullptr);
  XCloseDisplay(writer);
  XCloseDisplay(reader);
}
