// The project record: errors, ids, unique ids, top-level order, procedures.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "pdb_test_support.h"

// Drives the project record's C functions and checks what they return and what they leave in the
// record's fields. Most tests build a fresh record in a ProjectHolder, create macros as sample
// objects and pass the returned ids to the lookups. The error number and error detail live outside
// the record, so the tests that depend on the detail clear it first. Within a test the order of
// calls matters, because later expectations rest on counters, pairs and positions left by earlier
// steps.
TEST(PdbErrors, EveryOwnNumberHasItsText)
{
    // Indexed by err - 512, so 512 reads the first text and 521 the tenth; a new number needs its
    // text at the matching place and a higher loop bound.
    const char *texts[] = {"Can't parse makefile",
                           "Double target with one colon",
                           "Bad target id passed to function",
                           "Unknown suffixes conversion",
                           "There is a loop in macro definitions",
                           "There is a loop in targets",
                           "Unrelevant file type for the operation",
                           "Interrupted by user",
                           "Duplicating of the word in the macro",
                           "Error"};
    PdbClearErrorDetail();
    for (int err = 512; err <= 521; err++)
        EXPECT_EQ(take(PdbErrorText(err)), texts[err - 512]) << err;
}

TEST(PdbErrors, TextJoinsMessageAndDetailThenDropsTheDetail)
{
    PdbClearErrorDetail();
    PdbAddErrorDetail("a->b");
    EXPECT_EQ(take(PdbErrorText(516)), "There is a loop in macro definitions\na->b");
    EXPECT_EQ(take(PdbGetErrorDetail()), "");
    PdbAddErrorDetail("a->b");
    // For a system errno the order is reversed: the detail comes first, then the strerror text.
    EXPECT_EQ(take(PdbErrorText(ENOENT)), std::string("a->b\n") + strerror(ENOENT));
    EXPECT_EQ(take(PdbErrorText(514)), "Bad target id passed to function");
    EXPECT_EQ(take(PdbErrorText(521)), "Error");
}

TEST(PdbErrors, DetailBreaksLinesPastFiftyCharacters)
{
    std::string s30(30, 'x'), s20(20, 'y');
    PdbClearErrorDetail();
    PdbAddErrorDetail(s30.c_str());
    PdbAddErrorDetail(s30.c_str());
    // 30 + 30 characters pass fifty, so a newline follows the second piece; 20 + 20 below stays at
    // 40 and gets none.
    EXPECT_EQ(take(PdbGetErrorDetail()), s30 + s30 + "\n");
    PdbClearErrorDetail();
    PdbAddErrorDetail(s20.c_str());
    PdbAddErrorDetail(s20.c_str());
    EXPECT_EQ(take(PdbGetErrorDetail()), s20 + s20);
    PdbAddErrorDetail(s20.c_str());
    // Reading the detail keeps it, unlike PdbErrorText: the third piece joins the two already
    // read, and 60 characters bring the newline.
    EXPECT_EQ(take(PdbGetErrorDetail()), s20 + s20 + s20 + "\n");
    PdbClearErrorDetail();
}

TEST(PdbProjectRecord, NamesAndDirectories)
{
    // The path is reduced as text: "./" goes and "src/.." cancels out, while projectDir keeps its
    // closing slash.
    ProjectHolder h("/home/u/proj/./src/../app.mak");
    EXPECT_EQ(h.p->self, h.p);
    EXPECT_STREQ(h.p->projectDir, "/home/u/proj/");
    EXPECT_STREQ(h.p->makefilePath, "/home/u/proj/app.mak");
    EXPECT_STREQ(h.p->projectName, "app");
    EXPECT_EQ(h.p->nextUniqueId, 0x400001);
    EXPECT_EQ(take(PdbGetObjectName(h.p, h.p->rootFolder)), "Root of 'app'");
}

TEST(PdbProjectRecord, BadIdsAreRefusedEverywhere)
{
    PdbClearErrorDetail(); // the detail belongs to the process, not to this test
    ProjectHolder h;
    int macro = PdbSetMacro(h.p, "A", "1");
    int kind7 = PdbMakeId(7, 0);
    // Index 5 lies past the macros made here, so the kind is valid but the object is not.
    int beyond = PdbMakeId(PDB_KIND_MACRO, 5);
    int deleted = PdbSetMacro(h.p, "B", "2");
    PdbDeleteMacroById(h.p, deleted);
    for (int id : {kind7, beyond, deleted, PdbMakeId(PDB_KIND_TARGET, 0), PdbMakeId(PDB_KIND_FILE, 0)}) {
        // Reset on each pass, so that the 514 below comes from this id and not from the one
        // before.
        pdbError = 0;
        EXPECT_EQ(PdbGetObjectName(h.p, id), nullptr) << std::hex << id;
        EXPECT_EQ(pdbError, 514);
        EXPECT_EQ(PdbGetTreeIndex(h.p, id), -1);
        EXPECT_EQ(PdbObjectExists(h.p, id), 514);
        EXPECT_EQ(PdbGetMacro(h.p, id), nullptr);
    }
    EXPECT_EQ(PdbObjectExists(h.p, macro), 0);
    EXPECT_EQ(PdbObjectExists(h.p, PdbMakeId(PDB_KIND_FOLDER, 77)), 0); // any folder id answers 0
    EXPECT_EQ(take(PdbErrorText(514)), "Bad target id passed to function");
}

