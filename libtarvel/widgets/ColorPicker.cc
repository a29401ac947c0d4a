// The colour picker: building the pane, drawing the wheel, the value bar
// and the markers, keeping the controls in step, the user's input, the
// pixel grab and the dialog.
#include <Xm/XmP.h>
#include <Xm/ManagerP.h>
#include <Xm/DrawP.h>
#include <Xm/Text.h>
#include <Xm/DrawingA.h>
#include <Xm/DrawnB.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/PanedW.h>
#include <Xm/PushB.h>
#include <Xm/Scale.h>
#include <Xm/TextF.h>
#include <X11/cursorfont.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "base/i18n.h"
#include "toolkit/colors.h"
#include "toolkit/desk.h"
#include "toolkit/widgetutil.h"
#include "widgets/ColorPicker.h"
#include "widgets/ComboBox.h"

namespace {

// Both tables are indexed by channel number, the same index as cp->scales, cp->texts and the
// values array in update(). Hue, saturation and value come before CP_RED and red, green and blue
// from it on, and several functions split on that test, so the order must stay.
const char *const channelLabels[CP_CHANNELS] = {"Hue:", "Saturation:", "Value:", "Red:", "Green:", "Blue:"};
// Ranges of the integer scales: degrees for hue, percent for saturation and value, 0 to 255 for
// red, green and blue. scaleMoved() divides by the same numbers to get back to fractions.
const int channelMax[CP_CHANNELS] = {360, 100, 100, 255, 255, 255};

// Bits for update(). UPDATE_MARKER stands for a possible change of hue or saturation, so besides
// moving the wheel marker it repaints the value bar, whose colours depend on those two.
enum { UPDATE_SCALES = 1, UPDATE_TEXTS = 2, UPDATE_MARKER = 4 };

// Pixel of an RGB colour (0..255) on the picker's colormap: composed from
// the visual's masks on true-colour screens, else allocated once per
// colour.
struct PixelCache {
  // The key holds the top five bits of each channel, so at most 32768 cells exist and colours that
  // differ only in the low three bits share a pixel: 200 and 207 both give 25.
  std::map<unsigned, unsigned long> cells;
};

unsigned long maskPixel(Visual *v, int r, int g, int b) {
  // Finds the position and width of the mask's run of ones, drops the low bits of C that don't fit
  // and shifts the rest into place. With mask 0xF800 the shift is 11 and the width 5, so 200
  // becomes 25 and then 0xC800. An empty mask contributes 0.
  auto put = [](unsigned long mask, int c) {
    int shift = 0, bits = 0;
    while (mask && !(mask & 1)) { mask >>= 1; shift++; }
    while (mask & 1) { mask >>= 1; bits++; }
    return ((unsigned long)(c >> (8 - std::min(bits, 8))) << shift);
  };
  return put(v->red_mask, r) | put(v->green_mask, g) | put(v->blue_mask, b);
}

unsigned long pixelOf(ColorPickerRec *cp, Widget w, int r, int g, int b) {
  Visual *v = NULL;
  XtVaGetValues(XjtGetVendorShell(w), XmNvisual, &v, NULL);
  // The shell's visual can be NULL when none was set on it; the screen's default visual is then
  // the one in use.
  if (!v) v = DefaultVisualOfScreen(XtScreen(w));
  // Composing the pixel needs no server request, which matters when drawWheel() asks for one pixel
  // at a time. It applies to the default colormap alone; other colormaps go through the palette or
  // the cache below.
  if (v->c_class == TrueColor && cp->colormap == DefaultColormapOfScreen(XtScreen(w)))
    return maskPixel(v, r, g, b);
  XColor c;
  // Multiplying by 257 spreads 8 bits over 16 exactly: 0 stays 0, 128 becomes 0x8080 and 255
  // becomes 65535.
  c.red = (unsigned short)(r * 257);
  c.green = (unsigned short)(g * 257);
  c.blue = (unsigned short)(b * 257);
  c.flags = DoRed | DoGreen | DoBlue;
  if (cp->palette) return XjtPaletteAlloc(cp->palette, &c);
  static PixelCache cache;
  // For (255, 128, 0) the parts are 31, 16 and 0, which makes 31744 + 512 = 32256.
  unsigned key = ((unsigned)r >> 3 << 10) | ((unsigned)g >> 3 << 5) | ((unsigned)b >> 3);
  auto it = cache.cells.find(key);
  if (it != cache.cells.end()) return it->second;
  // The lookup runs with the full colour, not the shortened key, so the first colour to reach a
  // cell decides the pixel for later ones that share it.
  XjtFindColor(XtDisplay(w), cp->colormap, &c);
  cache.cells[key] = c.pixel;
  return c.pixel;
}

// Truncates rather than rounds, so 0.5 gives 127 and only 1.0 or more gives 255. The clamp catches
// values slightly out of range after the HSV conversion.
int to255(float f) { return std::max(0, std::min(255, (int)(f * 255))); }

// To be called after red, green or blue was set and before update(), which expects both triples to
// agree. A grey has no hue, so this puts hue back to 0.
void deriveHSV(ColorPickerRec *cp) { ColorPickerRGBToHSV(cp->red, cp->green, cp->blue, &cp->hue, &cp->saturation, &cp->value); }
// The counterpart after a change of hue, saturation or value. It leaves those three alone, so a
// value dragged down to 0 still remembers its hue and saturation when it is raised again.
void deriveRGB(ColorPickerRec *cp) { ColorPickerHSVToRGB(cp->hue, cp->saturation, cp->value, &cp->red, &cp->green, &cp->blue); }

// ---------------------------------------------------------------- drawing

void drawWheel(ColorPickerRec *cp) {
  Widget w = cp->wheel;
  // Without a window there is nothing to create the pixmap from or copy to; the expose callback
  // comes back here once the window exists.
  if (!XtIsRealized(w)) return;
  Display *dpy = XtDisplay(w);
  // The wheel leaves a border of one pixel on each side, so a widget of 152 holds a wheel of 150.
  // The lower limit of 2 keeps the geometry from working with an empty ellipse.
  int width = std::max(2, (int)w->core.width - 2), height = std::max(2, (int)w->core.height - 2);
  // Computing the wheel takes a conversion and a pixel lookup per point, so it is kept in a pixmap
  // and redone only when the size changes. Other exposures cost a single copy.
  if (!cp->wheelPixmap || width != cp->wheelWidth || height != cp->wheelHeight) {
    if (cp->wheelPixmap) XFreePixmap(dpy, cp->wheelPixmap);
    cp->wheelWidth = width;
    cp->wheelHeight = height;
    cp->wheelPixmap = XCreatePixmap(dpy, XtWindow(w), width, height, w->core.depth);
    XImage *img = XCreateImage(dpy, DefaultVisualOfScreen(XtScreen(w)), w->core.depth, ZPixmap, 0, NULL, width,
                               height, 32, 0);
    // Xlib works out bytes_per_line in XCreateImage, so the buffer can be sized only afterwards.
    // It comes from calloc because XDestroyImage releases it with the image.
    img->data = (char *)calloc((size_t)img->bytes_per_line * height, 1);
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
        // Points outside the ellipse keep the background, so the corners of the rectangle blend
        // into the pane.
        unsigned long px = w->core.background_pixel;
        if (!ColorPickerWheelOutside(width, height, x, y)) {
          float h, s, r, g, b;
          ColorPickerWheelPoint(width, height, x, y, &h, &s);
          // The wheel is painted at full value whatever cp->value is, so moving the value never
          // requires a new pixmap.
          ColorPickerHSVToRGB(h, s, 1, &r, &g, &b);
          px = pixelOf(cp, w, to255(r), to255(g), to255(b));
        }
        XPutPixel(img, x, y, px);
      }
    XPutImage(dpy, cp->wheelPixmap, cp->copyGC, img, 0, 0, 0, 0, width, height);
    XDestroyImage(img);
    cp->markerX = -1;
  }
  XCopyArea(dpy, cp->wheelPixmap, XtWindow(w), cp->copyGC, 0, 0, width, height, 1, 1);
  // The copy has just wiped out the old marker, so one inverting draw puts it back. An angle is
  // given in 64ths of a degree, hence 360 * 64 for the whole circle.
  if (cp->markerX >= 0) XDrawArc(dpy, XtWindow(w), cp->markerGC, cp->markerX - 3, cp->markerY - 3, 6, 6, 0, 360 * 64);
}

