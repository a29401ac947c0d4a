// Random edits through the editor widget's actions (deleteLine, deleteToEOL,
// deleteChar, insertString) on the sample texts of every language module,
// each followed by the colouring the widget does: the document must agree
// with a fresh colouring of its text, function records included, as it
// does when the same edits go through the store's functions.
#include "lang_test_support.h"
#include "widget_host.h"

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path &p)
{
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A top-level shell of its own for each editor: Motif's keyboard focus
// bookkeeping does not survive siblings destroyed one after the other
// without events in between.
Widget newShell()
{
  return XtVaAppCreateShell("editor", "Tarvel", topLevelShellWidgetClass, WidgetHost::Dpy(), XmNwidth, 420,
                            XmNheight, 320, NULL);
}

// The edits as a user makes them: the cursor placed, then an action.  The
// fresh colouring is a second editor's (never shown), as the store's view
// procedures are the widget's while widgets are alive.
struct WidgetEdits : EditPath {
  WidgetHost &host;
  Widget w;
  const ParserDescription *lang;
  char *parameters;
  int removals = 0;
  WidgetEdits(WidgetHost &h, Widget editor, const ParserDescription *language, char *parameterString)
      : host(h), w(editor), lang(language), parameters(parameterString) {}
  BeditorDoc *doc() override { return XmBeditorGetDoc(w); }
  void at(int line, int column) { _BeditorSetCursorLine(w, GetLineByNumber(doc(), line), column); }
  int length(int line) { return BeditorGetLineLength(GetLineByNumber(doc(), line)); }
  void act(const char *action, const std::string &arg = std::string())
  {
    String p = (String)arg.c_str();
    XtCallActionProc(w, action, nullptr, &p, arg.empty() ? 0 : 1);
  }
  void colour() { BeditorColourDocument(doc(), w); }

  void replace(int n, const std::string &now) override
  {
    at(n, 0);
    if (length(n) > 0)
      act("deleteToEOL"); // the text goes, the line stays
    if (!now.empty())
      act("insertString", now);
    colour();
  }
  void insert(int after, const std::string &now) override
  {
    if (after > 0) {
      at(after, length(after));
      act("insertString", "\n" + now);
    } else {
      at(1, 0);
      act("insertString", now + "\n");
    }
    colour();
  }
  // Three ways a line goes: the deleteLine action; its text cleared and
  // then the empty line deleted; the line joined to the end of the one
  // before once it is empty.
  void remove(int n) override
  {
    switch (removals++ % 3) {
    case 0:
      at(n, 0);
      act("deleteLine");
      break;
    case 1:
      at(n, 0);
      if (length(n) > 0)
        act("deleteToEOL");
      act("deleteToEOL");
      break;
    default:
      at(n, 0);
      if (length(n) > 0)
        act("deleteToEOL");
      if (n > 1) {
        at(n - 1, length(n - 1));
        act("deleteChar");
      } else {
        act("deleteToEOL");
      }
      break;
    }
    colour();
  }
  std::string freshDump() override
  {
    Widget top = newShell();
    Widget fresh = host.Make(top, {}, "fresh", lang, parameters);
    WidgetHost::Load(fresh, DocText(doc()));
    BeditorColourDocument(XmBeditorGetDoc(fresh), fresh);
    std::string dump = DumpColouredDocument(XmBeditorGetDoc(fresh));
    XtDestroyWidget(top);
    return dump;
  }
};

using LangEdits = WidgetHost;

TEST_F(LangEdits, WidgetEditsColourAsAFreshColouringInEveryLanguage)
{
  int runs = 0;
  for (const auto &dir : fs::directory_iterator(TARVEL_LANG_SAMPLES_DIR)) {
    if (!dir.is_directory())
      continue;
    std::string key = dir.path().filename().string();
    const ParserDescription *d = Language(key.c_str());
    ASSERT_NE(d, nullptr) << "no language module with the key of folder " << key;
    std::string keywords;
    if (fs::exists(dir.path() / "user_keywords")) {
      std::istringstream in(readFile(dir.path() / "user_keywords"));
      std::getline(in, keywords);
    }
    char *parameters = keywords.empty() ? nullptr : keywords.data();
    std::vector<fs::path> files;
    for (const auto &f : fs::directory_iterator(dir.path()))
      if (f.is_regular_file() && f.path().extension() != ".golden" && f.path().filename() != "user_keywords")
        files.push_back(f.path());
    std::sort(files.begin(), files.end());
    for (const fs::path &f : files) {
      SCOPED_TRACE(key + "/" + f.filename().string());
      Widget top = newShell();
      Widget w = Make(top, {}, "editor", d, parameters);
      Load(w, readFile(f));
      XtRealizeWidget(top);
      WidgetEdits path(*this, w, d, parameters);
      path.colour();
      EXPECT_EQ(DifferentialEdits(path, (unsigned)runs + 1, 24), "");
      XtDestroyWidget(top);
      TvtPump(app, 1);
      runs++;
    }
  }
  EXPECT_GT(runs, 40);
}

} // namespace
