// Benchmark (not a test): end to end, like for like with exuberant ctags.
// For three corpora (the Python standard library tree of this machine, and
// concatenations of its files of 10 MB and 100 MB) it loads every file from
// disk into the document store, colours it with the Python module and lists
// its functions (name, file, line, as a tags file would), then runs
// `ctags-exuberant` over the same files in the same run (-R over the tree,
// -f - on the single files).  It reports MB/s of both, their ratio, and the
// store's memory per line loaded and coloured (segments and parser states
// included) against its goal of 2 bytes per character plus 16 per line.
// Then the C family the same way: the C module over the C headers of
// /usr/include, the C++ and Embedded SQL/C modules over its C++ library
// headers, the ObjectiveC module over the .m files of the machine, and the
// Lex module over the C headers behind a "%%\n%%\n" line pair (the user
// code section: no lex files are on a Debian machine by default), each
// beside ctags-exuberant forced to the same language on the same files.
// Then the modules of Ada (the GNAT library sources), Pascal (Free Pascal's
// sources), JavaScript (the machine's .js files), Java (java.util of a
// JDK's src.zip), Fortran in both forms and x86 assembler (gcc -S of the
// machine's C files) the same way, and their function, class and label
// records beside those of ctags-exuberant: how many records sit on the
// same line of the same file, and how many of those carry the same name.
//   beditor_colour_bench [python-lib-dir] [ctags-program]
//   beditor_colour_bench --lang2 [ctags-program]   (those modules alone)
//   beditor_colour_bench --every [ctags-program [ROUNDS [KEY]]]
//                                                 (every other module that
//                                                  ctags knows: its tree and
//                                                  one 20 MB file, ratios of
//                                                  paired runs, agreement)
//   beditor_colour_bench --every-text KEY-OR-NAME OUT
//                                                 (that module's 20 MB file of
//                                                  the --every run, to profile)
//   beditor_colour_bench --agree KEY CTAGS-LANGUAGE KINDS FILE...
//                                                 (one module beside ctags on
//                                                  files of one's choice: time
//                                                  and agreement of records)
//   beditor_colour_bench --disagree KEY CTAGS-LANGUAGE KINDS FILE...
//                                                 (the records of either side
//                                                  that the other lacks)
//   beditor_colour_bench --records KEY FILE...   (records as name, file,
//                                                  start, end and type)
//   beditor_colour_bench --dump KEY FILE...      (the module tests' dump)
//   beditor_colour_bench --packed-dump KEY FILE... (the same, read after the
//                                                  blocks were packed)
//   beditor_colour_bench --memory KEY FILE...    (the store's memory per line
//                                                  by part, in language KEY,
//                                                  and again once packed)
#include "bench_agreement.h"
#include "bench_records.h"
#include "bench_support.h"
#include "lang_test_support.h"
#include "widget/doc_private.h"

#include <glob.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>