void moveMarker(ColorPickerRec *cp) {
  Widget w = cp->wheel;
  int x, y;
  // Before the first drawing wheelWidth and wheelHeight are still 0, so the size is taken from the
  // widget with the same border of two pixels.
  ColorPickerWheelMarker(cp->wheelWidth ? cp->wheelWidth : w->core.width - 2,
                         cp->wheelHeight ? cp->wheelHeight : w->core.height - 2, cp->hue, cp->saturation, &x, &y);
  // The wheel is copied to (1, 1) of the window, so wheel coordinates shift by one to become
  // window coordinates.
  x += 1;
  y += 1;
  if (XtIsRealized(w)) {
    Display *dpy = XtDisplay(w);
    // markerGC inverts, so drawing the same circle again removes it without a copy from the
    // pixmap. This works only while markerX and markerY hold exactly what is on the screen.
    if (cp->markerX >= 0)
      XDrawArc(dpy, XtWindow(w), cp->markerGC, cp->markerX - 3, cp->markerY - 3, 6, 6, 0, 360 * 64);
    XDrawArc(dpy, XtWindow(w), cp->markerGC, x - 3, y - 3, 6, 6, 0, 360 * 64);
  }
  cp->markerX = x;
  cp->markerY = y;
}

void drawValueBar(ColorPickerRec *cp) {
  Widget w = cp->valueBar;
  if (!XtIsRealized(w)) return;
  Display *dpy = XtDisplay(w);
  // At least two rows, since the loop divides by n - 1.
  int n = std::max(2, (int)w->core.height);
  for (int i = 0; i < n; i++) {
    float r, g, b;
    // Row 0 shows value 1 and the last row value 0: with 150 rows, row 149 gives 1 - 149/149. Hue
    // and saturation are the same for all rows.
    ColorPickerHSVToRGB(cp->hue, cp->saturation, 1.0f - (float)i / (n - 1), &r, &g, &b);
    XSetForeground(dpy, cp->copyGC, pixelOf(cp, w, to255(r), to255(g), to255(b)));
    XDrawLine(dpy, XtWindow(w), cp->copyGC, 0, i, w->core.width, i);
  }
  // The loop used copyGC for its line colours, so the foreground it was created with is put back
  // for the other users of this context.
  XSetForeground(dpy, cp->copyGC, cp->wheel->core.background_pixel);
  cp->cachedHue = cp->hue;
  cp->cachedSaturation = cp->saturation;
  cp->barHeight = n;
}

void drawValueMarker(ColorPickerRec *cp) {
  Widget w = cp->valueMarker;
  // Value 1 puts the arrow at y 0 and value 0 at the bar's height. The arrow is 12 high, so its
  // tip is 6 lower, which matches the offset of 6 at which the bar's frame starts below the top of
  // the form.
  int y = (int)((1 - cp->value) * (cp->valueBar->core.height));
  if (XtIsRealized(w)) {
    // Clears the previous arrow through the remembered valueY. The position is recorded even
    // without a window, and a later exposure draws from cp->value again.
    XClearArea(XtDisplay(w), XtWindow(w), 0, cp->valueY, 12, 12, False);
    XmeDrawArrow(XtDisplay(w), XtWindow(w), ((XmManagerWidget)cp->leftForm)->manager.top_shadow_GC,
                 ((XmManagerWidget)cp->leftForm)->manager.bottom_shadow_GC,
                 ((XmManagerWidget)cp->leftForm)->manager.background_GC, 0, y, 12, 12, 1, XmARROW_LEFT);
  }
  cp->valueY = y;
}

// ---------------------------------------------------------------- updating

void setText(ColorPickerRec *cp, int i, const char *text) {
  // Motif hands out a copy here, which must be released with XtFree. Comparing first avoids
  // setting an unchanged text, which would run the field's callbacks and disturb its insertion
  // point.
  char *now = XmTextFieldGetString(cp->texts[i]);
  if (strcmp(now, text) != 0) XmTextFieldSetString(cp->texts[i], (char *)text);
  XtFree(now);
  (void)cp;
}

