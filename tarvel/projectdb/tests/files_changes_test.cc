// File objects and the change batch, with a recording project editor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor_fake.h"
#include "pdb_test_support.h"

TEST(FileObjects, TableRecordsAndSideFileRule)
{
    ProjectHolder h("/tmp/pdbf/app.mak");
    PdbProject *p = h.p;
    int id = PdbAddFileObject(p, "src/a.c");
    // Adding a path a second time returns the existing id and leaves the table at one record.
    EXPECT_EQ(PdbAddFileObject(p, "src/a.c"), id);
    EXPECT_EQ(p->fileCount, 1);
    int word = 7;
    // A known file whose flags were never set answers 521 and leaves word as it was. An id with no
    // record behind it, index 5 in a table of one, answers 514.
    EXPECT_EQ(PdbGetFileIdeFlags(p, id, &word), 521);
    EXPECT_EQ(word, 7);
    EXPECT_EQ(PdbGetFileIdeFlags(p, PdbMakeId(PDB_KIND_FILE, 5), &word), 514);

    // Read from the side file: marked; a scan during a bulk load keeps it.
    EXPECT_EQ(PdbSetFileInfo(p, "src/a.c", "A", "C", 3), 0);
    EXPECT_TRUE(PdbGetFileInfo(p, "src/a.c")->sideFileMark & 1);
    EXPECT_TRUE(p->layoutFlags & PDB_LAYOUT_FILE_INFO_CHANGED);
    p->stateFlags |= PDB_STATE_BULK_LOAD;
    PdbSetFileInfo(p, "src/a.c", "other", nullptr, 0);
    p->stateFlags &= ~PDB_STATE_BULK_LOAD;
    EXPECT_EQ(take(PdbGetFileDisplayName(p, id)), "A");
    EXPECT_STREQ(PdbGetFileTypeName(p, id), "C");
    EXPECT_EQ(take(PdbGetObjectName(p, id)), "A");

    // Renaming drops the display name "A" and shows the base name of the new path, b.c. The old
    // path no longer finds a record.
    EXPECT_EQ(PdbRenameFileObject(p, id, "lib/b.c"), 0);
    EXPECT_EQ(take(PdbGetFileDisplayName(p, id)), "b.c");
    EXPECT_EQ(PdbGetFileInfo(p, "src/a.c"), nullptr);
    int plain = PdbAddFileObject(p, "x.h");
    PdbRenameFileObject(p, plain, "y.h");
    EXPECT_EQ(take(PdbGetFileDisplayName(p, plain)), "y.h");
    // A file that never had a display name still has none after the rename; the "y.h" shown above
    // is worked out from the path.
    EXPECT_EQ(PdbGetFileInfo(p, "y.h")->displayName, nullptr);

    // Relative paths are completed with the directory of the project's makefile.
    EXPECT_EQ(take(PdbGetFileStablePath(p, plain)), "/tmp/pdbf/y.h");
    EXPECT_EQ(take(PdbGetFileWorkingPath(p, plain)), "/tmp/pdbf/y.h");
}

// A file object and a target for the same path trade one folder slot. The folder member, the
// editor's node and the client data must all change over, in both directions.
TEST(FileObjects, SwapPlacesWithATargetInDirectoryFolders)
{
    EditorFake editor;
    ScratchDir d("swap");
    d.mkdir("src");
    d.write("src/a.c", "");
    ProjectHolder h(d / "app.mak");
    PdbProject *p = h.p;
    int dir = PdbNewFolderRecord(p, "src", nullptr, (d / "src").c_str());
    PdbSetFolderKind(p, dir, PDB_FOLDER_DIRECTORY);
    PdbAddFolderMember(p, p->rootFolder, dir);
    ASSERT_EQ(PdbScanDirectoryFolder(p, dir, dir), 0);
    int file = PdbGetFolderMember(p, dir, 0);
    ASSERT_EQ(PdbIdKind(file), PDB_KIND_FILE);
    // The address of the fake serves just as a recognisable pointer to look for after the swap.
    PdbSetClientData(p, file, 1, &editor);

    PdbTarget *t = PdbCreateTargets(p, (d / "src/a.c").c_str(), "", "", PDB_RULE_NAMED);
    int target = t->id;
    // Drops the calls made during setup, so the count of one below belongs to the swap.
    editor.calls.clear();
    EXPECT_EQ(PdbFileBecomesTarget(p, target), 0);
    EXPECT_EQ(PdbGetFolderMember(p, dir, 0), target);
    ASSERT_EQ(editor.calls.size(), 1u);
    // The node is renumbered where it stands, not deleted and inserted again. The path reads root,
    // first folder, first member.
    EXPECT_EQ(editor.calls[0].what, "renumber");
    EXPECT_EQ(editor.calls[0].path, (std::vector<int>{0, 0, 0}));
    void *data = nullptr;
    EXPECT_EQ(PdbGetClientData(p, target, 1, &data), 1);
    EXPECT_EQ(data, &editor);

    // The way back restores the same file id in the slot, and the client data is found under that
    // id again.
    EXPECT_EQ(PdbTargetBecomesFile(p, target), 0);
    EXPECT_EQ(PdbGetFolderMember(p, dir, 0), file);
    EXPECT_EQ(PdbGetClientData(p, file, 1, &data), 1);
}

