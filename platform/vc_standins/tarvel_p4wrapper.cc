// tarvel_p4wrapper: the editor that the Perforce back end gives p4 (as
// P4EDITOR) to fill in the forms of "p4 submit" and "p4 client" from the
// text piped into p4, which p4 passes on as our standard input.
//
//   tarvel_p4wrapper FORM    the line "\t<enter description here>" of a
//                            change form is replaced by the lines of the
//                            standard input, each indented by a tab
//   tarvel_p4wrapper1 FORM   the View of a client form becomes the single
//                            line "//depot/DIR/... //CLIENT/..." for the DIR
//                            on the first line of the standard input
//                            (CLIENT is the form's Client field)
//
// The form is rewritten in place (through a temporary file). Exit status 0,
// or 1 with a message when the form cannot be read or written.
#include "standin_util.h"

using namespace standin;

namespace {

std::string readInput() {
  std::string text;
  char buf[8192];
  ssize_t n;
  while ((n = read(0, buf, sizeof buf)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

std::string quotePath(const std::string &s) {
  return s.find_first_of(" \t") == std::string::npos ? s : "\"" + s + "\"";
}

// The depot directory as the back end hands it on, also when it still has
// its "//depot/" prefix or "/..." suffix.
std::string depotDir(std::string dir) {
  if (dir.compare(0, 8, "//depot/") == 0) dir.erase(0, 8);
  while (!dir.empty() && dir[0] == '/') dir.erase(0, 1);
  while (!dir.empty() && strchr("./*\r", dir.back())) dir.pop_back();
  return dir;
}

std::string fillDescription(const std::string &form, const std::string &input) {
  std::string out;
  for (const std::string &line : lines(form)) {
    if (line == "\t<enter description here>" && !input.empty()) {
      for (const std::string &in : lines(input)) out += "\t" + in + "\n";
    } else {
      out += line + "\n";
    }
  }
  return out;
}

std::string setView(const std::string &form, const std::string &input) {
  std::string client;
  for (const std::string &line : lines(form))
    if (line.compare(0, 7, "Client:") == 0) {
      client = line.substr(7);
      while (!client.empty() && (client[0] == '\t' || client[0] == ' ')) client.erase(0, 1);
    }
  std::string dir = depotDir(lines(input).empty() ? "" : lines(input)[0]);
  std::string depotPath = dir.empty() ? "//depot/..." : "//depot/" + dir + "/...";
  std::string out;
  bool inView = false;
  for (const std::string &line : lines(form)) {
    if (inView && !line.empty() && (line[0] == '\t' || line[0] == ' ')) continue;
    inView = false;
    out += line + "\n";
    if (line.compare(0, 5, "View:") == 0) {
      inView = true;
      out += "\t" + quotePath(depotPath) + " " + quotePath("//" + client + "/...") + "\n";
    }
  }
  return out;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FORM\n", argv[0]);
    return 1;
  }
  std::string self = argv[0];
  bool clientForm = !self.empty() && self.back() == '1';
  std::string form;
  if (!readFile(argv[1], form)) {
    fprintf(stderr, "%s: cannot read %s: %s\n", argv[0], argv[1], strerror(errno));
    return 1;
  }
  std::string input = readInput();
  std::string result = clientForm ? setView(form, input) : fillDescription(form, input);
  if (!writeFile(argv[1], result)) {
    fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[1], strerror(errno));
    return 1;
  }
  return 0;
}
