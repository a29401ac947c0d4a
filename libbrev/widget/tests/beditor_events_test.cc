// Real key and button events, synthesised on the server, reaching the
// editor's actions through a translation table of the host's own.
#include "widget_host.h"

#include <X11/keysym.h>

namespace {

// The host's bindings: a small table in the form the key-binding
// configuration writes.
const char *kBindings =
    "#override\n"
    "Ctrl<Key>z: undo()\n"
    "<Key>Return: splitLine()\n"
    "<Key>BackSpace: deleteLeftChar()\n"
    "<Key>Left: cursorMove(left)\n"
    "<Key>Right: cursorMove(right)\n"
    "<Key>Down: cursorMove(down)\n"
    "<Key>F5: insertString(quotedbl)\n"
    "<Btn1Down>: cursorMove(pointer)\n"
    "<Key>: insertString()\n";

struct Events : WidgetHost {
  Widget w = nullptr;
  void SetUp() override
  {
    WidgetHost::SetUp();
    w = Make(shell);
    Load(w, "alpha beta\ngamma\n");
    BeditorFreeLine(Doc(), BeditorLastLine(Doc()));
    XtOverrideTranslations(w, XtParseTranslationTable(kBindings));
    Show();
    // The editor takes the keyboard focus as the host gives it.
    XSetInputFocus(Dpy(), XtWindow(shell), RevertToParent, CurrentTime);
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    TvtPump(App(), 100);
  }
  BeditorDoc *Doc() { return XmBeditorGetDoc(w); }
  std::string LineText(int n)
  {
    BeditorLine *l = GetLineByNumber(Doc(), n);
    return l ? std::string(l->text, (size_t)l->length) : "<none>";
  }
  void Type(const char *sym, const char *mods = "")
  {
    TvtKey(Dpy(), sym, mods);
    TvtPump(App(), 60);
  }
};

TEST_F(Events, TypedKeysReachTheActions)
{
  _BeditorSetCursorLine(w, GetLineByNumber(Doc(), 1), 5);
  Type("x");
  EXPECT_EQ(LineText(1), "alphax beta");
}

} // namespace
