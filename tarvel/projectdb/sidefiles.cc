// The project side files ".N.tv_fi" (file information) and ".N.tv_di"
// (entries removed from directory and external folders).
//
// Names in ".tv_fi" are written with a backslash before a blank, a
// backslash and a newline (as "\n"), so that names with blanks read back;
// files of the old form, without escapes, read as before.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "projectdb/pdb.h"
#include "projectdb/pdb_internal.h"
#include "projectdb/pdb_sidefiles.h"
#include "projectdb/pdb_writer.h"

namespace {

// Fills the third field of a ".tv_fi" line when an entry has no type name; PdbReadFileInfo turns
// it back into a null type name.
const char *const kNoType = "NO_TYPE";

std::string escapeField(const char *text)
{
    std::string out;
    for (const char *s = text ? text : ""; *s; s++) {
        if (*s == ' ' || *s == '\\')
            out += '\\';
        // A raw newline would end the record early, since PdbReadFileInfo cuts the text at
        // newlines before it looks at escapes.
        if (*s == '\n') {
            out += "\\n";
            continue;
        }
        out += *s;
    }
    return out;
}

// Takes one blank-ended field at *pos of line; false when no blank follows.
// A backslash before a blank, a backslash or "n" stands for that character;
// any other backslash is kept (the old form had no escapes).
bool takeField(const std::string &line, size_t &pos, std::string &field, bool needBlank)
{
    field.clear();
    size_t i = pos;
    // Only an unescaped blank ends the field; escaped ones are consumed in pairs below and never
    // reach this test.
    while (i < line.size() && line[i] != ' ') {
        char c = line[i];
        // The bound on i + 1 means that a backslash at the very end of the line is kept as an
        // ordinary character.
        if (c == '\\' && i + 1 < line.size() && (line[i + 1] == ' ' || line[i + 1] == '\\' || line[i + 1] == 'n')) {
            field += line[i + 1] == 'n' ? '\n' : line[i + 1];
            i += 2;
            continue;
        }
        field += c;
        i++;
    }
    // The limit counts characters after the escapes are resolved. On this failure pos stays where
    // it was.
    if (field.size() > 4093)
        return false;
    // The line ran out before a blank. With pos at the end, a further call yields an empty field,
    // which is how PdbReadFileInfo sees a missing flags or folder field.
    if (i >= line.size()) {
        pos = i;
        return !needBlank;
    }
    // Exactly one blank is skipped, so two blanks in a row stand for an empty field between them.
    pos = i + 1;
    return true;
}

// The whole file at path, read-only mapped and copied; false when it cannot
// be read (errno set).
bool readWhole(const std::string &path, std::string &text)
{
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        // close may change errno, so the cause of the failure is kept across it.
        int err = errno;
        close(fd);
        errno = err;
        return false;
    }
    text.clear();
    // mmap refuses a length of zero, so an empty file is handled without it: the text is empty and
    // the result is true.
    if (st.st_size > 0) {
        void *map = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED) {
            int err = errno;
            close(fd);
            errno = err;
            return false;
        }
        // The length is passed because the mapped bytes have no terminating zero. After this copy
        // the mapping can go.
        text.assign(static_cast<const char *>(map), (size_t)st.st_size);
        munmap(map, (size_t)st.st_size);
    }
    close(fd);
    return true;
}

// An empty result means that the path did not fit or the kind is unknown. The writers test for it
// and then write nothing; the readers pass it on to open, which fails with ENOENT.
std::string sidePath(PdbProject *p, int kind)
{
    char buffer[PDB_PATH_MAX];
    return PdbSideFilePath(p, buffer, sizeof buffer, kind) == 0 ? std::string(buffer) : std::string();
}

// One block is a header line, the kind letter, a blank and the path or name, followed by one line
// per entry. The leading tab is what lets the reader tell entries from the next header. Null and
// empty entries are left out.
void writeBlock(FILE *out, int kind, const char *text, char **removed, int count)
{
    fprintf(out, "%c %s\n", kind, text ? text : "");
    for (int i = 0; i < count; i++)
        if (removed[i] && *removed[i])
            fprintf(out, "\t%s\n", removed[i]);
}

} // namespace

