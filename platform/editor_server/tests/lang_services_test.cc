// The language modules' services in our editor server, as its user meets
// them: each language of a file found by its name, with its functions;
// Complete Symbol through the module's completion, which reads the files
// the text includes along the owner's include path; Edit > Comment and
// Uncomment in the language's comment styles; Tools > Copy Prototype; and
// the file-type rules' user keywords coloured as keywords. The server is a
// real process, driven over the protocol, by keys and through its test
// control line.
#include "server_harness.h"
#include "xtest_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

namespace fs = std::filesystem;

struct Languages : ::testing::Test {
  Server server;
  std::string dir, home, control;
  Display *dpy = nullptr;
  RawClient *client = nullptr;
  long orig = 0;
  size_t answered = 0;  // bytes of the control line's answers read

  void SetUp() override {
    char t[] = "/tmp/lang_services_XXXXXX";
    dir = mkdtemp(t);
    home = dir + "/userhome";
    control = dir + "/control";
    fs::create_directories(home + "/.tarvel");
    fs::create_directories(control);
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, dpy);
  }
  void TearDown() override {
    if (HasFailure() && server.pid > 0) std::cerr << "tarvel_editor said:\n" << TvtHelperErrors(server.proc) << "\n";
    delete client;
    if (dpy) XCloseDisplay(dpy);
    server.kill();
    fs::remove_all(dir);
  }
  // The server with a home and a control line of the test's own.
  void start() {
    std::map<std::string, std::string> kept;
    for (const char *name : {"HOME", "TARVEL_TEST_CONTROL"}) {
      if (const char *v = getenv(name)) kept[name] = v;
    }
    setenv("HOME", home.c_str(), 1);
    setenv("TARVEL_TEST_CONTROL", control.c_str(), 1);
    bool started = server.start(0);
    for (const char *name : {"HOME", "TARVEL_TEST_CONTROL"}) {
      if (kept.count(name)) setenv(name, kept[name].c_str(), 1);
      else unsetenv(name);
    }
    ASSERT_TRUE(started) << server.problem;
    client = new RawClient(server.port);
    client->send("r 1\nU me\nd :0\ne 0\nE\n");
    std::string info = client->receiveUntil("\nE\n", 20000);
    ASSERT_EQ(1, sscanf(info.c_str(), "I %*d\ni %ld", &orig)) << info;
  }
  std::string file(const std::string &name, const std::string &text) {
    std::string path = dir + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Opens PATH as the IDE does: OPTIONS its include flags, FOLDER the
  // folder they start from. The window, raised and with the pointer in
  // its text; None when it does not come.
  Window open(const std::string &path, const std::string &options = "", const std::string &folder = "") {
    static long request = 1;
    std::string fields = (folder.empty() ? "" : "D " + folder + "\n") + (options.empty() ? "" : "C " + options + "\n");
    client->send("o 0 " + std::to_string(request++) + " 1\ni " + std::to_string(orig) + "\nP " + path + "\n" +
                 fields + "U me\nE\n");
    // The answer, after what the views opened before report meanwhile.
    std::string answer = "\n";
    for (int i = 0; i < 20 && answer.find("\nR ") == std::string::npos; i++)
      answer += client->receiveUntil("\nE\n", 1000);
    long view = 0;
    if (size_t at = answer.find("\nR "); at != std::string::npos) sscanf(answer.c_str() + at + 1, "R %ld", &view);
    EXPECT_GT(view, 0) << answer;
    Window w = None;
    for (int i = 0; i < 200 && !w; i++) {
      w = findWindow(dpy, path, true);
      if (!w) usleep(50000);
    }
    if (w) {
      XRaiseWindow(dpy, w);
      TvtWaitSettled(dpy, w);
      TvtClick(dpy, w, 300, 200);
      TvtKey(dpy, "Home", "Control_L");
    }
    return w;
  }
  // Waits until the marks of PATH's window hold every one of TEXTS.
  bool marksHold(const std::string &path, std::vector<std::string> texts, std::string *marks) {
    for (int waited = 0; waited < 30000; waited += 100) {
      *marks = readEditorMarks(dpy, path).all;
      bool all = true;
      for (const std::string &t : texts) all = all && marks->find(t) != std::string::npos;
      if (all) return true;
      usleep(100000);
    }
    return false;
  }
  void keys(std::vector<std::pair<const char *, const char *>> presses) {
    for (auto &k : presses) {
      TvtKey(dpy, k.first, k.second);
      XSync(dpy, False);
      usleep(60000);
    }
  }
  // The lines of the control line's answer to COMMAND.
  std::vector<std::string> ask(const std::string &command) {
    std::string base = control + "/tarvel_editor-" + std::to_string(server.pid);
    int fd = -1;
    for (int i = 0; i < 200 && fd < 0; i++) {
      fd = ::open((base + ".ctl").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) usleep(50000);
    }
    std::vector<std::string> lines;
    if (fd < 0 || write(fd, (command + "\n").data(), command.size() + 1) < 0) {
      if (fd >= 0) close(fd);
      ADD_FAILURE() << "no control line at " << base;
      return lines;
    }
    close(fd);
    for (int waited = 0; waited < 30000; waited += 20) {
      std::string got = slurp(base + ".out").substr(answered);
      size_t end = got.rfind("end\n");
      if (end != std::string::npos && (end == 0 || got[end - 1] == '\n') && end + 4 == got.size()) {
        answered += got.size();
        std::istringstream in(got.substr(0, end));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
      }
      usleep(20000);
    }
    ADD_FAILURE() << "no answer to " << command;
    return lines;
  }
  // Runs the menu entry LABEL ("Edit > Uncomment") of WIN's window.
  std::string press(Window win, const std::string &label) {
    char id[32];
    snprintf(id, sizeof id, "0x%lx", win);
    std::vector<std::string> said = ask(std::string("press ") + id + " " + label);
    return said.empty() ? "" : said.back();
  }
};