// Brings the controls in step with the colour in CP, the last step of each input path. The caller
// must already have derived the other colour triple, and must move the value marker itself. FLAGS
// picks the groups to refresh; the swatches and the colour name are refreshed regardless. CAUSE is
// the control the user is working with and is left as it is, NULL if there is none.
void update(ColorPickerRec *cp, int flags, Widget cause) {
  int r = to255(cp->red), g = to255(cp->green), b = to255(cp->blue);
  if (cp->namesBox && cause != cp->namesBox) {
    int n = ColorPickerNearestName(cp->names, cp->nameCount, r, g, b);
    // List positions count from 1, the name array from 0. The last argument keeps the selection
    // from being reported as a choice by the user.
    if (n >= 0) XjtComboBoxSelectPos(cp->namesBox, n + 1, False);
  }
  // Fractions are cut off, so a hue of 359.9 is shown as 359 and a saturation of 0.5 as 50.
  int values[CP_CHANNELS] = {(int)cp->hue, (int)(cp->saturation * 100), (int)(cp->value * 100), r, g, b};
  if (flags & UPDATE_SCALES)
    for (int i = 0; i < CP_CHANNELS; i++)
      if (cp->scales[i] != cause) XmScaleSetValue(cp->scales[i], std::min(values[i], channelMax[i]));
  if (flags & UPDATE_TEXTS) {
    // Setting a text runs textVerify() and textChanged(). The flag makes both return at once;
    // otherwise the rounded text would be read back as input and change the colour.
    cp->updatingTexts = True;
    for (int i = 0; i < CP_CHANNELS; i++) {
      // Rewriting the field being typed in would turn a first "7" into "007" under the user's
      // cursor.
      if (cp->texts[i] == cause) continue;
      char buf[16];
      // The first three channels are shown as integers in any units. Red, green and blue are
      // formatted from their fractions instead, and reached by indexing from cp->red, so these
      // three fields must stay adjacent and in this order.
      if (i < CP_RED) snprintf(buf, sizeof buf, "%03d", values[i]);
      else ColorPickerFormatChannel(cp->units, (&cp->red)[i - CP_RED], buf);
      setText(cp, i, buf);
    }
    cp->updatingTexts = False;
  }
  if (flags & UPDATE_MARKER) moveMarker(cp);
  XColor c;
  // With a palette the swatch colour is requested at 16 bits per channel; without one it goes
  // through the 8-bit values above.
  c.red = (unsigned short)(cp->red * 65535);
  c.green = (unsigned short)(cp->green * 65535);
  c.blue = (unsigned short)(cp->blue * 65535);
  c.flags = DoRed | DoGreen | DoBlue;
  cp->pixel = cp->palette ? XjtPaletteAlloc(cp->palette, &c) : pixelOf(cp, cp->wheel, r, g, b);
  Pixel fg = 0;
  // Motif picks a foreground that stands out against the new colour, so the swatch labels stay
  // readable on dark and light colours.
  XmGetColors(XtScreen(cp->wheel), cp->colormap, cp->pixel, &fg, NULL, NULL, NULL);
  XtVaSetValues(cp->newSwatch, XmNbackground, cp->pixel, XmNforeground, fg, NULL);
  // The old swatch follows only while updateOld is set: during building and when a dialog is
  // opened again with a new colour. Afterwards it keeps the starting colour for comparison.
  if (cp->updateOld) XtVaSetValues(cp->oldSwatch, XmNbackground, cp->pixel, XmNforeground, fg, NULL);
  if (!cp->building && (flags & UPDATE_MARKER)) drawValueBar(cp);
}

// ---------------------------------------------------------------- input

void wheelInput(Widget w, XtPointer closure, XEvent *ev, Boolean *) {
  ColorPickerRec *cp = (ColorPickerRec *)closure;
  int x = ev->type == MotionNotify ? ev->xmotion.x : ev->xbutton.x;
  int y = ev->type == MotionNotify ? ev->xmotion.y : ev->xbutton.y;
  // A move counts only as a drag with button 1 held.
  if (ev->type == MotionNotify && !(ev->xmotion.state & Button1Mask)) return;
  int width = cp->wheelWidth ? cp->wheelWidth : w->core.width - 2;
  int height = cp->wheelHeight ? cp->wheelHeight : w->core.height - 2;
  // Undoes the border offset, so the point is in the wheel coordinates that moveMarker() adds one
  // to.
  x -= 1;
  y -= 1;
  bool outside = ColorPickerWheelOutside(width, height, x, y);
  // A press in the corners does nothing, but a drag that leaves the ellipse goes on: it follows
  // the pointer's direction along the rim, with saturation held at 1.
  if (outside && ev->type == ButtonPress) return;
  ColorPickerWheelPoint(width, height, x, y, &cp->hue, &cp->saturation);
  if (outside) cp->saturation = 1;
  deriveRGB(cp);
  // rgbMaster records which triple was set last; the other one was computed from it.
  cp->rgbMaster = False;
  // The wheel sets hue and saturation only, so the value marker beside the bar can stay where it
  // is.
  update(cp, UPDATE_SCALES | UPDATE_TEXTS | UPDATE_MARKER, NULL);
}

void valueInput(Widget w, XtPointer closure, XEvent *ev, Boolean *) {
  ColorPickerRec *cp = (ColorPickerRec *)closure;
  if (ev->type == MotionNotify && !(ev->xmotion.state & Button1Mask)) return;
  int y = ev->type == MotionNotify ? ev->xmotion.y : ev->xbutton.y;
  int h = cp->valueBar->core.height;
  // This handler serves the bar and the marker strip, which reaches 6 pixels beyond the bar at
  // both ends. Taking 6 off brings the strip to bar coordinates: with a bar of 150, a press at 81
  // in the strip becomes 75 and gives the value 0.5.
  if (w == cp->valueMarker) {
    if (y < 6 || y > h + 6) return;
    y -= 6;
  } else if (y < 0 || y > h) return;
  cp->value = std::max(0.0f, 1.0f - (float)y / h);
  deriveRGB(cp);
  drawValueMarker(cp);
  // UPDATE_MARKER is left out because hue and saturation did not change: the wheel marker and the
  // colours of the bar are still right.
  update(cp, UPDATE_SCALES | UPDATE_TEXTS, NULL);
}