// Builds the path and returns 0, or -1 for an unknown kind and -2 when size is too small; buffer
// is written only on success. The suffixes are indexed by kind, so their order must follow the
// PDB_SIDE_ constants.
int PdbSideFilePath(PdbProject *p, char *buffer, size_t size, int kind)
{
    static const char *const suffixes[] = {".tv_fi", ".tv_di", ".tv_di-new"};
    if (kind < 0 || kind > 2)
        return -1;
    // No slash is put in between, so projectDir has to end with one: "/p/" and "app" give
    // "/p/.app.tv_fi".
    std::string path = std::string(p->projectDir ? p->projectDir : "") + "." + (p->projectName ? p->projectName : "") +
                       suffixes[kind];
    if (path.size() + 1 > size)
        return -2;
    memcpy(buffer, path.c_str(), path.size() + 1);
    return 0;
}

// ---- file information ----------------------------------------------------------

int PdbWriteFileInfo(PdbProject *p)
{
    // Without a recorded change the file on disk is left alone. The flag is only read here, not
    // cleared.
    if (!(p->layoutFlags & PDB_LAYOUT_FILE_INFO_CHANGED))
        return 0;
    std::string path = sidePath(p, PDB_SIDE_FILE_INFO);
    if (path.empty())
        return 0;
    PdbAtomicFile file{};
    // The atomic file is opened at the first entry worth writing, so a project without any such
    // entry creates none and reaches the unlink below.
    bool open = false;
    for (int i = 0; i < p->fileCount; i++) {
        PdbFileInfo *info = PdbGetFileInfo(p, p->files[i]);
        if (!info || !(info->sideFileMark & 1))
            continue;
        if (!open) {
            if (int err = PdbAtomicOpen(&file, path.c_str()))
                return err;
            open = true;
        }
        const char *name = p->files[i];
        // Name, display name and type are all required by the reader, so each gets a substitute
        // when unset: the display name falls back to the file name, the type to kNoType.
        std::string line = escapeField(name) + " " + escapeField(info->displayName ? info->displayName : name) + " " +
                           (info->typeName && *info->typeName ? escapeField(info->typeName) : kNoType);
        char number[32];
        // "%#x" prints 31 as "0x1f" but zero as a plain "0". The reader accepts only texts
        // starting with "0x" and otherwise keeps 0, so both forms come back right.
        snprintf(number, sizeof number, " %#x", (unsigned)info->ideFlags);
        line += number;
        // The folder is stored by its unique id, which PdbReadFileInfo maps back to an object id.
        // Without a folder or a unique id the field is left out.
        if (int u = info->folder > 0 ? PdbFindUniqueId(p, info->folder) : 0) {
            snprintf(number, sizeof number, " %#x", (unsigned)u);
            line += number;
        }
        fprintf(file.fp, "%s\n", line.c_str());
    }
    // No entry is left to record. The old file must go too, or the next read would bring its
    // entries back.
    if (!open) {
        unlink(path.c_str());
        return 0;
    }
    return PdbAtomicCommit(&file);
}

// Returns 0, or the errno of the failed read, which is also put in pdbError. Each good line adds
// the file object first and then sets its information and folder.
int PdbReadFileInfo(PdbProject *p)
{
    std::string text;
    if (!readWhole(sidePath(p, PDB_SIDE_FILE_INFO), text))
        return pdbError = errno;
    // Bulk-load state is switched off while the entries are applied. The saved bit is put back
    // after the loop, so nothing in the loop may return early.
    unsigned char bulk = p->stateFlags & PDB_STATE_BULK_LOAD;
    p->stateFlags &= ~PDB_STATE_BULK_LOAD;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its newline; start then moves past the end of the text and the
        // loop stops.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        size_t pos = 0;
        std::string name, display, type, flags, folder;
        // A malformed line is skipped; the lines after it still count.
        if (!takeField(line, pos, name, true) || !takeField(line, pos, display, true) ||
            !takeField(line, pos, type, true) || name.empty())
            continue;
        // Flags and folder are optional, so the results are ignored and a missing field is simply
        // empty.
        takeField(line, pos, flags, false);
        takeField(line, pos, folder, false);
        if (PdbAddFileObject(p, name.c_str()) < 0)
            continue;
        int word = 0;
        // The word was written as unsigned, so it is read as unsigned before the cast: with 32-bit
        // int, -1 is stored as "0xffffffff" and comes back as -1.
        if (flags.compare(0, 2, "0x") == 0)
            word = (int)(unsigned)strtoul(flags.substr(0, 127).c_str(), nullptr, 16);
        PdbSetFileInfo(p, name.c_str(), display.c_str(), type == kNoType ? nullptr : type.c_str(), word);
        // The unset value is stored directly in the record, whatever PdbSetFileInfo made of it.
        if (word == PDB_IDE_FLAGS_UNSET)
            if (PdbFileInfo *info = PdbGetFileInfo(p, name.c_str()))
                info->ideFlags = PDB_IDE_FLAGS_UNSET;
        // Base 0 lets strtol read the "0x" form the writer uses, so "0x12" is unique id 18. An id
        // that no longer leads to an object leaves the file's folder as it is.
        if (!folder.empty() && folder[0] == '0') {
            int object = PdbObjectOfUniqueId(p, (int)strtol(folder.c_str(), nullptr, 0));
            if (object > 0)
                PdbSetFileFolderByName(p, name.c_str(), object);
        }
    }
    p->stateFlags |= bulk;
    return 0;
}

