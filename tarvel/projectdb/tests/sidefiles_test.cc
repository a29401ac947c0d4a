// The side files .N.tv_fi and .N.tv_di.
#include <gtest/gtest.h>
#include <string>

#include "pdb_test_support.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_sidefiles.h"

namespace {

// Exercises the two side files of a project by writing them from an in-memory record, reading them
// back, and feeding hand-written text to the readers. A SideProject declares its scratch directory
// before the record, and the destructor body frees the record while the directory still exists.
// File information goes out through PdbWriteFileInfo and comes in through PdbReadFileInfo, into
// the same record or a fresh one from reopen, which the test must free. Folder lists are read with
// a cursor: PdbNextFolderList gives a header, PdbReadRemovedEntries may then fetch its entries,
// and the record is freed before the next step.
struct SideProject {
    ScratchDir dir{"side"};
    PdbProject *p = PdbCreateProjectRecord((dir / "demo.mak").c_str());
    ~SideProject() { PdbFreeProject(p); }
    std::string fi() const { return dir / ".demo.tv_fi"; }
    std::string di() const { return dir / ".demo.tv_di"; }
    // A fresh record of the same project, as the next open sees it.
    PdbProject *reopen() const { return PdbCreateProjectRecord((dir / "demo.mak").c_str()); }
};

} // namespace

TEST(SideFiles, PathsOfTheThreeKinds)
{
    SideProject s;
    char buf[4096];
    ASSERT_EQ(PdbSideFilePath(s.p, buf, sizeof buf, PDB_SIDE_FOLDER_NEW), 0);
    EXPECT_EQ(std::string(buf), s.dir / ".demo.tv_di-new");
    // Kind 3 is none of the known kinds and gives -1, which is a different answer from the -2 for
    // a buffer that is too small.
    EXPECT_EQ(PdbSideFilePath(s.p, buf, sizeof buf, 3), -1);
    // The size passed equals the length of the path without its terminating null, so the buffer is
    // exactly one byte short. This pins the boundary.
    EXPECT_EQ(PdbSideFilePath(s.p, buf, (s.dir / ".demo.tv_fi").size(), PDB_SIDE_FILE_INFO), -2);
}

TEST(SideFiles, FileInformationRoundTrip)
{
    SideProject s;
    int folder = PdbAddFolder(s.p, "Docs", PdbGetRootFolder(s.p));
    PdbSetUniqueId(s.p, folder, 0x400042);
    std::string plain = s.dir / "plain.txt", spaced = s.dir / "my notes.txt", zero = s.dir / "zero.c";
    // The three records cover the cases that are easily confused: nothing given and flags of -1,
    // everything given with a blank in both path and display name, and flags of 0, which is a real
    // value and must not come back as unset.
    PdbSetFileInfo(s.p, plain.c_str(), nullptr, nullptr, -1);
    PdbSetFileInfo(s.p, spaced.c_str(), "My notes", "TEXT", 0x12);
    PdbSetFileInfo(s.p, zero.c_str(), "zero.c", "C", 0);
    PdbSetFileFolderByName(s.p, spaced.c_str(), folder);
    ASSERT_EQ(PdbWriteFileInfo(s.p), 0);
    // Only the first line is compared. It holds the path twice plus 21 characters: one blank
    // between the paths and the 20 of " NO_TYPE 0x80000000\n". A missing display name is thus
    // written as the path, and a missing type as NO_TYPE.
    EXPECT_EQ(readFile(s.fi()).substr(0, plain.size() * 2 + 21), plain + " " + plain + " NO_TYPE 0x80000000\n");

    PdbProject *q = s.reopen();
    // The fresh record has no Docs folder of its own from this file, so one with the same unique
    // id is made before the read; the folder of the second record is checked against it.
    int docs = PdbAddFolder(q, "Docs", PdbGetRootFolder(q));
    PdbSetUniqueId(q, docs, 0x400042);
    ASSERT_EQ(PdbReadFileInfo(q), 0);
    PdbFileInfo *a = PdbGetFileInfo(q, plain.c_str());
    PdbFileInfo *b = PdbGetFileInfo(q, spaced.c_str());
    PdbFileInfo *c = PdbGetFileInfo(q, zero.c_str());
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->ideFlags, PDB_IDE_FLAGS_UNSET);
    EXPECT_EQ(a->typeName, nullptr);
    EXPECT_STREQ(b->displayName, "My notes");
    EXPECT_STREQ(b->typeName, "TEXT");
    EXPECT_EQ(b->ideFlags, 0x12);
    EXPECT_EQ(b->folder, docs);
    EXPECT_EQ(c->ideFlags, 0);
    PdbFreeProject(q);
}

