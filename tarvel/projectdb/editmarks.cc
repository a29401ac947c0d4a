// Edit marks of targets and macros and of their members.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "projectdb/pdb.h"
#include "projectdb/pdb_editmarks.h"
#include "projectdb/pdb_internal.h"

// Keeps the pending delete and insert marks of targets and macros, and the lists of marked member
// words that start in their records. A mark is one of two bits, 0x01 for delete and 0x02 for
// insert, stored beside a copied user name in the record that the id's kind selects. Member edits
// are pushed onto the record's linked list, and pruning later drops those whose word is gone from
// the target's prerequisites or the macro's value. The functions that set or read marks report an
// id without a record through pdbError.
const char *PdbCurrentUser(void)
{
    return nullptr;
}

int PdbSetEditMark(PdbProject *p, int id, const char *user, int kind)
{
    unsigned char bits = kind == PDB_EDIT_DELETE ? 0x01 : kind == PDB_EDIT_INSERT ? 0x02 : 0;
    if (PdbIdKind(id) == PDB_KIND_TARGET) {
        if (PdbTarget *t = PdbGetTarget(p, id)) {
            free(t->editUser);
            t->editUser = user ? strdup(user) : nullptr;
            // Both old bits are cleared before the new one goes in, so a kind other than delete or
            // insert simply takes the mark away. The other flags in the byte stay.
            t->recordFlags = (unsigned char)((t->recordFlags & ~(PDB_TREC_PENDING_DELETE | PDB_TREC_PENDING_INSERT)) | bits);
            return 0;
        }
    } else if (PdbIdKind(id) == PDB_KIND_MACRO) {
        if (PdbMacro *m = PdbGetMacro(p, id)) {
            free(m->userEditText);
            m->userEditText = user ? strdup(user) : nullptr;
            m->flags = (unsigned char)((m->flags & ~(PDB_MACRO_USER_DELETE | PDB_MACRO_USER_INSERT)) | bits);
            return 0;
        }
    }
    pdbError = PDB_ERR_BAD_ID;
    return PDB_ERR_BAD_ID;
}

int PdbGetEditMark(PdbProject *p, int id, const char **user)
{
    // Stays -1 when no record is found. A record without a mark gives 0, which is a valid answer
    // and not an error.
    int bits = -1;
    const char *who = nullptr;
    if (PdbIdKind(id) == PDB_KIND_TARGET) {
        if (PdbTarget *t = PdbGetTarget(p, id)) {
            bits = t->recordFlags & (PDB_TREC_PENDING_DELETE | PDB_TREC_PENDING_INSERT);
            who = t->editUser;
        }
    } else if (PdbIdKind(id) == PDB_KIND_MACRO) {
        if (PdbMacro *m = PdbGetMacro(p, id)) {
            bits = m->flags & (PDB_MACRO_USER_DELETE | PDB_MACRO_USER_INSERT);
            who = m->userEditText;
        }
    }
    if (bits < 0) {
        pdbError = PDB_ERR_BAD_ID;
        return -1;
    }
    if (user)
        *user = who;
    return bits & 0x02 ? PDB_EDIT_INSERT : bits & 0x01 ? PDB_EDIT_DELETE : 0;
}

// The member list of a target or macro; NULL for a bad id.
static PdbMemberEdit **memberList(PdbProject *p, int id)
{
    if (PdbIdKind(id) == PDB_KIND_TARGET) {
        if (PdbTarget *t = PdbGetTarget(p, id))
            return &t->memberEdits;
    } else if (PdbIdKind(id) == PDB_KIND_MACRO) {
        if (PdbMacro *m = PdbGetMacro(p, id))
            return &m->userEdits;
    }
    pdbError = PDB_ERR_BAD_ID;
    return nullptr;
}

int PdbAddMemberEdit(PdbProject *p, int id, const char *user, const char *member, int kind)
{
    PdbMemberEdit **list = memberList(p, id);
    if (!list)
        return PDB_ERR_BAD_ID;
    PdbMemberEdit *e = static_cast<PdbMemberEdit *>(calloc(1, sizeof(PdbMemberEdit)));
    if (!e)
        return PDB_ERR_GENERIC;
    e->user = user ? strdup(user) : nullptr;
    e->word = strdup(member ? member : "");
    e->flags = kind == PDB_EDIT_DELETE ? 0x01 : kind == PDB_EDIT_INSERT ? 0x02 : 0;
    // The new edit goes to the front without a search, so the list runs from newest to oldest and
    // may hold the same word twice.
    e->next = *list;
    *list = e;
    return 0;
}

char *PdbMemberText(PdbProject *p, int id)
{
    if (PdbIdKind(id) == PDB_KIND_MACRO) {
        PdbMacro *m = PdbGetMacro(p, id);
        if (!m) {
            pdbError = PDB_ERR_BAD_ID;
            return nullptr;
        }
        return pdbStrdup(std::string("$(") + m->name + ")");
    }
    return PdbGetObjectName(p, id);
}

int PdbIsVisibleToUser(PdbProject *, int)
{
    return 1;
}

int PdbMemberVisible(PdbProject *, int, int)
{
    return 1;
}

// An edit stays when its word equals a visited word in full. With the words a.o and b.o, an edit
// for a.o is kept and one for c.o is freed.
void PdbPruneMemberEdits(PdbProject *p, int id)
{
    PdbMemberEdit **list = memberList(p, id);
    if (!list || !*list)
        return;
    const char *text = nullptr;
    if (PdbIdKind(id) == PDB_KIND_TARGET)
        text = PdbGetTarget(p, id)->prerequisites;
    else
        text = PdbGetMacro(p, id)->value;
    std::vector<std::string> words;
    RunThroughWords(p, text ? text : "", [](PdbProject *, int, void *c, const char *w) -> int {
        static_cast<std::vector<std::string> *>(c)->emplace_back(w);
        return 0;
    }, &words);
    list = memberList(p, id); // the arrays may have moved while words were visited
    // Points at the pointer that leads to the current edit, so the head is unlinked like the
    // others.
    PdbMemberEdit **link = list;
    while (*link) {
        PdbMemberEdit *e = *link;
        bool found = false;
        for (auto &w : words)
            if (e->word && w == e->word)
                found = true;
        if (found) {
            link = &e->next;
            continue;
        }
        *link = e->next;
        // Cut off from the rest first, as the remaining edits are still linked from the record.
        e->next = nullptr;
        pdbFreeMemberEdits(e);
    }
}
