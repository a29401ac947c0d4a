// The editor's comparison of a text with the file as saved: two source
// editor widgets side by side in the widget's difference display.
#pragma once

#include <X11/Intrinsic.h>

#include <string>
#include <vector>

// A new source editor widget under PARENT (in a scrolled window of its
// own, not yet managed), with the editor's fonts and the resources MORE.
// Its name, "editor", is the one the editor's resources give their
// colours for.
Widget NewEditorWidget(Widget parent, const std::vector<Arg> &more);

// One change between two lists of lines: lines [a0, a1) of the first
// (counted from 0) stand where lines [b0, b1) of the second do.
struct LineChange {
  int a0, a1, b0, b1;
};

// The changes that turn A into B, in order: the lines both keep are a
// longest common run of lines (between a common head and tail; a middle
// of more than some four million line pairs counts as one change).
std::vector<LineChange> LineChanges(const std::vector<std::string> &a, const std::vector<std::string> &b);

// A window of its own beside NEAR's, titled TITLE, that shows SAVED on the
// left and EDITED on the right, both coloured as LANGUAGE and read-only,
// scrolled together: lines that only one side has face holes on the
// other, a changed run of lines faces the other side's run spread to its
// length, and every change is framed on both sides. Returns its shell, or
// nullptr with *WHY when the two texts are the same. The window says
// what it shows in its "_TARVEL_EDITOR_MARKS" property: "compare" with
// "lines L R", "holes L R", "spreads L R", "framed L R" and "changes N".
Widget BeditorCompareWindow(Widget near, const std::string &saved, const std::string &edited, const char *language,
                            const char *title, std::string *why);