TEST(SideFiles, OldFormAndMalformedLines)
{
    SideProject s;
    // Each line has a path, a display name, a type and flags, where flags may be hexadecimal or a
    // plain 0. The doubled backslash is one character in the file, and the path keeps it as it
    // stands.
    s.dir.write(".demo.tv_fi", "/a/one.c one.c C 0x5\n"
                               "broken-line-without-fields\n"
                               "/a/two.c two.c NO_TYPE 0\n"
                               "/a/back\\slash.c b.c C 0x1\n");
    ASSERT_EQ(PdbReadFileInfo(s.p), 0);
    ASSERT_NE(PdbGetFileInfo(s.p, "/a/one.c"), nullptr);
    EXPECT_EQ(PdbGetFileInfo(s.p, "/a/one.c")->ideFlags, 5);
    ASSERT_NE(PdbGetFileInfo(s.p, "/a/two.c"), nullptr); // read after the broken line
    EXPECT_EQ(PdbGetFileInfo(s.p, "broken-line-without-fields"), nullptr);
    EXPECT_NE(PdbGetFileInfo(s.p, "/a/back\\slash.c"), nullptr);
}

TEST(SideFiles, NoMarkedRecordLeavesNoFile)
{
    SideProject s;
    s.dir.write(".demo.tv_fi", "/x x NO_TYPE 0\n");
    s.p->stateFlags |= PDB_STATE_BULK_LOAD;
    PdbSetFileInfo(s.p, "/y", nullptr, nullptr, -1); // bulk load: not marked
    s.p->layoutFlags |= PDB_LAYOUT_FILE_INFO_CHANGED;
    // With the changed flag raised but no marked record, the write succeeds by removing the
    // earlier file, so its old line doesn't survive.
    ASSERT_EQ(PdbWriteFileInfo(s.p), 0);
    EXPECT_FALSE(fileExists(s.fi()));
}

TEST(SideFiles, FolderListsRoundTrip)
{
    SideProject s;
    int d = PdbAddFolder(s.p, "x", PdbGetRootFolder(s.p));
    PdbSetFolderKind(s.p, d, PDB_FOLDER_DIRECTORY);
    PdbSetDirectoryFolderPath(s.p, d, "/x");
    int e = PdbAddFolder(s.p, "Outside", PdbGetRootFolder(s.p));
    PdbSetFolderKind(s.p, e, PDB_FOLDER_EXTERNAL);
    for (int id : {d, e}) {
        PdbFolder *f = PdbGetFolder(s.p, id);
        // Each folder gets one real entry and one empty string. The empty one is left out of the
        // file, so a count of 2 in memory comes back as 1.
        f->removed = static_cast<char **>(calloc(2, sizeof(char *)));
        f->removed[0] = strdup(id == d ? "old.c" : "gone");
        f->removed[1] = strdup("");
        f->removedCount = 2;
        // This flag decides whether the folder's list is written. Clearing it further down, with
        // the entries still in place, is enough to leave nothing to write.
        f->flags |= PDB_FOLDER_HAS_REMOVED;
    }
    ASSERT_EQ(PdbWriteFolderLists(s.p), 0);
    EXPECT_EQ(readFile(s.di()), "D /x\n\told.c\nE Outside\n\tgone\n");
    EXPECT_FALSE(fileExists(s.dir / ".demo.tv_di-new"));

    PdbFolderListCursor *c = PdbOpenFolderLists(s.p);
    ASSERT_NE(c, nullptr);
    PdbFolderListRecord r{};
    ASSERT_EQ(PdbNextFolderList(c, &r), 0);
    PdbReadRemovedEntries(c, &r);
    EXPECT_EQ(r.kind, 'D');
    EXPECT_STREQ(r.path, "/x");
    // The D line carries just the path /x, so the name is its last component. An E line carries
    // the name itself.
    EXPECT_STREQ(r.name, "x");
    ASSERT_EQ(r.removedCount, 1);
    EXPECT_STREQ(r.removed[0], "old.c");
    // The result works like a comparison: 0 for the folder that the record describes, 1 for
    // another.
    EXPECT_EQ(PdbFolderListMatches(PdbGetFolder(s.p, d), &r), 0);
    EXPECT_EQ(PdbFolderListMatches(PdbGetFolder(s.p, e), &r), 1);
    PdbFreeFolderListRecord(&r);
    ASSERT_EQ(PdbNextFolderList(c, &r), 0); // the entries were not read: they are skipped
    EXPECT_EQ(r.kind, 'E');
    EXPECT_STREQ(r.name, "Outside");
    PdbFreeFolderListRecord(&r);
    // The end of the lists gives the same code as the malformed header tested below, so a caller
    // can't tell the two apart by the result.
    EXPECT_EQ(PdbNextFolderList(c, &r), PDB_ERR_GENERIC);
    PdbCloseFolderLists(c);

    // Nothing left to write: neither file remains.
    PdbGetFolder(s.p, d)->flags &= ~PDB_FOLDER_HAS_REMOVED;
    PdbGetFolder(s.p, e)->flags &= ~PDB_FOLDER_HAS_REMOVED;
    // A leftover from an interrupted write is planted, to show that a write with nothing to store
    // clears it too.
    s.dir.write(".demo.tv_di-new", "stale");
    ASSERT_EQ(PdbWriteFolderLists(s.p), 0);
    EXPECT_FALSE(fileExists(s.di()));
    EXPECT_FALSE(fileExists(s.dir / ".demo.tv_di-new"));
    s.dir.write(".demo.tv_di", "X not a header\n\tentry\n");
    c = PdbOpenFolderLists(s.p);
    EXPECT_EQ(PdbNextFolderList(c, &r), PDB_ERR_GENERIC);
    PdbCloseFolderLists(c);
}
