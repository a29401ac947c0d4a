/* Palettes (cells of one visual and colormap) and in-memory images. */
#ifndef TOOLKIT_PALETTE_H
#define TOOLKIT_PALETTE_H

#include <X11/Intrinsic.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    XColor color;          /* components keep only their high byte */
    unsigned char used;
    unsigned char invalid; /* the colormap cell changed: read it again */
} XjtPaletteCell;

typedef struct _XjtPalette {
    int gray;
    int shared;
    int mapped;
    int ncells;
    int isStatic;
    Display *display;
    Colormap colormap;
    Visual *visual;
    int depth;
    void *colorTable;   /* cells ordered by red, green, blue */
    void *pixelTable;   /* cells ordered by pixel */
    XjtPaletteCell *cells;
    unsigned long sparePixel;
    int redShift, greenShift, blueShift;
    int redLevels, greenLevels, blueLevels;
    int freeCells;
    XjtPaletteCell *lastAllocated;
} XjtPalette;

typedef struct {
    int bytesPerPixel;      /* 3 RGB; 1 or 2 colormapped */
    unsigned char reduced;
    int ncolors;            /* 0 for RGB images */
    unsigned char *colormap;/* ncolors * 3 bytes */
    int width, height;
    unsigned char *pixels;
} XjtImage;

/* New palette with its own colormap for the visual of the widget's shell;
   free with XjtPaletteDelete. */
XjtPalette *XjtPaletteCreate(Widget w);
/* The process's palette over the default colormap (made on first call). */
XjtPalette *XjtPaletteGetDefault(Widget w);
XjtPalette *XjtPaletteFindDpy(Display *dpy, Colormap cmap);
XjtPalette *XjtPaletteFind(Widget w, Colormap cmap);
void XjtPaletteDelete(XjtPalette *pal);
/* Pixel for COLOR (also stored in color->pixel). */
unsigned long XjtPaletteAlloc(XjtPalette *pal, XColor *color);
int XjtPaletteAllocN(XjtPalette *pal, XColor *colors, int n, unsigned long *pixels);
/* The cell of PIXEL, or NULL. On TrueColor a record the next call reuses. */
XjtPaletteCell *XjtPaletteLookup(XjtPalette *pal, unsigned long pixel);
int XjtPaletteLookupColor(XjtPalette *pal, XColor *color, unsigned long *pixel);
int XjtPaletteGetUnused(XjtPalette *pal);
XjtPaletteCell *XjtPaletteSetInvalid(XjtPalette *pal, unsigned long pixel);
int XjtPaletteSetPixel(XjtPalette *pal, unsigned long pixel, XColor *color);

/* Images: allocated with XtMalloc; free with XjtImageDelete. */
XjtImage *XjtImageNew(int width, int height);
XjtImage *XjtImageNewCmap(int width, int height, int ncolors);
void XjtImageDelete(XjtImage *img);
/* IMG itself when RGB, else a new RGB copy (IMG stays the caller's). */
XjtImage *XjtImageToRGB(XjtImage *img);
/* Image with at most MAXCOLORS colours; IMG is deleted unless returned. */
XjtImage *XjtImageCompress(XjtImage *img, int maxColors);
int XjtGetPixmapWHD(Display *dpy, Drawable d, unsigned *width, unsigned *height, unsigned *depth);
XjtImage *XjtPixmapToImage(Widget w, Pixmap pixmap, Colormap cmap);
/* New depth-1 pixmap: dark pixels set. Free with XFreePixmap. */
Pixmap XjtDitherPixmap(Widget w, Colormap cmap, Pixmap pixmap);

#ifdef __cplusplus
}
#endif
#endif