namespace {

namespace fs = std::filesystem;


// Bytes a malloc'd block takes (its usable size and the allocator's word).
size_t mallocBytes(const void *p)
{
  return p ? malloc_usable_size(const_cast<void *>(p)) + sizeof(size_t) : 0;
}

// Bytes a document takes, by part.
struct Bytes {
  size_t records = 0;   // line blocks, filled or not
  size_t pieces = 0;    // texts, segments and their headers: pools and loose pieces
  size_t side = 0;      // side arrays beside the records (the tables of states too), old indentations
  size_t document = 0;  // the document, its views and scratch buffer, the parser context
  size_t functions = 0; // function records, their names and index
  size_t total() const { return records + pieces + side + document + functions; }
  void add(const Bytes &o)
  {
    records += o.records, pieces += o.pieces, side += o.side, document += o.document,
      functions += o.functions;
  }
};

// Bytes the store holds for a document's lines: blocks (records, pools,
// side arrays), pieces outside the pools, old indentations; with
// `functions`, the parser context and its function records: blocks of ten,
// names (packed in chunks), and the index by start line (its first word is
// the bucket array).
Bytes storeBytes(BeditorDoc *doc, bool functions)
{
  Bytes n;
  n.document = mallocBytes(doc) + mallocBytes(doc->views) + mallocBytes(doc->segBuffer);
  for (BeditorLineBlock *b = doc->first; b; b = b->next) {
    n.records += BeditorBlockBytes(b);
    n.pieces += mallocBytes(b->textPool) + mallocBytes(b->packed);
    n.side += mallocBytes(b->extra) + mallocBytes(b->ids) + mallocBytes(b->states);
    for (int i = 0; i < b->count; i++) {
      const BeditorLine *l = b->lines ? &b->lines[i] : nullptr; // none while packed
      if (l && l->text && !BeditorPooledText(b, l->text))
        n.pieces += mallocBytes(BeditorPieceStart(l));
      if (b->extra && b->extra[i].oldIndent && b->extra[i].oldIndent[0])
        n.side += mallocBytes(b->extra[i].oldIndent);
    }
  }
  auto *h = functions ? static_cast<FunctionsHeap *>(doc->parserContext) : nullptr;
  if (!h)
    return n;
  n.document += mallocBytes(h);
  for (FunctionBlock *b = h->blocks; b; b = b->next)
    n.functions += mallocBytes(b); // with its records
  for (FunctionRec *r = h->usedList; r; r = r->next)
    n.functions += r->name ? strlen(r->name) + 3 : 0; // packed in shared chunks behind two bytes
  if (h->index)
    n.functions += mallocBytes(h->index) + mallocBytes(*(void **)h->index);
  return n;
}

// Bytes of one line state and of its scope array when not counted yet
// (pooled records: no allocator word).
size_t stateBytesOnce(const void *state, std::set<const void *> &states, std::set<const void *> &arrays)
{
  if (!state || !states.insert(state).second)
    return 0;
  auto *s = static_cast<const ParserState *>(state);
  size_t n = sizeof(ParserState);
  if (s->entries && arrays.insert(s->entries).second)
    n += 8 + sizeof(ScopeEntry) * (size_t)((const int *)s->entries)[-2];
  return n;
}

// Bytes of a document's line states as they lie, packed blocks left packed:
// the live states of the other blocks, and in *packed the bytes of the
// packed ones.
size_t liveStateBytes(BeditorDoc *doc, size_t *packed)
{
  std::set<const void *> arrays, states;
  size_t n = 0;
  for (BeditorLineBlock *b = doc->first; b; b = b->next) {
    *packed += mallocBytes(b->packedStates);
    if (!b->packedStates)
      for (int i = 0; i < b->count; i++)
        n += stateBytesOnce(BeditorStateAt(b, i), states, arrays);
  }
  return n;
}

std::string defaultLibDir()
{
  glob_t g;
  std::string dir;
  if (glob("/usr/lib/python3.*", 0, nullptr, &g) == 0 && g.gl_pathc > 0)
    dir = g.gl_pathv[g.gl_pathc - 1];
  globfree(&g);
  return dir;
}


struct Result {
  long lines = 0, functions = 0;
  double loadedPerLine = 0, colouredPerLine = 0, segmentsPerLine = 0, statesPerLine = 0;
  double distinctStates = 0, distinctArrays = 0;
  Bytes parts;       // of the coloured documents
  Bytes packedParts; // the same once every block that may be was packed
  size_t packedLiveStates = 0, packedStates = 0; // then: live states, and packed states' bytes
  double packSeconds = 0; // packing every block that may be
};

// Loads, colours and lists the functions of `files` in one process with
// the benchmark; with `measure`, what the store holds is measured.  The
// documents are freed at the end.
Result ourRun(const std::vector<std::string> &files, const ParserDescription *py, bool measure)
{
  InstallTestViewAccess();
  TestView view;
  view.s.contextOutlining = 1;
  Result r;
  std::vector<BeditorDoc *> docs;
  docs.reserve(files.size());
  for (auto &f : files) {
    BeditorDoc *doc = BeditorCreateDocForView(&view);
    if (BeditorLoadFile(doc, &view, f.c_str(), 0) != 0)
      fprintf(stderr, "cannot load %s\n", f.c_str());
    docs.push_back(doc);
  }
  size_t loaded = 0;
  if (measure)
    for (BeditorDoc *doc : docs)
      loaded += storeBytes(doc, false).total();
  for (BeditorDoc *doc : docs)
    BeditorSetLanguage(doc, py, nullptr);
  for (BeditorDoc *doc : docs)
    BeditorColourDocument(doc, &view);
  std::string tags; // the function list, as a tags file would have it
  for (size_t i = 0; i < docs.size(); i++) {
    BeditorSwitchParserContext(docs[i], 0);
    for (FunctionRec *rec = static_cast<FunctionsHeap *>(docs[i]->parserContext)->usedList; rec;
         rec = rec->next) {
      if (!rec->name)
        continue;
      tags += rec->name;
      tags += '\t';
      tags += files[i];
      tags += '\t' + std::to_string(rec->start) + '\n';
      r.functions++;
    }
    BeditorSwitchParserContext(docs[i], 2);
  }
  for (BeditorDoc *doc : docs)
    r.lines += BeditorLineCount(doc);
  if (measure) {
    size_t segmentBytes = 0, stateBytes = 0;
    for (BeditorDoc *doc : docs)
      r.parts.add(storeBytes(doc, true));
    std::set<const void *> arrays, states; // shared between lines
    for (BeditorDoc *doc : docs) {
      BeditorLineBlock *hint = nullptr;
      for (BeditorLine *l = GetLineByNumber(doc, 1); l; l = NextLine(doc, l, &hint)) {
        segmentBytes += sizeof(BeditorSegment) * (size_t)BeditorLineSegCount(l);
        stateBytes += stateBytesOnce(BeditorGetLineState(doc, l), states, arrays);
      }
    }
    r.loadedPerLine = (double)loaded / (double)r.lines;
    r.colouredPerLine = (double)(r.parts.total() + stateBytes) / (double)r.lines;
    r.segmentsPerLine = (double)segmentBytes / (double)r.lines;
    r.statesPerLine = (double)stateBytes / (double)r.lines;
    r.distinctStates = (double)states.size() / (double)r.lines;
    r.distinctArrays = (double)arrays.size() / (double)r.lines;
    for (BeditorDoc *doc : docs) {
      auto t = BenchClock::now();
      BeditorPackFarBlocks(doc, 1, 1, 0);
      r.packSeconds += BenchSeconds(t, BenchClock::now());
      r.packedParts.add(storeBytes(doc, true));
      r.packedLiveStates += liveStateBytes(doc, &r.packedStates);
    }
  }
  for (BeditorDoc *doc : docs)
    BeditorDetachView(doc, &view);
  return r;
}

// The memory of an in-process run: bytes per line loaded and coloured, by
// part, beside the goal of 2 bytes per character and 16 per line.
void report(const Result &ours, long chars, size_t bytes)
{
  double goal = 2.0 * (double)chars / (double)ours.lines + 16.0;
  double goalWithEnds = 2.0 * (double)bytes / (double)ours.lines + 16.0; // line ends as characters
  printf("  memory %.1f bytes/line loaded, %.1f coloured (of which segments %.1f, states %.1f), %ld lines\n",
         ours.loadedPerLine, ours.colouredPerLine, ours.segmentsPerLine, ours.statesPerLine, ours.lines);
  auto per = [&](size_t n) { return (double)n / (double)ours.lines; };
  printf("         records %.1f, texts and segments %.1f, side %.1f, documents %.1f, functions %.1f\n",
         per(ours.parts.records), per(ours.parts.pieces), per(ours.parts.side), per(ours.parts.document),
         per(ours.parts.functions));
  printf("  packed: records %.1f, texts and segments %.1f, side %.1f, documents %.1f, functions %.1f, "
         "states %.1f (%.1f live, %.1f packed), %.1f in all; packed in %.2f s\n",
         per(ours.packedParts.records), per(ours.packedParts.pieces), per(ours.packedParts.side),
         per(ours.packedParts.document), per(ours.packedParts.functions),
         per(ours.packedLiveStates + ours.packedStates), per(ours.packedLiveStates), per(ours.packedStates),
         per(ours.packedParts.total() + ours.packedLiveStates + ours.packedStates), ours.packSeconds);
  printf("         goal %.1f (%.1f with line ends counted as characters)\n", goal, goalWithEnds);
  printf("         %.3f distinct states and %.3f scope arrays per line\n", ours.distinctStates, ours.distinctArrays);
}

// Concatenates files until `want` bytes are reached, into `out`.
void concatenate(const std::vector<std::string> &texts, size_t want, const std::string &out)
{
  std::ofstream o(out, std::ios::binary);
  size_t n = 0;
  for (size_t i = 0; n < want; i = (i + 1) % texts.size()) {
    o << texts[i];
    n += texts[i].size();
  }
}

std::string readText(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The files below `dir` whose names `want` accepts, sorted.
template <typename Want>
std::vector<std::string> filesBelow(const std::string &dir, Want want)
{
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec) && want(it->path()))
      out.push_back(it->path().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Prints the dump of each file coloured in language `key` (classes,
// levels, states, line information and records, as the module tests
// compare them): two builds of a module compared on real files.
int printDumps(const char *key, int count, char **files, bool packed)
{
  return BenchColourFiles(key, count, files, [packed](BeditorDoc *doc, const char *) {
    if (packed) // every block that may be: the dump reads them back through the store
      BeditorPackFarBlocks(doc, 1, 1, 0);
    std::string dump = DumpColouredDocument(doc);
    fwrite(dump.data(), 1, dump.size(), stdout);
  });
}

// Writes the list of `files` for ctags -L into tmp under `name`; returns
// its path.
std::string writeFileList(const std::string &tmp, const std::vector<std::string> &files,
                          const char *name = "list")
{
  std::string list = tmp + "/" + name;
  std::ofstream o(list);
  for (const std::string &f : files)
    o << f << "\n";
  return list;
}

// Our whole process over `files` in language `key` beside ctags with
// `ctagsArgs` (which read the same files from `list`), and prints both.
void beside(const char *name, const std::vector<std::string> &files, const char *key, const std::string &list,
            const std::vector<std::string> &ctagsArgs, const std::string &tmp, const char *ctagsNote = "")
{
  size_t bytes = 0;
  for (const std::string &f : files) {
    std::error_code ec;
    uintmax_t n = fs::file_size(f, ec);
    bytes += ec ? 0 : (size_t)n;
  }
  BenchBeside b = BenchBesideCtags(key, list, ctagsArgs, tmp);
  BenchPrintBeside(name, (double)bytes, b);
  if (*ctagsNote)
    printf("%18s%s\n", "", ctagsNote);
}

// The C family's corpora, each coloured beside ctags forced to its language.
void benchCFamily(const std::string &ctags, const std::string &tmp)
{
  auto isC = [](const fs::path &p) {
    return p.extension() == ".h" && p.string().find("/c++/") == std::string::npos;
  };
  auto isCxx = [](const fs::path &p) {
    return p.string().find("/usr/include/c++/") == 0 || p.extension() == ".hpp";
  };
  std::vector<std::string> cFiles = filesBelow("/usr/include", isC);
  std::vector<std::string> cxxFiles = filesBelow("/usr/include", isCxx);
  std::vector<std::string> objcFiles;
  for (const char *root : {"/usr/share", "/usr/lib", "/usr/src", "/opt"}) {
    auto more = filesBelow(root, [](const fs::path &p) { return p.extension() == ".m"; });
    objcFiles.insert(objcFiles.end(), more.begin(), more.end());
  }
  // Lex: the C headers as the user code section of one scanner source
  std::string lexFile = tmp + "/headers.l";
  {
    std::ofstream o(lexFile, std::ios::binary);
    o << "%%\n%%\n";
    for (const std::string &f : cFiles)
      o << readText(f) << "\n";
  }
  // C: the headers concatenated into one file of 10 MB and one of 100 MB
  std::vector<std::string> cTexts;
  for (const std::string &f : cFiles)
    cTexts.push_back(readText(f) + "\n");
  std::string c10 = tmp + "/ten.h", c100 = tmp + "/hundred.h";
  concatenate(cTexts, 10000000, c10);
  concatenate(cTexts, 100000000, c100);
  cTexts.clear();
  struct Corpus {
    const char *name, *key, *ctagsLanguage;
    std::vector<std::string> files;
  } corpora[] = {
    {"C 10 MB file", "C", "C", {c10}},
    {"C 100 MB file", "C", "C", {c100}},
    {"C /usr/include", "C", "C", cFiles},
    {"C++ /usr/include", "C++", "C++", cxxFiles},
    {"proc on C++", "proc", "C++", cxxFiles},
    {"ObjectiveC .m", "objc", "ObjectiveC", objcFiles},
    {"lex on C", "lex", "Flex", {lexFile}},
  };
  printf("\nC family beside %s forced to the same language; whole processes, median of 3\n", ctags.c_str());
  for (auto &c : corpora) {
    if (c.files.empty()) {
      printf("%-18s no files on this machine\n", c.name);
      continue;
    }
    std::string list = writeFileList(tmp, c.files);
    beside(c.name, c.files, c.key, list,
           {ctags, std::string("--language-force=") + c.ctagsLanguage, "-f", "-", "-L", list}, tmp);
  }
}

// (file, line) -> name of the records of `files` in language d
std::map<std::pair<std::string, int>, std::string> ourRecords(const std::vector<std::string> &files,
                                                              const ParserDescription *d)
{
  std::map<std::pair<std::string, int>, std::string> out;
  InstallTestViewAccess();
  TestView view;
  view.s.contextOutlining = 1;
  for (const std::string &f : files) {
    BeditorDoc *doc = BeditorCreateDocForView(&view);
    if (BeditorLoadFile(doc, &view, f.c_str(), 0) == 0) {
      BeditorSetLanguage(doc, d, nullptr);
      BeditorColourDocument(doc, &view);
      BeditorSwitchParserContext(doc, 0);
      for (FunctionRec *r = static_cast<FunctionsHeap *>(doc->parserContext)->usedList; r; r = r->next)
        if (r->name && r->start > 0)
          out[{f, r->start}] = r->name;
      BeditorSwitchParserContext(doc, 2);
    }
    BeditorDetachView(doc, &view);
  }
  return out;
}

// The lines of a file, the first at index 0.
std::vector<std::string> fileLines(const std::string &path)
{
  std::vector<std::string> lines;
  std::istringstream in(readText(path));
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The records of `files` in language `key` beside the tags of ctags forced
// to `ctagsLanguage` (of the kinds whose letters `kinds` holds): how many
// sit on the same line of the same file, and how many of those carry the
// same name (ours may be qualified: "Class.method", "Class::method").
// Returns the share of ctags' tags on one of our lines, in percent (-1
// when ctags has none of those kinds).
double printAgreement(const std::vector<std::string> &files, const char *key, const std::string &ctags,
                    const char *ctagsLanguage, const char *kinds, const std::string &list, bool listDiffering = false)
{
  auto ours = ourRecords(files, Language(key));
  std::map<std::pair<std::string, int>, std::string> theirs;
  std::istringstream tags(BenchRunOutput({ctags, std::string("--language-force=") + ctagsLanguage,
                                     "--excmd=number", "-f", "-", "-L", list}));
  for (std::string line; std::getline(tags, line);) {
    std::vector<std::string> f;
    for (size_t a = 0, b; a <= line.size(); a = b + 1) {
      b = line.find('\t', a);
      if (b == std::string::npos)
        b = line.size();
      f.push_back(line.substr(a, b - a));
    }
    if (f.size() >= 4 && f[3].size() == 1 && strchr(kinds, f[3][0]))
      theirs[{f[1], atoi(f[2].c_str())}] = f[0];
  }
  // ctags' tags of what the module keeps no records of by design
  long noDefinition = 0;
  std::string file;
  std::vector<std::string> lines;
  std::vector<bool> decl;
  const bool judged = std::string(key) == "pascal" || std::string(key) == "js" || std::string(key) == "rexx";
  for (auto t = theirs.begin(); judged && t != theirs.end();) {
    if (t->first.first != file) {
      lines = fileLines(file = t->first.first);
      decl = std::string(key) == "pascal" ? BenchPascalDeclarationLines(lines) : std::vector<bool>(lines.size());
    }
    if (BenchCtagsDefinition(key, lines, decl, t->first.second, t->second)) {
      ++t;
    } else {
      if (listDiffering)
        printf("not compared\t%s:%d\t%s\n", t->first.first.c_str(), t->first.second, t->second.c_str());
      t = theirs.erase(t);
      noDefinition++;
    }
  }
  long both = 0, sameName = 0, nextLine = 0;
  for (auto &t : theirs) {
    auto o = ours.find(t.first);
    if (o == ours.end() && std::string(key) == "plsql") {
      // the name on the line after its keyword ("CREATE FUNCTION" alone
      // on its line): ctags gives the keyword's line, the record the name's
      o = ours.find({t.first.first, t.first.second + 1});
      if (o != ours.end() && o->second == t.second)
        nextLine++;
      else
        o = ours.end();
    }
    if (o == ours.end()) {
      if (listDiffering)
        printf("ctags only\t%s:%d\t%s\n", t.first.first.c_str(), t.first.second, t.second.c_str());
      continue;
    }
    both++;
    std::string name = o->second;
    size_t dot = name.find_last_of(".:");
    sameName += name == t.second || (dot != std::string::npos && name.substr(dot + 1) == t.second);
  }
  if (listDiffering)
    for (auto &o : ours)
      if (!theirs.count(o.first))
        printf("ours only\t%s:%d\t%s\n", o.first.first.c_str(), o.first.second, o.second.c_str());
  if (noDefinition)
    printf("  left out: %ld tags of ctags that are no definition the module records (%s)\n", noDefinition,
           std::string(key) == "pascal" ? "declarations of a unit's interface or a type's body"
           : std::string(key) == "js"   ? "functions not declared \"function NAME\""
                                        : "labels without PROCEDURE");
  if (nextLine)
    printf("  of those on our line: %ld names on the line after ctags' (after a keyword that ends its line)\n", nextLine);
  printf("  records ours %zu, ctags %zu (kinds %s): on our line %ld (%.1f%% of ctags', %.1f%% of ours), same name %ld\n",
         ours.size(), theirs.size(), kinds, both, theirs.empty() ? 0.0 : 100.0 * (double)both / (double)theirs.size(),
         ours.empty() ? 0.0 : 100.0 * (double)both / (double)ours.size(), sameName);
  return theirs.empty() ? -1 : 100.0 * (double)both / (double)theirs.size();
}

// The machine's C files compiled to AT&T assembler (gcc -S), under tmp:
// the assembler module's real files (a Debian machine holds no .s files).
std::vector<std::string> machineAssembler(const std::string &tmp)
{
  std::vector<std::string> files;
  fs::create_directories(tmp + "/asm");
  int n = 0;
  for (const std::string &c : filesBelow("/usr", [](const fs::path &p) { return p.extension() == ".c"; })) {
    std::string out = tmp + "/asm/" + std::to_string(n++) + ".s";
    if (BenchRunQuiet({"/usr/bin/gcc", "-S", "-O1", "-w", "-o", out, c}) > 0)
      files.push_back(out);
    else
      fs::remove(out);
  }
  return files;
}

// The Ada, Pascal, JavaScript, Java, Fortran and assembler modules beside
// ctags: speed, and agreement of the records.
void benchLang2(const std::string &ctags, const std::string &tmp)
{
  auto ext = [](std::initializer_list<const char *> list) {
    std::vector<std::string> e(list.begin(), list.end());
    return [e](const fs::path &p) {
      return std::find(e.begin(), e.end(), p.extension().string()) != e.end();
    };
  };
  std::vector<std::string> ada, pascal = filesBelow("/usr/share/fpcsrc", ext({".pas", ".pp"}));
  glob_t g;
  if (glob("/usr/lib/gcc/x86_64-linux-gnu/*/adainclude", 0, nullptr, &g) == 0 && g.gl_pathc > 0)
    ada = filesBelow(g.gl_pathv[g.gl_pathc - 1], ext({".adb", ".ads"}));
  globfree(&g);
  std::vector<std::string> js;
  for (const char *root : {"/usr/share/javascript", "/usr/lib/node_modules", "/usr/share/doc"}) {
    auto more = filesBelow(root, ext({".js"}));
    js.insert(js.end(), more.begin(), more.end());
  }
  std::vector<std::string> java;
  if (glob("/usr/lib/jvm/*/lib/src.zip", 0, nullptr, &g) == 0)
    for (size_t i = 0; i < g.gl_pathc && java.empty(); i++) // (links to no file pass)
      if (fs::exists(g.gl_pathv[i])) {
        BenchRunOutput({"unzip", "-q", "-o", g.gl_pathv[i], "java.base/java/util/*", "-d", tmp + "/jdk"});
        java = filesBelow(tmp + "/jdk", ext({".java"}));
      }
  globfree(&g);
  std::vector<std::string> f77, f90, asmFiles;
  for (const char *root : {"/usr/share", "/usr/lib", "/opt"}) {
    auto a = filesBelow(root, ext({".f", ".for"}));
    auto b = filesBelow(root, ext({".f90", ".f95"}));
    f77.insert(f77.end(), a.begin(), a.end());
    f90.insert(f90.end(), b.begin(), b.end());
  }
  asmFiles = machineAssembler(tmp);
  struct Corpus {
    const char *name, *key, *ctagsLanguage, *kinds;
    std::vector<std::string> files;
  } corpora[] = {
    {"Ada GNAT lib", "ada", nullptr, "", ada},
    {"Pascal fpcsrc", "pascal", "Pascal", "fp", pascal},
    {"JavaScript", "js", "JavaScript", "f", js},
    {"Java java.util", "java", "Java", "cim", java},
    {"Fortran fixed", "fortran", "Fortran", "fs", f77},
    {"Fortran free", "fortran95", "Fortran", "fsmp", f90},
    {"x86 asm gcc -S", "asm86", "Asm", "l", asmFiles},
  };
  printf("\nAda, Pascal, JavaScript, Java, Fortran, x86 assembler beside %s; whole processes, median of 3\n",
         ctags.c_str());
  for (auto &c : corpora) {
    if (c.files.empty()) {
      printf("%-18s no files on this machine\n", c.name);
      continue;
    }
    std::string list = writeFileList(tmp, c.files);
    std::vector<std::string> ctagsArgs = {ctags, "-f", "-", "-L", list};
    if (c.ctagsLanguage)
      ctagsArgs.insert(ctagsArgs.begin() + 1, std::string("--language-force=") + c.ctagsLanguage);
    beside(c.name, c.files, c.key, list, ctagsArgs, tmp,
           c.ctagsLanguage ? "" : "(ctags has no parser for it: its time is that of its default languages)");
    if (!c.ctagsLanguage)
      continue;
    printAgreement(c.files, c.key, ctags, c.ctagsLanguage, c.kinds, list);
  }
}

// The first line of a file when it names its interpreter ("#!..."), else "".
std::string interpreterLine(const fs::path &p)
{
  std::ifstream in(p, std::ios::binary);
  char buf[128] = {0};
  in.read(buf, sizeof buf - 1);
  std::string h(buf, (size_t)in.gcount());
  return h.rfind("#!", 0) == 0 ? h.substr(0, h.find('\n')) : "";
}

// A module of the editor beside the ctags parser of the same language: the
// ends of the file names the editor gives to it, the interpreters whose
// scripts it takes (files of the program folders and /etc with no end),
// the folders searched, and the ctags kinds its records stand for.
struct EveryModule {
  const char *name, *key, *ctagsLanguage, *kinds;
  std::vector<std::string> ends, interpreters, roots;
  const char *notCompared = nullptr; // why the records are not compared (no kinds)
};

// The files of a module on this machine, sorted: by the ends of their
// names below its roots, and by the interpreter line of the scripts of
// /usr/bin, /usr/sbin, /bin, /sbin and /etc.
std::vector<std::string> moduleFiles(const EveryModule &m)
{
  auto byName = [&m](const fs::path &p) {
    std::string s = p.string();
    for (const std::string &e : m.ends)
      if (s.size() > e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0)
        return true;
    return false;
  };
  std::set<std::string> found;
  for (const std::string &root : m.roots)
    for (std::string &f : filesBelow(root, byName))
      found.insert(fs::canonical(f).string());
  if (!m.interpreters.empty())
    for (const char *root : {"/usr/bin", "/usr/sbin", "/bin", "/sbin", "/etc"})
      for (std::string &f : filesBelow(root, [](const fs::path &p) { return p.extension().empty(); })) {
        std::string line = interpreterLine(f);
        for (const std::string &i : m.interpreters)
          if (!line.empty() && line.find(i) != std::string::npos) {
            found.insert(fs::canonical(f).string());
            break;
          }
      }
  return std::vector<std::string>(found.begin(), found.end());
}

// The Perl code of a file: its text up to a line that begins with the
// word "__END__" or "__DATA__" (what follows is data, which Perl and ctags
// do not read: a file of many files concatenated would otherwise end for
// them at the first one).
std::string perlCode(const std::string &text)
{
  for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    for (const char *mark : {"__END__", "__DATA__"}) {
      size_t n = strlen(mark);
      if (text.compare(at, n, mark) == 0 &&
          (at + n == text.size() || !(isalnum((unsigned char)text[at + n]) || text[at + n] == '_')))
        return text.substr(0, at);
    }
    if (text.find('\n', at) == std::string::npos)
      break;
  }
  return text;
}

// ctags' tags of the files of `list` in language `lang`, unsorted (all of
// them, equal lines too).
long unsortedTags(const std::string &ctags, const char *lang, const std::string &list)
{
  std::string out = BenchRunOutput({ctags, std::string("--language-force=") + lang, "--sort=no", "-f", "-", "-L", list});
  return (long)std::count(out.begin(), out.end(), '\n');
}

// The modules of the --every run.
std::vector<EveryModule> everyModules()
{
  const std::vector<std::string> everywhere = {"/usr", "/etc", "/opt"};
  std::string python = defaultLibDir();
  return {
    {"Python", "python", "Python", "cfm", {".py", ".pyw"}, {"python"}, {python}},
    {"Perl", "perl", "Perl", "s", {".pl", ".pm"}, {"perl"}, everywhere},
    {"shell", "sh", "Sh", "f", {".sh", ".bash", ".ksh"}, {"/sh", "bash", "dash", "ksh"}, everywhere},
    {"csh", "csh", "Sh", "", {".csh", ".tcsh"}, {"csh"}, everywhere, "ctags lists no csh functions"},
    {"Tcl/Tk", "tcltk", "Tcl", "p", {".tcl", ".tk"}, {"tclsh", "wish"}, everywhere},
    {"PHP", "html", "PHP", "cf", {".php"}, {"php"}, everywhere},
    {"HTML", "html", "HTML", "", {".html", ".htm"}, {}, everywhere,
     "ctags lists anchors and script functions, our module the PHP functions and classes of a page"},
    {"JavaScript", "js", "JavaScript", "f", {".js"}, {}, everywhere},
    {"Ruby", "ruby", "Ruby", "cmfF", {".rb"}, {"ruby"}, everywhere},
    {"ASP", "asp", "Asp", "fs", {".asp"}, {}, everywhere},
    {"Caml", "caml", "OCaml", "fcmM", {".ml", ".mli"}, {}, everywhere},
    {"Fortran fixed", "fortran", "Fortran", "fsp", {".f", ".for", ".FOR", ".f77", ".F"}, {}, everywhere},
    {"Fortran free", "fortran95", "Fortran", "fsmp", {".f90", ".F90", ".f95"}, {}, everywhere},
    {"Pascal", "pascal", "Pascal", "fp", {".pas", ".pp"}, {}, {"/usr/share/fpcsrc"}},
    {"Makefile", "makefile", "Make", "", {"/Makefile", "/makefile", "/GNUmakefile", ".mk", ".mak"}, {}, everywhere,
     "ctags lists macros, our module targets"},
    {"PL/SQL", "plsql", "SQL", "fpP", {".sql"}, {}, everywhere},
    {"TeX", "tex", "Tex", "", {".tex", ".sty"}, {}, everywhere, "our TeX module keeps no records; ctags lists sections"},
    {"Rexx", "rexx", "REXX", "s", {".rexx", ".rex"}, {}, everywhere},
    {"x86 asm", "asm86", "Asm", "l", {}, {}, {}},
  };
}

// The files of module m on this machine (the assembler made in `tmp`),
// their texts concatenated and repeated to 20 MB in `out`; their bytes
// (each file once), 0 when the machine has none.
size_t everyText(const EveryModule &m, const std::string &tmp, const std::string &out,
                 std::vector<std::string> *files)
{
  *files = std::string(m.key) == "asm86" ? machineAssembler(tmp) : moduleFiles(m);
  if (files->empty())
    return 0;
  size_t bytes = 0;
  std::vector<std::string> texts;
  for (const std::string &f : *files) {
    texts.push_back(readText(f));
    if (std::string(m.key) == "perl")
      texts.back() = perlCode(texts.back());
    if (!texts.back().empty() && texts.back().back() != '\n')
      texts.back() += '\n';
    bytes += texts.back().size();
  }
  concatenate(texts, 20000000, out);
  return bytes;
}

// Every module that ctags also knows, other than the C family: its files
// on this machine as a tree, and concatenated (repeated if need be) into
// one file of 20 MB, each beside ctags forced to the same language; the
// ratio is the median of `rounds` pairs of whole processes.  Then a table
// of module, files, bytes, both ratios and the agreement of the records
// on the tree, and what the store alone takes of ctags' time on the 20 MB
// file.  `only` names one module (its key or name) or is empty.
void benchEvery(const std::string &ctags, const std::string &tmp, int rounds, const std::string &only)
{
  std::vector<EveryModule> modules = everyModules();
  struct Row {
    std::string name;
    size_t files = 0, bytes = 0;
    double tree = 0, big = 0, floor = 0, agreement = -1;
    long ctagsTree = 0, ctagsBig = 0, oursTree = 0, oursBig = 0;
  };
  std::vector<Row> rows;
  printf("\nEvery other module beside %s forced to the same language: its tree of files on this machine and\n"
         "those files concatenated to 20 MB; whole processes, ratio the median of %d pairs\n",
         ctags.c_str(), rounds);
  for (const EveryModule &m : modules) {
    if (!only.empty() && only != m.key && only != m.name)
      continue;
    std::string big = tmp + "/every.txt";
    std::vector<std::string> files;
    Row row;
    row.name = m.name;
    row.bytes = everyText(m, tmp, big, &files);
    if (files.empty()) {
      printf("%-18s no files on this machine\n", m.name);
      continue;
    }
    row.files = files.size();
    std::string list = writeFileList(tmp, files), bigList = writeFileList(tmp, {big}, "every.list");
    auto ctagsOn = [&](const std::string &l) {
      return std::vector<std::string>{ctags, std::string("--language-force=") + m.ctagsLanguage, "-f", "-", "-L", l};
    };
    BenchBeside tree = BenchBesideCtags(m.key, list, ctagsOn(list), tmp, rounds);
    BenchPrintBeside((row.name + " tree").c_str(), (double)row.bytes, tree);
    BenchBeside one = BenchBesideCtags(m.key, bigList, ctagsOn(bigList), tmp, rounds);
    BenchPrintBeside((row.name + " 20 MB").c_str(), (double)fs::file_size(big), one);
    // the store's own share: the same text through the Config module,
    // which colours little more than comments
    BenchBeside floor = BenchBesideCtags("conf", bigList, {}, tmp, rounds);
    printf("%-18s the store alone (Config module) %.3f s, %.2f of ctags' time\n", "", floor.ours.seconds,
           one.ctags.seconds > 0 ? floor.ours.seconds / one.ctags.seconds : 0.0);
    row.tree = tree.pairRatio, row.big = one.pairRatio;
    row.floor = one.ctags.seconds > 0 ? floor.ours.seconds / one.ctags.seconds : 0.0;
    row.oursTree = tree.ourRecords, row.oursBig = one.ourRecords;
    // ctags' sorted list leaves out equal lines (a repeated text's tags
    // are equal): its records are counted unsorted
    row.ctagsTree = unsortedTags(ctags, m.ctagsLanguage, list);
    row.ctagsBig = unsortedTags(ctags, m.ctagsLanguage, bigList);
    if (*m.kinds)
      row.agreement = printAgreement(files, m.key, ctags, m.ctagsLanguage, m.kinds, list);
    else if (m.notCompared)
      printf("  records not compared: %s\n", m.notCompared);
    rows.push_back(row);
    fs::remove(big);
  }
  printf("\n%-14s %6s %10s %9s %10s %10s %7s  %s\n", "module", "files", "bytes", "tree o/c", "20 MB o/c",
         "store o/c", "agree", "records tree ours/ctags, 20 MB ours/ctags");
  for (const Row &r : rows) {
    char agree[16] = "-";
    if (r.agreement >= 0)
      snprintf(agree, sizeof agree, "%.1f%%", r.agreement);
    printf("%-14s %6zu %10zu %9.2f %10.2f %10.2f %7s  %ld/%ld, %ld/%ld\n", r.name.c_str(), r.files, r.bytes, r.tree,
           r.big, r.floor, agree, r.oursTree, r.ctagsTree, r.oursBig, r.ctagsBig);
  }
}

} // namespace

int main(int argc, char **argv)
{
  if (argc > 2 && std::string(argv[1]) == "--records")
    return BenchPrintRecords(argv[2], argc - 3, argv + 3);
  if (argc > 3 && std::string(argv[1]) == "--memory") {
    std::vector<std::string> files(argv + 3, argv + argc);
    size_t bytes = 0;
    long chars = 0;
    for (auto &f : files) {
      FILE *in = fopen(f.c_str(), "rb");
      for (int c; in && (c = getc(in)) != EOF; bytes++)
        chars += c != '\n' && c != '\r';
      if (in)
        fclose(in);
    }
    const ParserDescription *d = Language(argv[2]);
    if (!d) {
      fprintf(stderr, "no language %s\n", argv[2]);
      return 1;
    }
    report(ourRun(files, d, true), chars, bytes);
    return 0;
  }
  if (argc > 2 && (std::string(argv[1]) == "--dump" || std::string(argv[1]) == "--packed-dump"))
    return printDumps(argv[2], argc - 3, argv + 3, std::string(argv[1]) == "--packed-dump");
  if (argc > 5 && std::string(argv[1]) == "--agree") {
    // KEY CTAGS-LANGUAGE KINDS FILE...: time and agreement on files of one's choice
    std::string tmp = fs::temp_directory_path() / ("beditor_bench." + std::to_string(getpid()));
    fs::create_directories(tmp);
    std::vector<std::string> files(argv + 5, argv + argc);
    std::string ctags = "/usr/bin/ctags-exuberant", list = writeFileList(tmp, files);
    beside(argv[2], files, argv[2], list, {ctags, std::string("--language-force=") + argv[3], "-f", "-", "-L", list},
           tmp);
    printAgreement(files, argv[2], ctags, argv[3], argv[4], list);
    fs::remove_all(tmp);
    return 0;
  }
  if (argc > 5 && std::string(argv[1]) == "--disagree") {
    // KEY CTAGS-LANGUAGE KINDS FILE...: the records of one side alone, then the agreement
    std::string tmp = fs::temp_directory_path() / ("beditor_bench." + std::to_string(getpid()));
    fs::create_directories(tmp);
    std::vector<std::string> files(argv + 5, argv + argc);
    printAgreement(files, argv[2], "/usr/bin/ctags-exuberant", argv[3], argv[4], writeFileList(tmp, files), true);
    fs::remove_all(tmp);
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "--every-text") {
    // KEY-OR-NAME OUT: the 20 MB file of that module's --every row
    std::string tmp = fs::temp_directory_path() / ("beditor_bench." + std::to_string(getpid()));
    fs::create_directories(tmp);
    std::vector<std::string> files;
    size_t bytes = 0;
    for (const EveryModule &m : everyModules())
      if (bytes == 0 && (std::string(argv[2]) == m.key || std::string(argv[2]) == m.name))
        bytes = everyText(m, tmp, argv[3], &files);
    fs::remove_all(tmp);
    return bytes > 0 ? 0 : 1;
  }
  if (argc > 1 && std::string(argv[1]) == "--every") {
    // [ctags-program [rounds [module]]]
    std::string tmp = fs::temp_directory_path() / ("beditor_bench." + std::to_string(getpid()));
    fs::create_directories(tmp);
    benchEvery(argc > 2 ? argv[2] : "/usr/bin/ctags-exuberant", tmp, argc > 3 ? std::max(1, atoi(argv[3])) : 7,
               argc > 4 ? argv[4] : "");
    fs::remove_all(tmp);
    return 0;
  }
  if (argc > 1 && std::string(argv[1]) == "--lang2") {
    // a directory of this run alone: other runs may share /tmp
    std::string tmp = fs::temp_directory_path() / ("beditor_bench." + std::to_string(getpid()));
    fs::create_directories(tmp);
    benchLang2(argc > 2 ? argv[2] : "/usr/bin/ctags-exuberant", tmp);
    fs::remove_all(tmp);
    return 0;
  }
  std::string libDir = argc > 1 ? argv[1] : defaultLibDir();
  std::string ctags = argc > 2 ? argv[2] : "/usr/bin/ctags-exuberant";
  const ParserDescription *py = Language("python");
  if (!py || libDir.empty()) {
    fprintf(stderr, "need brev_langs.so (TARVEL) and a Python library directory\n");
    return 1;
  }
  std::vector<std::string> paths, texts;
  size_t treeBytes = 0;
  for (auto &e : fs::recursive_directory_iterator(libDir, fs::directory_options::skip_permission_denied)) {
    if (!e.is_regular_file() || e.path().extension() != ".py")
      continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    paths.push_back(e.path().string());
    texts.push_back(s.str());
    treeBytes += texts.back().size();
  }
  auto charsOf = [](const std::string &t) {
    long n = 0;
    for (char c : t)
      n += c != '\n' && c != '\r';
    return n;
  };
  long treeChars = 0;
  for (auto &t : texts)
    treeChars += charsOf(t);
  std::string tmp = fs::temp_directory_path() / "beditor_bench";
  fs::create_directories(tmp);
  std::string file10 = tmp + "/ten.py", file100 = tmp + "/hundred.py";
  concatenate(texts, 10000000, file10);
  concatenate(texts, 100000000, file100);
  size_t bytes10 = fs::file_size(file10), bytes100 = fs::file_size(file100);
  long chars10 = (long)((double)treeChars / (double)treeBytes * (double)bytes10);
  long chars100 = (long)((double)treeChars / (double)treeBytes * (double)bytes100);

  printf("Python module beside %s, each a whole process from start to the function list, median of 3;\n"
         "then the store's memory per line of one in-process run\n",
         ctags.c_str());
  struct Corpus {
    const char *name;
    std::vector<std::string> files;
    size_t bytes;
    long chars;
  } corpora[] = {
    {"stdlib tree", paths, treeBytes, treeChars},
    {"10 MB file", {file10}, bytes10, chars10},
    {"100 MB file", {file100}, bytes100, chars100},
  };
  for (auto &c : corpora) {
    std::string list = writeFileList(tmp, c.files);
    BenchBeside b = BenchBesideCtags("python", list, {ctags, "--language-force=Python", "-f", "-", "-L", list}, tmp);
    BenchPrintBeside(c.name, (double)c.bytes, b);
    report(ourRun(c.files, py, true), c.chars, c.bytes);
  }
  printf("line record %zu bytes, block header %zu bytes\n", sizeof(BeditorLine), sizeof(BeditorLineBlock));
  benchCFamily(ctags, tmp);
  benchLang2(ctags, tmp);
  fs::remove_all(tmp);
  return 0;
}
