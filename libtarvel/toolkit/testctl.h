// The test control line of a program: with TARVEL_TEST_CONTROL naming a
// directory, the program makes the named pipe DIR/NAME-PID.ctl there and
// answers what a test writes into it in DIR/NAME-PID.out, so that a test
// can walk every window, menu item and dialog button the program built
// (the menus as their tables made them, so a new item needs no new test
// code). Without the variable nothing happens.
//
// Commands, one a line; each answer ends with "end" once the program has
// no event left to handle:
//   shells            "shell WINDOW CLASS TITLE" for each mapped shell
//   items WINDOW      "item N KIND SENSITIVE LABEL" for each menu item
//                     (KIND "menu"), other push button ("button"), toggle
//                     ("toggle") and text field ("text") of the shell
//   labels WINDOW     "label TEXT" for each plain label on the screen in
//                     the shell (status lines, messages)
//   shown WINDOW      as items, for the items on the screen only (their
//                     windows viewable), without running the panes'
//                     callbacks
//   activate N        runs item N as its menu would (its panes' map and
//                     cascading callbacks first): "activated",
//                     "insensitive" or "gone"
//   press WIN LABEL   as activate, for the item of that label in WIN
//   set N TEXT        sets the text field N to TEXT
//   menus WINDOW      "entry PANE<TAB>LABEL<TAB>MNEMONIC" for each entry of
//                     each menu bar and menu pane of the shell (PANE "bar",
//                     a cascade's path or "popup NAME"; MNEMONIC the
//                     character, or empty for none)
//   layout WINDOW     "overlap A<TAB>B" for each two shown siblings that
//                     overlap and "cut A<TAB>PARENT" for each shown child
//                     that reaches out of its parent, A and B as
//                     "path (label) WxH+X+Y"; "shell WxH+X+Y" first
//   heap              "heap USED FREE HELD": bytes of the heap in use,
//                     free in it, and held from the system (glibc)
//   controls WINDOW   "control KIND PATH<TAB>WxH+X+Y" for each shown list
//                     or tree ("list"), multi-line text ("text"), one-line
//                     text ("field") and push button outside the menus
//                     ("button"), X and Y from the shell's corner (a list
//                     or text by the scrolled window it is seen through)
//   sync              nothing: only the "end" once idle
#pragma once

#include <X11/Intrinsic.h>

// Starts the control line of the program called NAME on the display of
// TOP, when TARVEL_TEST_CONTROL is set. The programs this one starts keep
// the variable and make lines of their own beside it.
void XjtStartTestControl(XtAppContext app, Widget top, const char *name);
// Ends the control line: its files stay, a later XjtStartTestControl
// makes a new one (a test program starts one for each test).
void XjtStopTestControl(void);
