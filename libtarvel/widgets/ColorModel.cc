// The colour picker's arithmetic: colour models, wheel geometry, the
// colour-name database and channel texts.
#include <X11/Intrinsic.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "widgets/ColorModel.h"

// Converts between the picker's forms of a colour: RGB and HSV, a point on the hue wheel, a named
// colour and the text of a channel. RGB, saturation and value are floats from 0 to 1 and hue is in
// degrees, while named colours use integers from 0 to 255. Wheel points become hue and saturation,
// which ColorPickerHSVToRGB turns into RGB. The functions share no state; only the name list is
// allocated, and ColorPickerFreeNames releases it.
void ColorPickerRGBToHSV(float r, float g, float b, float *h, float *s, float *v) {
  float max = std::max({r, g, b}), min = std::min({r, g, b});
  *v = max;
  *s = max > 0 ? (max - min) / max : 0;
  if (*s == 0) {
    *h = 0;
    return;
  }
  float d = max - min;
  // The largest channel picks the third of the circle. Example: 0.5, 0, 1 has blue on top, so the
  // hue is 60 * (4 + 0.5) = 270.
  if (r == max)
    *h = 60 * (g - b) / d;
  else if (g == max)
    *h = 60 * (2 + (b - r) / d);
  else
    *h = 60 * (4 + (r - g) / d);
  // Reds that lean to blue come out negative: 1, 0, 0.5 gives -30, which becomes 330.
  if (*h < 0) *h += 360;
}

void ColorPickerHSVToRGB(float h, float s, float v, float *r, float *g, float *b) {
  if (h >= 360) h = 0;
  if (s == 0 && h == 0) {
    *r = *g = *b = v;
    return;
  }
  // Hue 270 with s = v = 1 gives sector 4.5, so i = 4, f = 0.5, p = 0 and t = 0.5, and case 4
  // yields 0.5, 0, 1.
  float sector = h / 60;
  int i = (int)std::floor(sector);
  float f = sector - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i % 6) {
    case 0: *r = v, *g = t, *b = p; break;
    case 1: *r = q, *g = v, *b = p; break;
    case 2: *r = p, *g = v, *b = t; break;
    case 3: *r = p, *g = q, *b = v; break;
    case 4: *r = t, *g = p, *b = v; break;
    default: *r = v, *g = p, *b = q; break;
  }
}

int ColorPickerWheelOutside(int width, int height, int x, int y) {
  double rx = width / 2.0, ry = height / 2.0, dx = x - width / 2.0, dy = y - height / 2.0;
  // The ellipse equation multiplied out, which avoids dividing by a zero size. A point exactly on
  // the rim counts as inside.
  return ry * ry * dx * dx + rx * rx * dy * dy - rx * rx * ry * ry > 0;
}

void ColorPickerWheelPoint(int width, int height, int x, int y, float *hue, float *sat) {
  double rx = width / 2.0, ry = height / 2.0, dx = x - width / 2.0, dy = y - height / 2.0;
  double d = std::sqrt(dx * dx + dy * dy);
  // Passing dx before dy measures the angle from the vertical: the top gives hue 360, the left 90,
  // the bottom 180 and the right 270.
  double angle = d == 0 ? 0 : std::atan2(dx, dy) * 180 / M_PI;
  *hue = (float)(180 + angle);
  float s = 0;
  if (d > 0) {
    double a = rx * dx / d, b = ry * dy / d;
    s = (float)(d / std::sqrt(a * a + b * b));
  }
  // The exact centre yields hue 180 with this tiny saturation, not 0.
  if (s == 0) s = 0.00001f;
  if (s > 1) s = 1;
  *sat = s;
}

// Inverse of ColorPickerWheelPoint on a round wheel, up to rounding: size 200 by 200, hue 90 and
// saturation 0.5 give x = 50, y = 100.
void ColorPickerWheelMarker(int width, int height, float hue, float sat, int *x, int *y) {
  double rad = hue * M_PI / 180;
  int ex = (int)(std::sin(rad) * sat * width / 2), ey = (int)(std::cos(rad) * sat * height / 2);
  *x = width / 2 - ex;
  *y = height / 2 - ey;
}

