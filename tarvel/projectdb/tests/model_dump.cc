/*
 * Turns a project model into text that a test can compare with a stored dump. PdbDumpModel clears
 * the caller's string and appends one section after another, from the project line through macros,
 * rules, targets and folders to files, while the helpers above it handle quoting, hex numbers,
 * edit marks and names of numeric kinds. Records are taken in slot order, so two models with the
 * same content in different slots give different dumps. Most optional fields are written only when
 * set, so a word missing from a line is itself a result the comparison checks.
 */
#include "model_dump.h"

#include <cstdio>
#include <cstring>

#include "projectdb/pdb_vpath.h"

namespace {

// A null text and an empty one both come out as "". A tab between a and b gives "a\tb" with a
// visible backslash, which keeps a text with newlines on one line of the dump.
std::string quote(const char *text)
{
    std::string out = "\"";
    for (const char *s = text ? text : ""; *s; s++) {
        switch (*s) {
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        default:
            out += *s;
        }
    }
    return out + "\"";
}

// The # flag adds 0x to nonzero values, so 4194320 prints as 0x400010 and zero as plain 0. A
// 64-bit value needs 19 bytes with its terminator, well within the buffer.
std::string hex(long v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%#lx", v);
    return buf;
}

// Bit 2 of the flags means an insert, and without it the edit is shown as a delete. Each entry
// brings its own leading space, so an empty list adds nothing to the line.
std::string memberEdits(const PdbMemberEdit *e)
{
    std::string out;
    for (; e; e = e->next)
        out += std::string(" member=") + (e->flags & 2 ? "insert" : "delete") + ":" + (e->user ? e->user : "") + ":" +
               (e->word ? e->word : "");
    return out;
}

// The name is picked by number, so the table must keep the order of the rule kind values. A number
// outside 0 to 3 gives "?" instead of reading past the table.
const char *kindName(int kind)
{
    static const char *const names[] = {"single", "double", "named", "depline"};
    return kind >= 0 && kind < 4 ? names[kind] : "?";
}

// Indexed like kindName, here by the target class values 0 to 5.
const char *className(int c)
{
    static const char *const names[] = {"complex", "source", "object", "plain", "imported", "special"};
    return c >= 0 && c < 6 ? names[c] : "?";
}

} // namespace

