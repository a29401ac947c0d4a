// edit_files_save PATH TEXTFILE [PIDFILE]: saves the bytes of TEXTFILE as
// PATH the way the editor server does, for tests that stop a save at each
// of its system calls: the file as it is at the start stands for the file
// the editor loaded, and a save that finds it changed meanwhile exits
// with 3. Right before the save it looks for the file
// "tarvel-save-begins", right after it for "tarvel-save-ends": they mark
// the save in a trace. Its process id goes to PIDFILE when given.
#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "edit_files.h"

int main(int argc, char **argv) {
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "usage: %s PATH TEXTFILE [PIDFILE]\n", argv[0]);
    return 2;
  }
  if (argc == 4) std::ofstream(argv[3]) << getpid() << "\n";
  std::ifstream in(argv[2], std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str(), message;
  EdfStamp loaded = EdfFileStamp(argv[1]);
  access("tarvel-save-begins", F_OK);
  int err = EdfWriteFile(argv[1], text.data(), text.size(), 16u << 20, &message, nullptr, &loaded);
  access("tarvel-save-ends", F_OK);
  if (err != 0) {
    fprintf(stderr, "%s\n", message.c_str());
    return err == kEdfChangedOnDisk ? 3 : 1;
  }
  return 0;
}