void scaleMoved(Widget scale, XtPointer closure, XtPointer call) {
  ColorPickerRec *cp = (ColorPickerRec *)closure;
  int v = ((XmScaleCallbackStruct *)call)->value;
  int i = 0;
  while (i < CP_CHANNELS && cp->scales[i] != scale) i++;
  if (i == CP_CHANNELS) return;
  // Scale integers go back to fractions here, for example 50 to 0.5 for saturation. Indexing from
  // cp->hue and cp->red relies on each triple lying in the record in channel order.
  if (i == CP_HUE) cp->hue = (float)v;
  else if (i < CP_RED) (&cp->hue)[i] = v / 100.0f;
  else (&cp->red)[i - CP_RED] = v / 255.0f;
  if (i < CP_RED) {
    deriveRGB(cp);
    cp->rgbMaster = False;
    // Hue and saturation leave the value as it is, so only the value scale moves the arrow. A
    // change of red, green or blue can alter the value and moves it in the other branch.
    if (i == CP_VALUE) drawValueMarker(cp);
  } else {
    deriveHSV(cp);
    cp->rgbMaster = True;
    drawValueMarker(cp);
  }
  // Passing the scale as the cause keeps its slider under the pointer during a drag, where a
  // recomputed and truncated value could shift it.
  update(cp, UPDATE_SCALES | UPDATE_TEXTS | UPDATE_MARKER, scale);
}

void textChanged(Widget text, XtPointer closure, XtPointer) {
  ColorPickerRec *cp = (ColorPickerRec *)closure;
  if (cp->updatingTexts) return;
  int i = 0;
  while (i < CP_CHANNELS && cp->texts[i] != text) i++;
  if (i == CP_CHANNELS) return;
  char *s = XmTextFieldGetString(text);
  if (i < CP_RED) {
    // An empty field reads as 0, so deleting the text sets the channel to 0 while the field itself
    // stays empty.
    long n = strtol(s, NULL, 10);
    // Numbers too large are limited, not refused: 400 in the hue field counts as 360, and 150 in
    // the saturation field as 1.0. The field keeps what was typed, being the cause.
    if (i == CP_HUE) cp->hue = (float)std::min(360L, std::max(0L, n));
    else (&cp->hue)[i] = std::min(100L, std::max(0L, n)) / 100.0f;
    deriveRGB(cp);
    cp->rgbMaster = False;
  } else {
    (&cp->red)[i - CP_RED] = ColorPickerParseChannel(cp->units, s);
    deriveHSV(cp);
    cp->rgbMaster = True;
  }
  XtFree(s);
  drawValueMarker(cp);
  update(cp, UPDATE_SCALES | UPDATE_TEXTS | UPDATE_MARKER, text);
}

// Lets only digits (hexadecimal ones in hexadecimal units) into a text;
// an insertion into a text already longer than two (hexadecimal) or three
// characters is refused; letters become upper case.
void textVerify(Widget text, XtPointer closure, XtPointer call) {
  ColorPickerRec *cp = (ColorPickerRec *)closure;
  XmTextVerifyCallbackStruct *v = (XmTextVerifyCallbackStruct *)call;
  // A deletion brings no text and is let through, as are the texts set by update().
  if (cp->updatingTexts || !v->text || !v->text->ptr) return;
  // Hue, saturation and value are typed in decimal even when the RGB units are hexadecimal.
  bool hex = cp->units == COLOR_UNITS_HEX && (text == cp->texts[CP_RED] || text == cp->texts[CP_GREEN] ||
                                               text == cp->texts[CP_BLUE]);
  for (int k = 0; k < v->text->length; k++) {
    unsigned char c = (unsigned char)v->text->ptr[k];
    if (!(hex ? isxdigit(c) : isdigit(c))) {
      v->doit = False;
      return;
    }
    // Changing the callback's text in place changes what Motif goes on to insert.
    v->text->ptr[k] = (char)toupper(c);
  }
  char *now = XmTextFieldGetString(text);
  // The length that remains once the replaced part is gone, before the insertion: with "255" fully
  // selected it is 3 - 3 = 0.
  int length = (int)strlen(now) - (int)(v->endPos - v->startPos);
  XtFree(now);
  if (length > (hex ? 2 : 3)) v->doit = False;
}

void unitsChosen(Widget, XtPointer closure, XtPointer call) {
  ColorPickerRec *cp = (ColorPickerRec *)closure;
  // Positions 1 to 3 map to the COLOR_UNITS values 0 to 2, because buildPane() adds the items in
  // that order.
  int units = ((XjtComboBoxCallbackStruct *)call)->item_position - 1;
  if (units == cp->units || units < 0 || units > 2) return;
  cp->units = units;
  // The colour is unchanged, so only the texts are written anew, in the new units.
  update(cp, UPDATE_TEXTS, NULL);
}

// Takes red, green and blue (RGB master) and brings everything in step;
// CAUSE keeps its own state.
void takeRGB(ColorPickerRec *cp, float red, float green, float blue, Widget cause) {
  cp->red = red;
  cp->green = green;
  cp->blue = blue;
  cp->rgbMaster = True;
  deriveHSV(cp);
  // Must follow deriveHSV(), since the arrow is placed by cp->value.
  drawValueMarker(cp);
  update(cp, UPDATE_SCALES | UPDATE_TEXTS | UPDATE_MARKER, cause);
}

void nameChosen(Widget box, XtPointer closure, XtPointer call) {
  ColorPickerRec *cp = (ColorPickerRec *)closure;
  XjtComboBoxCallbackStruct *cbs = (XjtComboBoxCallbackStruct *)call;
  // The list was filled in the order of cp->names, so the position minus one is the index. With
  // the box as the cause, update() leaves the chosen entry alone instead of looking up the nearest
  // name.
  if (cbs->reason == XjtCR_COMBO_SELECT && cbs->item_position >= 1 && cbs->item_position <= cp->nameCount) {
    const ColorPickerName &n = cp->names[cbs->item_position - 1];
    takeRGB(cp, n.red / 255.0f, n.green / 255.0f, n.blue / 255.0f, box);
    return;
  }
  // Anything else is taken as text typed into the box and looked up as a colour name. An unknown
  // name rings the bell and leaves the colour as it was.
  char *typed = XmTextGetString(XjtComboBoxGetText(box));
  XColor c;
  bool known = XjtAllocNamedColor(XtDisplay(box), cp->colormap, typed, &c) != 0;
  XtFree(typed);
  if (!known) {
    XjtBell(box);
    return;
  }
  // The upper byte of a 16-bit channel is its 0 to 255 value: 0xC8C8 becomes 200.
  takeRGB(cp, (c.red >> 8) / 255.0f, (c.green >> 8) / 255.0f, (c.blue >> 8) / 255.0f, box);
}

