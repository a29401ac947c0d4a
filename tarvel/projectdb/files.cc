// File objects: files the project shows that no rule names.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "projectdb/pdb.h"
#include "projectdb/pdb_internal.h"

namespace {

// Keeps the project's file objects in two structures: the files array, whose index makes the id,
// and a name tree that leads to the record with display name, type, folder and flags. A lookup by
// id goes through the array to the name and then to the tree, so adding, renaming and freeing must
// touch both. PdbSetFileInfo and PdbSetFileIdeFlags ask mayChange first, which protects side-file
// records during a bulk load. The rest derives stable, working and current paths, and swaps ids in
// the directory folders when a file becomes a target or the reverse.
PdbFileInfo *infoOf(PdbProject *p, const char *name)
{
    return name ? static_cast<PdbFileInfo *>(PdbNameTreeFind(p->nameTrees[PDB_TREE_FILES], name, nullptr)) : nullptr;
}

PdbFileInfo *infoOfId(PdbProject *p, int id)
{
    const char *name = PdbGetFileName(p, id);
    return name ? infoOf(p, name) : nullptr;
}

// The side-file rule: false when the record must stay as it is (bulk load
// and a record from the side file); otherwise marks it for the side file
// unless a bulk load runs.
bool mayChange(PdbProject *p, PdbFileInfo *info)
{
    // A record without the mark may be filled during a bulk load and does not gain the mark, so
    // filling it does not raise PDB_LAYOUT_FILE_INFO_CHANGED.
    bool bulk = p->stateFlags & PDB_STATE_BULK_LOAD;
    if (bulk)
        return !(info->sideFileMark & 1);
    info->sideFileMark |= 1;
    p->layoutFlags |= PDB_LAYOUT_FILE_INFO_CHANGED;
    return true;
}

std::string lastComponent(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Falls back to the path as given when it cannot be normalized. The caller frees the copy.
char *normalizedCopy(const std::string &path)
{
    const char *n = PdbNormalizePath(path.c_str());
    return strdup(n ? n : path.c_str());
}

// Depth-first walk over the root folder and its directory sub-folders with
// a tree path; visit is called for every member of the sub-folders.
template <typename Visit> void walkDirectoryFolders(PdbProject *p, int folderId, PdbTreePath *path, Visit &visit)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    if (!f)
        return;
    for (int i = 0; i < f->memberCount; i++) {
        f = PdbGetFolder(p, folderId);
        int member = f->members[i];
        // The first element of a tree path is its length, so the decrement at the end of the round
        // takes this position off again.
        PdbTreePathPush(path, i);
        if (folderId != p->rootFolder)
            visit(folderId, i, *path);
        PdbFolder *sub = PdbGetFolder(p, member);
        if (sub && (sub->kind == PDB_FOLDER_DIRECTORY || sub->kind == PDB_FOLDER_EXTERNAL))
            walkDirectoryFolders(p, member, path, visit);
        (*path)[0]--;
    }
}

// Replaces oldId by newId in the member lists of the directory folders,
// telling the project editor; calls found(folder) for each place.
template <typename Found> void renumberMembers(PdbProject *p, int oldId, int newId, Found found)
{
    PdbTreePath path = PdbNewTreePath();
    PdbTreePathPush(&path, 0);
    // The path given to the hook is the walk's own array, which changes with the next step and is
    // freed after the walk.
    auto visit = [&](int folderId, int index, PdbTreePath at) {
        PdbFolder *f = PdbGetFolder(p, folderId);
        if (f->members[index] != oldId)
            return;
        f->members[index] = newId;
        if (pdbEditorHooks.treeRenumberNode)
            pdbEditorHooks.treeRenumberNode(p->nodeClient, newId, at);
        found(folderId);
    };
    walkDirectoryFolders(p, p->rootFolder, &path, visit);
    free(path);
}

} // namespace

int PdbAddFileObject(PdbProject *p, const char *name)
{
    if (PdbFileInfo *info = infoOf(p, name))
        return info->id;
    char **grown = pdbGrowArray(p->files, p->fileCount);
    PdbFileInfo *info = static_cast<PdbFileInfo *>(calloc(1, sizeof(PdbFileInfo)));
    if (!grown || !info) {
        free(info);
        // When only the record could not be allocated, the array has already been grown, and the
        // old pointer may no longer hold.
        if (grown)
            p->files = grown;
        pdbError = PDB_ERR_GENERIC;
        return -1;
    }
    p->files = grown;
    // The index becomes part of the id, so an entry must keep its slot. A rename replaces the
    // string in place for the same reason.
    int index = p->fileCount++;
    p->files[index] = strdup(name);
    info->id = PdbMakeId(PDB_KIND_FILE, index);
    info->ideFlags = PDB_IDE_FLAGS_UNSET;
    PdbNameTreeSet(&p->nameTrees[PDB_TREE_FILES], name, info);
    return info->id;
}

