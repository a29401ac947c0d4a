/* The colour picker's arithmetic without a window: RGB and HSV, the
   geometry of the colour wheel, the colour-name database and the texts of
   the channel fields. */
#ifndef TARVEL_WIDGETS_COLORMODEL_H
#define TARVEL_WIDGETS_COLORMODEL_H

#ifdef __cplusplus
extern "C" {
#endif

/* The colour database the picker reads its names from. */
#define COLOR_PICKER_RGB_FILE "/usr/lib/X11/rgb.txt"

/* Red, green, blue 0..1 to hue 0..360 (0 without saturation), saturation
   and value 0..1 (hexcone). */
void ColorPickerRGBToHSV(float r, float g, float b, float *h, float *s, float *v);
/* Back again; a hue of 360 counts as 0. */
void ColorPickerHSVToRGB(float h, float s, float v, float *r, float *g, float *b);

/* For a wheel of WIDTH x HEIGHT: whether (X, Y) lies outside the ellipse. */
int ColorPickerWheelOutside(int width, int height, int x, int y);
/* Hue (0 at the top, 90 to the left, 180 at the bottom) and saturation
   (0.00001 .. 1) of the point (X, Y) of the wheel. */
void ColorPickerWheelPoint(int width, int height, int x, int y, float *hue, float *sat);
/* Where the marker of HUE and SAT sits in the wheel. */
void ColorPickerWheelMarker(int width, int height, float hue, float sat, int *x, int *y);

typedef struct {
  char *name;
  int red, green, blue;  /* 0 .. 255 */
} ColorPickerName;

/* Reads the colour database at PATH (NULL: COLOR_PICKER_RGB_FILE, or the
   same file under /usr/share/X11 where that one is missing): comment lines
   ("!" or "#") skipped, the first name of each colour kept, the list
   sorted by name. Returns the number of names and a new array (free with
   ColorPickerFreeNames), or -1 with *OUT NULL when the file cannot be
   read. */
int ColorPickerReadNames(const char *path, ColorPickerName **out);
void ColorPickerFreeNames(ColorPickerName *names, int count);
/* Index of the name nearest to RED, GREEN, BLUE (0..255): the smallest
   sum of the channel differences, the first of equal ones; -1 without
   names. */
int ColorPickerNearestName(const ColorPickerName *names, int count, int red, int green, int blue);

/* RGB units of the channel fields. */
enum { COLOR_UNITS_DECIMAL = 0, COLOR_UNITS_HEX = 1, COLOR_UNITS_PERCENT = 2 };
/* Text of a channel VALUE (0..1) in UNITS into BUF (8 bytes). */
void ColorPickerFormatChannel(int units, float value, char *buf);
/* Channel value 0..1 of the TEXT typed in UNITS. */
float ColorPickerParseChannel(int units, const char *text);

#ifdef __cplusplus
}
#endif
#endif
