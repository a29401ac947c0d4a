// From a message line of a log page to its source in the editor server:
// the file and line of a line, opening it (through the project's node of
// the file when there is one) with a bookmark, bookmarks for all messages
// of a page, and moving between message lines.
#include <X11/IntrinsicP.h>
#include <ctype.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "itemviews/PrjTree.h"
#include "log_internal.h"
#include "protocol/originator.h"
#include "toolcnf.h"
#include "toolkit/dialogs.h"

// Turns a log line, or a file, text and number taken from a grouped page, into an editor of the
// editor server showing that place. LogShowInEditor is the centre: it finds the file and line,
// asks the project's node and then the server for an open editor, opens one if need be and sets
// the bookmark. LogOpenSelected, LogCorrectErrors and LogClearBookmarks feed it page lines and
// read its -1 as "no match". Two lists are shared: the window's editors, with their bookmark
// counts, and ownEditors, the records behind the callbacks of editors opened here.
// LogEditorCallback and LogDetachEditors take records out again.
extern char **environ;

// When set, its result is used as it is, even 0, and no originator is created here.
int (*logAppOriginatorProc)(void) = nullptr;

namespace {

// An editor the log window opened itself (not a project node's).
struct LogEditorRecord {
    // 0 until the open request has returned, since the record is handed over as the callback's
    // closure before the id is known.
    int editor;
    // Made by strdup, so it goes with free, not XtFree, whenever the record is deleted.
    char *path;
    LogWindow *window;
};
// Owns its records. A record enters after the request gave a nonzero id and leaves on EDIT_CLOSE
// or in LogDetachEditors, which both delete it.
std::vector<LogEditorRecord *> ownEditors;

// One connection for all log windows without a project; 0 means none yet, so a creation that gave
// 0 is tried again at the next call with create set.
int ownOriginator = 0;

// With create false this only reports an originator that exists, so a mere lookup does not start a
// connection.
int appOriginator(Widget w, bool create) {
    if (logAppOriginatorProc)
        return logAppOriginatorProc();
    if (!ownOriginator && create) {
        // A user without a passwd entry is named by USER; with neither, the name sent is empty.
        struct passwd *pw = getpwuid(getuid());
        const char *user = pw ? pw->pw_name : getenv("USER");
        ownOriginator = CreateEditorOriginator(XtWidgetToApplicationContext(w), user ? user : "",
                                               DisplayString(XtDisplay(w)), "Tarvel", 0, nullptr, nullptr, nullptr,
                                               environ);
    }
    return ownOriginator;
}

// The result points into the window's array, which XtRealloc may move and LogDropEditor shifts, so
// use it at once and do not keep it.
LogBookmarkedEditor *findEditor(LogWindow *w, int editor) {
    for (int i = 0; i < w->editorCount; i++)
        if (w->editors[i].editor == editor)
            return &w->editors[i];
    return nullptr;
}

void LogEditorCallback(XtPointer closure, long flag, int editor, char *data) {
    auto *record = static_cast<LogEditorRecord *>(closure);
    if (flag == EDIT_CLOSE) {
        // The closure is compared as a pointer before anything in it is read; one that is no
        // longer in the list is left alone. The path must outlive the LogDropEditor call, hence
        // the frees come last.
        auto it = std::find(ownEditors.begin(), ownEditors.end(), record);
        if (it != ownEditors.end()) {
            ownEditors.erase(it);
            if (record->window)
                LogDropEditor(record->window, editor, record->path, EDIT_CLOSE);
            free(record->path);
            delete record;
        }
    }
    free(data); // this is the editor's only callback
}

// The file is sent the session and the project's settings once.
void dressEditor(LogWindow *w, int editor) {
    char session[64];
    Widget parent = w->dialogParent ? w->dialogParent : w->parentShell;
    // Process id and window id as text: process 4711 with a parent not yet realized gives
    // "4711,0", because an unrealized widget has no window.
    snprintf(session, sizeof session, "%ld,%ld", (long)getpid(),
             parent && XtIsRealized(parent) ? (long)XtWindow(parent) : 0L);
    ChangeEditorState(editor, "session", session, (char *)nullptr);
    LogEditorLink *link = w->project ? &w->project->editorLink : nullptr;
    if (link && link->stableRoot)
        if (char *root = link->stableRoot(link->data)) {
            ChangeEditorState(editor, "file_selection_dir", root, (char *)nullptr);
            XtFree(root);
        }
    if (link && link->printCommand)
        if (char *print = link->printCommand(link->data)) {
            ChangeEditorState(editor, "print_command", print, (char *)nullptr);
            XtFree(print);
        }
}

// A character that may follow a file name: white space or punctuation.
bool endsName(char c) { return isspace((unsigned char)c) || ispunct((unsigned char)c); }

// The order is that of the configuration, and LogFindFileInLine tries suffixes in this order: an
// earlier suffix wins even when a later one occurs further left in the line.
std::vector<std::string> editableSuffixes() {
    std::vector<std::string> out;
    if (!appConfig)
        return out;
    for (int i = 0; i < appConfig->fileTypeCount; i++) {
        AppFileType *t = appConfig->fileTypes[i];
        if (!t || !(t->flags & APP_FT_EDITABLE))
            continue;
        for (int k = 0; k < t->patternCount; k++)
            if (t->patterns[k].suffix && *t->patterns[k].suffix)
                out.push_back(t->patterns[k].suffix);
    }
    return out;
}

std::string trimmedEnd(const char *text) {
    std::string s = text ? text : "";
    while (!s.empty() && isspace((unsigned char)s.back()))
        s.pop_back();
    return s;
}

LogPage *shownPage(LogWindow *w) {
    if (!w || !w->pages)
        return nullptr;
    // LogCurrentPage has precedence; the window's currentPage serves when it gives none.
    LogPage *shown = LogCurrentPage(w);
    return shown ? shown : w->currentPage;
}

// Labels of all items of the page, in display order.
std::vector<std::string> pageLabels(LogPage *page) {
    // The labels are copied, so callers can open editors for each without walking the tree
    // meanwhile.
    std::vector<std::string> out;
    if (!page || !page->tree)
        return out;
    for (t_node *n = XmPrjTreeGetFirstNode(page->tree); n; n = XmPrjTreeGetNextNode(page->tree, n))
        if (const char *label = XmPrjTreeGetNameItem(page->tree, n))
            out.push_back(label);
    return out;
}

// "12: unused x" gives 12. A label without a colon, or one that does not begin with a number,
// gives 0.
int lineNumberOfLabel(const char *label) {
    const char *colon = strchr(label, ':');
    if (!colon)
        return 0;
    return atoi(label);
}

// "12:  unused x" gives "unused x", as a pointer into the label. Without a colon the text is
// empty, and LogShowInEditor then sets no bookmark.
const char *textOfLabel(const char *label) {
    const char *colon = strchr(label, ':');
    if (!colon)
        return "";
    colon++;
    while (*colon == ' ')
        colon++;
    return colon;
}

void goLine(int editor, int number, bool up) {
    int line = number > 0 ? number : 1;
    if (up)
        ChangeEditorState(editor, "line", line, "up", (char *)nullptr);
    else
        ChangeEditorState(editor, "line", line, (char *)nullptr);
}

}  // namespace

