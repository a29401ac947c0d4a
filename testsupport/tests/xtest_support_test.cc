// Pictures of windows: a window on the screen gives a PNG file; one that
// went before (or while) it was taken gives none and the test goes on,
// where the picture program would otherwise wait for a click that never
// comes.
#include <gtest/gtest.h>

#include "../../tarvel/shell/tests/tarvel_program.h"
#include "xtest_support.h"

#include <X11/Xlib.h>
#include <filesystem>

TEST(Screenshot, AWindowOnTheScreenGivesAPictureOneGoneGivesNone)
{
    tvprog::Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Window w = XCreateSimpleWindow(d.dpy, DefaultRootWindow(d.dpy), 10, 10, 60, 40, 0, 0, 0);
    XMapWindow(d.dpy, w);
    XSync(d.dpy, False);
    TvtWaitSettled(d.dpy, w);
    std::string path = TvtScreenshot(d.dpy, w, "screenshot_test_shown");
    ASSERT_NE(path, "");
    EXPECT_GT(std::filesystem::file_size(path), 0u);

    XDestroyWindow(d.dpy, w);
    XSync(d.dpy, False);
    EXPECT_EQ(TvtScreenshot(d.dpy, w, "screenshot_test_gone"), "");
    EXPECT_FALSE(std::filesystem::exists(std::string(TARVEL_SCREENSHOT_DIR) + "/screenshot_test_gone.png"));
}
