// Tree paths and client data attached to objects.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "projectdb/pdb.h"
#include "projectdb/pdb_internal.h"

// Keeps three small services: integer paths stored with their length in front, caller pointers
// held by object id and key, and a word of flags dispatched by the kind of id. Client data lives
// in a PdbClientIndex that the first set call creates and PdbFreeClientData deletes. This counter
// is shared by all projects, so a key handed out for one is not handed out again for another.
static int clientDataKeyCounter; // program-wide

// An empty path is a single int holding 0. Element 0 is the count and the positions follow it, so
// pushing 5 and then 2 gives {2, 5, 2}.
PdbTreePath PdbNewTreePath(void)
{
    PdbTreePath path = static_cast<PdbTreePath>(calloc(1, sizeof(int)));
    return path;
}

int PdbTreePathPush(PdbTreePath *path, int position)
{
    int n = (*path)[0] + 1;
    PdbTreePath grown = static_cast<PdbTreePath>(realloc(*path, (n + 1) * sizeof(int)));
    // When realloc fails the old block is still valid and *path still points to it, so the old
    // count is returned and the path is unchanged.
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

// Client data is held by object and key in one hash table, so that a
// project of any size reads and sets it in constant time; the keys in use
// are few and listed apart, for moving an object's data to a new id.
struct PdbClientIndex {
    std::unordered_map<uint64_t, void *> entries;
    std::vector<int> keys;
    int topKey = 0;
};

// Both halves go through uint32_t so that a negative key cannot sign-extend over the id. Id 2 with
// key 3 gives 0x0000000200000003.
static uint64_t clientSlot(int id, int key)
{
    return (uint64_t)(uint32_t)id << 32 | (uint32_t)key;
}

int PdbGetClientData(PdbProject *p, int id, int key, void **data)
{
    // The object must still exist, so an entry left under the id of a deleted object is not
    // returned.
    if (!p->clientData || !objectNamed(p, id))
        return 0;
    auto found = p->clientData->entries.find(clientSlot(id, key));
    if (found == p->clientData->entries.end())
        return 0;
    *data = found->second;
    return 1;
}

// Returns the address of the stored pointer, not the data, so a null data value still gives a
// non-null result on success. Rehashing does not move map nodes; the address holds until the entry
// is erased or the index deleted.
void *PdbSetClientData(PdbProject *p, int id, int key, void *data)
{
    if (!objectNamed(p, id))
        return nullptr;
    if (!p->clientData)
        p->clientData = new (std::nothrow) PdbClientIndex;
    PdbClientIndex *index = p->clientData;
    if (!index)
        return nullptr;
    try {
        auto [slot, added] = index->entries.insert_or_assign(clientSlot(id, key), data);
        if (added && std::find(index->keys.begin(), index->keys.end(), key) == index->keys.end()) {
            index->keys.push_back(key);
            index->topKey = std::max(index->topKey, key);
        }
        return &slot->second;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// Steps past both the shared counter and the highest key this project has used: counter 4 and
// topKey 9 give 10, while topKey 2 gives 5.
int PdbNewClientDataKey(PdbProject *p)
{
    int top = clientDataKeyCounter;
    if (p->clientData && p->clientData->topKey > top)
        top = p->clientData->topKey;
    clientDataKeyCounter = top + 1;
    return clientDataKeyCounter;
}

// The data of OLDID goes to NEWID, replacing what NEWID held under the
// same key.
void PdbMoveClientData(PdbProject *p, int oldId, int newId)
{
    PdbClientIndex *index = p->clientData;
    if (!index || oldId == newId)
        return;
    for (int key : index->keys) {
        auto found = index->entries.find(clientSlot(oldId, key));
        if (found == index->entries.end())
            continue;
        // The pointer is read out before the erase, which invalidates the iterator, and the erase
        // comes before the insert, which may rehash.
        void *data = found->second;
        index->entries.erase(found);
        index->entries.insert_or_assign(clientSlot(newId, key), data);
    }
}

void PdbFreeClientData(PdbProject *p)
{
    delete p->clientData;
    p->clientData = nullptr;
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
        // A target whose flags were not set reports an error and leaves *word untouched.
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