TEST(ChangeBatch, RemovalsMergePerParentAndTheModelFollows)
{
    EditorFake editor;
    ProjectHolder h;
    PdbProject *p = h.p;
    PdbTarget *app = PdbCreateTargets(p, "app", "d0 d1 d2 d3 d4", "", PDB_RULE_SINGLE);
    int appId = app->id;
    PdbCreateTargets(p, "d0 d1 d2 d3 d4", "", "", PDB_RULE_NAMED);
    PdbResolveDependencies(p, appId);
    PdbAddFolderMember(p, p->rootFolder, appId);
    // Sends out the changes queued by the setup, so that the queue holds nothing but the removal
    // checked below.
    PdbFlushChanges(p);
    editor.calls.clear();
    // Out of order and with 4 given twice: the editor must get {1, 4} in a single call.
    int positions[] = {4, 1, 4};
    PdbQueueRemoveChildren(p, appId, positions, 3);
    ASSERT_NE(p->firstChange, nullptr);
    // First and last being the same record shows that the three positions share one queued change.
    EXPECT_EQ(p->firstChange, p->lastChange);
    PdbFlushChanges(p);
    ASSERT_GE(editor.calls.size(), 1u);
    EXPECT_EQ(editor.calls[0].what, "delete");
    EXPECT_EQ(editor.calls[0].path, (std::vector<int>{0, 0}));
    EXPECT_EQ(editor.calls[0].values, (std::vector<int>{1, 4}));
    // The flush edits the model too: taking words 1 and 4 out of "d0 d1 d2 d3 d4" leaves "d0 d2
    // d3".
    EXPECT_STREQ(PdbGetTarget(p, appId)->prerequisites, "d0 d2 d3");
    EXPECT_EQ(p->firstChange, nullptr);
    // Removed words that nothing lists went with the garbage.
    EXPECT_EQ(PdbFindRuleTarget(p, "d4"), nullptr);
    EXPECT_NE(PdbFindRuleTarget(p, "d2"), nullptr);
}

TEST(ChangeBatch, RenamesInsertsAndEmptyFlush)
{
    EditorFake editor;
    ProjectHolder h;
    PdbProject *p = h.p;
    editor.attach(p);
    // Flushing with nothing queued succeeds and makes no editor call.
    EXPECT_EQ(PdbFlushChanges(p), 0);
    EXPECT_TRUE(editor.calls.empty());

    int folder = PdbAddFolder(p, "Old", 0);
    // Paths passed in start with their length, so this one has two positions, 0 and 0.
    int path[] = {2, 0, 0};
    PdbQueueChange(p, PDB_CHANGE_RENAME, path, p->rootFolder, folder, "First");
    PdbQueueChange(p, PDB_CHANGE_RENAME, path, p->rootFolder, folder, "Second");
    PdbFlushChanges(p);
    // Of two renames of one folder in a batch, the first decides the name in the model, yet both
    // reach the editor.
    EXPECT_EQ(take(PdbGetFolderName(p, folder)), "First");
    int renames = 0;
    // Counts renames alone, as the flush may make other calls as well.
    for (auto &c : editor.calls)
        renames += c.what == "rename";
    EXPECT_EQ(renames, 2);

    int macro = PdbSetMacro(p, "LIBS", "-lm");
    // A new macro has no unique id. It gets one by the time its insertion into the tree has been
    // flushed, as the last check shows.
    EXPECT_EQ(PdbFindUniqueId(p, macro), 0);
    int where[] = {1, 0};
    PdbQueueChange(p, PDB_CHANGE_INSERT, where, macro);
    editor.calls.clear();
    PdbFlushChanges(p);
    ASSERT_EQ(editor.calls.size(), 1u);
    EXPECT_EQ(editor.calls[0].what, "insert");
    EXPECT_EQ(editor.calls[0].values[0], macro);
    EXPECT_NE(PdbFindUniqueId(p, macro), 0);
}