// BUFFER needs room for the whole of LINE and its terminator; on success *file and *text point
// into it and live no longer than it does. With the suffix "cc", the line "src/a.cc:12: bad" gives
// the file "src/a.cc", number 12 and text "bad". On False none of the outputs is touched.
Boolean LogFindFileInLine(char *buffer, const char *line, char **file, char **text, int *number) {
    strcpy(buffer, line);
    for (const std::string &suffix : editableSuffixes()) {
        std::string dotted = "." + suffix;
        for (char *at = strstr(buffer, dotted.c_str()); at; at = strstr(at + 1, dotted.c_str())) {
            char *after = at + dotted.size();
            // With the suffix "c", "x.cc:3" is passed over here because another "c" follows ".c".
            // A name that ends the line does not count either.
            if (!*after || !endsName(*after))
                continue;
            *number = 0;
            if (text)
                *text = nullptr;
            if (*after == ':' || *after == '(') {
                char close = *after == ':' ? ':' : ')';
                char *end = strchr(after + 1, close);
                // Something must follow the closing mark, so that end + 2 is at most the
                // terminator. "a.c(7) : error" gives 7 and ": error"; "a.c:7:" keeps number 0 and
                // no text.
                if (end && end[1]) {
                    *number = atoi(std::string(after + 1, end).c_str());
                    if (text) {
                        *text = end + 2;
                        while (**text == ' ' || **text == '\t')
                            (*text)++;
                    }
                }
            }
            // The name reaches back to a space, a quote or the start of the line. It is cut off at
            // its end only now, after the number and text behind it were read.
            char *start = at;
            while (start > buffer && start[-1] != ' ' && start[-1] != '"' && start[-1] != '\'')
                start--;
            *after = '\0';
            *file = start;
            return True;
        }
    }
    return False;
}

