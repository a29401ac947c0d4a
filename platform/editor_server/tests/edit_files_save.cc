// edit_files_save PATH TEXTFILE: saves the bytes of TEXTFILE as PATH the
// way the editor server does, for tests that stop a save at each of its
// system calls. Right before the save it looks for the file
// "tarvel-save-begins", right after it for "tarvel-save-ends": they mark
// the save in a trace.
#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "edit_files.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s PATH TEXTFILE\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str(), message;
  access("tarvel-save-begins", F_OK);
  int err = EdfWriteFile(argv[1], text.data(), text.size(), 16u << 20, &message);
  access("tarvel-save-ends", F_OK);
  if (err != 0) {
    fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  return 0;
}