TEST(ClientData, KeysAndDeletedObjects)
{
    ProjectHolder a, b;
    int ka = PdbNewClientDataKey(a.p), kb = PdbNewClientDataKey(b.p);
    // Keys differ between projects too, not just within one.
    EXPECT_NE(ka, kb);
    int m = PdbSetMacro(a.p, "M", "");
    int x = 1, y = 2;
    EXPECT_NE(PdbSetClientData(a.p, m, ka, &x), nullptr);
    // Setting the same key again replaces the value, so &y is read back.
    EXPECT_NE(PdbSetClientData(a.p, m, ka, &y), nullptr);
    void *data = nullptr;
    EXPECT_EQ(PdbGetClientData(a.p, m, ka, &data), 1);
    EXPECT_EQ(data, &y);
    PdbDeleteMacroById(a.p, m);
    // Once the macro is deleted, setting data on its id gives null and reading finds nothing.
    EXPECT_EQ(PdbSetClientData(a.p, m, ka, &x), nullptr);
    EXPECT_EQ(PdbGetClientData(a.p, m, ka, &data), 0);
}

TEST(ClientData, ManyObjectsKeepTheirOwnDataPerKeyAndMoveWhole)
{
    ProjectHolder h;
    PdbProject *p = h.p;
    int k1 = PdbNewClientDataKey(p), k2 = PdbNewClientDataKey(p);
    std::vector<int> ids;
    // The addresses are the data. The first key uses entries 0 to 999 and the second 1000 to 1999,
    // so a mix-up of keys or objects shows as a wrong address.
    static int values[2000];
    for (int i = 0; i < 1000; i++) {
        ids.push_back(PdbSetMacro(p, ("M" + std::to_string(i)).c_str(), ""));
        ASSERT_NE(PdbSetClientData(p, ids[i], k1, &values[i]), nullptr);
        ASSERT_NE(PdbSetClientData(p, ids[i], k2, &values[1000 + i]), nullptr);
    }
    void *data = nullptr;
    for (int i : {0, 1, 500, 999}) {
        EXPECT_EQ(PdbGetClientData(p, ids[i], k1, &data), 1);
        EXPECT_EQ(data, &values[i]);
        EXPECT_EQ(PdbGetClientData(p, ids[i], k2, &data), 1);
        EXPECT_EQ(data, &values[1000 + i]);
    }
    EXPECT_EQ(PdbGetClientData(p, ids[3], k2 + 1, &data), 0) << "a key never set";

    // Moving takes every key of the object along and replaces what the new
    // id held; the old id has nothing left.
    PdbMoveClientData(p, ids[1], ids[2]);
    EXPECT_EQ(PdbGetClientData(p, ids[1], k1, &data), 0);
    EXPECT_EQ(PdbGetClientData(p, ids[2], k1, &data), 1);
    // The second id held &values[2] before the move and now holds what the first one had.
    EXPECT_EQ(data, &values[1]);
    EXPECT_EQ(PdbGetClientData(p, ids[2], k2, &data), 1);
    EXPECT_EQ(data, &values[1001]);

    // A key set by hand above the ones handed out: a new key is above it.
    ASSERT_NE(PdbSetClientData(p, ids[0], k2 + 100, &values[0]), nullptr);
    EXPECT_GT(PdbNewClientDataKey(p), k2 + 100);
}
