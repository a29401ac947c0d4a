// Tree paths and client data attached to objects.
#include <cstdlib>
#include <cstring>

#include "projectdb/pdb.h"
#include "projectdb/pdb_internal.h"

static int clientDataKeyCounter; // program-wide

PdbTreePath PdbNewTreePath(void)
{
    PdbTreePath path = static_cast<PdbTreePath>(calloc(1, sizeof(int)));
    return path;
}

int PdbTreePathPush(PdbTreePath *path, int position)
{
    int n = (*path)[0] + 1;
    PdbTreePath grown = static_cast<PdbTreePath>(realloc(*path, (n + 1) * sizeof(int)));
    if (!grown)
        return n - 1;
    grown[n] = position;
    grown[0] = n;
    *path = grown;
    return n;
}

PdbTreePath PdbCopyTreePath(const int *path)
{
    if (!path)
        return nullptr;
    size_t n = (size_t)path[0] + 1;
    PdbTreePath copy = static_cast<PdbTreePath>(malloc(n * sizeof(int)));
    if (copy)
        memcpy(copy, path, n * sizeof(int));
    return copy;
}

// Whether the id names an object that still exists.
static bool objectNamed(PdbProject *p, int id)
{
    char *name = PdbGetObjectName(p, id);
    free(name);
    return name != nullptr;
}

int PdbGetClientData(PdbProject *p, int id, int key, void **data)
{
    if (!objectNamed(p, id))
        return 0;
    for (PdbClientData *c = p->clientData; c; c = c->next)
        if (c->key == key && c->objectId == id) {
            *data = c->data;
            return 1;
        }
    return 0;
}

void *PdbSetClientData(PdbProject *p, int id, int key, void *data)
{
    if (!objectNamed(p, id))
        return nullptr;
    for (PdbClientData *c = p->clientData; c; c = c->next)
        if (c->key == key && c->objectId == id) {
            c->data = data;
            return c;
        }
    PdbClientData *c = static_cast<PdbClientData *>(calloc(1, sizeof(PdbClientData)));
    if (!c)
        return nullptr;
    *c = PdbClientData{key, data, id, p->clientData};
    p->clientData = c;
    return c;
}

int PdbNewClientDataKey(PdbProject *p)
{
    int top = clientDataKeyCounter;
    for (PdbClientData *c = p->clientData; c; c = c->next)
        if (c->key > top)
            top = c->key;
    clientDataKeyCounter = top + 1;
    return clientDataKeyCounter;
}

void PdbMoveClientData(PdbProject *p, int oldId, int newId)
{
    for (PdbClientData *c = p->clientData; c; c = c->next)
        if (c->objectId == oldId)
            c->objectId = newId;
}

void PdbFreeClientData(PdbProject *p)
{
    while (p->clientData) {
        PdbClientData *next = p->clientData->next;
        free(p->clientData);
        p->clientData = next;
    }
}

// ---- IDE flags ------------------------------------------------------------------

int PdbSetIdeFlags(PdbProject *p, int id, int word)
{
    switch (PdbIdKind(id)) {
    case PDB_KIND_TARGET: {
        PdbTarget *t = PdbGetTarget(p, id);
        if (!t)
            return PDB_ERR_BAD_ID;
        t->ideFlags = word;
        return 0;
    }
    case PDB_KIND_FILE:
        return PdbSetFileIdeFlags(p, id, word);
    case PDB_KIND_FOLDER:
        return PdbSetFolderIdeFlags(p, id, word);
    default:
        return 0;
    }
}

int PdbGetIdeFlags(PdbProject *p, int id, int *word)
{
    switch (PdbIdKind(id)) {
    case PDB_KIND_TARGET: {
        PdbTarget *t = PdbGetTarget(p, id);
        if (!t)
            return PDB_ERR_BAD_ID;
        if (t->ideFlags == PDB_IDE_FLAGS_UNSET)
            return PDB_ERR_GENERIC;
        *word = t->ideFlags;
        return 0;
    }
    case PDB_KIND_FILE:
        return PdbGetFileIdeFlags(p, id, word);
    case PDB_KIND_FOLDER:
        return PdbGetFolderIdeFlags(p, id, word);
    default:
        pdbError = PDB_ERR_BAD_ID;
        return PDB_ERR_BAD_ID;
    }
}