void grabActivated(Widget, XtPointer closure, XtPointer) { ColorPickerGrab((ColorPickerRec *)closure); }

void wheelExpose(Widget, XtPointer closure, XtPointer) { drawWheel((ColorPickerRec *)closure); }
void barExpose(Widget, XtPointer closure, XtPointer) { drawValueBar((ColorPickerRec *)closure); }
void markerExpose(Widget, XtPointer closure, XtPointer) { drawValueMarker((ColorPickerRec *)closure); }
void wheelResize(Widget, XtPointer closure, XtPointer) {
  ColorPickerRec *cp = (ColorPickerRec *)closure;
  // A width and height of 0 clear the whole window, and the last argument asks for an Expose
  // event. Painting thus happens in wheelExpose(), where drawWheel() notices the new size, and
  // also when the widget shrinks.
  if (cp->wheel && XtIsRealized(cp->wheel)) XClearArea(XtDisplay(cp->wheel), XtWindow(cp->wheel), 0, 0, 0, 0, True);
}

// Releases the server resources when the left form is destroyed. Xt runs the destroy callbacks of
// children before those of their parents, so in the dialog this happens before dialogGone() frees
// the record used here.
void freeLeft(Widget w, XtPointer closure, XtPointer) {
  ColorPickerRec *cp = (ColorPickerRec *)closure;
  if (cp->wheelPixmap) XFreePixmap(XtDisplay(w), cp->wheelPixmap);
  cp->wheelPixmap = None;
  if (cp->copyGC) XFreeGC(XtDisplay(w), cp->copyGC);
  if (cp->markerGC) XFreeGC(XtDisplay(w), cp->markerGC);
  cp->copyGC = cp->markerGC = NULL;
}

// ---------------------------------------------------------------- building