static const char *defaultRgbFile() {
  if (access(COLOR_PICKER_RGB_FILE, R_OK) == 0) return COLOR_PICKER_RGB_FILE;
  return "/usr/share/X11/rgb.txt";
}

// Returns the number of names, sorted by strcmp, or -1 with *OUT NULL when the file cannot be
// opened or read. No names gives 0 and NULL.
int ColorPickerReadNames(const char *path, ColorPickerName **out) {
  *out = NULL;
  FILE *f = fopen(path ? path : defaultRgbFile(), "r");
  if (!f) return -1;
  std::vector<ColorPickerName> names;
  std::vector<bool> seen(1 << 24);
  char line[256];
  bool failed = false;
  while (fgets(line, sizeof line, f)) {
    size_t len = strlen(line);
    if (len == 0 || line[len - 1] != '\n') {
      if (feof(f)) break;  // a last line without newline is not used
      // An over-long line: the rest of it is skipped.
      int c;
      while ((c = fgetc(f)) != EOF && c != '\n') {
      }
      continue;
    }
    if (line[0] == '!' || line[0] == '#') continue;
    char *p = line, *end;
    long rgb[3];
    bool ok = true;
    for (long &c : rgb) {
      c = strtol(p, &end, 10);
      if (end == p || c < 0 || c > 255) ok = false;
      p = end;
    }
    if (!ok) continue;
    p += strspn(p, " \t");
    // Only a tab or newline ends the name, so blanks inside it are kept.
    size_t n = strcspn(p, "\t\n");
    while (n > 0 && p[n - 1] == ' ') n--;
    if (n == 0) continue;
    int key = (int)(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
    // The first name listed for a colour wins; later synonyms are dropped.
    if (seen[key]) continue;
    seen[key] = true;
    names.push_back({XtNewString(std::string(p, n).c_str()), (int)rgb[0], (int)rgb[1], (int)rgb[2]});
  }
  failed = ferror(f);
  fclose(f);
  if (failed) {
    for (auto &n : names) XtFree(n.name);
    return -1;
  }
  std::stable_sort(names.begin(), names.end(),
                   [](const ColorPickerName &a, const ColorPickerName &b) { return strcmp(a.name, b.name) < 0; });
  if (!names.empty()) {
    *out = (ColorPickerName *)XtMalloc(names.size() * sizeof(ColorPickerName));
    std::copy(names.begin(), names.end(), *out);
  }
  return (int)names.size();
}

void ColorPickerFreeNames(ColorPickerName *names, int count) {
  for (int i = 0; names && i < count; i++) XtFree(names[i].name);
  XtFree((char *)names);
}

// Compares by the sum of the channel differences. On a tie the lower index wins; an empty list
// gives -1.
int ColorPickerNearestName(const ColorPickerName *names, int count, int red, int green, int blue) {
  int best = -1, bestDistance = 0;
  for (int i = 0; i < count; i++) {
    int d = std::abs(names[i].red - red) + std::abs(names[i].green - green) + std::abs(names[i].blue - blue);
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// BUF needs room for 8 bytes. A value of 0.5 becomes 127, shown as "7F", "050" in percent or
// "127".
void ColorPickerFormatChannel(int units, float value, char *buf) {
  int p = (int)(value * 255);
  if (units == COLOR_UNITS_HEX)
    snprintf(buf, 8, "%02X", p);
  else if (units == COLOR_UNITS_PERCENT)
    snprintf(buf, 8, "%03d", (int)std::lround(p * 100.0 / 256));
  else
    snprintf(buf, 8, "%03d", p);
}

float ColorPickerParseChannel(int units, const char *text) {
  long n = strtol(text ? text : "0", NULL, units == COLOR_UNITS_HEX ? 16 : 10);
  if (n < 0) n = 0;
  // Percent counts in 256ths, matching ColorPickerFormatChannel: 50 gives 128, and 100 gives 256,
  // which the next limit lowers to 255, hence 1.0.
  if (units == COLOR_UNITS_PERCENT) n = std::min(n, 100L) * 256 / 100;
  n = std::min(n, 255L);
  return n / 255.0f;
}