PdbFileInfo *PdbGetFileInfo(PdbProject *p, const char *name)
{
    return infoOf(p, name);
}

// Creates the file object if needed. A null display name or type clears the field, while a
// negative ideFlags leaves the old flags. The result is 0 even when mayChange refuses, so success
// does not prove that the fields were written.
int PdbSetFileInfo(PdbProject *p, const char *name, const char *displayName, const char *typeName, int ideFlags)
{
    if (PdbAddFileObject(p, name) < 0)
        return PDB_ERR_GENERIC;
    PdbFileInfo *info = infoOf(p, name);
    if (!mayChange(p, info))
        return 0;
    free(info->displayName);
    info->displayName = displayName ? strdup(displayName) : nullptr;
    free(info->typeName);
    info->typeName = typeName ? strdup(typeName) : nullptr;
    if (ideFlags >= 0)
        info->ideFlags = ideFlags;
    return 0;
}

char *PdbGetFileDisplayName(PdbProject *p, int id)
{
    const char *name = PdbGetFileName(p, id);
    if (!name)
        return nullptr;
    PdbFileInfo *info = infoOf(p, name);
    return strdup(info && info->displayName ? info->displayName : name);
}

const char *PdbGetFileTypeName(PdbProject *p, int id)
{
    PdbFileInfo *info = infoOfId(p, id);
    return info ? info->typeName : nullptr;
}

const char *PdbGetFileTypeByName(PdbProject *p, const char *name)
{
    PdbFileInfo *info = infoOf(p, name);
    return info ? info->typeName : nullptr;
}

int PdbGetFileIdeFlags(PdbProject *p, int id, int *word)
{
    if (!PdbGetFileName(p, id))
        return PDB_ERR_BAD_ID;
    PdbFileInfo *info = infoOfId(p, id);
    if (!info) {
        *word = 0;
        return 0;
    }
    // Flags that were never set are an error and leave *word alone, whereas a file without a
    // record counts as having flags 0.
    if (info->ideFlags == PDB_IDE_FLAGS_UNSET)
        return PDB_ERR_GENERIC;
    *word = info->ideFlags;
    return 0;
}

int PdbSetFileIdeFlags(PdbProject *p, int id, int flags)
{
    PdbFileInfo *info = infoOfId(p, id);
    if (!info)
        return PDB_ERR_BAD_ID;
    if (mayChange(p, info))
        info->ideFlags = flags;
    return 0;
}

int PdbSetFileFolder(PdbProject *p, int id, int folder)
{
    PdbFileInfo *info = infoOfId(p, id);
    if (!info)
        return PDB_ERR_BAD_ID;
    info->folder = folder;
    return 0;
}

int PdbSetFileFolderByName(PdbProject *p, const char *name, int folder)
{
    if (PdbFileInfo *info = infoOf(p, name))
        info->folder = folder;
    return 0;
}

int PdbGetFileFolder(PdbProject *p, int id)
{
    PdbFileInfo *info = infoOfId(p, id);
    return (info && info->folder > 0) ? info->folder : -1;
}

int PdbUnmarkFileInFolder(PdbProject *p, int id, int folder)
{
    PdbFileInfo *info = infoOfId(p, id);
    if (!info)
        return PDB_ERR_BAD_ID;
    // With the mark cleared, a bulk load may fill this record again.
    if (info->folder == folder)
        info->sideFileMark &= ~1;
    return 0;
}

int PdbRenameFileObject(PdbProject *p, int id, const char *newName)
{
    const char *old = PdbGetFileName(p, id);
    if (!old)
        return PDB_ERR_BAD_ID;
    PdbFileInfo *info = infoOf(p, old);
    if (info && info->displayName) {
        free(info->displayName);
        info->displayName = pdbStrdup(lastComponent(newName));
    }
    // The old key is emptied before the new one is set. In the other order, a rename to the same
    // name would lose the record.
    PdbNameTreeSet(&p->nameTrees[PDB_TREE_FILES], old, nullptr);
    if (info)
        PdbNameTreeSet(&p->nameTrees[PDB_TREE_FILES], newName, info);
    int index = PdbIdIndex(id);
    free(p->files[index]);
    p->files[index] = strdup(newName);
    return 0;
}