ColorPickerRec *buildPane(Widget parent, Colormap colormap, XjtPalette *palette, XColor *colour) {
  // Zeroed memory gives the starting state: no pixmap, no names box, decimal units.
  ColorPickerRec *cp = (ColorPickerRec *)XtCalloc(1, sizeof(ColorPickerRec));
  // Keeps update() from painting the value bar while the pane is being put together.
  cp->building = True;
  cp->palette = palette;
  cp->colormap = colormap ? colormap : DefaultColormapOfScreen(XtScreen(parent));
  // A markerX of -1 means there is no marker on the wheel, so none is erased or redrawn.
  cp->markerX = -1;
  cp->cachedHue = cp->cachedSaturation = -1;
  cp->colour = colour;
  // A failed read counts as an empty list, and the pane then goes without its name row. The array
  // belongs to the record.
  cp->nameCount = ColorPickerReadNames(NULL, &cp->names);
  if (cp->nameCount < 0) cp->nameCount = 0;
  // XjtColorPicker() finds an existing pane by this widget name and gets the record from its user
  // data, so both must be kept.
  cp->pane = XtVaCreateManagedWidget("colorPickerPane", xmPanedWindowWidgetClass, parent, XmNorientation,
                                     XmHORIZONTAL, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment,
                                     XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                     XmATTACH_FORM, XmNuserData, cp, NULL);
  Widget left = cp->leftForm = XtVaCreateManagedWidget("leftForm", xmFormWidgetClass, cp->pane, NULL);
  cp->wheel = XtVaCreateManagedWidget("palette", xmDrawingAreaWidgetClass, left, XmNwidth, 152, XmNheight, 152,
                                      XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 6, XmNleftAttachment,
                                      XmATTACH_FORM, XmNmarginWidth, 0, XmNmarginHeight, 0, NULL);
  cp->valueFrame = XtVaCreateManagedWidget("valueFrame", xmFrameWidgetClass, left, XmNshadowType, XmSHADOW_IN,
                                           XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 6, XmNleftAttachment,
                                           XmATTACH_WIDGET, XmNleftWidget, cp->wheel, XmNleftOffset, 1, NULL);
  cp->valueBar = XtVaCreateManagedWidget("values_bar", xmDrawingAreaWidgetClass, cp->valueFrame, XmNwidth, 25,
                                         XmNheight, 150, NULL);
  // The strip is the bar's 150 plus 12 for the arrow, so that the arrow fits whole at both ends of
  // the range.
  cp->valueMarker = XtVaCreateManagedWidget("values_bar_marker", xmDrawingAreaWidgetClass, left, XmNwidth, 12,
                                            XmNheight, 162, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment,
                                            XmATTACH_WIDGET, XmNleftWidget, cp->valueFrame, XmNleftOffset, 1,
                                            XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 2, NULL);
  Widget swatches = XtVaCreateManagedWidget("swatches", xmFormWidgetClass, left, XmNfractionBase, 2,
                                            XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, cp->wheel,
                                            XmNtopOffset, 6, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                            XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, NULL);
  const char *swatchNames[2] = {"Old", "New"};
  // The form is divided in two: the old colour takes positions 0 to 1, the new one 1 to 2.
  for (int i = 0; i < 2; i++) {
    XmString s = XmStringCreateLocalized(tvi18n_gettext(swatchNames[i]));
    Widget b = XtVaCreateManagedWidget(swatchNames[i], xmDrawnButtonWidgetClass, swatches, XmNlabelString, s,
                                       XmNshadowType, XmSHADOW_ETCHED_IN, XmNshadowThickness, 2, XmNtopAttachment,
                                       XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment,
                                       XmATTACH_POSITION, XmNleftPosition, i, XmNrightAttachment,
                                       XmATTACH_POSITION, XmNrightPosition, i + 1, NULL);
    XmStringFree(s);
    (i ? cp->newSwatch : cp->oldSwatch) = b;
  }
  XtAddCallback(left, XmNdestroyCallback, freeLeft, cp);

  // One row for the grab button and units, six for the channels and, if there are names, one more.
  // As the form's fraction base this gives the rows equal heights.
  int rows = 7 + (cp->nameCount > 0 ? 1 : 0);
  Widget right = XtVaCreateManagedWidget("rightForm", xmFormWidgetClass, cp->pane, XmNfractionBase, rows, NULL);
  auto rowArgs = [&](int row, Widget leftOf) {
    XtVaSetValues(leftOf, XmNtopAttachment, XmATTACH_POSITION, XmNtopPosition, row, XmNbottomAttachment,
                  XmATTACH_POSITION, XmNbottomPosition, row + 1, NULL);
  };
  XmString s = XmStringCreateLocalized(tvi18n_gettext("Grab color"));
  cp->grabButton = XtVaCreateManagedWidget("grab", xmPushButtonWidgetClass, right, XmNlabelString, s,
                                           XmNleftAttachment, XmATTACH_FORM, NULL);
  XmStringFree(s);
  rowArgs(0, cp->grabButton);
  XtAddCallback(cp->grabButton, XmNactivateCallback, grabActivated, cp);
  s = XmStringCreateLocalized(tvi18n_gettext("RGB units:"));
  Widget unitsLabel = XtVaCreateManagedWidget("unitsLabel", xmLabelWidgetClass, right, XmNlabelString, s,
                                              XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, cp->grabButton,
                                              NULL);
  XmStringFree(s);
  rowArgs(0, unitsLabel);
  cp->unitsBox = XtVaCreateManagedWidget("units", xjtComboBoxWidgetClass, right, XmNcomboBoxType, XjtDROP_DOWN_LIST,
                                         XmNvisibleItemCount, 3, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget,
                                         unitsLabel, XmNrightAttachment, XmATTACH_FORM, NULL);
  rowArgs(0, cp->unitsBox);
  // The order must match the COLOR_UNITS values, since unitsChosen() computes the units from the
  // position.
  for (const char *u : {"Decimal", "Hexadecimal", "Percent (%)"}) {
    XmString item = XmStringCreateLocalized(tvi18n_gettext(u));
    XjtComboBoxAddItem(cp->unitsBox, item, 0, False);
    XmStringFree(item);
  }
  XjtComboBoxSelectPos(cp->unitsBox, 1, False);
  XtAddCallback(cp->unitsBox, XmNselectionCallback, unitsChosen, cp);
  for (int i = 0; i < CP_CHANNELS; i++) {
    s = XmStringCreateLocalized(tvi18n_gettext(channelLabels[i]));
    Widget label = XtVaCreateManagedWidget("label", xmLabelWidgetClass, right, XmNlabelString, s, XmNalignment,
                                           XmALIGNMENT_END, XmNleftAttachment, XmATTACH_FORM, XmNwidth, 90,
                                           XmNrecomputeSize, False, NULL);
    XmStringFree(s);
    rowArgs(i + 1, label);
    // The text is created before the scale because the scale is stretched between the label and
    // the text and needs both as attachments.
    cp->texts[i] = XtVaCreateManagedWidget("text", xmTextFieldWidgetClass, right, XmNcolumns, 3, XmNmarginHeight,
                                           2, XmNrightAttachment, XmATTACH_FORM, NULL);
    rowArgs(i + 1, cp->texts[i]);
    cp->scales[i] = XtVaCreateManagedWidget("scale", xmScaleWidgetClass, right, XmNorientation, XmHORIZONTAL,
                                            XmNshowValue, False, XmNmaximum, channelMax[i], XmNscaleMultiple, 5,
                                            XmNscaleHeight, 18, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget,
                                            label, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget,
                                            cp->texts[i], NULL);
    rowArgs(i + 1, cp->scales[i]);
    // Dragging and releasing share one handler, so the colour follows the slider while it moves.
    XtAddCallback(cp->scales[i], XmNdragCallback, scaleMoved, cp);
    XtAddCallback(cp->scales[i], XmNvalueChangedCallback, scaleMoved, cp);
    XtAddCallback(cp->texts[i], XmNvalueChangedCallback, textChanged, cp);
    XtAddCallback(cp->texts[i], XmNmodifyVerifyCallback, textVerify, cp);
  }
  if (cp->nameCount > 0) {
    s = XmStringCreateLocalized(tvi18n_gettext("Color name:"));
    Widget label = XtVaCreateManagedWidget("nameLabel", xmLabelWidgetClass, right, XmNlabelString, s,
                                           XmNalignment, XmALIGNMENT_END, XmNleftAttachment, XmATTACH_FORM,
                                           XmNwidth, 90, XmNrecomputeSize, False, NULL);
    XmStringFree(s);
    rowArgs(7, label);
    cp->namesBox = XtVaCreateManagedWidget("names", xjtComboBoxWidgetClass, right, XmNcomboBoxType,
                                           XjtDROP_DOWN_COMBO_BOX, XmNvisibleItemCount, 6, XmNleftAttachment,
                                           XmATTACH_WIDGET, XmNleftWidget, label, XmNrightAttachment,
                                           XmATTACH_FORM, NULL);
    rowArgs(7, cp->namesBox);
    for (int i = 0; i < cp->nameCount; i++) {
      XmString item = XmStringCreateLocalized(cp->names[i].name);
      XjtComboBoxAddItem(cp->namesBox, item, 0, False);
      XmStringFree(item);
    }
    XtAddCallback(cp->namesBox, XmNselectionCallback, nameChosen, cp);
  }
  XtAddCallback(cp->wheel, XmNexposeCallback, wheelExpose, cp);
  XtAddCallback(cp->wheel, XmNresizeCallback, wheelResize, cp);
  XtAddCallback(cp->valueBar, XmNexposeCallback, barExpose, cp);
  XtAddCallback(cp->valueMarker, XmNexposeCallback, markerExpose, cp);
  XtAddEventHandler(cp->wheel, ButtonPressMask | Button1MotionMask, False, wheelInput, cp);
  XtAddEventHandler(cp->valueBar, ButtonPressMask | Button1MotionMask, False, valueInput, cp);
  XtAddEventHandler(cp->valueMarker, ButtonPressMask | Button1MotionMask, False, valueInput, cp);
  XGCValues gv;
  // No window of the pane need exist yet, so both contexts are made on the root window. They can
  // be used on drawables of the same screen and depth.
  gv.foreground = cp->wheel->core.background_pixel;
  cp->copyGC = XCreateGC(XtDisplay(parent), RootWindowOfScreen(XtScreen(parent)), GCForeground, &gv);
  gv.function = GXinvert;
  gv.foreground = BlackPixelOfScreen(XtScreen(parent));
  cp->markerGC = XCreateGC(XtDisplay(parent), RootWindowOfScreen(XtScreen(parent)), GCFunction | GCForeground, &gv);
  // Without a starting colour the picker begins with white.
  if (colour) {
    cp->pixel = colour->pixel;
    cp->red = (colour->red >> 8) / 255.0f;
    cp->green = (colour->green >> 8) / 255.0f;
    cp->blue = (colour->blue >> 8) / 255.0f;
  } else {
    cp->red = cp->green = cp->blue = 1;
  }
  cp->rgbMaster = True;
  deriveHSV(cp);
  // For this first update both swatches take the starting colour. It runs last because it needs
  // the widgets, and it sets the scales and texts that were created empty.
  cp->updateOld = True;
  update(cp, UPDATE_SCALES | UPDATE_TEXTS | UPDATE_MARKER, NULL);
  cp->updateOld = False;
  cp->building = False;
  return cp;
}

}  // namespace

