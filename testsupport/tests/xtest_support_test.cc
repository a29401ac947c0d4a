// Pictures of windows: a window on the screen gives a PNG file; one that
// went before (or while) it was taken gives none and the test goes on,
// where the picture program would otherwise wait for a click that never
// comes.
#include <gtest/gtest.h>

#include "../../tarvel/shell/tests/tarvel_program.h"
#include "xtest_support.h"

#include <X11/Xlib.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <zlib.h>

// The pixels of a PNG as the tests write them (RGB, 8 bits, rows filtered
// by nothing), read back with the PNG layout checked on the way.
struct PngPixels {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

static unsigned be32(const unsigned char *p) { return (unsigned)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

static bool readPng(const std::string &path, PngPixels &out)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (file.size() < 8 || memcmp(file.data(), signature, 8) != 0)
        return false;
    std::vector<unsigned char> idat;
    bool ended = false;
    for (size_t at = 8; at + 12 <= file.size() && !ended;) {
        unsigned n = be32(&file[at]);
        if (at + 12 + n > file.size())
            return false;
        const unsigned char *type = &file[at + 4], *data = &file[at + 8];
        if (crc32(crc32(0, type, 4), data, n) != be32(data + n))
            return false;
        if (!memcmp(type, "IHDR", 4)) {
            out.width = be32(data);
            out.height = be32(data + 4);
            if (data[8] != 8 || data[9] != 2 || data[12] != 0)
                return false;
        } else if (!memcmp(type, "IDAT", 4))
            idat.insert(idat.end(), data, data + n);
        ended = !memcmp(type, "IEND", 4);
        at += 12 + n;
    }
    uLongf size = (uLongf)out.height * (1 + 3 * out.width);
    std::vector<unsigned char> rows(size);
    if (!ended || uncompress(rows.data(), &size, idat.data(), idat.size()) != Z_OK ||
        size != rows.size())
        return false;
    for (unsigned r = 0; r < out.height; r++) {
        const unsigned char *row = &rows[r * (1 + 3 * out.width)];
        if (row[0] != 0)
            return false;
        out.rgb.insert(out.rgb.end(), row + 1, row + 1 + 3 * out.width);
    }
    return true;
}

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

    // The picture holds the window's colour; a window half off the screen
    // gives the half on it.
    XColor colour{};
    colour.red = 0x3300, colour.green = 0x6600, colour.blue = 0xcc00;
    ASSERT_TRUE(XAllocColor(d.dpy, DefaultColormap(d.dpy, DefaultScreen(d.dpy)), &colour));
    Window half = XCreateSimpleWindow(d.dpy, DefaultRootWindow(d.dpy), -20, 30, 50, 16, 0, 0, colour.pixel);
    XMapWindow(d.dpy, half);
    XSync(d.dpy, False);
    TvtWaitSettled(d.dpy, half);
    std::string halfPath = TvtScreenshot(d.dpy, half, "screenshot_test_half");
    ASSERT_NE(halfPath, "");
    PngPixels png;
    ASSERT_TRUE(readPng(halfPath, png)) << halfPath;
    EXPECT_EQ(png.width, 30u);
    EXPECT_EQ(png.height, 16u);
    ASSERT_EQ(png.rgb.size(), 30u * 16u * 3u);
    for (size_t i = 0; i < png.rgb.size(); i += 3)
        ASSERT_EQ((png.rgb[i] << 16 | png.rgb[i + 1] << 8 | png.rgb[i + 2]), 0x3366cc) << "pixel " << i / 3;
    XDestroyWindow(d.dpy, half);

    XDestroyWindow(d.dpy, w);
    XSync(d.dpy, False);
    EXPECT_EQ(TvtScreenshot(d.dpy, w, "screenshot_test_gone"), "");
    EXPECT_FALSE(std::filesystem::exists(std::string(TARVEL_SCREENSHOT_DIR) + "/screenshot_test_gone.png"));
}