namespace {

// The lines of PATH without the white space at their ends; false when it
// cannot be read.
bool readLines(const char *path, std::vector<std::string> &lines) {
    FILE *f = fopen(path, "r");
    if (!f)
        return false;
    char *buf = nullptr;
    size_t size = 0;
    ssize_t n;
    // Trimming removes the newline and a carriage return too, so files that differ only in their
    // line ends compare equal.
    while ((n = getline(&buf, &size, f)) >= 0)
        lines.push_back(trimmedEnd(buf));
    free(buf);
    fclose(f);
    return true;
}

}  // namespace

// Lines count from 1, and 0 means no counterpart: a file that cannot be read, LINE out of range, a
// blank line, or a text the source lacks. Among source lines with the same text, the one with the
// most agreeing neighbours wins.
int LogSameLineIn(const char *generated, int line, const char *source) {
    std::vector<std::string> made, from;
    if (!readLines(generated, made) || !readLines(source, from) || line < 1 || line > (int)made.size())
        return 0;
    const std::string &text = made[(size_t)line - 1];
    if (text.find_first_not_of(" \t") == std::string::npos)
        return 0;
    // The place of LINE among the generated lines that hold the text.
    size_t place = 0;
    for (int i = 0; i < line - 1; i++)
        place += made[(size_t)i] == text;
    // Lines that agree around candidate C: backwards, then forwards.
    auto agreement = [&](size_t c) {
        // Counts the unbroken run of equal lines on both sides, without the candidate itself. The
        // bounds on k keep both indexes inside their files.
        size_t n = 0;
        for (size_t k = 1; k <= c && k < (size_t)line && made[(size_t)line - 1 - k] == from[c - k]; k++)
            n++;
        for (size_t k = 1; c + k < from.size() && (size_t)line - 1 + k < made.size() &&
                           made[(size_t)line - 1 + k] == from[c + k];
             k++)
            n++;
        return n;
    };
    int best = 0;
    size_t bestAgreement = 0, seen = 0;
    for (size_t c = 0; c < from.size(); c++) {
        if (from[c] != text)
            continue;
        size_t a = agreement(c);
        if (!best || a > bestAgreement || (a == bestAgreement && seen == place)) {
            best = (int)c + 1;
            bestAgreement = a;
        }
        // Counts only source lines equal to the text, as the others were skipped above; that makes
        // it comparable with place.
        seen++;
    }
    return best;
}

// Both paths name the same file (the file system decides; the texts when
// either cannot be resolved).
static bool sameFile(const char *a, const char *b) {
    char *ra = realpath(a, nullptr), *rb = realpath(b, nullptr);
    // Resolved paths are compared, so a symbolic link or a relative name still matches its target.
    bool same = ra && rb ? strcmp(ra, rb) == 0 : strcmp(a, b) == 0;
    free(ra);
    free(rb);
    return same;
}

// Three results: PATH is not the generated file, so null and nothing set; the line is found in the
// source, so *line is changed and a copy of the source's name returned, for the caller to XtFree;
// or it is not found, so null with *view and *note set, and the generated file itself is to be
// shown.
char *LogSourceOfGenerated(const char *path, const char *generated, const char *source, int *line, Boolean *view,
                           char **note) {
    if (!sameFile(path, generated))
        return nullptr;
    if (int at = LogSameLineIn(generated, *line, source)) {
        *line = at;
        return XtNewString(source);
    }
    *view = True;
    std::string text = std::string("Generated from ") + source + "; changes made here are lost";
    *note = XtNewString(text.c_str());
    return nullptr;
}

