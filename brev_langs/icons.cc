// Icons of the function types: 10 x 10 XPM images, one character a pixel,
// "None" for the transparent pixels.
#include "funcheap.h"

extern "C" {
typedef struct FunctionTypeIcon {
  const char *const *xpm;
  long word; // 0 here; free for the caller (a cached pixmap, say)
} FunctionTypeIcon;

BREV_EXPORT FunctionTypeIcon *GetIconByType(int type);
}

namespace {

// A ball with a grey outline, a white highlight near its top left and six
// shades from its top (1) to its bottom (6).
#define BALL_ROWS                                                             \
  "   oooo   ", "  o1111o  ", " o1w1122o ", "o11112233o", "o12222333o",      \
    "o22333344o", "o23334455o", " o334456o ", "  o4566o  ", "   oooo   "
#define BALL(name, c1, c2, c3, c4, c5, c6)                                    \
  const char *const name[] = {"10 10 9 1",      "  c None",     "o c #515551", \
                              "w c #FFFFFF",    "1 c " c1,      "2 c " c2,     \
                              "3 c " c3,        "4 c " c4,      "5 c " c5,     \
                              "6 c " c6,        BALL_ROWS}

BALL(greenBlueBall, "#005100", "#006100", "#008200", "#008200", "#00AAFF", "#00AAFF");
BALL(blueBall, "#000096", "#0000DF", "#5100FF", "#2055FF", "#20AAFF", "#20AAFF");
BALL(greenBall, "#005100", "#006900", "#008200", "#009A1C", "#00AA28", "#00BA38");
BALL(redBall, "#510000", "#690000", "#860000", "#AA0000", "#DF0000", "#FF0000");
BALL(purpleBall, "#300096", "#5100AA", "#8600C7", "#AA00DF", "#DF30FF", "#FF69FF");
BALL(brownBall, "#513000", "#693800", "#864800", "#AA6100", "#DF8600", "#FFAA00");
BALL(defaultBall, "#003051", "#300096", "#5124FF", "#8E69FF", "#C769FF", "#FF69FF");

const char *const classLetter[] = {
  "10 10 3 1", "  c None", "g c #861782078617", "w c #FFFFFFFFFFFF",
  "   gggg   ", "  gwwwwgg ", " gwwggwwg ", "gwwg  gg  ", "gwg       ",
  "gwg       ", "gwwg  gg  ", " gwwggwwg ", "  gwwwwgg ", "   gggg   "};

const char *const objectRing[] = {
  "10 10 3 1", "  c None", "g c #861782078617", "y c #FFFFFFFF0000",
  "   gggg   ", "  gyyyyg  ", " gyyggyyg ", "gyyg  gyyg", "gyg    gyg",
  "gyg    gyg", "gyyg  gyyg", " gyyggyyg ", "  gyyyyg  ", "   gggg   "};

const char *const entrySquare[] = {
  "10 10 5 1", "  c None", "d c #282C96", "l c #9692FF", "a c #B6B2FF", "b c #D6D2FF",
  "dddddddddd", "dlllllllld", "dlaaaaaald", "dlabbbbald", "dlab  bald",
  "dlab  bald", "dlabbbbald", "dlaaaaaald", "dlllllllld", "dddddddddd"};

const char *const protectedShield[] = {
  "10 10 5 1", "  c None", "g c #868286", "s c #C7C3C7", "b c #698EFF", "w c #FFFFFF",
  "gggggggggg", "gwssssssbg", "gsssssbbsg", "gsssbbsssg", "gsbbssssg ",
  " gbsssssg ", " gssssssg ", "  gssssg  ", "   gssg   ", "    gg    "};

FunctionTypeIcon icons[] = {
  {classLetter, 0},     // 2
  {greenBlueBall, 0},   // 4 and 512
  {blueBall, 0},        // 8 and 16
  {greenBall, 0},       // 32
  {redBall, 0},         // 64
  {purpleBall, 0},      // 128 and 1024
  {objectRing, 0},      // 256
  {brownBall, 0},       // 2048
  {entrySquare, 0},     // 4096
  {protectedShield, 0}, // 8192
  {defaultBall, 0},     // every other value
};

} // namespace

// The icon of one function-type bit; combinations and unlisted values give
// the default icon.  The record is static data of the plug-in.
FunctionTypeIcon *GetIconByType(int type)
{
  switch (type) {
  case FunctionTypeClass: return &icons[0];
  case FunctionTypeMethod:
  case FunctionTypeModule: return &icons[1];
  case FunctionTypeSubroutine:
  case FunctionTypeProcedure: return &icons[2];
  case FunctionTypeConstructor: return &icons[3];
  case FunctionTypeDestructor: return &icons[4];
  case FunctionTypeOperator:
  case FunctionTypeTask: return &icons[5];
  case FunctionTypeObject: return &icons[6];
  case FunctionTypePackage: return &icons[7];
  case FunctionTypeEntry: return &icons[8];
  case FunctionTypeProtected: return &icons[9];
  default: return &icons[10];
  }
}
