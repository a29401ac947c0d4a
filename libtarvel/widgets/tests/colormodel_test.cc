// The colour picker's arithmetic: colour models, wheel geometry, the
// colour-name database and the channel texts.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <cstdlib>
#include <string>

#include "widgets/ColorModel.h"

// Checks the picker's calculations without a display, by passing fixed inputs to the ColorPicker
// functions and comparing the results with known values. Where a function has an inverse, its
// output is fed back to see that the input returns, within a tolerance for float or pixel
// rounding. The tests share no state and can run in any order; the one for names writes its own
// temporary database.
TEST(ColorModel, RgbAndHsvConvertBothWays) {
  struct {
    float r, g, b, h, s, v;
  } rows[] = {
    {1, 0, 0, 0, 1, 1},     {0, 1, 0, 120, 1, 1}, {0, 0, 1, 240, 1, 1},     {1, 1, 0, 60, 1, 1},
    {1, 0, 1, 300, 1, 1},   {0, 0, 0, 0, 0, 0},   {0.5, 0.5, 0.5, 0, 0, 0.5}, {1, 0.5, 0, 30, 1, 1},
  };
  for (auto &c : rows) {
    float h, s, v, r, g, b;
    ColorPickerRGBToHSV(c.r, c.g, c.b, &h, &s, &v);
    EXPECT_NEAR(h, c.h, 1e-3) << c.r << c.g << c.b;
    EXPECT_NEAR(s, c.s, 1e-5);
    EXPECT_NEAR(v, c.v, 1e-5);
    ColorPickerHSVToRGB(h, s, v, &r, &g, &b);
    EXPECT_NEAR(r, c.r, 1e-5);
    EXPECT_NEAR(g, c.g, 1e-5);
    EXPECT_NEAR(b, c.b, 1e-5);
  }
  float r, g, b;
  ColorPickerHSVToRGB(360, 1, 1, &r, &g, &b);  // 360 counts as 0
  EXPECT_FLOAT_EQ(r, 1);
  EXPECT_FLOAT_EQ(g, 0);
}

TEST(ColorModel, WheelGeometry) {
  float hue, sat;
  ColorPickerWheelPoint(150, 150, 75, 75, &hue, &sat);  // the centre
  // The centre has no direction, so fixed values are expected: hue 180 and a saturation just above
  // 0.
  EXPECT_FLOAT_EQ(hue, 180);
  EXPECT_FLOAT_EQ(sat, 0.00001f);
  struct {
    int x, y;
    // Hue starts at the top and grows anticlockwise: left is 90, bottom 180, right 270.
    float hue;
  } dirs[] = {{75, 0, 0}, {0, 75, 90}, {75, 150, 180}, {150, 75, 270}};
  for (auto &d : dirs) {
    ColorPickerWheelPoint(150, 150, d.x, d.y, &hue, &sat);
    // The top may come out as 360 instead of 0; the remainder makes both equal.
    EXPECT_NEAR(std::fmod(hue, 360.0f), d.hue, 1e-3) << d.x << "," << d.y;
    EXPECT_FLOAT_EQ(sat, 1);
    int mx, my;
    ColorPickerWheelMarker(150, 150, hue, sat, &mx, &my);
    EXPECT_NEAR(mx, d.x, 1);
    EXPECT_NEAR(my, d.y, 1);
  }
  EXPECT_FALSE(ColorPickerWheelOutside(150, 150, 75, 75));
  // The corner point lies about 103 pixels from the centre, beyond the radius of 75.
  EXPECT_TRUE(ColorPickerWheelOutside(150, 150, 2, 2));
  // A point beyond the rim counts as on the rim in its direction.
  ColorPickerWheelPoint(150, 150, -40, 75, &hue, &sat);
  EXPECT_NEAR(hue, 90, 1e-3);
  EXPECT_FLOAT_EQ(sat, 1);
}

TEST(ColorModel, NamesAreReadOncePerColourAndSortedByName) {
  char path[] = "/tmp/rgb_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE *f = fdopen(fd, "w");
  fputs("! a comment\n"
        "255 250 250\t\tsnow\n"
        "# another comment\n"
        "  0   0 128\t\tnavy blue\n"
        "  0   0 128\t\tNavyBlue\n"
        "255   0   0\t\tred\n"
        "  0   0   0\t\tblack\n"
        "255 255 255\t\twhite",  // no newline: not used
        f);
  fclose(f);
  ColorPickerName *names = nullptr;
  int n = ColorPickerReadNames(path, &names);
  unlink(path);
  // Of eight lines, two are comments, NavyBlue repeats the colour of navy blue and white lacks its
  // newline, which leaves four.
  ASSERT_EQ(n, 4);
  EXPECT_STREQ(names[0].name, "black");
  EXPECT_STREQ(names[1].name, "navy blue");
  EXPECT_STREQ(names[2].name, "red");
  EXPECT_STREQ(names[3].name, "snow");
  EXPECT_EQ(names[1].blue, 128);
  // Red, at index 2, differs by only 5, 10 and 5 in the three channels.
  EXPECT_EQ(ColorPickerNearestName(names, n, 250, 10, 5), 2);
  EXPECT_EQ(ColorPickerNearestName(names, n, 255, 250, 250), 3);
  EXPECT_EQ(ColorPickerNearestName(names, 0, 1, 2, 3), -1);
  ColorPickerFreeNames(names, n);
  EXPECT_EQ(ColorPickerReadNames("/nonexistent/rgb.txt", &names), -1);
  // A failed read also resets the pointer, which still held the freed array.
  EXPECT_EQ(names, nullptr);
}

TEST(ColorModel, ChannelTextsInEachUnit) {
  struct {
    int units;
    float value;
    const char *text;
  } rows[] = {
    {COLOR_UNITS_DECIMAL, 1, "255"}, {COLOR_UNITS_DECIMAL, 0, "000"}, {COLOR_UNITS_HEX, 1, "FF"},
    {COLOR_UNITS_HEX, 0, "00"},      {COLOR_UNITS_PERCENT, 1, "100"}, {COLOR_UNITS_PERCENT, 0, "000"},
    {COLOR_UNITS_DECIMAL, 0.5f, "127"},
  };
  char buf[8];
  for (auto &r : rows) {
    ColorPickerFormatChannel(r.units, r.value, buf);
    EXPECT_STREQ(buf, r.text) << r.units << " " << r.value;
  }
  EXPECT_FLOAT_EQ(ColorPickerParseChannel(COLOR_UNITS_HEX, "FF"), 1);
  EXPECT_FLOAT_EQ(ColorPickerParseChannel(COLOR_UNITS_DECIMAL, "300"), 1);  // limited to 255
  EXPECT_FLOAT_EQ(ColorPickerParseChannel(COLOR_UNITS_PERCENT, "150"), 1);  // limited to 100 %
  // Parsing rounds 127.5 up to 128, while formatting 0.5 above cuts it to 127.
  EXPECT_NEAR(ColorPickerParseChannel(COLOR_UNITS_PERCENT, "50"), 128 / 255.0, 1e-6);
}