// Give either LINE, to be parsed, or FILE and TEXT, which override what was parsed. Returns the
// line number, which may be 0 when the message names none, or -1 when there is no file or the
// number differs from EXPECTED. With editorOut null nothing is opened and no bookmark set; only
// the project's node is asked for its editor.
int LogShowInEditor(Widget w, LogPage *page, const char *line, const char *file, const char *text, int expected,
                    int *editorOut) {
    if (!page || !page->window)
        return -1;
    LogWindow *win = page->window;
    LogProject *project = win->project;
    LogEditorLink *link = project ? &project->editorLink : nullptr;
    bool wanted = editorOut != nullptr;
    if (editorOut)
        *editorOut = 0;
    int number = expected;
    std::string foundFile, foundText;
    bool haveFile = false, haveText = false;
    if (line) {
        bool parsed = false;
        if (project) {
            int type = 0, n = 0;
            char *path = nullptr;
            const char *t = nullptr;
            if (LogParseErrorLine(line, &type, &path, &n, &t)) {
                parsed = true;
                number = n;
                foundFile = path;
                foundText = t ? t : "";
                haveFile = haveText = true;
                XtFree(path);
            }
        }
        // While LOG_ONLY_MESSAGES is set, a line that merely mentions a file name is not searched;
        // LogParseErrorLine alone decides.
        if (!parsed && !(page->runState & LOG_ONLY_MESSAGES)) {
            std::vector<char> buffer(strlen(line) + 1);
            char *f = nullptr, *t = nullptr;
            int n = 0;
            if (LogFindFileInLine(buffer.data(), line, &f, &t, &n)) {
                number = n;
                foundFile = f;
                haveFile = true;
                if (t) {
                    foundText = t;
                    haveText = true;
                }
            } else {
                number = -1;
            }
        } else if (!parsed) {
            number = -1;
        }
        if (expected != -1 && number != expected)
            return -1;
    }
    if (file) {
        foundFile = file;
        haveFile = true;
    }
    if (text) {
        foundText = text;
        haveText = true;
    }
    if (!haveFile || foundFile.empty())
        return -1;
    page->runState &= ~LOG_EDITOR_OPEN_MODE & 0xff;
    // A file the project makes is shown through the file it is made from.
    Boolean viewOnly = False;
    std::string note;
    if (link && link->sourceOfGenerated) {
        int at = number;
        char *text = nullptr;
        // A relative name is read from the project's stable root.
        std::string path = foundFile;
        if (path[0] != '/' && link->stableRoot)
            if (char *root = link->stableRoot(link->data)) {
                path = std::string(root) + "/" + path;
                XtFree(root);
            }
        // File and line must change together, since the number belongs to the file it was found
        // in. Without a source the name stays, and viewOnly and the note may be set instead.
        if (char *source = link->sourceOfGenerated(link->data, path.c_str(), &at, &viewOnly, &text)) {
            foundFile = source;
            number = at;
            XtFree(source);
        }
        if (text)
            note = text;
        XtFree(text);
    }

    int editor = 0;
    bool fromNode = false;
    // The project's node comes first, so a file that has one is not opened a second time. Both a
    // found node and a nonzero editor are needed; otherwise the search below goes on.
    if (link && link->nodeEditor) {
        Boolean found = False;
        editor = link->nodeEditor(link->data, foundFile.c_str(), wanted, &found);
        fromNode = found && editor;
    }
    Widget parent = win->dialogParent ? win->dialogParent : win->parentShell;
    if (wanted && !fromNode) {
        std::string dir;
        if (link && link->stableRoot) {
            if (char *root = link->stableRoot(link->data)) {
                dir = root;
                XtFree(root);
            }
        } else if (!project) {
            char cwd[4096];
            if (getcwd(cwd, sizeof cwd))
                dir = cwd;
        }
        // Editors already open are looked up by name before a new one is requested, first with the
        // project's originator and then with the application's, which is not created for this.
        int projectOriginator = link && link->originator ? link->originator(link->data) : 0;
        if (projectOriginator)
            editor = GetEditorByName(projectOriginator, dir.c_str(), foundFile.c_str());
        if (!editor && appOriginator(parent, false))
            editor = GetEditorByName(appOriginator(parent, false), dir.c_str(), foundFile.c_str());
        // With the directory "/w/p", "src/a.c" becomes "/w/p/src/a.c"; an absolute name, or any
        // name when there is no directory, stays as it is.
        std::string full = foundFile[0] == '/' || dir.empty() ? foundFile : dir + "/" + foundFile;
        struct stat st;
        // A missing file or a directory is not opened; the number is still returned, with
        // *editorOut at 0, so callers must test both.
        if (!editor && stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            auto *record = new LogEditorRecord{0, strdup(full.c_str()), win};
            if (project) {
                // A project's file is opened only through the project's originator; there is no
                // fallback to the application's.
                if (!projectOriginator) {
                    free(record->path);
                    delete record;
                    return -1;
                }
                int mode = (page->runState & LOG_EDITOR_OPEN_MODE) && link->openMode ? link->openMode(link->data) : 1;
                char *flags = link->includeFlags ? link->includeFlags(link->data, full.c_str()) : nullptr;
                char *action = link->editAction ? link->editAction(link->data, full.c_str()) : nullptr;
                AppFileType *type = AppFileTypeOfPath(full.c_str());
                editor = MbufClientRequestEdit(projectOriginator, mode, dir.c_str(), foundFile.c_str(),
                                               LogEditorCallback, record, viewOnly ? EDIT_VIEW : 0, flags,
                                               type ? type->languageModule : nullptr, action);
                XtFree(flags);
                XtFree(action);
                EditorSetOriginatorFlags(projectOriginator, 4);
            } else {
                // Here a connection may be started, as a file is really to be opened.
                int originator = appOriginator(parent, true);
                if (!originator) {
                    free(record->path);
                    delete record;
                    XjtShowMessage(parent, "Error", XJT_CONDIT_ERROR,
                                   "Can't connect to Editor Server.\nCheck port number setting.");
                    return -1;
                }
                AppFileType *type = AppFileTypeOfPath(full.c_str());
                editor = MbufClientRequestEdit(originator, 1, dir.c_str(), foundFile.c_str(), LogEditorCallback,
                                               record, 0, nullptr, type ? type->languageModule : nullptr,
                                               type ? type->editAction : nullptr);
                EditorSetOriginatorFlags(originator, 4);
            }
            // From here the list owns the record; without an editor no callback will come to free
            // it.
            if (editor) {
                record->editor = editor;
                ownEditors.push_back(record);
            } else {
                free(record->path);
                delete record;
            }
        }
        if (editor)
            dressEditor(win, editor);
        if (editor && !note.empty())
            ChangeEditorState(editor, "message", note.c_str(), (char *)nullptr);
    }
    // An editor new to this window loses its old bookmarks once, before the first one is set
    // below; clearing later would wipe the page's own. This also runs when editorOut is null,
    // which LogClearBookmarks relies on.
    if (editor && !findEditor(win, editor)) {
        win->editors = (LogBookmarkedEditor *)XtRealloc((char *)win->editors,
                                                        sizeof(LogBookmarkedEditor) * (win->editorCount + 1));
        win->editors[win->editorCount++] = LogBookmarkedEditor{editor, (unsigned char)(fromNode ? 0 : 1), 0};
        ChangeEditorState(editor, "clear_all_bookmarks", (char *)nullptr);
    }
    if (wanted) {
        std::string bookmark = trimmedEnd(haveText ? foundText.c_str() : "");
        // A message without text gets no bookmark and is not counted, but its editor is still
        // handed back.
        if (editor && !bookmark.empty()) {
            if (LogBookmarkedEditor *e = findEditor(win, editor))
                e->bookmarkCount++;
            ChangeEditorState(editor, "bookmark", number > 0 ? number : 1, bookmark.c_str(), (char *)nullptr);
        }
        *editorOut = editor;
    }
    (void)w;
    return number;
}