static int freeInfoTexts(const char *, void *values, void *)
{
    if (PdbFileInfo *info = static_cast<PdbFileInfo *>(values)) {
        free(info->displayName);
        free(info->typeName);
        info->displayName = info->typeName = nullptr;
    }
    return 0;
}

void PdbFreeFiles(PdbProject *p)
{
    // The texts are reached through the tree, so they go before the tree itself does.
    PdbNameTreeVisit(p->nameTrees[PDB_TREE_FILES], freeInfoTexts, nullptr);
    if (p->nameTrees[PDB_TREE_FILES])
        PdbNameTreeFree(&p->nameTrees[PDB_TREE_FILES]);
    for (int i = 0; i < p->fileCount; i++)
        free(p->files[i]);
    free(p->files);
    p->files = nullptr;
    p->fileCount = 0;
}

char *PdbGetFileStablePath(PdbProject *p, int id)
{
    const char *name = PdbGetFileName(p, id);
    if (!name)
        return nullptr;
    return normalizedCopy(name[0] == '/' ? std::string(name) : std::string(p->projectDir) + "/" + name);
}

char *PdbGetFileWorkingPath(PdbProject *p, int id)
{
    const char *name = PdbGetFileName(p, id);
    if (!name)
        return nullptr;
    PdbFileInfo *info = infoOf(p, name);
    if (!info || info->folder <= 0)
        return PdbGetFileStablePath(p, id);
    // An absolute name keeps just its last component, so /lib/x/a.c becomes a.c in the working
    // directory.
    if (name[0] == '/')
        return normalizedCopy(std::string(p->workingDir) + "/" + lastComponent(name));
    return normalizedCopy(std::string(p->workingDir) + name);
}

char *PdbGetFileCurrentPath(PdbProject *p, int id)
{
    const char *name = PdbGetFileName(p, id);
    if (!name)
        return nullptr;
    if (name[0] == '/')
        return normalizedCopy(name);
    // Name and directory are joined without a slash here and in the fallback below, so both
    // directories must end in one.
    std::string working = std::string(p->workingDir) + name;
    // The working copy counts only when it can be both read and written. Otherwise the project
    // path is returned, whether or not a file exists there.
    if (access(working.c_str(), R_OK | W_OK) == 0)
        return normalizedCopy(working);
    return normalizedCopy(std::string(p->projectDir) + name);
}

char *pdbTargetStablePath(PdbProject *p, PdbTarget *t)
{
    if (t->targetClass == PDB_CLASS_IMPORTED && t->data.imported.stablePath)
        return normalizedCopy(t->data.imported.stablePath);
    return normalizedCopy(t->name[0] == '/' ? std::string(t->name) : std::string(p->projectDir) + t->name);
}

int PdbFileBecomesTarget(PdbProject *p, int targetId)
{
    PdbTarget *t = PdbGetTarget(p, targetId);
    if (!t)
        return PDB_ERR_BAD_ID;
    std::string path = pdbTake(pdbTargetStablePath(p, t));
    // The file is looked up by the target's stable path. One entered under another spelling is not
    // found, and nothing changes.
    PdbFileInfo *info = infoOf(p, path.c_str());
    if (!info)
        return 0;
    int fileId = info->id;
    PdbMoveClientData(p, fileId, targetId);
    // The file object stays in the table. What moves to the target is its client data and its
    // places in the directory folders.
    renumberMembers(p, fileId, targetId, [](int) {});
    return 0;
}

int PdbTargetBecomesFile(PdbProject *p, int targetId)
{
    PdbTarget *t = PdbGetTarget(p, targetId);
    if (!t)
        return PDB_ERR_BAD_ID;
    std::string path = pdbTake(pdbTargetStablePath(p, t));
    // The type name is copied because the calls that follow change the project before it is used.
    const char *typeName = PdbTypeName(p, t->type);
    std::string type = typeName ? typeName : "";
    int fileId = PdbAddFileObject(p, path.c_str());
    if (fileId < 0)
        return PDB_ERR_GENERIC;
    PdbSetFileInfo(p, path.c_str(), lastComponent(path).c_str(), typeName ? type.c_str() : nullptr, 0);
    PdbMoveClientData(p, targetId, fileId);
    renumberMembers(p, targetId, fileId, [&](int folderId) {
        PdbFileInfo *info = infoOf(p, path.c_str());
        // A file without a folder takes the owner of the first place that has one, and later
        // places leave it alone.
        if (info && info->folder <= 0)
            info->folder = PdbGetFolderOwner(p, folderId);
    });
    return 0;
}