ColorPickerRec *ColorPicker(Widget parent, Colormap colormap, XColor *colour) {
  return buildPane(parent, colormap, NULL, colour);
}

// Builds the pane with colours allocated from PALETTE and on its colormap. Without a palette the
// screen's default colormap is used, as in ColorPicker().
ColorPickerRec *ColorPickerPalette(Widget parent, XjtPalette *palette, XColor *colour) {
  return buildPane(parent, palette ? palette->colormap : None, palette, colour);
}

void ColorPickerSetRGB(ColorPickerRec *cp, float red, float green, float blue) {
  if (cp) takeRGB(cp, red, green, blue, NULL);
}

// The result is an index into cp->names, or -1 when there is no names box or nothing in it is
// selected.
int ColorPickerCurrentName(ColorPickerRec *cp) {
  if (!cp || !cp->namesBox) return -1;
  int position = 0;
  XtVaGetValues(cp->namesBox, XmNselectedPosition, &position, NULL);
  return position >= 1 && position <= cp->nameCount ? position - 1 : -1;
}

// The colormap of the deepest input-output window under (X, Y) of the root.
static Colormap colormapAt(Display *dpy, Window root, int x, int y, Colormap fallback) {
  Window w = root, child = None;
  Colormap cmap = fallback;
  int wx, wy;
  // Each pass goes one level down: the call reports the child of W that contains the point, and
  // None at the innermost window ends the loop.
  while (XTranslateCoordinates(dpy, root, w, x, y, &wx, &wy, &child) && child != None) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, child, &a)) break;
    // Input-only windows have no colormap, so the one found further up stays in force.
    if (a.c_class == InputOutput && a.colormap != None) cmap = a.colormap;
    w = child;
  }
  return cmap;
}

void ColorPickerGrab(ColorPickerRec *cp) {
  if (!cp) return;
  Widget w = cp->grabButton;
  Display *dpy = XtDisplay(w);
  Window root = RootWindowOfScreen(XtScreen(w));
  Cursor cursor = XCreateFontCursor(dpy, XC_crosshair);
  // The pointer is grabbed on the root, so presses anywhere on the screen arrive here instead of
  // at the window beneath. In synchronous mode the pointer freezes after a button event until
  // XAllowEvents lets it continue.
  if (XGrabPointer(dpy, root, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeSync,
                   GrabModeAsync, None, cursor, CurrentTime) != GrabSuccess) {
    XFreeCursor(dpy, cursor);
    return;
  }
  XtAppContext app = XtWidgetToApplicationContext(w);
  // A start value with all bits set, so that the first pixel read normally counts as a change.
  unsigned long last = (unsigned long)-1;
  int presses = 0;
  for (bool done = false; !done;) {
    // Needed before each wait: without it the frozen pointer would deliver nothing more and the
    // loop could not end.
    XAllowEvents(dpy, SyncPointer, CurrentTime);
    XEvent ev;
    XtAppNextEvent(app, &ev);
    if (ev.type == ButtonPress) presses++;
    else if (ev.type == ButtonRelease) {
      // The grab ends when the last pressed button comes up. With two buttons down, the first
      // release lowers the count from 2 to 1 and the second ends it; a release without a counted
      // press is ignored.
      if (presses == 1) done = true;
      presses = std::max(0, presses - 1);
    }
    if (ev.type == MotionNotify || ev.type == ButtonPress) {
      int x = ev.type == MotionNotify ? ev.xmotion.x_root : ev.xbutton.x_root;
      int y = ev.type == MotionNotify ? ev.xmotion.y_root : ev.xbutton.y_root;
      XImage *img = XGetImage(dpy, root, x, y, 1, 1, AllPlanes, ZPixmap);
      if (img) {
        unsigned long px = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        // Moving over an area of one colour would otherwise query the server and refresh the
        // controls for each motion event.
        if (px != last) {
          last = px;
          XColor c;
          c.pixel = px;
          // A pixel number has a meaning only in a colormap, so it is looked up in that of the
          // window under the pointer, which may differ from the picker's.
          XQueryColor(dpy, colormapAt(dpy, root, x, y, DefaultColormapOfScreen(XtScreen(w))), &c);
          ColorPickerSetRGB(cp, (c.red >> 8) / 255.0f, (c.green >> 8) / 255.0f, (c.blue >> 8) / 255.0f);
        }
      }
      continue;
    }
    // Presses, moves and releases belong to the grab and are not passed on. Other events are
    // dispatched, so exposed windows are still repainted while the loop runs.
    if (ev.type != ButtonRelease) XtDispatchEvent(&ev);
  }
  XUngrabPointer(dpy, CurrentTime);
  XFreeCursor(dpy, cursor);
  // Sends the release of the pointer at once instead of leaving it in the output buffer.
  XFlush(dpy);
}

// ---------------------------------------------------------------- the dialog