void LogOpenSelected(Widget tree, XtPointer closure, XtPointer) {
    auto *page = static_cast<LogPage *>(closure);
    if (!page || !tree)
        return;
    t_node *item = XmPrjTreeGetSelectedItem(tree);
    if (!item)
        return;
    LogWindow *win = page->window;
    bool project = win->project != nullptr;
    int level = XmPrjTreeGetNodeLevel(tree, item);
    if (page->grouped && level <= 1) {
        // "Errors", "Warnings", "Full log": open or close only.
        XmPrjTreeChangeState(tree, item, XmPrjTreeGetState(tree, item) == XmSLAM_OPEN ? XmSLAM_CLOSE : XmSLAM_OPEN);
        return;
    }
    t_node *parent = item->parent;
    bool underGroup = page->grouped && parent && (parent == page->errorsItem || parent == page->warningsItem);
    if (underGroup) {
        const char *label = XmPrjTreeGetNameItem(tree, item);
        int editor = 0;
        // The label is the file's name here. No text is passed, so the file is opened without a
        // bookmark.
        if (label && LogShowInEditor(tree, page, nullptr, label, nullptr, 1, &editor) != -1 && editor)
            goLine(editor, 1, false);
        return;
    }
    if (page->grouped && parent && (parent->parent == page->errorsItem || parent->parent == page->warningsItem)) {
        const char *file = XmPrjTreeGetNameItem(tree, parent);
        const char *label = XmPrjTreeGetNameItem(tree, item);
        if (!file || !label)
            return;
        // In a project all neighbouring messages for the same line get bookmarks. With 12, 30, 30,
        // 31 and the second 30 selected, the walk goes back to the first 30, then forward over
        // both, and stops at 31. Without a project only the selected message is shown.
        int number = lineNumberOfLabel(label);
        if (project && number > 0)
            while (item->prev_sibling && lineNumberOfLabel(XmPrjTreeGetNameItem(tree, item->prev_sibling)) == number)
                item = item->prev_sibling;
        bool first = true;
        for (t_node *n = item; n; n = n->next_sibling) {
            const char *l = XmPrjTreeGetNameItem(tree, n);
            if (!l || lineNumberOfLabel(l) != number)
                break;
            int editor = 0;
            LogShowInEditor(tree, page, nullptr, file, textOfLabel(l), number, &editor);
            // Only the first message moves the editor; the rest just add their bookmarks.
            if (first && editor) {
                goLine(editor, number, true);
                first = false;
            }
            if (!project)
                break;
        }
        return;
    }
    // A line of "Full log" or of a plain page.
    int expected = -1;
    if (project) {
        int type = 0, n = 0;
        char *path = nullptr;
        const char *t = nullptr;
        const char *label = XmPrjTreeGetNameItem(tree, item);
        if (label && LogParseErrorLine(label, &type, &path, &n, &t)) {
            expected = n;
            XtFree(path);
        }
        if (expected > 0) {
            for (t_node *prev = XmPrjTreeGetPreviousNode(tree, item); prev;
                 prev = XmPrjTreeGetPreviousNode(tree, prev)) {
                const char *pl = XmPrjTreeGetNameItem(tree, prev);
                // Reset for each line, so that one which is no message differs from the expected
                // number and ends the walk back.
                int pn = -1;
                if (pl && LogParseErrorLine(pl, &type, &path, &pn, &t))
                    XtFree(path);
                if (pn != expected)
                    break;
                item = prev;
            }
        }
    }
    bool first = true;
    for (t_node *n = item; n; n = XmPrjTreeGetNextNode(tree, n)) {
        const char *label = XmPrjTreeGetNameItem(tree, n);
        if (!label)
            break;
        int editor = 0;
        int got = LogShowInEditor(tree, page, label, nullptr, nullptr, expected, &editor);
        if (got == -1)
            break;
        // When the selected line was not parsed above, expected is still -1 and the first result
        // sets it. Later lines must then have the same number, or LogShowInEditor returns -1 and
        // the loop ends.
        expected = got;
        if (first && editor) {
            goLine(editor, got, true);
            first = false;
        }
        if (!project)
            break;
    }
}

