// Command line, usage and application resources of tarvel.
#pragma once

#include <X11/Intrinsic.h>
#include <cstdio>

// The application resources with the program's own values beside them.
struct AppResources {
    Boolean showLogo;
    Boolean installColormap;
    Colormap colormapId;
    Boolean windowsStyle;
    Boolean standardStyle;
    int varnServerPort;
    int editorServerPort;
    Widget progressBar;
    Boolean useProgressBar;
    GC progressGC;
    int progressBarDelay;
    XtIntervalId progressTimer;
    Dimension progressBarSliderSize;
    short sliderPosition;
    unsigned char sliderDirection;
    Boolean useBusyLamp;
    int busyLampDelay;
    Pixel busyLampOffColor;
    Pixel busyLampOnColor;
    Pixel logErrorColor;
    Pixel logWarningColor;
    Boolean useToolBarNewStyle;
    Cursor busyCursor;
    int iniVersion;
};

extern AppResources *appResources;

// What the pre-scan noted.
enum {
    APP_SAW_STD_STYLE = 1,
    APP_SAW_VARN_SERVER = 2,
    APP_SAW_EDITOR_SERVER = 4,
    APP_SAW_NO_LOGO = 8,
};

// Pre-scan before the display is opened: turns "--x" into "-x" in place,
// notes the style and port options in *seen; returns -1 to go on, or the
// exit status after printing the help or the version on out.
int AppPreScan(int argc, char **argv, int *seen, FILE *out);

void AppPrintUsage(FILE *out);
void AppPrintVersion(FILE *out);

// Every argument left by Xt that begins with "-": prints the message and the
// usage on out and returns 1; 0 when there is none.
int AppCheckUnknownOptions(int argc, char **argv, FILE *out);

extern XrmOptionDescRec appOptions[];
extern const Cardinal appOptionCount;
extern XtResource appResourceTable[];
extern const Cardinal appResourceCount;
extern String appFallbackResources[];
extern String appWindowsStyleResources[];