namespace {

// What dialogGone() needs when the dialog goes. HANDLE points at the caller's variable, which must
// therefore live as long as the dialog.
struct DialogData {
  ColorPickerRec *cp;
  Widget *handle;
  XjtDesk *desk;
};

// Runs when the desk's work area is destroyed and ends the life of the record, its names and a
// palette made for it. Clearing the caller's handle makes the next XjtColorPicker() call build a
// new dialog instead of using a dead widget.
void dialogGone(Widget, XtPointer closure, XtPointer) {
  DialogData *d = (DialogData *)closure;
  ColorPickerRec *cp = d->cp;
  if (d->handle) *d->handle = NULL;
  ColorPickerFreeNames(cp->names, cp->nameCount);
  if (cp->ownPalette && cp->palette) XjtPaletteDelete(cp->palette);
  XtFree((char *)cp);
  delete d;
}

void dialogButton(Widget button, XtPointer closure, XtPointer) {
  ColorPickerRec *cp = (ColorPickerRec *)closure;
  XtPointer code = NULL;
  XtVaGetValues(button, XmNuserData, &code, NULL);
  ColorPickerCallbackStruct cbs;
  cbs.code = (int)(long)code;
  cbs.colour = cp->colour;
  // Code 31, carried by the first action button, writes the chosen colour to the caller's XColor
  // before the callback runs. With 32 that colour is left as it was.
  if (cbs.code == 31 && cp->colour) {
    cp->colour->pixel = cp->pixel;
    cp->colour->red = (unsigned short)(cp->red * 65535);
    cp->colour->green = (unsigned short)(cp->green * 65535);
    cp->colour->blue = (unsigned short)(cp->blue * 65535);
    cp->colour->flags = DoRed | DoGreen | DoBlue;
  }
  if (cp->callback.callback) cp->callback.callback(cp->dialog, cp->callback.closure, &cbs);
}

}  // namespace

int XjtColorPicker(Widget w, XtCallbackRec *callback, Widget *dialog, XColor *colour) {
  // A dialog that still exists is shown again instead of built anew. With updateOld set, the new
  // starting colour goes to both swatches, and results are written to the COLOUR given now.
  if (dialog && *dialog) {
    Widget pane = XtNameToWidget(*dialog, "*colorPickerPane");
    ColorPickerRec *cp = NULL;
    if (pane) XtVaGetValues(pane, XmNuserData, &cp, NULL);
    if (!XtIsManaged(*dialog)) XtManageChild(*dialog);
    if (cp && colour) {
      cp->colour = colour;
      cp->updateOld = True;
      ColorPickerSetRGB(cp, (colour->red >> 8) / 255.0f, (colour->green >> 8) / 255.0f, (colour->blue >> 8) / 255.0f);
      cp->updateOld = False;
    }
    return 1;
  }
  // The picker draws with a palette of the shell's colormap; over the
  // shared default palette it gets a colormap of its own, which the desk
  // inherits while the shell holds it.
  Widget wm = XjtGetWMShell(w);
  Colormap shellMap = wm->core.colormap;
  // The shell's select colour is read as RGB from the old colormap, because its pixel number need
  // not mean the same in a new palette. It is allocated there further down, before the desk is
  // created.
  Pixel select = 0;
  XmGetColors(XtScreen(wm), shellMap, wm->core.background_pixel, NULL, NULL, NULL, &select);
  XColor selectColour;
  selectColour.pixel = select;
  XQueryColor(XtDisplay(wm), shellMap, &selectColour);
  XjtPalette *palette = XjtPaletteFind(wm, shellMap);
  Boolean own = False;
  // If no palette can be made, the one found is kept and the shell's colormap stays untouched.
  if (!palette || palette == XjtPaletteGetDefault(wm)) {
    XjtPalette *made = XjtPaletteCreate(wm);
    if (made) {
      palette = made;
      own = True;
      XtVaSetValues(wm, XmNcolormap, palette->colormap, NULL);
    }
  }
  if (palette) XjtPaletteAlloc(palette, &selectColour);
  Cursor wait = XCreateFontCursor(XtDisplay(wm), XC_watch);
  if (XtIsRealized(wm)) XDefineCursor(XtDisplay(wm), XtWindow(wm), wait);
  XjtDesk *desk = NULL;
  CreateDesk(wm, 5, 5, "Color Picker", &desk);
  // The shell gets its own colormap back as soon as the desk exists, and also when creating it
  // failed.
  if (own) XtVaSetValues(wm, XmNcolormap, shellMap, NULL);
  if (XtIsRealized(wm)) XUndefineCursor(XtDisplay(wm), XtWindow(wm));
  XFreeCursor(XtDisplay(wm), wait);
  if (!desk) {
    if (own) XjtPaletteDelete(palette);
    return 1;
  }
  XtVaSetValues(desk->dialog, XmNdialogStyle, XmDIALOG_PRIMARY_APPLICATION_MODAL, NULL);
  Widget shell = XtParent(desk->dialog);
  // Closing the window destroys the dialog rather than hiding it, which leads to dialogGone().
  if (XtIsVendorShell(shell)) XtVaSetValues(shell, XmNdeleteResponse, XmDESTROY, NULL);
  ColorPickerRec *cp = ColorPickerPalette(desk->work, palette, colour);
  // Decides whether dialogGone() deletes the palette; one that was merely found is left to its
  // owner.
  cp->ownPalette = own;
  cp->dialog = desk->dialog;
  if (callback) cp->callback = *callback;
  DialogData *d = new DialogData{cp, dialog, desk};
  XtAddCallback(desk->work, XmNdestroyCallback, dialogGone, d);
  if (dialog) *dialog = desk->dialog;
  OpenDesk(desk);
  if (callback) {
    Widget area = XtNameToWidget(desk->dialog, "*xjtActionArea");
    WidgetList children = NULL;
    Cardinal n = 0;
    if (area) XtVaGetValues(area, XmNchildren, &children, XmNnumChildren, &n, NULL);
    // The first two push buttons of the action area get the codes 31 and 32 and lose their former
    // activate callbacks, so the caller's callback decides what happens. K counts push buttons
    // only, as other children are skipped. Without a callback the buttons stay as the desk made
    // them.
    for (Cardinal i = 0, k = 0; i < n && k < 2; i++) {
      if (!XmIsPushButton(children[i])) continue;
      XtRemoveAllCallbacks(children[i], XmNactivateCallback);
      XtVaSetValues(children[i], XmNuserData, (XtPointer)(long)(k == 0 ? 31 : 32), NULL);
      XtAddCallback(children[i], XmNactivateCallback, dialogButton, cp);
      k++;
    }
  }
  return 1;
}