void LogGotoSelected(LogWindow *window) {
    LogPage *page = shownPage(window);
    if (page && page->tree)
        LogOpenSelected(page->tree, page, nullptr);
}

// Sets bookmarks for all messages of the page, moves to the first one and brings up one editor.
// LOG_ONLY_MESSAGES must be set just for the loop over the labels: left on, it would keep
// LogOpenSelected from finding files in ordinary lines.
void LogCorrectErrors(LogWindow *window) {
    LogPage *page = shownPage(window);
    if (!page || !page->tree)
        return;
    std::vector<std::string> labels = pageLabels(page);
    for (int i = 0; i < window->editorCount; i++)
        if (window->editors[i].bookmarkCount > 0)
            ChangeEditorState(window->editors[i].editor, "clear_all_bookmarks", (char *)nullptr);
    page->runState |= LOG_ONLY_MESSAGES | LOG_EDITOR_OPEN_MODE;
    bool moved = false;
    for (const std::string &label : labels) {
        int editor = 0;
        int number = LogShowInEditor(page->tree, page, label.c_str(), nullptr, nullptr, -1, &editor);
        // The first message with both a line number and an editor decides the position; later ones
        // do not move it.
        if (!moved && number > 0 && editor) {
            goLine(editor, number, false);
            moved = true;
        }
    }
    page->runState &= ~LOG_ONLY_MESSAGES & 0xff;
    bool raised = false;
    // The counts still show which editors got bookmarks; the first of them in list order is
    // raised. Each count is then zeroed, so the next run starts afresh.
    for (int i = 0; i < window->editorCount; i++) {
        if (!raised && window->editors[i].bookmarkCount > 0) {
            ChangeEditorState(window->editors[i].editor, "up", (char *)nullptr);
            raised = true;
        }
        window->editors[i].bookmarkCount = 0;
    }
}