// ---- folder lists ----------------------------------------------------------------

int PdbWriteFolderLists(PdbProject *p)
{
    // Writes the blocks of live folders first, then those of the directory records. A path that
    // does not fit gives 0 with nothing written.
    std::string fresh = sidePath(p, PDB_SIDE_FOLDER_NEW), final = sidePath(p, PDB_SIDE_FOLDER_LISTS);
    if (fresh.empty() || final.empty() || fresh.size() > 4095 || final.size() > 4095)
        return 0;
    // Opened before it is known whether any block exists, hence the abort further down when there
    // is none.
    PdbAtomicFile file{};
    if (int err = PdbAtomicOpen(&file, final.c_str()))
        return err;
    int blocks = 0;
    for (int i = 0; i < p->folderCount; i++) {
        PdbFolder *f = &p->folders[i];
        if ((f->flags & PDB_FOLDER_DELETED) || !(f->flags & PDB_FOLDER_HAS_REMOVED) || f->removedCount < 1)
            continue;
        // A directory block is identified by its path, an external one by its name;
        // PdbFolderListMatches compares on the same basis.
        if (f->kind == PDB_FOLDER_DIRECTORY)
            writeBlock(file.fp, 'D', f->path, f->removed, f->removedCount);
        else if (f->kind == PDB_FOLDER_EXTERNAL)
            writeBlock(file.fp, 'E', f->name, f->removed, f->removedCount);
        else
            continue;
        blocks++;
    }
    // Records not marked as taken are written out again, so that their lists outlast this save.
    for (int i = 0; i < p->dirRecordCount; i++) {
        PdbFolderList *r = &p->dirRecords[i];
        if (r->taken || r->removedCount < 1 || (r->kind != 'D' && r->kind != 'E'))
            continue;
        writeBlock(file.fp, r->kind, r->kind == 'D' ? r->path : r->name, r->removed, r->removedCount);
        blocks++;
    }
    unlink(fresh.c_str()); // a leftover of the earlier way of writing
    // An empty list file is not kept: the new file is dropped and the old one removed, so
    // PdbOpenFolderLists finds nothing.
    if (blocks == 0) {
        PdbAtomicAbort(&file);
        unlink(final.c_str());
        return 0;
    }
    return PdbAtomicCommit(&file);
}

// Starts a walk over the list file: call PdbNextFolderList, then PdbReadRemovedEntries for that
// record, and repeat until the former returns nonzero. Null means unreadable, empty or out of
// memory. The caller ends the walk with PdbCloseFolderLists.
PdbFolderListCursor *PdbOpenFolderLists(PdbProject *p)
{
    std::string text;
    if (!readWhole(sidePath(p, PDB_SIDE_FOLDER_LISTS), text) || text.empty())
        return nullptr;
    PdbFolderListCursor *c = static_cast<PdbFolderListCursor *>(calloc(1, sizeof(PdbFolderListCursor)));
    if (!c)
        return nullptr;
    c->text = pdbStrdup(text);
    c->length = text.size();
    return c;
}

