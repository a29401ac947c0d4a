// p4: a small stand-in for the Perforce client, enough for the Perforce back
// end and its tests. There is no server: the depot, the client workspaces
// and the changes are kept in the directory $P4ROOT (P4PORT is accepted and
// not used). The client is $P4CLIENT, else the host name.
//
//   p4 client [NAME]        create or change a workspace (new ones are
//                           rooted in the current directory)
//   p4 add|edit|delete|revert FILE...
//   p4 sync [-f] [FILE...]
//   p4 submit [FILE]
//   p4 have [FILE...]
//   p4 fstat FILE...
//   p4 changes [-l] [FILE...]
//
// FILE is a local path, a depot path ("//depot/dir/a.c") or a client path
// ("//CLIENT/a.c"); a trailing "..." stands for everything below. As with
// p4, files stay read-only in the workspace unless they are opened.
// "client" and "submit" write their form to a file and run $P4EDITOR on it
// (p4's standard input passed on), then read it back.
//
// Files of $P4ROOT: "depot" (one line per revision: path, revision, change,
// action, store file), "changes" (number, user, client, time, description),
// "counter", "store/N" (file contents), "clients/NAME" (the saved form),
// "have/NAME" and "opened/NAME" (path and revision or action). Paths and
// texts in these lines are percent-encoded.
#include "standin_util.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <pwd.h>
#include <set>

using namespace standin;

