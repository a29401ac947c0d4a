// Templates dragged between template directories and onto file types: the
// text of the _VARN_TEMPLATE target, checked field by field when dropped,
// the copy into another directory and the binding to a further type.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "prjcreate.h"
#include "prjnodes.h"
#include "prjtemplates.h"
#include "projectdb/pdb_writer.h"
#include "toolcnf.h"
#include "toolkit/dialogs.h"

namespace {

// Bytes from 0x80 up pass, so text with accented letters is accepted, while control characters
// such as tab and newline fail. The loop variable has to be unsigned: with a signed char those
// high bytes would be negative and fall below 0x20.
bool plainText(const std::string &text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

// A path that ends in a slash gives an empty string, which PrjParseTemplateDrag rejects; a text
// without a slash is returned whole.
std::string lastComponent(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Empty parts are kept, so the number of parts is the number of separators plus one. "a||b" gives
// "a", "" and "b", and an empty text gives one empty part. PrjParseTemplateDrag relies on this to
// count fields when the description is empty.
std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        size_t next = text.find(separator, at);
        parts.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos)
            return parts;
        at = next + 1;
    }
}

// Copies FROM (a regular file, opened without following a link) over TO;
// 0 or errno.
int copyTemplate(const std::string &from, const std::string &to)
{
    int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW);
    if (in < 0)
        return errno;
    struct stat st;
    // The check uses the open descriptor, so it applies to the very file that is read below even
    // if the path is replaced meanwhile. EINVAL is the value PrjTemplateDropCopy turns into "Not a
    // regular file".
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return EINVAL;
    }
    PdbAtomicFile out;
    int err = PdbAtomicOpen(&out, to.c_str());
    if (err) {
        close(in);
        return err;
    }
    char buffer[16384];
    ssize_t n;
    while ((n = read(in, buffer, sizeof buffer)) > 0)
        if (fwrite(buffer, 1, size_t(n), out.fp) != size_t(n)) {
            // A short write may leave errno at 0, and 0 would read as success here, hence EIO as
            // the fallback.
            err = errno ? errno : EIO;
            break;
        }
    // The read error is taken before close, which may change errno. After a failed write n is
    // still positive, so the earlier error is kept.
    if (n < 0 && !err)
        err = errno;
    close(in);
    if (err) {
        PdbAtomicAbort(&out);
        return err;
    }
    return PdbAtomicCommit(&out);
}

// Paths are compared as exact text, so FILE must be spelled as in the entry, with the directory in
// front.
TemplateEntry *entryOfFile(TemplatesIndex *dir, const std::string &file)
{
    for (int i = 0; i < dir->entryCount; i++)
        if (dir->entries[i]->file && file == dir->entries[i]->file)
            return dir->entries[i];
    return nullptr;
}

// The 0 marks the type as not default. XtRealloc allocates afresh when types is NULL, so an entry
// without types needs no special case.
void addType(TemplateEntry *entry, AppFileType *type)
{
    entry->types = reinterpret_cast<TemplateType *>(
        XtRealloc(reinterpret_cast<char *>(entry->types), sizeof(TemplateType) * (entry->typeCount + 1)));
    entry->types[entry->typeCount++] = TemplateType{type, 0};
}

} // namespace

std::string PrjTemplateDragText(const TemplateEntry *entry)
{
    std::string text = std::string(entry->index->path) + "|" + entry->file + "|" + entry->name + "|" +
                       (entry->description ? entry->description : "");
    // The first type is preceded by "|" and the later ones by ",", so an entry without types has
    // four fields and one with types has five. With two types the text ends like "|C,Tcl".
    for (int i = 0; i < entry->typeCount; i++)
        text += std::string(i ? "," : "|") + (entry->types[i].type ? entry->types[i].type->name : "");
    return text;
}

bool PrjParseTemplateDrag(const char *data, size_t length, PrjTemplateDrag *drag)
{
    // A zero byte anywhere, even as a terminator counted in LENGTH, makes the drop invalid, since
    // C string calls would see only the text before it.
    if (!data || length == 0 || memchr(data, '\0', length))
        return false;
    std::vector<std::string> fields = split(std::string(data, length), '|');
    if (fields.size() < 4 || fields.size() > 5)
        return false;
    // The name and description later go into the line-based Templates.index, where a newline
    // inside a field would start a line of its own.
    for (const std::string &f : fields)
        if (!plainText(f))
            return false;
    // The fields are gathered in a local record, so the caller's DRAG stays unchanged when a later
    // check fails.
    PrjTemplateDrag d;
    d.directory = fields[0];
    d.file = fields[1];
    d.name = fields[2];
    d.description = fields[3];
    // The directory and the file are absolute; the file lies in a
    // directory and has a plain name; the template has a name.
    if (d.directory.empty() || d.directory[0] != '/' || d.file.size() < 2 || d.file[0] != '/' || d.name.empty())
        return false;
    // PrjTemplateDropCopy appends this component to the target directory, so an empty one, "." or
    // ".." would name a directory instead of a file in it. "/t/a.c" gives "a.c", while "/t/" and
    // "/t/.." are refused.
    std::string base = lastComponent(d.file);
    if (base.empty() || base == "." || base == "..")
        return false;
    if (fields.size() == 5)
        for (const std::string &type : split(fields[4], ','))
            if (AppFileType *t = type.empty() ? nullptr : AppFileTypeByName(type.c_str()))
                d.types.push_back(t);
    *drag = d;
    return true;
}