namespace {

// The line at the cursor without its newline; moves the cursor behind it.
std::string nextLine(PdbFolderListCursor *c)
{
    // The search is bounded by the remaining length, so position must not exceed length. For "D
    // /a" and a newline, four characters are returned and position moves by five.
    const char *start = c->text + c->position;
    const char *nl = static_cast<const char *>(memchr(start, '\n', c->length - c->position));
    size_t n = nl ? (size_t)(nl - start) : c->length - c->position;
    c->position += n + (nl ? 1 : 0);
    return std::string(start, n);
}

} // namespace

int PdbNextFolderList(PdbFolderListCursor *c, PdbFolderListRecord *record)
{
    if (!c || !record)
        return PDB_ERR_GENERIC;
    // Entries the caller did not read are passed over, so PdbReadRemovedEntries may be left out
    // for a record of no interest.
    while (c->position < c->length && c->text[c->position] == '\t')
        nextLine(c);
    if (c->position >= c->length)
        return PDB_ERR_GENERIC;
    std::string line = nextLine(c);
    // An empty line or an unknown kind ends the walk with the same result as the end of the text.
    if (line.empty() || (line[0] != 'D' && line[0] != 'E'))
        return PDB_ERR_GENERIC;
    std::string text = line.size() > 2 ? line.substr(2) : "";
    // The record is overwritten without freeing what it held, so release an earlier one with
    // PdbFreeFolderListRecord first.
    memset(record, 0, sizeof *record);
    record->kind = line[0];
    if (record->kind == 'D') {
        record->path = pdbStrdup(text);
        // The name of a directory is derived from its path, "/src/lib" giving "lib". An external
        // record has only a name, and its path stays null.
        size_t slash = text.rfind('/');
        record->name = pdbStrdup(slash == std::string::npos ? text : text.substr(slash + 1));
    } else {
        record->name = pdbStrdup(text);
    }
    return 0;
}

// Must follow PdbNextFolderList directly, while the cursor stands on the tab lines of that record.
// Each entry is stored without its tab.
void PdbReadRemovedEntries(PdbFolderListCursor *c, PdbFolderListRecord *record)
{
    while (c && c->position < c->length && c->text[c->position] == '\t') {
        std::string entry = nextLine(c).substr(1);
        // The zeroed record starts with a null array, which realloc treats as a new allocation. If
        // growing fails, the entries read so far stay valid and the next PdbNextFolderList skips
        // the rest.
        char **grown = static_cast<char **>(realloc(record->removed, (record->removedCount + 1) * sizeof(char *)));
        if (!grown)
            return;
        record->removed = grown;
        record->removed[record->removedCount++] = pdbStrdup(entry);
    }
}

void PdbCloseFolderLists(PdbFolderListCursor *c)
{
    if (!c)
        return;
    free(c->text);
    free(c);
}

// Frees the strings and the array but not the record itself, which belongs to the caller. Zeroing
// it afterwards makes a second call harmless and the record ready for reuse.
void PdbFreeFolderListRecord(PdbFolderListRecord *record)
{
    if (!record)
        return;
    free(record->name);
    free(record->path);
    for (int i = 0; i < record->removedCount; i++)
        free(record->removed[i]);
    free(record->removed);
    memset(record, 0, sizeof *record);
}

// As with strcmp, 0 means a match and 1 a difference; null arguments and kinds other than 'D' and
// 'E' never match.
int PdbFolderListMatches(PdbFolder *f, const PdbFolderListRecord *record)
{
    if (!f || !record || f->kind != record->kind || (f->kind != 'D' && f->kind != 'E'))
        return 1;
    // Null and empty strings count as equal.
    auto same = [](const char *a, const char *b) { return strcmp(a ? a : "", b ? b : "") == 0; };
    std::string name = f->name ? f->name : "";
    if (f->kind == 'D') {
        // A directory folder is named by its path's last component.
        std::string path = f->path ? f->path : "";
        size_t slash = path.rfind('/');
        std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
        // The path must agree, but the name may differ if the record's name is the path's last
        // component: a folder shown as "Library" with path "/src/lib" still matches a record named
        // "lib".
        return same(f->path, record->path) && (same(f->name, record->name) || last == (record->name ? record->name : ""))
                   ? 0
                   : 1;
    }
    return same(f->name, record->name) ? 0 : 1;
}