namespace {

// Ends the process at once with status 1. Commands change their maps in memory and save them near
// the end, so a failure before those saves leaves the depot, have and opened files on disk as they
// were. Workspace files already written or unlinked are not put back.
[[noreturn]] void fail(const std::string &message) {
  fprintf(stderr, "%s\n", message.c_str());
  exit(1);
}

void warn(const std::string &message) { fprintf(stderr, "%s\n", message.c_str()); }

// An unset variable and an empty one look the same to callers: both give "".
std::string env(const char *name) {
  const char *v = getenv(name);
  return v ? v : "";
}

std::string userName() {
  if (!env("P4USER").empty()) return env("P4USER");
  if (!env("USER").empty()) return env("USER");
  struct passwd *pw = getpwuid(getuid());
  return pw ? pw->pw_name : "unknown";
}

// The buffer starts zeroed and gethostname gets one byte less than its size, so the result is
// terminated even when a long name is cut.
std::string hostName() {
  char buf[256] = "";
  gethostname(buf, sizeof buf - 1);
  return buf;
}

// Set in main before the first file access and made absolute there; the paths of the store, lists
// and forms are built from it.
std::string root;

// A file name for any client name.
std::string clientKey(const std::string &name) {
  std::string out;
  // The unsigned type matters, since isalnum is undefined for negative values. Dots, slashes and
  // "%" itself are escaped, so "a/b" becomes "a%2Fb", which stays inside its directory and cannot
  // collide with another client's key.
  for (unsigned char c : name) {
    if (isalnum(c) || c == '_' || c == '-') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// A write that fails ends the command, so callers need no check of their own.
void save(const std::string &path, const std::string &text, mode_t mode = 0644) {
  if (!writeFile(path, text, mode)) fail("cannot write " + path + ": " + strerror(errno));
}

// --- depot and changes ---

struct Revision {
  // Key into the changes map, from which fstat takes the time of a revision.
  int change;
  std::string action; // add, edit, delete
  // File name below $P4ROOT/store; stays empty for a delete, which has no contents.
  std::string store;
};

struct Change {
  int number;
  std::string user, client, description;
  long time;
};

// Revision numbers are not held in the struct: revision N of a path is element N-1 of its vector,
// so elements must be appended and never reordered or removed.
std::map<std::string, std::vector<Revision>> depot;
std::map<int, Change> changes;
// The last change number given out; submitCommand increments it before use, so the first change in
// a new depot is 1.
int counter = 0;

// A file that cannot be read leaves its map empty, which is how a fresh $P4ROOT starts.
void loadDepot() {
  std::string text;
  if (readFile(root + "/depot", text))
    for (const std::string &line : lines(text)) {
      std::vector<std::string> f = split(line, '\t');
      // Short lines are skipped. A delete has an empty store field at the end of its line, so this
      // count relies on split returning a trailing empty field.
      if (f.size() < 5) continue;
      // The revision field f[1] is not read: the order of the lines gives the numbering, so lines
      // of one path must stay in ascending order.
      depot[decode(f[0])].push_back({atoi(f[2].c_str()), f[3], f[4]});
    }
  if (readFile(root + "/changes", text))
    for (const std::string &line : lines(text)) {
      std::vector<std::string> f = split(line, '\t');
      if (f.size() < 5) continue;
      // The struct has the description before the time while the file has them the other way
      // round, hence f[4] before f[3].
      Change c{atoi(f[0].c_str()), decode(f[1]), decode(f[2]), decode(f[4]), atol(f[3].c_str())};
      changes[c.number] = c;
    }
  if (readFile(root + "/counter", text)) counter = atoi(text.c_str());
}

// Rewrites the three files whole from memory, so loadDepot must have run first or earlier history
// would be lost.
void saveDepot() {
  std::string text;
  for (auto &[path, revs] : depot)
    for (size_t i = 0; i < revs.size(); i++)
      text += encode(path) + "\t" + std::to_string(i + 1) + "\t" + std::to_string(revs[i].change) + "\t" +
              revs[i].action + "\t" + revs[i].store + "\n";
  save(root + "/depot", text);
  text.clear();
  for (auto &[n, c] : changes)
    text += std::to_string(n) + "\t" + encode(c.user) + "\t" + encode(c.client) + "\t" + std::to_string(c.time) +
            "\t" + encode(c.description) + "\n";
  save(root + "/changes", text);
  save(root + "/counter", std::to_string(counter) + "\n");
}

// 0 means the depot has never held the path; otherwise the vector's size is the newest revision
// number.
int headRev(const std::string &path) {
  auto it = depot.find(path);
  return it == depot.end() ? 0 : static_cast<int>(it->second.size());
}

// Also true for a path the depot does not know, so addCommand can use one test for new files and
// for files being added again after a delete.
bool headDeleted(const std::string &path) {
  auto it = depot.find(path);
  return it == depot.end() || it->second.back().action == "delete";
}

// --- clients ---

struct Client {
  std::string name, root;
  // Order matters: mapPath lets a later line override an earlier one.
  std::vector<std::pair<std::string, std::string>> view; // depot, client
  // Set by loadClient when a saved form was found; the name is filled in either way.
  bool exists = false;
};

std::string unquote(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  while (!s.empty() && (s[0] == ' ' || s[0] == '\t')) s.erase(0, 1);
  // The length test keeps a lone quote character from being taken as both the opening and the
  // closing one.
  if (s.size() >= 2 && s[0] == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

std::string quotePath(const std::string &s) {
  return s.find_first_of(" \t") == std::string::npos ? s : "\"" + s + "\"";
}

// The fields of a form: "Name:<TAB>value" and "Name:" followed by lines
// that begin with a tab (kept without it).
std::map<std::string, std::vector<std::string>> parseForm(const std::string &text) {
  std::map<std::string, std::vector<std::string>> fields;
  std::string current;
  for (const std::string &line : lines(text)) {
    if (line.empty() || line[0] == '#') {
      // An empty line closes the field, and indented lines after it are dropped until the next
      // "Name:". A blank line inside a description must therefore hold a tab to be kept. Comment
      // lines do not close the field.
      if (line.empty()) current.clear();
      continue;
    }
    if (line[0] == '\t' || line[0] == ' ') {
      // One leading character goes and no more, so deeper indentation in a description survives.
      if (!current.empty()) fields[current].push_back(line.substr(1));
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    current = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    // Creates the entry even when nothing follows, as with "View:" whose values come on the next
    // lines.
    fields[current];
    if (!value.empty() && (value[0] == '\t' || value[0] == ' ')) value.erase(0, 1);
    if (!value.empty()) {
      fields[current].push_back(value);
      // A value on the same line makes this a single-value field, so indented lines below it are
      // ignored.
      current.clear();
    }
  }
  return fields;
}

void parseView(Client &c, const std::vector<std::string> &viewLines) {
  c.view.clear();
  for (const std::string &line : viewLines) {
    // Searches from the right for the start of the client path, because the depot path may contain
    // spaces. In "//depot/a b/..." "//ws/a b/..." (both quoted) the cut falls before the second
    // quoted path. The second search handles an unquoted client path; a line with neither is
    // skipped.
    size_t at = line.rfind(" \"//");
    if (at == std::string::npos) at = line.rfind(" //");
    if (at == std::string::npos) continue;
    c.view.push_back({unquote(line.substr(0, at)), unquote(line.substr(at + 1))});
  }
}

Client loadClient(const std::string &name) {
  Client c;
  c.name = name;
  std::string text;
  // An unknown client is not an error here: clientCommand goes on to create it, while
  // requireClient refuses it.
  if (!readFile(root + "/clients/" + clientKey(name), text)) return c;
  c.exists = true;
  auto fields = parseForm(text);
  if (!fields["Root"].empty()) c.root = absolutePath(fields["Root"][0]);
  parseView(c, fields["View"]);
  return c;
}

std::string clientForm(const Client &c) {
  std::string now = [] {
    char buf[32];
    time_t t = time(nullptr);
    strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", localtime(&t));
    return std::string(buf);
  }();
  std::string text =
      "# A Perforce Client form.\n#\n"
      "#  Client:      The client name.\n"
      "#  Update:      The date this form was last modified.\n"
      "#  Access:      The date this client was last used in any way.\n"
      "#  Owner:       The user who created this client.\n"
      "#  Host:        If set, restricts access to the named host.\n"
      "#  Description: A short description of the client (optional).\n"
      "#  Root:        The base directory of the client workspace.\n"
      "#  Options:     Client options:\n"
      "#                      [no]allwrite [no]clobber [no]compress\n"
      "#                      [un]locked [no]modtime [no]rmdir\n"
      "#  LineEnd:     Text file line endings on client: local/unix/mac/win/share.\n"
      "#  View:        Lines to map depot files into the client workspace.\n#\n"
      "# Use 'p4 help client' to see more about client views and options.\n\n";
  // Of these fields the program reads back Client, Root and View; the others are built anew each
  // time the form is shown and are not taken from the saved one.
  text += "Client:\t" + c.name + "\n\nUpdate:\t" + now + "\n\nAccess:\t" + now + "\n\nOwner:\t" + userName() +
          "\n\nHost:\t" + hostName() + "\n\nDescription:\n\tCreated by " + userName() + ".\n\nRoot:\t" + c.root +
          "\n\nOptions:\tnoallwrite noclobber nocompress unlocked nomodtime normdir\n\nLineEnd:\tlocal\n\nView:\n";
  for (auto &[d, cl] : c.view) text += "\t" + quotePath(d) + " " + quotePath(cl) + "\n";
  return text;
}

std::string currentClientName() {
  std::string name = env("P4CLIENT");
  return name.empty() ? hostName() : name;
}

Client requireClient() {
  // Commands that need a view or lists come through here, so they stop before doing any work when
  // the client was never saved.
  Client c = loadClient(currentClientName());
  if (!c.exists) fail("Client '" + c.name + "' unknown - use 'client' command to create it.");
  return c;
}

// Maps PATH from one side of the view to the other (last matching line
// wins). Empty when the view does not map it.
std::string mapPath(const Client &c, const std::string &path, bool toDepot) {
  std::string result;
  for (auto &[d, cl] : c.view) {
    // Swapping the two sides here lets one loop serve both directions.
    const std::string &from = toDepot ? cl : d, &to = toDepot ? d : cl;
    bool wild = from.size() >= 3 && from.compare(from.size() - 3, 3, "...") == 0;
    std::string fromPrefix = wild ? from.substr(0, from.size() - 3) : from;
    std::string toPrefix = wild && to.size() >= 3 ? to.substr(0, to.size() - 3) : to;
    // There is no break after a match, which is what makes the last line win. With "//depot/...
    // //ws/..." followed by "//depot/lib/... //ws/ext/...", the path //depot/lib/a.c first gives
    // //ws/lib/a.c and then //ws/ext/a.c. For a line without a wildcard the remainder is empty, so
    // the result is the other side itself.
    if (wild ? path.compare(0, fromPrefix.size(), fromPrefix) == 0 : path == from)
      result = toPrefix + path.substr(fromPrefix.size());
  }
  return result;
}

std::string clientPathOf(const Client &c, const std::string &depotPath) { return mapPath(c, depotPath, false); }

// Turns //depot/src/a.c into //ws/src/a.c through the view, then swaps "//ws/" for the client
// root, giving for example /home/w/src/a.c. Returns "" when the path is not mapped, or is mapped
// to a client side with another name.
std::string localOf(const Client &c, const std::string &depotPath) {
  std::string cp = clientPathOf(c, depotPath);
  std::string prefix = "//" + c.name + "/";
  if (cp.compare(0, prefix.size(), prefix) != 0) return "";
  return c.root + "/" + cp.substr(prefix.size());
}

// The reverse of localOf: the path relative to the root becomes a client path, which the view maps
// to the depot. Returns "" when either step finds nothing.
std::string depotOfLocal(const Client &c, const std::string &local) {
  std::string rel = below(c.root, local);
  if (rel.empty()) return "";
  return mapPath(c, "//" + c.name + "/" + rel, true);
}

// One file argument: compared with depot paths, client paths or local
// paths, whole or (a trailing "...") as a prefix.
struct Spec {
  // Tells matches which form a depot path must be converted to before it is compared with text.
  enum { DEPOT, CLIENT, LOCAL } kind;
  std::string text;
  bool wild;
  // The argument as typed, kept for messages because text may have been made absolute or
  // shortened.
  std::string arg;
};

Spec parseSpec(const Client &c, const std::string &arg) {
  Spec s;
  s.arg = arg;
  std::string text = arg;
  s.wild = text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0;
  // From here on text holds the prefix without the dots, which matches compares directly.
  if (s.wild) text.resize(text.size() - 3);
  if (text.compare(0, 2, "//") == 0) {
    std::string clientPrefix = "//" + c.name + "/";
    // The second test accepts the bare client name, so "//ws" counts as a client path and not as a
    // depot called "ws".
    s.kind = text.compare(0, clientPrefix.size(), clientPrefix) == 0 || text + "/" == clientPrefix ? Spec::CLIENT
                                                                                                 : Spec::DEPOT;
    s.text = text;
  } else {
    s.kind = Spec::LOCAL;
    // The text is empty when the argument was just "...", which then means the current directory.
    s.text = absolutePath(text.empty() ? "." : text);
    // The slash ends the directory name, so "src/..." takes src/a.c but not src2/a.c. The file
    // system root already ends in one.
    if (s.wild) s.text += s.text == "/" ? "" : "/";
  }
  return s;
}

bool matches(const Client &c, const Spec &s, const std::string &depotPath) {
  // The depot path is converted to the form of the spec, not the reverse, so a wildcard prefix
  // needs no mapping of its own.
  std::string subject = s.kind == Spec::DEPOT    ? depotPath
                        : s.kind == Spec::CLIENT ? clientPathOf(c, depotPath)
                                                 : localOf(c, depotPath);
  // A path outside the view has no client or local form and so matches no spec of those kinds.
  if (subject.empty()) return false;
  return s.wild ? subject.compare(0, s.text.size(), s.text) == 0 : subject == s.text;
}

bool matchesAny(const Client &c, const std::vector<Spec> &specs, const std::string &depotPath) {
  // With no specs the answer is false, so a caller for whom no arguments means all files must say
  // so itself, as submitCommand does.
  for (const Spec &s : specs)
    if (matches(c, s, depotPath)) return true;
  return false;
}

std::vector<Spec> parseSpecs(const Client &c, const std::vector<std::string> &args, bool allWhenNone) {
  std::vector<Spec> specs;
  for (const std::string &a : args) specs.push_back(parseSpec(c, a));
  // Used by sync and have, where no arguments means the whole client. The other callers pass false
  // and get an empty list.
  if (specs.empty() && allWhenNone) specs.push_back(parseSpec(c, "//" + c.name + "/..."));
  return specs;
}

// The depot path of one named file (which may be new to the depot).
std::string depotOfArg(const Client &c, const std::string &arg) {
  Spec s = parseSpec(c, arg);
  // A wildcard names no single file, so it gives "" and addCommand reports the argument as not in
  // the view.
  if (s.wild) return "";
  if (s.kind == Spec::DEPOT) return s.text;
  if (s.kind == Spec::CLIENT) return mapPath(c, s.text, true);
  return depotOfLocal(c, s.text);
}

// have and opened lists of a client.
std::map<std::string, std::string> loadList(const std::string &kind, const Client &c) {
  // The value after the tab is kept as text: a revision number in "have", an action in "opened". A
  // list that was never saved comes back empty.
  std::map<std::string, std::string> list;
  std::string text;
  if (readFile(root + "/" + kind + "/" + clientKey(c.name), text))
    for (const std::string &line : lines(text)) {
      size_t tab = line.find('\t');
      if (tab != std::string::npos) list[decode(line.substr(0, tab))] = line.substr(tab + 1);
    }
  return list;
}

void saveList(const std::string &kind, const Client &c, const std::map<std::string, std::string> &list) {
  std::string text;
  for (auto &[path, value] : list) text += encode(path) + "\t" + value + "\n";
  save(root + "/" + kind + "/" + clientKey(c.name), text);
}

// The current client with its opened and have lists.
struct Workspace {
  Client client;
  // Both are keyed by depot path. A path opened for edit or delete is in both maps; one opened for
  // add is new to the workspace and gains its have entry at submit.
  std::map<std::string, std::string> opened, have;
};

Workspace openWorkspace() {
  Workspace w;
  w.client = requireClient();
  w.opened = loadList("opened", w.client);
  w.have = loadList("have", w.client);
  return w;
}

// The commands work on copies from openWorkspace, so changes to the lists last only if this is
// called before returning.
void saveWorkspace(const Client &c, const std::map<std::string, std::string> &opened,
                   const std::map<std::string, std::string> &have) {
  saveList("opened", c, opened);
  saveList("have", c, have);
}

void setWritable(const std::string &path, bool writable) {
  // chmod does not apply the umask, so it is done by hand: with umask 027, 0644 becomes 0640.
  chmod(path.c_str(), (writable ? 0644 : 0444) & ~currentUmask());
}

std::string storeContent(const std::string &local) {
  std::string text;
  if (!readFile(local, text)) fail(local + " - cannot read: " + strerror(errno));
  // The change number, time and process id keep runs apart, and rand() separates the files of one
  // submit. rand() is not seeded, so it would not be enough alone.
  std::string name = std::to_string(counter) + "." + std::to_string(time(nullptr)) + "." +
                     std::to_string(getpid()) + "." + std::to_string(rand());
  save(root + "/store/" + name, text);
  return name;
}

// Writes revision REV of PATH to the workspace, read-only.
void fetch(const Client &c, const std::string &path, int rev) {
  // The caller must pass a path that the view maps and a REV between 1 and headRev, since it is
  // used as index REV-1.
  std::string text, local = localOf(c, path);
  readFile(root + "/store/" + depot[path][rev - 1].store, text);
  makeDirs(local.substr(0, local.rfind('/')));
  save(local, text, 0444);
}

// Runs $P4EDITOR on FORM with our standard input; the form goes when it
// fails.
void editForm(const std::string &form) {
  std::string editor = env("P4EDITOR");
  // The existence of the form is the success signal for the check below: a failing editor has it
  // removed here, and an editor that deletes it itself is treated the same way.
  if (editor.empty() || run({editor, form}) != 0) unlink(form.c_str());
  if (editor.empty()) fail("P4EDITOR is not set.");
  if (access(form.c_str(), F_OK) != 0) fail("Error running editor " + editor + ".");
}

std::string writeFormFile(const std::string &text) {
  // The process id keeps commands running at the same time from sharing a form.
  std::string path = root + "/tmp/form." + std::to_string(getpid());
  save(path, text);
  return path;
}

// --- commands ---

int clientCommand(const std::vector<std::string> &args) {
  Client c = loadClient(args.empty() ? currentClientName() : args[0]);
  if (c.name.empty()) fail("Client name missing.");
  // The defaults for a new client map the whole of //depot to the current directory. They exist
  // only in the form until it is saved, so a failed editor creates no client.
  if (!c.exists) {
    c.root = currentDir();
    c.view = {{"//depot/...", "//" + c.name + "/..."}};
  }
  std::string form = writeFormFile(clientForm(c));
  editForm(form);
  std::string text;
  readFile(form, text);
  unlink(form.c_str());
  auto fields = parseForm(text);
  // The form is stored under the key of c.name, so another name inside it would disagree with its
  // file.
  if (fields["Client"].empty() || fields["Client"][0] != c.name) fail("Client name can't be changed.");
  if (fields["Root"].empty()) fail("Error in client form: missing Root.");
  // Stored exactly as edited, comments included; loadClient parses it again on each run.
  save(root + "/clients/" + clientKey(c.name), text);
  printf("Client %s saved.\n", c.name.c_str());
  return 0;
}

int addCommand(const std::vector<std::string> &args) {
  auto [c, opened, have] = openWorkspace();
  for (const std::string &a : args) {
    std::string path = depotOfArg(c, a);
    std::string local = absolutePath(a);
    if (path.empty()) {
      warn(a + " - file(s) not in client view.");
    } else if (!isFile(local)) {
      warn(local + " - no such file(s).");
    } else if (opened.count(path)) {
      warn(path + " - currently opened for " + opened[path]);
    } else if (!headDeleted(path)) {
      warn(path + " - can't add existing file");
    } else {
      opened[path] = "add";
      // Shows the revision the submit would create: #1 for a new file, or #4 if there are three
      // revisions and the last is a delete.
      printf("%s#%d - opened for add\n", path.c_str(), headRev(path) + 1);
    }
  }
  saveWorkspace(c, opened, have);
  return 0;
}

// edit and delete: files the workspace has.
int openCommand(const std::vector<std::string> &args, const std::string &action) {
  auto [c, opened, have] = openWorkspace();
  std::vector<Spec> specs = parseSpecs(c, args, false);
  for (const Spec &s : specs) {
    bool any = false;
    // Walks the have list and not the depot, so a file that was never synced is reported as not on
    // the client.
    for (auto &[path, rev] : have) {
      if (!matches(c, s, path)) continue;
      any = true;
      if (opened.count(path)) {
        warn(path + " - currently opened for " + opened[path]);
        continue;
      }
      // Only the workspace file and the opened list change now; the depot and the have entry stay
      // as they are until submit, which is what lets revertCommand restore the file.
      opened[path] = action;
      std::string local = localOf(c, path);
      if (action == "edit")
        setWritable(local, true);
      else
        unlink(local.c_str());
      printf("%s#%s - opened for %s\n", path.c_str(), rev.c_str(), action.c_str());
    }
    if (!any) warn(s.arg + " - file(s) not on client.");
  }
  saveWorkspace(c, opened, have);
  return 0;
}

int revertCommand(const std::vector<std::string> &args) {
  auto [c, opened, have] = openWorkspace();
  std::vector<Spec> specs = parseSpecs(c, args, false);
  for (const Spec &s : specs) {
    bool any = false;
    // The loop advances by hand because erase invalidates the current iterator and returns the
    // next one.
    for (auto it = opened.begin(); it != opened.end();) {
      const std::string &path = it->first;
      if (!matches(c, s, path)) {
        ++it;
        continue;
      }
      any = true;
      // An abandoned add only leaves the opened list; the local file is not touched.
      if (it->second == "add") {
        printf("%s#none - was add, abandoned\n", path.c_str());
      } else {
        // Goes back to the revision the workspace had, not the newest: with have at 2 and the head
        // at 5, revision 2 is written. The head is the fallback when there is no have entry.
        int rev = have.count(path) ? atoi(have[path].c_str()) : headRev(path);
        if (rev > 0) fetch(c, path, rev);
        printf("%s#%d - was %s, reverted\n", path.c_str(), rev, it->second.c_str());
      }
      // path refers to the key of this entry, so it must not be used after the erase.
      it = opened.erase(it);
    }
    if (!any) warn(s.arg + " - file(s) not opened on this client.");
  }
  saveWorkspace(c, opened, have);
  return 0;
}

int syncCommand(std::vector<std::string> args) {
  bool force = false;
  if (!args.empty() && args[0] == "-f") {
    force = true;
    args.erase(args.begin());
  }
  auto [c, opened, have] = openWorkspace();
  std::vector<Spec> specs = parseSpecs(c, args, true);
  bool any = false;
  for (auto &[path, revs] : depot) {
    std::string local = localOf(c, path);
    if (local.empty() || !matchesAny(c, specs, path)) continue;
    int head = static_cast<int>(revs.size());
    // Opened files are passed over even with -f, so local edits are not overwritten.
    if (opened.count(path)) {
      printf("%s#%d - is opened and not being changed\n", path.c_str(), head);
      any = true;
      continue;
    }
    if (revs.back().action == "delete") {
      // Without a have entry there is nothing to remove, so a deleted file is skipped silently.
      if (have.count(path)) {
        unlink(local.c_str());
        have.erase(path);
        printf("%s#%d - deleted as %s\n", path.c_str(), head, local.c_str());
        any = true;
      }
      continue;
    }
    bool had = have.count(path);
    if (had && atoi(have[path].c_str()) == head && !force) continue;
    // With the head at 3, no have entry gives "added as" and have 2 gives "updating". Have 3 gives
    // "refreshing", which is reached only with -f because the line above skips it otherwise.
    const char *how = !had ? "added as" : atoi(have[path].c_str()) == head ? "refreshing" : "updating";
    fetch(c, path, head);
    have[path] = std::to_string(head);
    printf("%s#%d - %s %s\n", path.c_str(), head, how, local.c_str());
    any = true;
  }
  if (!any) warn((args.empty() ? "//" + c.name + "/..." : args[0]) + " - file(s) up-to-date.");
  saveWorkspace(c, opened, have);
  return 0;
}

int submitCommand(const std::vector<std::string> &args) {
  auto [c, opened, have] = openWorkspace();
  std::vector<Spec> specs = parseSpecs(c, args, false);
  std::vector<std::string> files;
  for (auto &[path, action] : opened) {
    if (specs.empty() || matchesAny(c, specs, path)) files.push_back(path);
  }
  if (files.empty()) fail("No files to submit from the default changelist.");
  std::string text =
      "# A Perforce Change form.\n#\n"
      "#  Change:      The change number. 'new' on a new changelist.\n"
      "#  Date:        The date this form was last modified.\n"
      "#  Client:      The client on which the changelist was created.  Read-only.\n"
      "#  User:        The user who created the changelist.\n"
      "#  Status:      Either 'pending' or 'submitted'. Read-only.\n"
      "#  Description: Comments about the changelist.  Required.\n"
      "#  Files:       What opened files from the default changelist are to be added\n"
      "#               to this changelist.  You may delete files from this list.\n#\n"
      "# Use 'p4 help change' to see more about the format.\n\n";
  text += "Change:\tnew\n\nClient:\t" + c.name + "\n\nUser:\t" + userName() +
          "\n\nStatus:\tnew\n\nDescription:\n\t<enter description here>\n\nFiles:\n";
  // The action after "\t#" is for the reader of the form and is cut off again when the form is
  // read back.
  for (const std::string &f : files) text += "\t" + f + "\t# " + opened[f] + "\n";
  std::string form = writeFormFile(text);
  editForm(form);
  readFile(form, text);
  unlink(form.c_str());
  auto fields = parseForm(text);
  // Trailing blank lines are dropped before the check, so a description of nothing but blanks
  // lines counts as missing, like the untouched placeholder.
  std::vector<std::string> desc = fields["Description"];
  while (!desc.empty() && desc.back().empty()) desc.pop_back();
  if (desc.empty() || (desc.size() == 1 && desc[0] == "<enter description here>"))
    fail("Change description missing.  You must enter one.");
  std::vector<std::string> chosen;
  for (const std::string &line : fields["Files"]) {
    // "//depot/a.c\t# edit" gives "//depot/a.c"; without the marker the whole line is the path.
    // Paths that are not opened are ignored, and a line removed in the editor leaves its file
    // opened.
    std::string path = line.substr(0, line.find("\t#"));
    if (opened.count(path)) chosen.push_back(path);
  }
  if (chosen.empty()) fail("No files to submit.");
  // The number is taken only once the form is accepted, so a cancelled submit uses none. It must
  // come before the loop, as storeContent puts the counter in its file names.
  Change ch{++counter, userName(), c.name, "", static_cast<long>(time(nullptr))};
  for (size_t i = 0; i < desc.size(); i++) ch.description += (i ? "\n" : "") + desc[i];
  changes[ch.number] = ch;
  printf("Change %d created with %zu open file(s).\nSubmitting change %d.\nLocking %zu files ...\n", ch.number,
         chosen.size(), ch.number, chosen.size());
  for (const std::string &path : chosen) {
    std::string action = opened[path], local = localOf(c, path);
    Revision r{ch.number, action, ""};
    // An unreadable file ends the process here, before saveDepot, so the change is not recorded;
    // contents already stored stay behind unreferenced.
    if (action != "delete") r.store = storeContent(local);
    depot[path].push_back(r);
    // Read after the push, so it is the number of the revision just added: 3 for a file that had
    // two.
    int rev = headRev(path);
    if (action == "delete") {
      have.erase(path);
    } else {
      // Marks the workspace as up to date with what it just submitted, so the next sync does not
      // fetch the file again.
      have[path] = std::to_string(rev);
      setWritable(local, false);
    }
    opened.erase(path);
    printf("%s %s#%d\n", action.c_str(), path.c_str(), rev);
  }
  // The depot is written before the lists, so a have entry on disk does not name a revision the
  // depot file still lacks.
  saveDepot();
  saveWorkspace(c, opened, have);
  printf("Change %d submitted.\n", ch.number);
  return 0;
}

int haveCommand(const std::vector<std::string> &args) {
  auto [c, opened, have] = openWorkspace();
  std::vector<Spec> specs = parseSpecs(c, args, true);
  bool any = false;
  for (auto &[path, rev] : have)
    if (matchesAny(c, specs, path)) {
      printf("%s#%s - %s\n", path.c_str(), rev.c_str(), localOf(c, path).c_str());
      any = true;
    }
  if (!any) warn((args.empty() ? "//" + c.name + "/..." : args[0]) + " - file(s) not on client.");
  return 0;
}

int fstatCommand(const std::vector<std::string> &args) {
  if (args.empty()) fail("Missing/wrong number of arguments.");
  auto [c, opened, have] = openWorkspace();
  std::set<std::string> paths;
  for (auto &[path, revs] : depot) paths.insert(path);
  // Adds files opened for add, which have no revision yet. The set keeps the paths sorted and
  // without repeats.
  for (auto &[path, action] : opened) paths.insert(path);
  for (const std::string &a : args) {
    Spec s = parseSpec(c, a);
    bool any = false;
    for (const std::string &path : paths) {
      if (!matches(c, s, path)) continue;
      any = true;
      printf("... depotFile %s\n", path.c_str());
      std::string local = localOf(c, path);
      if (!local.empty()) printf("... clientFile %s\n... isMapped \n", local.c_str());
      // Indexing the map with an unknown path would insert an empty vector, and back() on that is
      // undefined.
      if (depot.count(path)) {
        const Revision &head = depot[path].back();
        printf("... headAction %s\n... headType text\n... headTime %ld\n... headRev %d\n... headChange %d\n"
               "... headModTime %ld\n",
               head.action.c_str(), changes[head.change].time, headRev(path), head.change,
               changes[head.change].time);
      }
      if (have.count(path)) printf("... haveRev %s\n", have[path].c_str());
      if (opened.count(path)) printf("... action %s\n... change default\n", opened[path].c_str());
      // The empty line ends the record of one file.
      printf("\n");
    }
    if (!any) warn(a + " - no such file(s).");
  }
  return 0;
}

int changesCommand(std::vector<std::string> args) {
  bool full = false;
  if (!args.empty() && args[0] == "-l") {
    full = true;
    args.erase(args.begin());
  }
  // A set, because one change can touch several matching files but should be listed once.
  std::set<int> numbers;
  // Without arguments no client is needed, since no path has to be mapped.
  if (args.empty()) {
    for (auto &[n, ch] : changes) numbers.insert(n);
  } else {
    Client c = requireClient();
    std::vector<Spec> specs = parseSpecs(c, args, false);
    for (auto &[path, revs] : depot)
      if (matchesAny(c, specs, path))
        for (const Revision &r : revs) numbers.insert(r.change);
  }
  // Walks backwards to list the newest change first.
  for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) {
    const Change &ch = changes[*it];
    char date[16];
    time_t t = ch.time;
    strftime(date, sizeof date, "%Y/%m/%d", localtime(&t));
    if (full) {
      printf("Change %d on %s by %s@%s\n\n", ch.number, date, ch.user.c_str(), ch.client.c_str());
      for (const std::string &line : split(ch.description, '\n')) printf("\t%s\n", line.c_str());
      printf("\n");
    } else {
      // The short form shows at most 31 bytes of the first description line.
      std::string first = ch.description.substr(0, ch.description.find('\n')).substr(0, 31);
      printf("Change %d on %s by %s@%s '%s'\n", ch.number, date, ch.user.c_str(), ch.client.c_str(),
             first.c_str());
    }
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  int i = 1;
  // Global options p4 accepts before the command.
  while (i + 1 < argc && argv[i][0] == '-' && strchr("cpuP", argv[i][1]) && argv[i][2] == 0) {
    // Handing the name over through the environment makes -c override P4CLIENT for
    // currentClientName. The other three options are skipped together with their values.
    if (argv[i][1] == 'c') setenv("P4CLIENT", argv[i + 1], 1);
    i += 2;
  }
  if (i >= argc) {
    fprintf(stderr, "Usage: p4 client|add|edit|delete|revert|sync|submit|have|fstat|changes [args]\n");
    return 2;
  }
  root = env("P4ROOT");
  if (root.empty()) fail("P4ROOT is not set: no depot to work with.");
  root = absolutePath(root);
  // Created on every run, so the save calls can rely on their directories being there.
  for (const char *sub : {"/store", "/clients", "/have", "/opened", "/tmp"})
    if (!makeDirs(root + sub)) fail("cannot create " + root + sub + ": " + strerror(errno));
  std::string command = argv[i];
  std::vector<std::string> args(argv + i + 1, argv + argc);
  // Needs root to be set, and must precede the commands, which work on the loaded maps.
  loadDepot();
  if (command == "client") return clientCommand(args);
  if (command == "add") return addCommand(args);
  // The command word is passed on as the action and ends up in the opened list and the submitted
  // revision.
  if (command == "edit" || command == "delete") return openCommand(args, command);
  if (command == "revert") return revertCommand(args);
  if (command == "sync") return syncCommand(args);
  if (command == "submit") return submitCommand(args);
  if (command == "have") return haveCommand(args);
  if (command == "fstat") return fstatCommand(args);
  if (command == "changes") return changesCommand(args);
  fail("Unknown command.  Try 'p4 help' for info.");
}
