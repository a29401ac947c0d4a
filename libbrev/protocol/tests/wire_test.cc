// Messages of the editor request protocol written and read back over a
// socket pair, the framing errors that end a connection, the line reader
// and the request building helpers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdarg.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "protocol/editreq.h"

namespace {

// Both ends of a stream socket pair as stdio streams.
struct Pipe {
  // The two ends are set in the constructor. A null out means the writing end has already been
  // closed.
  FILE *out = nullptr, *in = nullptr;
  Pipe() {
    int sv[2];
    EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
    out = fdopen(sv[0], "w");
    in = fdopen(sv[1], "r");
  }
  // After closeWriter() out is null, and the test keeps the stream from being closed twice. The
  // reading end goes through my_fclose, the counterpart of the my_fgets reader used on it.
  ~Pipe() {
    if (out) fclose(out);
    my_fclose(in);
  }
  // Closing the stream also closes its descriptor, so the reader sees end of input once it has
  // taken the bytes still queued. That is a different condition from a peer that stays open and
  // goes silent.
  void closeWriter() {
    fclose(out);
    out = nullptr;
  }
  // The flush matters because stdio would otherwise hold the bytes back, and the tests about
  // partial and stalled lines need them in the socket right away.
  void write(const std::string &s) {
    fputs(s.c_str(), out);
    fflush(out);
  }
  // Everything that is in the socket now.
  std::string drainRaw() {
    // Reads the descriptor directly, past the buffer of the in stream. The writing end is usually
    // still open, so there is no end of input to wait for: 50 ms without new data counts as the
    // end.
    std::string s;
    char buf[4096];
    struct pollfd p = {fileno(in), POLLIN, 0};
    while (poll(&p, 1, 50) > 0) {
      ssize_t n = read(fileno(in), buf, sizeof buf);
      if (n <= 0) break;
      s.append(buf, (size_t)n);
    }
    return s;
  }
};

// Heap copies, because the records they go into are handed to FreeRequest. Null stays null, so an
// absent field remains distinct from an empty one.
char *dup(const char *s) { return s ? strdup(s) : nullptr; }

// The array has no terminating null entry, so the count stored beside it in the record must equal
// the number of strings given here.
char **dupArray(const std::vector<std::string> &v) {
  if (v.empty()) return nullptr;
  char **a = (char **)malloc(sizeof(char *) * v.size());
  for (size_t i = 0; i < v.size(); i++) a[i] = strdup(v[i].c_str());
  return a;
}

// The equals sign keeps three cases apart: a null pointer gives (null), an empty string gives =
// and the literal text (null) gives =(null).
std::string str(const char *s) { return s ? std::string("=") + s : "(null)"; }

// Every field of a record as text, for comparison.
std::string describe(const EditRequest &r) {
  std::string d = "type " + std::to_string(r.type);
  auto num = [&](const char *n, long v) { d += std::string(" ") + n + "=" + std::to_string(v); };
  auto text = [&](const char *n, const char *v) { d += std::string(" ") + n + str(v); };
  // The count goes first, then each element without a name, so two entries A and B under env come
  // out as " env=2 =A =B". A lost or extra element therefore shows even when the others agree.
  auto array = [&](const char *n, char **a, long c) {
    num(n, c);
    for (long i = 0; i < c; i++) text("", a[i]);
  };
  // The payload is a union, so only the member selected by type may be read. A type without a case
  // gives just its number.
  switch (r.type) {
    case REQ_OPEN_FILE: {
      const EditOpenFields &o = r.u.open;
      num("view", o.view_id), num("req", o.request_id), num("mode", o.mode), num("orig", o.orig_id);
      text("dir", o.dir), text("file", o.file), text("user", o.user), text("display", o.display);
      text("text", o.text), text("label", o.label), text("module", o.module);
      text("options", o.options), num("viewflag", o.view), num("burst", o.burst);
      break;
    }
    case REQ_CREATE_ORIGINATOR: {
      const EditCreateFields &c = r.u.create;
      num("reg", c.reg_id), text("user", c.user), text("display", c.display);
      text("label", c.label), text("search", c.search_path), text("path", c.path_text);
      array("env", c.env, c.nenv), num("mode", c.mode);
      break;
    }
    case REQ_DELETE_ORIGINATOR: num("orig", r.u.del.orig_id); break;
    case REQ_ORIGINATOR_INFO: num("reg", r.u.info.reg_id), num("orig", r.u.info.orig_id); break;
    case REQ_MENU:
      num("view", r.u.menu.view_id), text("title", r.u.menu.title);
      array("items", r.u.menu.items, r.u.menu.nitems);
      break;
    case REQ_RESPONCE:
      num("view", r.u.resp.view_id), num("i", r.u.resp.number), num("req", r.u.resp.request_id);
      text("error", r.u.resp.error);
      break;
    case REQ_STATE_INFO:
      num("view", r.u.state.view_id), num("i", r.u.state.number), num("changed", r.u.state.changed);
      break;
    case REQ_SET_STATE:
      num("view", r.u.set.view_id), num("n", r.u.set.number), num("flags", r.u.set.flags);
      array("values", r.u.set.values, r.u.set.nvalues);
      break;
    case REQ_ORIGINATOR_FLAGS: num("orig", r.u.oflags.orig_id), num("flags", r.u.oflags.flags); break;
  }
  return d;
}

// One character more than fits on one text line: ExactLinesOfWriters shows 8190 characters staying
// whole and the 8191st moving to a line of its own.
const std::string kLong8191(8191, 'x');
// Both sides of the newline exceed 8190 characters, so the text needs line breaks of its own as
// well as breaks made for length.
const std::string kLong20000 = std::string(9000, 'a') + "\n" + std::string(11000, 'b');

struct RoundTrip {
  // Becomes part of the test name, so it must be unique and made of letters, digits and
  // underscores.
  const char *name;
  // Runs on a zeroed record and has to set the type as well as the matching union member.
  std::function<void(EditRequest &)> fill;
};

const RoundTrip kRoundTrips[] = {
    {"open_minimal",
     [](EditRequest &r) {
       r.type = REQ_OPEN_FILE;
       // The values are positional, here and in the rows below, so they depend on the order in
       // which the header declares the fields.
       r.u.open = {0, 4, 1, 2, nullptr, dup("/tmp/a.c"), dup("me"), nullptr, nullptr, nullptr,
                   nullptr, nullptr, 0, 0};
     }},
    {"open_full_wrapped_text",
     [](EditRequest &r) {
       r.type = REQ_OPEN_FILE;
       r.u.open = {7, 9, 3, 5, dup("/src dir"), dup("a\nb.c"), dup("me"), dup(":0.0"),
                   dup(kLong20000.c_str()), dup("label"), dup("C++"), dup("edit %f"), 1, 2};
     }},
    {"open_burst_begin_empty_lines",
     [](EditRequest &r) {
       r.type = REQ_OPEN_FILE;
       // An empty line in the middle and a newline at the very end are the parts of a text that a
       // line-based format loses most easily.
       r.u.open = {0, 1, 0, 1, nullptr, dup("f"), dup("u"), nullptr, dup("a\n\nb\n"), nullptr,
                   nullptr, nullptr, 0, 1};
     }},
    {"create_with_environment",
     [](EditRequest &r) {
       r.type = REQ_CREATE_ORIGINATOR;
       // The entries cover a plain value, one over the line length (4 + 8191 characters), one with
       // a newline and one with nothing after the equals sign. The 4 that follows must match their
       // number.
       r.u.create = {3, dup("me"), dup(":14"), dup("Projects"), dup("/bin:/usr/bin"),
                     dup("/p\nq"), dupArray({"PATH=/bin", "BIG=" + kLong8191, "NL=a\nb", "E="}),
                     4, 2};
     }},
    {"create_minimal",
     [](EditRequest &r) {
       r.type = REQ_CREATE_ORIGINATOR;
       r.u.create = {1, dup("me"), dup(":0"), nullptr, nullptr, nullptr, nullptr, 0, 0};
     }},
    {"delete", [](EditRequest &r) { r.type = REQ_DELETE_ORIGINATOR, r.u.del.orig_id = 7; }},
    {"info", [](EditRequest &r) { r.type = REQ_ORIGINATOR_INFO, r.u.info = {12, -3}; }},
    {"menu",
     [](EditRequest &r) {
       r.type = REQ_MENU;
       r.u.menu = {5, dup("Build\nmenu"), dupArray({"Make", "Run " + kLong8191, "two\nlines"}), 3};
     }},
    {"responce_ok",
     [](EditRequest &r) { r.type = REQ_RESPONCE, r.u.resp = {8, 2, 11, nullptr}; }},
    {"responce_error",
     [](EditRequest &r) {
       // Success is a null error pointer, as in the row before, so a failure has to arrive with
       // its text, newline included.
       r.type = REQ_RESPONCE, r.u.resp = {0, 2, 11, dup("Can't open\n/x: denied")};
     }},
    {"state_changes", [](EditRequest &r) { r.type = REQ_STATE_INFO, r.u.state = {4, 1, 1}; }},
    {"state_saved", [](EditRequest &r) { r.type = REQ_STATE_INFO, r.u.state = {4, 1, 0}; }},
    {"set_state_all",
     [](EditRequest &r) {
       r.type = REQ_SET_STATE;
       long all = EDIT_DOSAVE | EDIT_CLOSE | EDIT_KILL | EDIT_UP | EDIT_DOWN | EDIT_HIDE |
                  EDIT_SHOW | EDIT_CLEAR_ALL_BOOKMARKS | EDIT_REFRESH_IDS;
       // The reader sets a flag for a value line too, so the four flags belonging to the four
       // values must be in the sent record or the comparison would fail.
       r.u.set = {9, 0, all | EDIT_LINE | EDIT_BOOKMARK | EDIT_REPLACE | EDIT_TITLE,
                  dupArray({"line 12", "bookmark 3 err\nmore", "replace 2 \"a\nb\" \"c\"",
                            "title " + kLong8191}),
                  4};
     }},
    {"set_state_flags_only",
     [](EditRequest &r) { r.type = REQ_SET_STATE, r.u.set = {2, 0, EDIT_UP, nullptr, 0}; }},
    {"originator_flags",
     [](EditRequest &r) {
       r.type = REQ_ORIGINATOR_FLAGS;
       r.u.oflags = {6, ORIG_BURST_BEGIN | ORIG_BURST_END | ORIG_RESTORE_ORDER};
     }},
};

class MessageRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(MessageRoundTrip, WrittenAndReadBack) {
  Pipe p;
  EditRequest sent;
  // Fields that a row leaves alone must be zero or null, since describe() prints them and
  // FreeRequest looks at them.
  memset(&sent, 0, sizeof sent);
  GetParam().fill(sent);
  EXPECT_EQ(0, SendRequest(&sent, p.out));
  // A second message right behind must stay for the next read.
  EditRequest tail;
  memset(&tail, 0, sizeof tail);
  tail.type = REQ_DELETE_ORIGINATOR;
  tail.u.del.orig_id = 99;
  // Both messages are written before anything is read, on one thread, so together they must fit in
  // the socket buffer. A much larger row would need a writer thread, as in LongLineComesInPieces.
  SendRequest(&tail, p.out);