void LogClearBookmarks(LogWindow *window) {
    LogPage *page = shownPage(window);
    for (int i = 0; i < window->editorCount; i++)
        ChangeEditorState(window->editors[i].editor, "clear_all_bookmarks", (char *)nullptr);
    if (!page || !page->tree)
        return;
    // With a null editorOut this opens nothing. It reaches editors of project nodes that the
    // window did not list yet: LogShowInEditor adds them and clears their bookmarks on the way.
    for (const std::string &label : pageLabels(page))
        LogShowInEditor(page->tree, page, label.c_str(), nullptr, nullptr, -1, nullptr);
}

// Only a close has an effect. An id is in the list at most once, because findEditor is asked
// before adding, so the search ends at the first hit.
void LogDropEditor(LogWindow *window, int editor, const char *, long reason) {
    if (!window || reason != EDIT_CLOSE)
        return;
    for (int i = 0; i < window->editorCount; i++)
        if (window->editors[i].editor == editor) {
            // Closes the gap and keeps the order: dropping the first of three moves two entries.
            // The array keeps its size until the next XtRealloc.
            memmove(&window->editors[i], &window->editors[i + 1],
                    sizeof(LogBookmarkedEditor) * (window->editorCount - i - 1));
            window->editorCount--;
            return;
        }
}

// Ends the link between a window and the editors it opened, without asking the editors to close.
// Records of other windows stay.
void LogDetachEditors(LogWindow *window) {
    for (auto it = ownEditors.begin(); it != ownEditors.end();) {
        LogEditorRecord *record = *it;
        if (record->window != window) {
            ++it;
            continue;
        }
        // The callback has to go before the record is freed, or a later event would reach
        // LogEditorCallback with a dangling closure.
        EditorRemoveCallback(record->editor, LogEditorCallback, record);
        free(record->path);
        delete record;
        it = ownEditors.erase(it);
    }
}

// Direction 2 goes back, any other value forward. Without a selected item there is no starting
// point and nothing happens.
void LogNavigate(LogWindow *window, int direction) {
    LogPage *page = shownPage(window);
    if (!page || !page->tree)
        return;
    Widget tree = page->tree;
    t_node *selected = XmPrjTreeGetSelectedItem(tree);
    if (!selected)
        return;
    t_node *n = selected;
    for (;;) {
        n = direction == 2 ? XmPrjTreeGetPreviousNode(tree, n) : XmPrjTreeGetNextNode(tree, n);
        // Coming round to the starting item ends the search as well as running out of items; the
        // selection then stays and the bell sounds.
        if (!n || n == selected)
            break;
        if (XmPrjTreeGetClientData(tree, n) == LOG_MESSAGE_MARK) {
            XmPrjTreeSetItem(tree, n, True);
            logPrintRows(page);
            return;
        }
    }
    XBell(XtDisplay(tree), 0);
}