int PrjTemplateDropCopy(Widget parent, ProjectWindow *window, TemplatesIndex *dir, const PrjTemplateDrag &drag)
{
    if (!dir || !dir->path)
        return 0;
    std::string target = std::string(dir->path) + "/" + lastComponent(drag.file);
    if (target == drag.file)
        return 0; // dropped where it comes from
    // Without a window the directory is not created here, and the copy then depends on it being
    // there.
    if (window && PrjMakeDirectories(parent, window, False, dir->path, 0770) != 0)
        return 0;
    // Refreshing may free the directory's entries and read them anew, so it has to come before the
    // entry is looked up.
    PrjRefreshTemplatesIndex(dir);
    struct stat st;
    TemplateEntry *replaced = entryOfFile(dir, target);
    // lstat also finds a symbolic link whose target is gone, so the question is asked for that
    // too.
    if (lstat(target.c_str(), &st) == 0) {
        std::string question = "Template file ^b`" + target + "'^b exists.\nDo you want to overwrite it?";
        if (prjConditProc(parent, "Question", XJT_CONDIT_QUESTION, question.c_str()) != 1)
            return 0;
    }
    // The file is copied before any entry changes, so a failed copy leaves the list and the index
    // as they were.
    if (int err = copyTemplate(drag.file, target)) {
        std::string text = "Error while copying\n^b`" + drag.file + "'^b\nto\n^b`" + target + "'^b:\n" +
                           (err == EINVAL ? "Not a regular file" : strerror(err)) + ".";
        prjConditProc(parent, "Error", XJT_CONDIT_ERROR, text.c_str());
        return 0;
    }
    // Reusing the entry keeps its place in the list and its tree item; only its name, description
    // and types are replaced.
    TemplateEntry *entry = replaced;
    if (!entry) {
        entry = reinterpret_cast<TemplateEntry *>(XtCalloc(1, sizeof(TemplateEntry)));
        entry->index = dir;
        entry->file = XtNewString(target.c_str());
        dir->entries = reinterpret_cast<TemplateEntry **>(
            XtRealloc(reinterpret_cast<char *>(dir->entries), sizeof(TemplateEntry *) * (dir->entryCount + 1)));
        dir->entries[dir->entryCount++] = entry;
    }
    // XtFree accepts NULL, so these steps also work for a new entry, which XtCalloc filled with
    // zeros.
    XtFree(entry->name);
    entry->name = XtNewString(drag.name.c_str());
    XtFree(entry->description);
    entry->description = drag.description.empty() ? nullptr : XtNewString(drag.description.c_str());
    XtFree(reinterpret_cast<char *>(entry->types));
    // The pointer must be cleared after the free, because addType passes it to XtRealloc.
    entry->types = nullptr;
    entry->typeCount = 0;
    for (AppFileType *type : drag.types)
        addType(entry, type);
    // The entry has just lost its default marks, so it can no longer stand as the default chosen
    // in the dialog.
    if (dir->defaultEntry == entry)
        dir->defaultEntry = nullptr;
    return PrjWriteTemplatesIndex(dir) ? 1 : 0;
}

int PrjTemplateDropBind(TemplatesIndex **dirs, int count, const PrjTemplateDrag &drag, AppFileType *type)
{
    // The first directory whose path equals the dragged one decides the result; later ones are not
    // searched when the file is not listed there.
    for (int i = 0; i < count; i++) {
        if (drag.directory != dirs[i]->path)
            continue;
        TemplateEntry *entry = entryOfFile(dirs[i], drag.file);
        if (!entry || !type)
            return 0;
        for (int k = 0; k < entry->typeCount; k++)
            if (entry->types[k].type == type)
                return 0;
        addType(entry, type);
        return PrjWriteTemplatesIndex(dirs[i]) ? 1 : 0;
    }
    return 0;
}