// Each language of a file chosen by the end of its name: the text is
// coloured by its module, whose functions Next Function (Alt+Page Down)
// walks (a PHP page and a yacc grammar too).
TEST_F(Languages, EachLanguageOpensByItsFileNameWithItsFunctions) {
  start();
  struct Case {
    const char *name, *text;
    const char *next;  // the marks after Next Function from the first line
  } cases[] = {
      {"stack.adb", "with Ada.Text_IO;\nprocedure Main is\nbegin\n   null;\nend Main;\n", "cursor 2 1\n"},
      {"shapes.pas", "program P;\nprocedure Foo;\nbegin\nend;\nbegin\nend.\n", "cursor 2 1\n"},
      {"boot.s", "# start\nstart:\n\tmov eax, 1\n", "cursor 2 1\n"},
      {"main.c", "#include <stdio.h>\nint main(void)\n{\n  return 0;\n}\n", "cursor 2 1\n"},
      {"area.cc", "#include <cmath>\nclass Shape {\n  int area() { return 1; }\n};\n", "cursor 2 1\n"},
      {"view.m", "#import <Foundation/Foundation.h>\n@implementation View\n- (void)draw\n{\n}\n@end\n", "cursor 2 1\n"},
      {"lists.ml", "let x = 1\nlet f y = y\n", "status " },
      {"bank.idl", "// bank\nmodule Bank {\n};\n", "cursor 2 1\n"},
      {"App.java", "import java.util.List;\npublic class App {\n}\n", "cursor 2 1\n"},
      {"page.js", "var a = 1;\nfunction f(x) {\n  return x;\n}\n", "cursor 2 1\n"},
      {"setup.csh", "#!/bin/csh\nif ($a) then\n  echo hi\nendif\n", "status "},
      {"index.php", "<html><body>\n<?php\nfunction f($a) {\n  return $a;\n}\n?>\n</body></html>\n", "cursor 3 1\n"},
      {"tool.pl", "use strict;\nsub f {\n  return 1;\n}\n", "cursor 2 1\n"},
      // (a function of lex's user code starts at its body's brace)
      {"scan.l", "%%\n[0-9]+ ;\n%%\nint yywrap(void)\n{\n  return 1;\n}\n", "cursor 5 1\n"},
      {"parse.y", "%token NUMBER\n%%\nline: NUMBER ;\n%%\nint yyerror(void)\n{\n  return 0;\n}\n", "cursor 5 1\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = file(c.name, c.text);
    Window w = open(path);
    ASSERT_NE(None, w);
    keys({{"Page_Down", "Alt_L"}});
    std::string marks;
    EXPECT_TRUE(marksHold(path, {c.next}, &marks)) << marks;
    // A language that keeps no functions says so; a file of no language
    // would say that its language has none.
    EXPECT_EQ(marks.find("No functions in a text of this language"), std::string::npos) << marks;
  }
}

// Complete Symbol (Shift+Tab) offers the words of the files the text
// includes, found along the include flags the owner sent (a relative
// folder taken from the open's folder) and the files those include: one
// word is typed at once, of several the list offers them. A text of no
// language completes from its own words.
TEST_F(Languages, CompleteSymbolOffersTheWordsOfTheFilesTheTextIncludes) {
  start();
  file("inc/a.h", "#include \"b.h\"\n#define GREETING_WORLD_LONGNAME \"hello, wide world\"\n");
  file("inc/b.h", "#define GREETING_WIDE 2\n");
  std::string path = file("hello.c", "#include \"a.h\"\nGREETING_WO\nGREETING_W\n");
  Window w = open(path, "-g -I./inc -O2", dir);
  ASSERT_NE(None, w);
  std::string marks;
  keys({{"Down", ""}, {"End", ""}, {"Tab", "Shift_L"}});
  EXPECT_TRUE(marksHold(path, {"current GREETING_WORLD_LONGNAME\n"}, &marks)) << marks;
  keys({{"Down", ""}, {"End", ""}, {"Tab", "Shift_L"}});
  Window list = None;
  for (int i = 0; i < 200 && !list; i++) {
    list = findWindow(dpy, "Complete Symbol", true);
    if (!list) usleep(50000);
  }
  ASSERT_NE(None, list) << readEditorMarks(dpy, path).all;
  EXPECT_TRUE(marksHold(path, {"2 words begin with GREETING_W"}, &marks)) << marks;
  TvtScreenshot(dpy, list, "lang_services_completion_list");
  TvtMotion(dpy, list, 60, 60);
  keys({{"Return", ""}});  // the first, from b.h
  EXPECT_TRUE(marksHold(path, {"current GREETING_WIDE\n", "cursor 3 14\n"}, &marks)) << marks;

  std::string notes = file("notes.txt", "alphabet soup\nal\n");
  ASSERT_NE(None, open(notes));
  keys({{"Down", ""}, {"End", ""}, {"Tab", "Shift_L"}});
  EXPECT_TRUE(marksHold(notes, {"current alphabet\n"}, &marks)) << marks;
}

// Edit > Comment lists the comment styles of the text's language; a style
// puts its strings around each chosen line, Uncomment takes them off again
// (the blanks inside stay), and each is one step of undo. A language
// without comment styles says so in an entry that cannot be chosen.
TEST_F(Languages, CommentStylesGoOnAndOffTheChosenLines) {
  start();
  struct Case {
    const char *name, *text;
    int lines;  // chosen from the first with Shift+Down
    const char *style, *commented;
  } cases[] = {
      {"lines.cc", "int a;\n  int b;\nint c;\n", 2, "Comment by // ...", "// int a;\n//   int b;\nint c;\n"},
      {"block.c", "int a;\nint b;\n", 1, "Comment by /* ... */", "/*int a;*/\nint b;\n"},
      {"unit.adb", "X := 1;\n", 1, "Comment by -- ...", "-- X := 1;\n"},
      {"page.php", "<p>\n<b>\n", 2, "Comment by <!-- ... -->", "<!--<p>-->\n<!--<b>-->\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = file(c.name, c.text);
    Window w = open(path);
    ASSERT_NE(None, w);
    for (int i = 0; i < c.lines; i++) keys({{"Down", "Shift_L"}});
    EXPECT_EQ("activated", press(w, std::string("Edit > Comment > ") + c.style));
    keys({{"s", "Control_L"}});
    for (int i = 0; i < 300 && slurp(path) != c.commented; i++) usleep(100000);
    EXPECT_EQ(c.commented, slurp(path));
    keys({{"Home", "Control_L"}});
    for (int i = 0; i < c.lines; i++) keys({{"Down", "Shift_L"}});
    EXPECT_EQ("activated", press(w, "Edit > Uncomment"));
    keys({{"s", "Control_L"}});
    for (int i = 0; i < 300 && slurp(path) != c.text; i++) usleep(100000);
    EXPECT_EQ(c.text, slurp(path));
    // Undone in one step: commented again.
    keys({{"z", "Control_L"}, {"s", "Control_L"}});
    for (int i = 0; i < 300 && slurp(path) != c.commented; i++) usleep(100000);
    EXPECT_EQ(c.commented, slurp(path));
  }
  std::string java = file("App.java", "class App {}\n");
  Window w = open(java);
  ASSERT_NE(None, w);
  char id[32];
  snprintf(id, sizeof id, "0x%lx", w);
  std::string items;
  for (const std::string &l : ask(std::string("items ") + id))
    if (l.find("Comment") != std::string::npos) items += l.substr(l.find(' ', 5) + 1) + "\n";
  EXPECT_NE(items.find("menu 0 Edit > Comment > No comment styles for this language\n"), std::string::npos) << items;
}

// Tools > Copy Prototype cuts the declaration head of the function at the
// cursor out of the coloured text (a return type on the line above, the
// parameters over lines), says it and puts it on the clipboard, from where
// Paste types it; languages without prototypes say so.
TEST_F(Languages, CopyPrototypeTakesTheDeclarationHeadOfTheFunctionAtTheCursor) {
  start();
  struct Case {
    const char *name, *text;
    int line;  // the cursor's
    const char *said;
    bool paste;  // pasted at the end of the text
  } cases[] = {
      {"add.c", "#include <stdio.h>\nstatic int\nadd(int a,\n    int b)\n{\n  return a + b;\n}\n", 6,
       "Prototype copied: static int add(int a, int b)", true},
      {"shape.cc", "class Shape {\n  int area(int scale) const { return scale; }\n};\n", 2,
       "Prototype copied: int area(int scale)", false},
      {"q.adb", "package body P is\n   procedure Q (A : T; B : T) is\n   begin\n      null;\n   end Q;\nend P;\n", 4,
       "Prototype copied: procedure Q (A : T; B : T)", false},
      {"tool.pl", "sub f {\n  return 1;\n}\n", 2, "No prototype at the cursor", false},
      {"App.java", "class App {\n  void f() {\n  }\n}\n", 2, "No prototypes for this language", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = file(c.name, c.text);
    Window w = open(path);
    ASSERT_NE(None, w);
    for (int i = 1; i < c.line; i++) keys({{"Down", ""}});
    EXPECT_EQ("activated", press(w, "Tools > Copy Prototype"));
    std::string marks;
    EXPECT_TRUE(marksHold(path, {c.said}, &marks)) << marks;
    if (c.paste) {
      keys({{"End", "Control_L"}, {"v", "Control_L"}});
      EXPECT_TRUE(marksHold(path, {std::string("current ") + (strchr(c.said, ':') + 2) + "\n"}, &marks)) << marks;
    }
  }
}

// A module's user keywords are its section of the user's file-type rules
// ("[C] GREETING OTHER "): those words are coloured as keywords
// (forestgreen), others of the same text are not.
TEST_F(Languages, UserKeywordsOfTheFileTypeRulesAreColouredAsKeywords) {
  std::ofstream(home + "/.tarvel/tarvel.bind") << ".c C\n[C] GREETING OTHER \n";
  start();
  struct Case {
    const char *name, *text;
    bool green;
  } cases[] = {{"kw.c", "GREETING\n", true}, {"plain.c", "GREETINGS\n", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = file(c.name, c.text);
    Window w = open(path);
    ASSERT_NE(None, w);
    keys({{"End", "Control_L"}});  // the cursor off the word
    int green = -1;
    for (int i = 0; i < 100 && (green < 0 || (c.green && green == 0)); i++) {
      green = colourPixels(dpy, w, "forestgreen");
      usleep(100000);
    }
    if (c.green)
      EXPECT_GT(green, 20);
    else
      EXPECT_EQ(0, green);
  }
}

}  // namespace
