/* The colour picker: a pane for any form (ColorPicker, ColorPickerPalette)
   and a dialog on a desk (XjtColorPicker). The user chooses a colour on a
   wheel with a value bar, with scales and texts for hue, saturation, value,
   red, green and blue, by name from the colour database, or by grabbing a
   pixel of the screen. */
#ifndef TARVEL_WIDGETS_COLORPICKER_H
#define TARVEL_WIDGETS_COLORPICKER_H

#include <Xm/Xm.h>

#include "toolkit/palette.h"
#include "widgets/ColorModel.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { CP_HUE, CP_SATURATION, CP_VALUE, CP_RED, CP_GREEN, CP_BLUE, CP_CHANNELS };

/* The picker's record (zeroed when created; the dialog frees it when its
   work area is destroyed). */
typedef struct {
  Boolean building;
  Widget dialog;
  Widget pane, leftForm;
  GC copyGC, markerGC;
  Pixmap wheelPixmap;
  Widget wheel, valueBar, valueMarker, valueFrame;
  Widget scales[CP_CHANNELS], texts[CP_CHANNELS];
  int barHeight, wheelWidth, wheelHeight;
  int markerX, markerY;       /* wheel marker drawn at, -1 when none */
  Widget oldSwatch, newSwatch;
  Widget grabButton, unitsBox, namesBox;
  int units;                  /* 0 decimal, 1 hexadecimal, 2 percent */
  int valueY;                 /* y of the value marker */
  Pixel pixel;
  XjtPalette *palette;
  Boolean ownPalette;
  Colormap colormap;
  int depth;
  Boolean rgbMaster;
  Boolean updatingTexts, updateOld, nameChosen;
  float hue, saturation, value;
  float red, green, blue;
  float cachedHue, cachedSaturation;
  int nameCount;
  ColorPickerName *names;
  XColor *colour;
  XtCallbackRec callback;
} ColorPickerRec;

/* Call data of the dialog's callback. */
typedef struct {
  int code;        /* 31 OK, 32 Cancel */
  XColor *colour;
} ColorPickerCallbackStruct;

/* Builds the pane in the form PARENT for COLORMAP (None: the screen's
   default); the record stays with the caller. */
ColorPickerRec *ColorPicker(Widget parent, Colormap colormap, XColor *colour);
/* The same with a toolkit palette and its colormap. */
ColorPickerRec *ColorPickerPalette(Widget parent, XjtPalette *palette, XColor *colour);
/* Shows the dialog (reusing the one *DIALOG names); returns 1. */
int XjtColorPicker(Widget w, XtCallbackRec *callback, Widget *dialog, XColor *colour);

/* Sets the current colour from red, green and blue (0..1) as a program
   call: everything shown follows. */
void ColorPickerSetRGB(ColorPickerRec *cp, float red, float green, float blue);
/* The names box's current entry (0-based index into cp->names), -1. */
int ColorPickerCurrentName(ColorPickerRec *cp);
/* Grabs the pointer and takes the colour of the pixels it passes until a
   click ends it; returns at once when the grab fails. */
void ColorPickerGrab(ColorPickerRec *cp);

#ifdef __cplusplus
}
#endif
#endif
