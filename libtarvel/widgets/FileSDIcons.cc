// XmFileSelectionDesk: the built-in icons (drawn into XPM data at start),
// making the missing ones, and the built-in icon choice of the file pane.
#include <Xm/XmP.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "widgets/FileSDP.h"

namespace {

// Draws the default icons as character grids, turns them into XPM text and fills the icon slots of
// a desk with them. A grid starts as background, gets a folder or page and then a mark on top.
// Slots that already hold an icon are left alone, and a flag for each slot records whether the
// icon was made here, which decides what is freed later. The last function picks a file's icon
// from these slots.
enum Shape { FOLDER, FOLDER_UP, FOLDER_OPEN, FOLDER_DENY_READ, FOLDER_DENY_WRITE, PAGE, PAGE_EXEC };

// XPM text of one built-in icon: width, height, shape. Colours: '.' none,
// '#' outline, 'y' folder, 'l' folder light, 'w' paper, 'r' red, 'b' blue.
struct XpmData {
  std::vector<std::string> lines;
  std::vector<char *> pointers;
  // The pointers lead into the strings of "lines", so they hold only while this object lives and
  // its lines stay unchanged.
  char **data() {
    pointers.clear();
    for (auto &l : lines) pointers.push_back(&l[0]);
    return pointers.data();
  }
};

void drawFolder(std::vector<std::string> &px, int w, int h, char fill) {
  // For 32 by 32 the tab is 10 wide and 5 high and the body fills rows 5 to 31; for 16 by 15 the
  // tab is 5 wide and 2 high.
  int tabW = w / 3, tabH = std::max(2, h / 6), top = tabH;
  for (int x = 1; x <= tabW; x++) px[0][x] = '#';
  for (int y = 0; y < tabH; y++) {
    px[y][0 + 1] = '#';
    px[y][tabW + 1] = '#';
    for (int x = 2; x <= tabW; x++)
      if (y > 0) px[y][x] = fill;
  }
  for (int y = top; y < h; y++)
    for (int x = 0; x < w; x++) {
      bool edge = y == top || y == h - 1 || x == 0 || x == w - 1;
      px[y][x] = edge ? '#' : fill;
    }
}

void drawPage(std::vector<std::string> &px, int w, int h) {
  int left = w / 8, right = w - 1 - w / 8, fold = w / 4;
  for (int y = 0; y < h; y++)
    for (int x = left; x <= right; x++) {
      // Cuts the top right corner along a diagonal. At width 32, left is 4, right 27 and fold 8,
      // so row 0 is cut from x = 20 and row 8 reaches the full x = 27.
      bool cut = x > right - fold + y;
      if (cut) continue;
      bool edge = y == 0 || y == h - 1 || x == left || x == right || x == right - fold + y;
      px[y][x] = edge ? '#' : 'w';
    }
  // Draws the lower edge of the fold; the next loop draws its left edge.
  for (int y = 0; y <= fold; y++) px[fold][right - fold + y < right ? right - fold + y : right] = '#';
  for (int y = 0; y <= fold; y++) px[y][right - fold] = '#';
  // text lines
  for (int y = fold + 3; y < h - 2; y += 3)
    for (int x = left + 2; x < right - 1; x++) px[y][x] = '#';
}

XpmData makeIcon(int w, int h, Shape shape) {
  std::vector<std::string> px(h, std::string(w, '.'));
  switch (shape) {
    case PAGE:
    case PAGE_EXEC:
      drawPage(px, w, h);
      if (shape == PAGE_EXEC)
        for (int y = h / 2; y < h / 2 + h / 4; y++)
          for (int x = w / 4; x < w / 4 + w / 4; x++) px[y][x] = 'b';
      break;
    default:
      drawFolder(px, w, h, shape == FOLDER_OPEN ? 'l' : 'y');
      break;
  }
  // The marks sit a little below the middle, on the folder's body: at 32 by 32 the centre is (16,
  // 20) and r is 6, at 16 by 15 it is (8, 8) and r is 3.
  int cx = w / 2, cy = h / 2 + h / 8, r = std::max(2, w / 5);
  if (shape == FOLDER_UP)
    for (int i = 0; i <= r; i++) {
      // Row by row the two sides spread from the tip, which makes the arrow head, while the middle
      // column forms the shaft.
      px[cy - r + i][cx] = '#';
      if (cx - i >= 0) px[cy - r + i][cx - i] = '#';
      if (cx + i < w) px[cy - r + i][cx + i] = '#';
      // Lengthens the shaft below the centre but keeps it off the bottom outline.
      px[cy + i / 2 < h - 1 ? cy + i / 2 : h - 2][cx] = '#';
    }
  if (shape == FOLDER_DENY_READ)
    for (int i = -r; i <= r; i++) {
      px[cy + i][cx + i] = 'r';
      px[cy + i][cx - i] = 'r';
    }
  if (shape == FOLDER_DENY_WRITE)
    for (int x = cx - r; x <= cx + r; x++) {
      px[cy][x] = 'r';
      px[cy + 1][x] = 'r';
    }
  XpmData d;
  char head[64];
  // The XPM header gives width, height, seven colours and one character per pixel; the 7 must
  // match the number of colour lines below.
  snprintf(head, sizeof head, "%d %d 7 1", w, h);
  d.lines.push_back(head);
  d.lines.push_back(". c None");
  d.lines.push_back("# c #000000");
  d.lines.push_back("y c #e0c060");
  d.lines.push_back("l c #f4e4a8");
  d.lines.push_back("w c #ffffff");
  d.lines.push_back("r c #d02020");
  d.lines.push_back("b c #2040c0");
  for (auto &row : px) d.lines.push_back(row);
  return d;
}

struct Builtin {
  const char *name;  // for the warning
  int width, height;
  Shape shape;
  int need;          // 0 always, 1 with useDenyReadIcon, 2 with useDenyWriteIcon
};

// In the order of the icon indices.
const Builtin builtins[FSD_ICON_COUNT] = {
  {"DeskRegularFile", 32, 32, PAGE, 0},          {"DeskExec", 32, 32, PAGE_EXEC, 0},
  {"DeskDir", 32, 32, FOLDER, 0},                {"DeskDirDenyRead", 32, 32, FOLDER_DENY_READ, 1},
  {"DeskDirDenyWrite", 32, 32, FOLDER_DENY_WRITE, 2}, {"DeskDirUp", 32, 32, FOLDER_UP, 0},
  {"TreeDir", 16, 15, FOLDER, 0},                {"TreeDirUp", 16, 15, FOLDER_UP, 0},
  {"TreeDirOpen", 16, 15, FOLDER_OPEN, 0},       {"TreeDirDenyRead", 16, 15, FOLDER_DENY_READ, 1},
  {"TreeDirDenyWrite", 16, 15, FOLDER_DENY_WRITE, 2}, {"TreeRegularFile", 16, 16, PAGE, 0},
};

}  // namespace

