// The benchmarks' own whole process from start to the function list:
// `PROGRAM --records KEY FILE...` or `--records KEY -L LIST` loads each
// file, colours it with the language module of that key and prints its
// records as name, file, start, end and type; its own peak memory goes to
// stderr as "peak N kB".
#pragma once

#include "bench_support.h"
#include "doc_test_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

// Loads each file from disk, colours it in language `key` and hands the
// document and the file name to `show`; 1 when there is no such language.
// With `keep` the documents stay until the process ends, as they stay open
// in the editor.
template <typename Show>
inline int BenchColourFiles(const char *key, int count, char **files, Show show, bool keep = false)
{
  const ParserDescription *d = Language(key);
  if (!d) {
    fprintf(stderr, "no language %s\n", key);
    return 1;
  }
  InstallTestViewAccess();
  TestView view;
  view.s.contextOutlining = 1;
  for (int i = 0; i < count; i++) {
    BeditorDoc *doc = BeditorCreateDocForView(&view);
    if (BeditorLoadFile(doc, &view, files[i], 0) == 0) {
      BeditorSetLanguage(doc, d, nullptr);
      BeditorColourDocument(doc, &view);
      show(doc, files[i]);
    } else {
      fprintf(stderr, "cannot load %s\n", files[i]);
    }
    if (!keep)
      BeditorDetachView(doc, &view);
  }
  return 0;
}

// Prints the function records of each file in language `key`: the whole
// process from start to the function list, as the benchmarks time it.
inline int BenchPrintRecords(const char *key, int count, char **files)
{
  // a list of names, one a line (read with stdio: the timed process sets
  // up no stream locale)
  std::vector<char *> names;
  char *line = nullptr;
  size_t room = 0;
  if (count == 2 && strcmp(files[0], "-L") == 0) {
    if (FILE *in = fopen(files[1], "r")) {
      for (ssize_t n; (n = getline(&line, &room, in)) >= 0;) {
        if (n > 0 && line[n - 1] == '\n')
          line[--n] = '\0';
        if (n > 0)
          names.push_back(strdup(line));
      }
      fclose(in);
    }
    free(line);
    files = names.data();
    count = (int)names.size();
  }
  int status = BenchColourFiles(key, count, files, [](BeditorDoc *doc, const char *file) {
    BeditorSwitchParserContext(doc, 0);
    for (FunctionRec *r = static_cast<FunctionsHeap *>(doc->parserContext)->usedList; r; r = r->next)
      if (r->name)
        printf("%s\t%s\t%d\t%d\t%d\n", r->name, file, r->start, r->end, r->type);
    BeditorSwitchParserContext(doc, 2);
  }, true);
  for (char *name : names)
    free(name);
  fflush(stdout);
  fprintf(stderr, "peak %ld kB\n", BenchOwnPeakKB());
  return status;
}