void PdbDumpModel(PdbProject *p, std::string *out)
{
    std::string &o = *out;
    o.clear();
    o += std::string("project ") + p->projectName + " plain=" + std::to_string(PdbNeedsNormalize(p)) +
         " separate-working=" + std::to_string(PdbUsesWorkingDir(p)) +
         " no-includes=" + std::to_string((p->layoutFlags & PDB_LAYOUT_NO_INCLUDES) ? 1 : 0) +
         " base-depth=" + std::to_string(p->baseDepth) + " next-unique=" + hex(p->nextUniqueId) + "\n";
    const struct {
        const char *name;
        const char *text;
    } headers[] = {{"version", p->version},       {"author", p->author},   {"creation", p->creationTime},
                   {"imported", p->importedFrom}, {"comment", p->comment}, {"description", p->description}};
    // A null header is left out, while one that is set but empty still gets its line with "".
    for (auto &h : headers)
        if (h.text)
            o += std::string("header ") + h.name + "=" + quote(h.text) + "\n";
    for (int i = 0; i < p->macroCount; i++) {
        PdbMacro *m = &p->macros[i];
        // Deleted macros keep their slot in the array, so they have to be skipped here.
        if (m->flags & PDB_MACRO_DELETED)
            continue;
        o += std::string("macro ") + m->name + " value=" + quote(m->value);
        if (m->flags & PDB_MACRO_SHOWN)
            o += " shown";
        if (m->flags & PDB_MACRO_SIMPLE)
            o += " simple";
        // Zero means the object has no unique id, and the field is left out.
        if (int u = PdbFindUniqueId(p, m->id))
            o += " uid=" + hex(u);
        if (m->treePos > 0)
            o += " tree=" + std::to_string(m->treePos);
        // Should both marks be set, the line says insert.
        if (m->flags & (PDB_MACRO_USER_INSERT | PDB_MACRO_USER_DELETE))
            o += std::string(" mark=") + (m->flags & PDB_MACRO_USER_INSERT ? "insert" : "delete") + ":" +
                 (m->userEditText ? m->userEditText : "");
        o += memberEdits(m->userEdits) + "\n";
    }
    for (int i = 0; i < p->suffixRuleCount; i++) {
        PdbSuffixRule *r = &p->suffixRules[i];
        if (!r->source)
            continue;
        o += std::string("suffix ") + r->source + r->target + " commands=" + quote(r->commands) + "\n";
    }
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if (t->recordFlags & PDB_TREC_DELETED)
            continue;
        o += std::string("target ") + t->name + " kind=" + kindName(t->ruleKind) + " class=" +
             className(t->targetClass) + " prereq=" + quote(t->prerequisites);
        if (t->commands && *t->commands)
            o += " commands=" + quote(t->commands);
        if (int u = PdbFindUniqueId(p, t->id))
            o += " uid=" + hex(u);
        if (t->treeIndex > 0)
            o += " tree=" + std::to_string(t->treeIndex);
        // The type is written only if it is not negative and also has a name.
        if (t->type >= 0)
            if (const char *type = PdbTypeName(p, t->type))
                o += std::string(" type=") + type;
        // The cast to unsigned keeps a negative int from being sign-extended to a 64-bit long: -2
        // prints as 0xfffffffe.
        if (t->ideFlags != PDB_IDE_FLAGS_UNSET)
            o += " ide=" + hex((unsigned)t->ideFlags);
        if (t->flags)
            o += " flags=" + hex(t->flags);
        // The target's class decides which part of data is read; the classes without a branch here
        // add no such fields.
        if (t->targetClass == PDB_CLASS_COMPLEX) {
            auto s = [](const char *x) { return std::string(x ? x : ""); };
            o += " dirs=" + s(t->data.complex.sourceDir) + "|" + s(t->data.complex.includeDir) + "|" +
                 s(t->data.complex.objectDir);
            if (t->suffixRuleCount > 0) {
                o += " rules=";
                for (int k = 0; k < t->suffixRuleCount; k++)
                    if (t->suffixRules[k].source)
                        o += std::string(k ? "," : "") + t->suffixRules[k].source + t->suffixRules[k].target + ":" +
                             quote(t->suffixRules[k].commands);
            }
        } else if (t->targetClass == PDB_CLASS_IMPORTED) {
            if (t->data.imported.stablePath)
                o += std::string(" stable=") + t->data.imported.stablePath;
            if (t->data.imported.workingPath)
                o += std::string(" working=") + t->data.imported.workingPath;
        } else if (t->targetClass == PDB_CLASS_OBJECT) {
            // These two are printed as stored in the model, without the lookup of a unique id that
            // folder members get.
            if (t->data.object.source > 0)
                o += " source=" + hex(t->data.object.source);
            if (t->data.object.linkedInto > 0)
                o += " parent=" + hex(t->data.object.linkedInto);
        }
        if (t->recordFlags & (PDB_TREC_PENDING_INSERT | PDB_TREC_PENDING_DELETE))
            o += std::string(" mark=") + (t->recordFlags & PDB_TREC_PENDING_INSERT ? "insert" : "delete") + ":" +
                 (t->editUser ? t->editUser : "");
        o += memberEdits(t->memberEdits) + "\n";
    }
    for (const PdbVpathEntry *e = p->vpath; e; e = e->next)
        o += "vpath pattern=" + quote(e->pattern) + " dirs=" + quote(e->directories) + "\n";
    for (int i = 0; i < p->folderCount; i++) {
        PdbFolder *f = &p->folders[i];
        if ((f->flags & PDB_FOLDER_DELETED) || f->id == p->rootFolder)
            continue;
        // The other kinds are stored as their letter, so a cast is enough; the logical kind needs
        // its L given here.
        char kind = f->kind == PDB_FOLDER_LOGICAL ? 'L' : (char)f->kind;
        o += "folder " + quote(f->name) + " kind=" + std::string(1, kind);
        std::string members;
        for (int k = 0; k < f->memberCount; k++) {
            int u = PdbFindUniqueId(p, f->members[k]);
            // A member without a unique id becomes "?", so it still shows in the count, as in
            // "0x400001 ?".
            members += (k ? " " : "") + (u ? hex(u) : std::string("?"));
        }
        // A folder without members shows its path text in the same field.
        o += " members=" + quote(f->memberCount ? members.c_str() : f->path);
        if (int u = PdbFindUniqueId(p, f->id))
            o += " uid=" + hex(u);
        if (f->treePos > 0)
            o += " tree=" + std::to_string(f->treePos);
        if (f->ideFlags != PDB_IDE_FLAGS_UNSET)
            o += " ide=" + hex((unsigned)f->ideFlags);
        if (f->flags & PDB_FOLDER_INCLUDES)
            o += " includes";
        o += "\n";
    }
    for (int i = 0; i < p->fileCount; i++) {
        PdbFileInfo *info = PdbGetFileInfo(p, p->files[i]);
        if (!info)
            continue;
        o += std::string("file ") + p->files[i] + " display=" + quote(info->displayName) +
             " type=" + quote(info->typeName) + " ide=" + hex((unsigned)info->ideFlags);
        // The folder is named by its unique id, and one that has none is left out.
        if (info->folder > 0)
            if (int u = PdbFindUniqueId(p, info->folder))
                o += " folder-uid=" + hex(u);
        o += "\n";
    }
}