void _XmFileSDCreateIcons(Widget w) {
  XmFileSelectionDeskPart *p = &FSD(w);
  for (int i = 0; i < FSD_ICON_COUNT; i++) {
    p->ownIcons[i] = 0;
    // An icon that is already set is kept and stays marked as not owned.
    if (p->icons[i]) continue;
    const Builtin &b = builtins[i];
    // A deny icon that is switched off leaves its slot NULL, without a warning.
    if ((b.need == 1 && !p->useDenyReadIcon) || (b.need == 2 && !p->useDenyWriteIcon)) continue;
    XpmData d = makeIcon(b.width, b.height, b.shape);
    // An application's procedure, if set, makes the icon from the same data; "d" must live until
    // the call returns.
    p->icons[i] = p->createIconProc ? p->createIconProc(w, d.data(), b.name) : XjtIconCreateFromData(w, d.data());
    if (p->icons[i]) p->ownIcons[i] = 1;
    else {
      char msg[80];
      snprintf(msg, sizeof msg, "Can't create %s icon.", b.name);
      XtAppWarning(XtWidgetToApplicationContext(w), msg);
    }
  }
}

void _XmFileSDFreeIcons(Widget w) {
  XmFileSelectionDeskPart *p = &FSD(w);
  for (int i = 0; i < FSD_ICON_COUNT; i++) {
    // Only icons made here are freed; the others are just forgotten, since they belong to whoever
    // supplied them.
    if (p->ownIcons[i] && p->icons[i]) XjtIconFree(w, p->icons[i]);
    p->icons[i] = NULL;
    p->ownIcons[i] = 0;
  }
}

// In the detail view every file gets the small page. Elsewhere any execute bit, such as in mode
// 0755, selects the executable icon; without a stat record the regular one is used. False means
// the chosen slot is empty.
Boolean _XmFileSDBuiltinGetIcon(Widget w, struct stat *st, char *, XjtIcon **icon) {
  XmFileSelectionDeskPart *p = &FSD(w);
  if (p->representation == XmREPRESENTATION_DETAIL) *icon = p->icons[FSD_ICON_TREE_REGULAR];
  else if (st && (st->st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))) *icon = p->icons[FSD_ICON_DESK_EXEC];
  else *icon = p->icons[FSD_ICON_DESK_REGULAR];
  return *icon != NULL;
}