  EditRequest got;
  EXPECT_GT(GetEditRequest(&got, p.in), 0);
  EXPECT_EQ(describe(sent), describe(got));
  EditRequest next;
  // The exact count shows that the first read stopped at its own end line and took nothing of this
  // message.
  EXPECT_EQ(2, GetEditRequest(&next, p.in));
  EXPECT_EQ(99, next.u.del.orig_id);
  FreeRequest(&sent);
  FreeRequest(&got);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, MessageRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MessageText, ExactLinesOfWriters) {
  struct Case {
    std::function<void(EditRequest &)> fill;
    std::string text;
  } cases[] = {
      {[](EditRequest &r) { r.type = REQ_DELETE_ORIGINATOR, r.u.del.orig_id = 7; }, "k\ni 7\nE\n"},
      {[](EditRequest &r) {
         r.type = REQ_OPEN_FILE;
         // In the expected text the second line of "a\nb" starts with a backslash, which marks a
         // real newline in the value.
         r.u.open = {0, 1, 1, 2, nullptr, dup("f"), dup("u"), nullptr, dup("a\nb"), nullptr,
                     nullptr, nullptr, 1, 1};
       },
       "o 0 1 1\ni 2\nP f\nU u\nC a\n\\b\nO view\nO burst_begin\nE\n"},
      {[](EditRequest &r) {
         r.type = REQ_OPEN_FILE;
         // Exactly 8190 characters, the longest piece that is still written as one line.
         r.u.open = {0, 1, 1, 2, nullptr, dup("f"), dup("u"), nullptr, dup(std::string(8190, 'x').c_str()),
                     nullptr, nullptr, nullptr, 0, 0};
       },
       "o 0 1 1\ni 2\nP f\nU u\nC " + std::string(8190, 'x') + "\nE\n"},
      {[](EditRequest &r) {
         r.type = REQ_OPEN_FILE;
         // With one character more the rest follows on a line starting with a slash, which joins
         // it to the previous piece without a newline.
         r.u.open = {0, 1, 1, 2, nullptr, dup("f"), dup("u"), nullptr, dup(kLong8191.c_str()),
                     nullptr, nullptr, nullptr, 0, 0};
       },
       "o 0 1 1\ni 2\nP f\nU u\nC " + std::string(8190, 'x') + "\n/x\nE\n"},
      {[](EditRequest &r) { r.type = REQ_RESPONCE, r.u.resp = {3, 0, 4, nullptr}; },
       "R 3 4\ni 0\nO message\nE\n"},
      {[](EditRequest &r) {
         r.type = REQ_SET_STATE;
         // Values are written before plain keywords, and dosave comes before up whatever the order
         // in this expression. EDIT_LINE adds no keyword of its own, because its line comes from
         // the value.
         r.u.set = {5, 0, EDIT_UP | EDIT_DOSAVE | EDIT_LINE, dupArray({"line 3"}), 1};
       },
       "s 5 0\nO line 3\nO dosave\nO up\nE\n"},
      {[](EditRequest &r) { r.type = REQ_ORIGINATOR_FLAGS, r.u.oflags = {2, ORIG_BURST_END}; },
       "f 2\nO burst_end\nE\n"},
      {[](EditRequest &r) { r.type = 5; }, ""},
      {[](EditRequest &r) { r.type = 9; }, ""},
  };
  for (auto &c : cases) {
    Pipe p;
    EditRequest r;
    memset(&r, 0, sizeof r);
    c.fill(r);
    // The rows with types 5 and 9 have no text form: the call still returns 0 and puts nothing in
    // the socket.
    EXPECT_EQ(0, SendRequest(&r, p.out));
    EXPECT_EQ(c.text, p.drainRaw());
    FreeRequest(&r);
  }
}

// The kinds differ in strictness. An unknown tag rejects an r message but is skipped in an o
// message, and a missing end line loses an S message while M and s messages keep what was read.
TEST(MessageParse, FramingAndRejection) {
  struct Case {
    const char *name;
    std::string input;  // the peer closes after it
    // Zero for a rejected message, otherwise the number of lines after the first one: k, i 7, E
    // gives 2.
    int result;
    // Null for rows where only the result counts, which includes the rejected ones.
    std::function<void(const EditRequest &)> check;
  } cases[] = {
      {"k is three lines", "k\ni 7\nE\n", 2, [](const EditRequest &r) { EXPECT_EQ(7, r.u.del.orig_id); }},
      {"i line base detection", "I 4\ni 0x10\nE\n", 2,
       [](const EditRequest &r) { EXPECT_EQ(16, r.u.info.orig_id); }},
      {"unknown kind", "x 1\nE\n", 0, nullptr},
      {"empty input", "", 0, nullptr},
      {"no end line", "S 3\ni 1\nO changes\n", 0, nullptr},
      {"wrong end line", "S 3\ni 1\nX\n", 0, nullptr},
      {"r unknown tag", "r 1\nU me\nX bad\nE\n", 0, nullptr},
      {"o unknown tag ignored", "o 0 1 1\ni 2\nZ what\nP f\nU u\nE\n", 5,
       [](const EditRequest &r) { EXPECT_STREQ("f", r.u.open.file); }},
      {"M non-item line", "M 1 T\ni a\nx b\nm\n", 0, nullptr},
      {"M wrong end is drained", "M 1 T\ni a\nE\n", 2,
       [](const EditRequest &r) { EXPECT_EQ(1, r.u.menu.nitems); }},
      {"s cut off is drained", "s 4 0\nO up\nO line 3\n", 2,
       [](const EditRequest &r) { EXPECT_EQ(EDIT_UP | EDIT_LINE, r.u.set.flags); }},
      {"R message keyword alone", "R 2 3\ni 0\nO message\nE\n", 3,
       [](const EditRequest &r) { EXPECT_EQ(nullptr, r.u.resp.error); }},
      {"R message after blanks", "R 2 3\ni 0\nO message   no such file\nE\n", 3,
       [](const EditRequest &r) { EXPECT_STREQ("no such file", r.u.resp.error); }},
      // As written for an empty error text: still an error, not success.
      {"R message with an empty text", "R 2 3\ni 0\nO message \nE\n", 3,
       [](const EditRequest &r) { EXPECT_STREQ("", r.u.resp.error); }},
      {"line over the limit", "o 0 1 1\nP " + std::string(13000, 'p') + "\nU u\nE\n", 0, nullptr},
      {"s line over the limit", "s 1 0\nO message " + std::string(13000, 'p') + "\nE\n", 0, nullptr},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    Pipe p;
    // Writing happens on its own thread so that the reader is already consuming while the longer
    // inputs arrive. Closing afterwards makes truncated input end at once instead of running into
    // the three second stall.
    std::thread writer([&] {
      p.write(c.input);
      p.closeWriter();
    });
    // Not zeroed here, yet freed below even after a rejection, so GetEditRequest must always leave
    // a record that FreeRequest can take.
    EditRequest r;
    int got = GetEditRequest(&r, p.in);
    writer.join();
    EXPECT_EQ(c.result, got);
    if (c.check) c.check(r);
    FreeRequest(&r);
  }
}

TEST(MessageParse, StalledMessageTimesOut) {
  Pipe p;
  p.write("s 4 0\nO up\n");  // then nothing, and the peer stays
  EditRequest r;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(1, GetEditRequest(&r, p.in));  // drained after the stall, count of lines read
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // The stall limit is three seconds; the bound is slightly lower to allow for timer inaccuracy.
  EXPECT_GE(s, 2.9);
  FreeRequest(&r);

  p.write("S 4\ni 1\n");
  EXPECT_EQ(0, GetEditRequest(&r, p.in));  // an S cut off is lost
}

TEST(MessageFree, ResetsFieldsByKind) {
  EditRequest r;
  memset(&r, 0, sizeof r);
  r.type = REQ_SET_STATE;
  r.u.set.flags = EDIT_UP;
  FreeRequest(&r);
  // With no values attached the flags survive, whereas the call after the next assignment clears
  // them along with the values. The type is kept in both cases.
  EXPECT_EQ(EDIT_UP, r.u.set.flags);  // nothing owned, nothing changed
  r.u.set.values = dupArray({"line 1"});
  r.u.set.nvalues = 1;
  FreeRequest(&r);
  EXPECT_EQ(0, r.u.set.flags);
  EXPECT_EQ(REQ_SET_STATE, r.type);
  // The same union memory now holds another kind. The pointers not assigned below must be null,
  // which relies on the memset and on the previous FreeRequest having cleared its fields.
  r.type = REQ_CREATE_ORIGINATOR;
  r.u.create.user = dup("u");
  r.u.create.env = dupArray({"A=1", "B=2"});
  r.u.create.nenv = 2;
  r.u.create.mode = 2;
  FreeRequest(&r);
  EXPECT_EQ(nullptr, r.u.create.env);
  EXPECT_EQ(0, r.u.create.mode);
}

TEST(OptionKeywords, FlagValues) {
  // The values are spelled out as numbers, so renumbering a constant shows up here. A result of 0
  // does not tell a keyword without a flag from an unknown word; the match is on the whole word
  // and on case.
  struct {
    const char *kw;
    long value;
  } rows[] = {{"view", 0x2},         {"line", 0x80},          {"dontclone", 0},
              {"icon", 0},           {"close", 0x40},         {"replace", 0x10000000},
              {"restore-order", 0x8}, {"refresh-ids", 0x20000000}, {"Line", 0},
              {"lin", 0},            {"", 0}};
  for (auto &r : rows) EXPECT_EQ(r.value, get_option_flag(r.kw)) << r.kw;
}

// ---- line reader ----

TEST(LineReader, PartialWritesMakeOneLine) {
  Pipe p;
  std::thread writer([&] {
    // The third piece ends one line and begins the next, so the lines seen are "abcde\n" and
    // "E\n". The 100 ms pauses stay well below the stall limit.
    for (const char *piece : {"ab", "c", "de\nE", "\n"}) {
      p.write(piece);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  char buf[64];
  EXPECT_EQ(6, my_fgets(buf, sizeof buf, p.in));
  EXPECT_STREQ("abcde\n", buf);
  EXPECT_EQ(2, my_fgets(buf, sizeof buf, p.in));
  EXPECT_STREQ("E\n", buf);
  writer.join();
}

TEST(LineReader, BytesAfterTheNewlineStayInTheSocket) {
  Pipe p;
  p.write("one\ntwo\n");
  char buf[64];
  EXPECT_EQ(4, my_fgets(buf, sizeof buf, p.in));
  struct pollfd pf = {fileno(p.in), POLLIN, 0};
  // Polling the descriptor sees only what the kernel still holds. Had my_fgets read ahead into a
  // stdio buffer, "two" would be hidden there and an event loop would not wake for it.
  EXPECT_EQ(1, poll(&pf, 1, 0));  // an input handler would fire again
  EXPECT_EQ(4, my_fgets(buf, sizeof buf, p.in));
}

TEST(LineReader, StallReturnsWhatCameAfterThreeSeconds) {
  Pipe p;
  p.write("12345");
  char buf[64];
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(5, my_fgets(buf, sizeof buf, p.in));
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(s, 2.9);
  EXPECT_STREQ("12345", buf);
}

TEST(LineReader, NonBlockingWithoutDataReturnsAtOnce) {
  Pipe p;
  // The writer is still open, so the 0 below means no data yet and not end of input.
  fcntl(fileno(p.in), F_SETFL, O_NONBLOCK);
  char buf[16];
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(0, my_fgets(buf, sizeof buf, p.in));
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(s, 2.9) << "it waited as for a stalled line";
}

TEST(LineReader, LongLineComesInPieces) {
  Pipe p;
  std::string line(20000, 'q');
  std::thread writer([&] { p.write(line + "\nE\n"); });
  std::vector<char> buf(EDITREQ_LINE_BUFFER);
  // A line too long for the reader arrives in parts without a newline. Of the 20000 characters
  // 12284 come first, then the other 7716 with the newline, 7717 in all, which puts the newline at
  // index 7716.
  EXPECT_EQ(12284, my_fgets(buf.data(), (int)buf.size(), p.in));
  EXPECT_EQ(20000 - 12284 + 1, my_fgets(buf.data(), (int)buf.size(), p.in));
  EXPECT_EQ('\n', buf[20000 - 12284]);
  EXPECT_EQ(2, my_fgets(buf.data(), (int)buf.size(), p.in));
  writer.join();
}

TEST(LineReader, EndOfInputAndHighDescriptors) {
  Pipe p;
  // Needs a descriptor limit above 1500, otherwise the assertion stops the test. The copy refers
  // to the same socket as p.in, and each of the two is closed separately.
  int high = dup2(fileno(p.in), 1500);  // far above 256
  ASSERT_EQ(1500, high) << strerror(errno);
  FILE *in = fdopen(high, "r");
  p.write("first\nlast");
  p.closeWriter();
  char buf[64];
  EXPECT_EQ(6, my_fgets(buf, sizeof buf, in));
  // The last line has no newline: end of input delivers its four characters, and only the next
  // call returns 0.
  EXPECT_EQ(4, my_fgets(buf, sizeof buf, in));
  EXPECT_EQ(0, my_fgets(buf, sizeof buf, in));
  my_fclose(in);
}

// ---- request building helpers ----

void addOptions(EditRequest *r, ...) {
  // Turns a plain argument list into the va_list the library function takes. The list must end
  // with a null cast to char *, because a bare NULL may be passed as an integer.
  va_list ap;
  va_start(ap, r);
  MbufAddOptionsToRequest(r, ap);
  va_end(ap);
}

std::vector<std::string> values(const EditRequest &r) {
  std::vector<std::string> v;
  for (long i = 0; i < r.u.set.nvalues; i++) v.push_back(r.u.set.values[i]);
  return v;
}

TEST(RequestBuilding, OptionLists) {
  EditRequest r;
  memset(&r, 0, sizeof r);
  r.type = REQ_SET_STATE;
  // The first null is the string argument of bookmark, not the end of the list, so up after it
  // must still be seen. It leaves the value "bookmark 12 " with its trailing space.
  addOptions(&r, "line", 12, "bookmark", 12, (char *)NULL, "up", (char *)NULL);
  EXPECT_EQ((std::vector<std::string>{"line 12", "bookmark 12 "}), values(r));
  // Unlike reading from the wire, building a request sets no flag for line and bookmark; they
  // appear only as values.
  EXPECT_EQ(EDIT_UP, r.u.set.flags);
  FreeRequest(&r);

  r.type = REQ_SET_STATE;
  addOptions(&r, "bookmark", 0, "x", "view", "column", 4, "replace", 3, "a", "b", "message",
             "hi there", "dosave", "close", "saved", (char *)NULL);
  EXPECT_EQ((std::vector<std::string>{"column 4", "replace 3 \"a\" \"b\"", "message hi there"}),
            values(r));
  EXPECT_EQ(EDIT_DOSAVE | EDIT_CLOSE, r.u.set.flags);
  RequestAssigneViewId(&r, 42);
  EXPECT_EQ(42, r.u.set.view_id);
  FreeRequest(&r);
}

void fillMenu(EditRequest *r, ...) {
  va_list ap;
  va_start(ap, r);
  MbufFillMenuRequest(r, ap);
  va_end(ap);
}

TEST(RequestBuilding, MenuItemsAndViewIds) {
  EditRequest r;
  memset(&r, 0, sizeof r);
  r.type = REQ_MENU;
  fillMenu(&r, "Make", "Run", (char *)NULL);
  ASSERT_EQ(2, r.u.menu.nitems);
  EXPECT_STREQ("Run", r.u.menu.items[1]);
  RequestAssigneViewId(&r, 3);
  EXPECT_EQ(3, r.u.menu.view_id);
  FreeRequest(&r);
  r.type = REQ_OPEN_FILE;
  RequestAssigneViewId(&r, 3);
  // An open request gets no view id from this call. The 3 stored in the menu record shares the
  // union, so the zero also relies on FreeRequest having cleared it.
  EXPECT_EQ(0, r.u.open.view_id);
}

TEST(RequestBuilding, Environments) {
  // The two decoys come first: one name is longer than PATH and one is shorter, so only a
  // comparison of the whole name up to the equals sign finds /bin.
  char *env[] = {(char *)"PATHX=no", (char *)"PAT=no", (char *)"PATH=/bin", nullptr};
  EXPECT_STREQ("/bin", getenv_from("PATH", env));
  EXPECT_EQ(nullptr, getenv_from("PA", env));
  char **copy;
  // The count leaves out the terminating null, which is copied as well. The strings are
  // duplicates, so each one is freed before the array itself.
  EXPECT_EQ(3, AddUserEnvironment(&copy, env));
  EXPECT_STREQ("PAT=no", copy[1]);
  EXPECT_EQ(nullptr, copy[3]);
  EXPECT_NE(env[1], copy[1]);
  for (int i = 0; copy[i]; i++) free(copy[i]);
  free(copy);
  char *empty[] = {nullptr};
  EXPECT_EQ(0, AddUserEnvironment(&copy, empty));
  // An empty environment yields a null pointer, not an array holding just the terminator, so
  // callers must check before indexing.
  EXPECT_EQ(nullptr, copy);
  EXPECT_EQ(nullptr, EditorCopyEnvironment(empty));
  // The 12 is not a format argument: %s takes abc and %d takes 42. The resulting string is 13
  // characters long and the caller has to free it.
  char *msg = make_error_string("error %s: %d", 12, "abc", 42);
  EXPECT_STREQ("error abc: 42", msg);
  free(msg);
}

}  // namespace