TEST(PdbUniqueIds, AssignmentForcingAndLookups)
{
    ProjectHolder h;
    int a = PdbSetMacro(h.p, "A", "1");
    int b = PdbSetMacro(h.p, "B", "1");
    // The first request assigns the counter's value and advances it; the repeat returns the same
    // id and leaves the counter alone.
    EXPECT_EQ(PdbGetUniqueId(h.p, a), 0x400001);
    EXPECT_EQ(h.p->nextUniqueId, 0x400002);
    EXPECT_EQ(PdbGetUniqueId(h.p, a), 0x400001);
    EXPECT_EQ(h.p->nextUniqueId, 0x400002);
    EXPECT_EQ(PdbGetUniqueId(h.p, h.p->rootFolder), 0);
    EXPECT_EQ(PdbGetUniqueId(h.p, PdbMakeId(PDB_KIND_MACRO, 99)), 0);
    EXPECT_EQ(PdbFindUniqueId(h.p, b), 0); // finding assigns nothing

    PdbSetUniqueId(h.p, b, 5);
    // The kind bits are added to a bare number: 5 is stored as 0x400005.
    EXPECT_EQ(PdbFindUniqueId(h.p, b), 4 << 20 | 5);
    EXPECT_EQ(h.p->nextUniqueId, 0x400002); // the counter does not move
    PdbSetUniqueId(h.p, b, 0x400010);       // replaces, no second pair
    EXPECT_EQ(h.p->uniqueIds.count, 2);
    // Alternating lookups by both columns re-sort the one array.
    EXPECT_EQ(PdbObjectOfUniqueId(h.p, 0x400010), b);
    EXPECT_EQ(PdbFindUniqueId(h.p, a), 0x400001);
    EXPECT_EQ(PdbObjectOfUniqueId(h.p, 0x400001), a);
    EXPECT_EQ(PdbObjectOfUniqueId(h.p, 0x400099), 0);

    PdbSetNextUniqueId(h.p, 7);
    EXPECT_EQ(h.p->nextUniqueId, 4 << 20 | 7);
}

TEST(PdbUniqueIds, BisectionFindsEveryPair)
{
    ProjectHolder h;
    std::vector<int> ids;
    for (int i = 0; i < 50; i++)
        ids.push_back(PdbSetMacro(h.p, ("M" + std::to_string(i)).c_str(), "v"));
    // Assigned backwards, so M49 gets 0x400001 and M0 gets 0x400032; the two columns then sort in
    // opposite orders, and a search on the wrong order would miss.
    for (int i = 49; i >= 0; i--)
        PdbGetUniqueId(h.p, ids[i]);
    for (int i = 0; i < 50; i++) {
        int u = PdbFindUniqueId(h.p, ids[i]);
        EXPECT_EQ(u, 0x400001 + 49 - i);
        EXPECT_EQ(PdbObjectOfUniqueId(h.p, u), ids[i]);
    }
}

TEST(PdbTopLevel, RemovalKeepsOrderAndRenumbers)
{
    ProjectHolder h;
    std::vector<int> ids;
    for (const char *n : {"A", "B", "C", "D"}) {
        int id = PdbSetMacro(h.p, n, "");
        ids.push_back(id);
        PdbSetTreeIndex(h.p, id, PdbAppendTreeOrder(h.p, id));
    }
    // Unsorted on purpose, with 9 out of range: C and A go, B and D stay in order.
    int positions[] = {2, 0, 9};
    PdbRemoveTreeOrder(h.p, positions, 3);
    ASSERT_EQ(h.p->topLevelCount, 2);
    EXPECT_EQ(h.p->topLevel[0], ids[1]);
    EXPECT_EQ(h.p->topLevel[1], ids[3]);
    // Tree indexes count from 1, and 0 marks an object no longer at top level, while the positions
    // passed for removal count from 0.
    EXPECT_EQ(PdbGetTreeIndex(h.p, ids[0]), 0);
    EXPECT_EQ(PdbGetTreeIndex(h.p, ids[1]), 1);
    EXPECT_EQ(PdbGetTreeIndex(h.p, ids[3]), 2);
    // Setting returns the previous index, here the 2 from renumbering.
    EXPECT_EQ(PdbSetTreeIndex(h.p, ids[3], 5), 2);
    int all[] = {0, 1};
    PdbRemoveTreeOrder(h.p, all, 2);
    EXPECT_EQ(h.p->topLevelCount, 0);
    EXPECT_EQ(h.p->topLevel, nullptr);
}

TEST(PdbProcedures, QuestionAndFlags)
{
    ProjectHolder h;
    // With no procedure set, this question is answered 6; once one is set, its own answer comes
    // back unchanged.
    EXPECT_EQ(PdbAskQuestion(h.p, "?", PDB_ASK_YES_NO), 6);
    ScriptedQuestions q{{3}};
    EXPECT_EQ(PdbSetQuestionProc(h.p, ScriptedQuestions::proc, &q), h.p);
    EXPECT_EQ(PdbAskQuestion(h.p, "Really?", 67), 3);
    EXPECT_EQ(q.asked[0], "Really?");
    EXPECT_EQ(q.flags[0], 67u);
    h.p->stateFlags |= PDB_STATE_PLAIN;
    EXPECT_EQ(PdbNeedsNormalize(h.p), 1);
    EXPECT_EQ(PdbUsesWorkingDir(h.p), 0);
}
