// Revision-control operations on project nodes: check in, check out,
// unreserve, place under and remove from revision control, rename, fetch,
// retrieve the default revision, lock and unlock, default revision and log
// messages. Each keeps the working area consistent: the desk, the reserved
// files and the working copies.
#include <sys/stat.h>
#include <utime.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "revctl.h"
#include "rcwork.h"
#include "prjeditor.h"
#include "prjtags.h"
#include "prjview.h"
#include "base/paths.h"
#include "itemviews/PrjDesk.h"
#include "projectdb/pdb_workcopy.h"
#include "toolkit/dialogs.h"
#include "toolkit/init.h"
#include "toolkit/stddialogs.h"

// The source path a node's actions use while it is being renamed.
static NodeItem *renamedNode;
// Set and cleared together with renamedNode by RcRenameNode, around its calls to
// RcCreateRepositories and RcCheckInNodes. While both are set, NodeWork::prepare() puts this path
// in place of the node's source and working paths. They must be cleared before the old repository
// is removed, or that step would address the new name.
static const char *renamedSource;

using namespace rcwork;

namespace {

// A node may have no label; the empty string keeps the %s formats in the messages below valid.
const char *nameOf(NodeItem *node)
{
    return node->label ? node->label : "";
}

// One node's place, paths and record.
struct NodeWork {
    // info is the node's own record as prepare() found it, not a copy. Writes through it change
    // the node, and code that may have had the record replaced has to fetch it again, as
    // RcCheckOutNodes does after a status refresh.
    NodeItem *node = nullptr;
    NodeRcInfo *info = nullptr;
    RcPlace place{};
    char source[PRJ_PATH_MAX] = "";
    char directory[PRJ_PATH_MAX] = "";
    char working[PRJ_PATH_MAX] = "";

    // False means that no place was found for the node, and callers then leave it alone. True does
    // not promise a record: info can still be null, so callers test it here or ask
    // PrjNodeGetRcInfo beforehand.
    bool prepare(NodeItem *n)
    {
        node = n;
        if (!RcNodePlace(n, &place, source, directory))
            return false;
        if (n == renamedNode && renamedSource)
            snprintf(source, sizeof source, "%s", renamedSource);
        PrjNodeWorkingPath(working, n);
        if (n == renamedNode && renamedSource)
            snprintf(working, sizeof working, "%s", renamedSource);
        // Without a separate working path the source file is the working file. Later code compares
        // the two strings to learn whether there is a second file to look after.
        if (!*working)
            snprintf(working, sizeof working, "%s", source);
        // The module stored in the record wins over the one RcNodePlace chose, so a node stays
        // with the back end it was registered with. A record without a module takes over the
        // place's module.
        info = PrjNodeGetRcInfo(n);
        if (info && info->module)
            place.module = static_cast<RCSModuleDescription *>(info->module);
        else if (info)
            info->module = place.module;
        return true;
    }
    // The repository, fetched first when the action needs it.
    int repository(int code, char **error)
    {
        // Returning 0 means only that nothing went wrong: the repository stays null when there is
        // no record or the action does not need one. A path once fetched is kept in the record and
        // reused by later actions, so a change of the file's name has to clear it.
        if (!info || info->repository || !RcActionHasFlag(place.module, code, RCS_AF_NEEDS_REPOSITORY))
            return 0;
        return RcActionGetRepository(place, &info->repository, source, nullptr, nullptr, nullptr, nullptr, error);
    }
    int revision(int code, char **error)
    {
        // The lookup passes info->repository along, so repository() has to run first. A revision
        // already in the record is kept, even when the back end's default has moved on since.
        if (!info || info->revision || !RcActionHasFlag(place.module, code, RCS_AF_NEEDS_VERSION))
            return 0;
        return RcActionGetDefaultVersion(place, info->repository, source, &info->revision, nullptr, nullptr, error);
    }
    bool fileLike() const
    {
        // Decides whether source and working paths are set aside as plain files around a back end
        // call. Folders of another kind are left where they are.
        return node->kind == PRJ_NODE_FILE || (node->kind == PRJ_NODE_FOLDER && node->folderKind == 'M');
    }
};

void dropInfo(NodeItem *node)
{
    // The record goes first and the display is updated last, so that the marks are drawn from the
    // node's new state.
    PrjNodeSetRcInfo(node, nullptr);
    RcMarkNode(node, false);
    RcShowNodeMarks(node);
}

bool takesPart(NodeItem *node)
{
    // Null entries are expected here: the batch functions put null into the caller's array for
    // nodes that failed, and the same array is then walked again or handed on. A node whose self
    // does not point back to it is not taken for a live node.
    return node && node->self == node && (node->kind == PRJ_NODE_FILE || node->kind == PRJ_NODE_FOLDER);
}

NodeRcInfo *copyInfo(const NodeRcInfo *info)
{
    // The struct copy takes over plain values and the module pointer. The four strings are then
    // duplicated, so either record can be freed without leaving the other with dangling pointers.
    auto *copy = reinterpret_cast<NodeRcInfo *>(XtCalloc(1, sizeof(NodeRcInfo)));
    *copy = *info;
    for (char **field : {&copy->repository, &copy->revision, &copy->author, &copy->locker})
        *field = *field ? XtNewString(*field) : nullptr;
    // The tree is not duplicated, so it stays with the original record; two records pointing to
    // one tree could both release it.
    copy->revisionTree = nullptr;
    return copy;
}

// Writes the node's revision into TARGET without leaving a trace at the
// node's own files: a source file in the way is set aside and put back
// with its times. 0 done; otherwise the back end's error text, when it
// gave one, is handed back in *ERROR (XtFree).
int retrieveInto(NodeWork &w, const char *target, char **error)
{
    Aside aside;
    // The back end's get works on the node's source path, so an existing file there has to move
    // away first. When the target is the source itself, the retrieved text is meant to stay there
    // and nothing is set aside.
    bool moved = w.fileLike() && strcmp(w.source, target) && aside.set(w.source, "get", false);
    int r = RcActionGet(w.place, w.info->repository, w.source, w.info->revision, nullptr, error);
    // A failed copy gives 1 without any error text, so callers must be ready for a null *error.
    if (r == 0 && strcmp(w.source, target) && XjtCopyFile(w.source, target) != 0)
        r = 1;
    // Done after a failed get as well. The retrieved text is removed first, then the user's file
    // goes back under its name with its old times, so tools that compare times see no change.
    // Clearing active marks the set-aside copy as dealt with here.
    if (moved) {
        unlink(w.source);
        if (rename(aside.copy.c_str(), w.source) == 0)
            setTimes(w.source, aside.st.st_atime, aside.st.st_mtime);
        aside.active = false;
    }
    return r;
}

// Whether the node's working file holds text that its revision does not:
// the file exists and its bytes differ from those of the revision the
// node has. A file that cannot be compared counts as differing.
bool workingFileDiffers(NodeWork &w)
{
    struct stat st;
    // Without a record or an existing working file there is nothing that could be lost.
    if (!w.info || stat(w.working, &st) != 0)
        return false;
    unsigned char digest[16], none[16];
    memset(none, 0xff, sizeof none);
    // A shortcut that avoids a retrieval, and it can only prove equality: a recorded digest that
    // matches the file means no changes. A digest of sixteen 0xff bytes is the mark
    // RcCheckOutNodes leaves for a file known to hold changes, so it is not compared. A mismatch
    // leads on to the full comparison below.
    if (w.info->digestRecorded && memcmp(w.info->digest, none, sizeof none) && RcFileMd5(w.working, digest) == 0 &&
        !memcmp(digest, w.info->digest, sizeof digest))
        return false;
    char *error = nullptr;
    // Repository before revision, since the revision lookup uses the repository. If either cannot
    // be found, the answer is "differs", which makes the caller ask instead of overwriting.
    if (w.repository(RCS_GET, &error) != 0 || w.revision(RCS_GET, &error) != 0) {
        XtFree(error);
        return true;
    }
    const char *tmp = getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarvel-rev.XXXXXX";
    // mkstemp fills in the X characters in place and creates the file, which reserves the name.
    // With TMPDIR unset or empty the template is /tmp/tarvel-rev.XXXXXX. Only the name is needed
    // afterwards, so the descriptor is closed at once and the file is unlinked at the end.
    int fd = mkstemp(name.data());
    if (fd < 0)
        return true;
    close(fd);
    bool differs = true;
    if (retrieveInto(w, name.c_str(), &error) == 0) {
        unsigned char revision[16];
        // Both digests must be computed and be equal to count as unchanged. If either file cannot
        // be read, differs stays true.
        differs = !(RcFileMd5(name.c_str(), revision) == 0 && RcFileMd5(w.working, digest) == 0 &&
                    !memcmp(revision, digest, sizeof digest));
    }
    XtFree(error);
    unlink(name.c_str());
    return differs;
}

// Asks before an action writes the revision over a working file that
// differs from it. True when the action may go on: the file holds nothing
// of its own, or the user chose to discard the changes. Keeping them is
// the default answer.
bool mayOverwrite(NodeWork &w, ProjectWindow *window, const char *action)
{
    // This may retrieve the revision to compare it, so it has to run while the working file is
    // still in its place, before the caller sets it aside.
    if (!workingFileDiffers(w))
        return true;
    std::string text = format("The working file of the node ^b`%s'^b differs from revision ^b%s^b.\n"
                              "%s puts that revision over it: your changes would be ^blost^b.",
                              nameOf(w.node), w.info->revision ? w.info->revision : "?", action);
    // The two button texts are packed into one array, separated by a NUL. The first one answers 1,
    // the only result that lets the action go on.
    static const char labels[] = "Discard My Changes\0Keep My Changes";
    return condit(parentOf(window), "Question", XJT_CONDIT_QUESTION, text.c_str(), labels, 2, 2, 3) == 1;
}

// Asks before REVISION is written over the working file, which holds the
// node's own revision (a file with changes of its own was asked about by
// mayOverwrite). True when there is no file to replace, the revision is
// the one it holds, or the user agreed; No is the default answer.
bool mayReplaceWorkingFile(NodeWork &w, Widget parent, const char *revision)
{
    const char *current = w.info ? w.info->revision : nullptr;
    // With the node at revision 1.4 and a working file present, choosing 1.4 asks nothing, while
    // choosing 1.3 does. If the record has no revision, the question is asked whenever the file
    // exists.
    if (access(w.working, F_OK) != 0 || (current && !strcmp(current, revision)))
        return true;
    std::string text = format("Making revision ^b%s^b the default puts it over the working file of the node "
                              "^b`%s'^b.\nDo you want to replace the working file?",
                              revision, nameOf(w.node));
    return condit(parent, "Question", XJT_CONDIT_QUESTION, text.c_str(), nullptr, 0, 2, 1) == 1;
}

} // namespace

// ---- working area ----------------------------------------------------------------

void RcDropWorkState(NodeItem *node)
{
    // The project editor closes the node's editor and takes it off the desk.
    PrjNodeDropWorkState(node);
    // The desk state affects what the node shows, so the marks are redrawn after the state is
    // dropped.
    RcShowNodeMarks(node);
}

void RcReleaseNode(NodeItem *node, Boolean duringUndo)
{
    ProjectWindow *window = node->window;
    // Only RcUnreserveNodes passes duringUndo as true. If the window is reserving at that moment,
    // the reserved entry and the desk state stay, because they belong to the reservation still in
    // progress. The project database's working copy is dropped in either case.
    if (!(duringUndo && window && (window->rcFlags & PRJ_RC_RESERVING))) {
        PrjNodeDropReservedEntry(node);
        RcDropWorkState(node);
    }
    if (window && window->model && node->modelId)
        PdbDropWorkingCopy(window->model, node->modelId);
}

ProjectWindow *RcProjectOfNodes(NodeItem **nodes, int count)
{
    // The first live node that has a window decides for the whole list, so callers are expected to
    // pass nodes of one project. Null means there is nothing to work on, and the batch functions
    // then return at once.
    for (int i = 0; i < count; i++)
        if (nodes[i] && nodes[i]->self == nodes[i] && nodes[i]->window)
            return nodes[i]->window;
    return nullptr;
}

// ---- check-in ---------------------------------------------------------------------

int RcCheckInNodes(NodeItem **nodes, int count, Boolean force)
{
    // Returns 0, or 1 when a node failed with an error text, or the back end's code 2 or 5 when
    // that ended the batch. A failed node's entry in the caller's array becomes null, which is how
    // RcRenameNode recognizes a failure of its single node.
    ProjectWindow *window = RcProjectOfNodes(nodes, count);
    if (!window)
        return 1;
    Running running(window, "Checking in Revision Control deposites ...", true);
    Widget desk = window->w.desk;
    // The desk is closed to edits while its files are being checked in. The earlier setting is
    // remembered and put back before a single node's error dialog and again at the end, so a desk
    // that was read-only stays so.
    Boolean deskEditable = desk ? XmPrjDeskGetEditable(desk) : True;
    if (desk)
        XmPrjDeskSetEditable(desk, False);
    RcClearConflicts(window);
    // A fresh batch must not inherit an earlier "use for all" answer. A forced call keeps it,
    // because RcRenameNode sets it to 1 together with a ready log message just before calling.
    if (!force && count > 1)
        window->rcUseForAll = 0;
    Errors errors;
    int result = 0, stopped = 0;
    std::vector<NodeItem *> unchanged;
    for (int i = 0; i < count && !stopped; i++) {
        NodeItem *node = nodes[i];
        NodeWork w;
        if (!takesPart(node) || !PrjNodeGetRcInfo(node) || !w.prepare(node))
            continue;
        char *error = nullptr;
        bool failed = false, checkIn = true;
        int r = w.repository(RCS_GET_STATUS, &error);
        // Code 5 ends the whole batch, here and in the other loops. Another failure is dropped at
        // this point, and the node goes on with whatever the record holds.
        if (r == 5) {
            stopped = 5;
            XtFree(error);
            break;
        }
        XtFree(error);
        error = nullptr;
        long flags = RCS_RF_FULL_STATE;
        // The record is brought up to date before deciding. An entry showing neither lock nor
        // change means there is nothing to check in; the node then skips the check-in but still
        // goes through the release below. Without an entry the check-in is attempted.
        if (RCSFileEntry *entry = RcActionGetStatus(w.place, w.info->repository, w.source, &flags, nullptr)) {
            RcUpdateNodeInfo(node, w.info, entry);
            RcActionFreeRepositoryContents(w.place.module, entry);
            if (!(w.info->status & (RCS_FE_LOCKED | RCS_FE_CHANGED)))
                checkIn = false;
        }
        if (checkIn && !force) {
            unsigned char digest[16];
            // Compares the working file with the digest recorded at check-out. The 0xff mark for a
            // file with changes of its own does not match a real digest, so such a file goes on
            // towards the check-in.
            bool same = w.info->digestRecorded && RcFileMd5(w.working, digest) == 0 &&
                        !memcmp(digest, w.info->digest, sizeof digest);
            if (same || RcCheckAction(w.place.module, RCS_CHECKIN, w.place.options)) {
                // No back end check-in follows in this branch. If the file changed but
                // RcCheckAction held for the check-in, the node is just released. An unchanged
                // file is released and its digest cleared when the module has
                // RCS_MF_RELEASE_UNCHANGED; otherwise it is collected and its check-out undone
                // after the loop.
                if (!same || (w.place.module->flags & RCS_MF_RELEASE_UNCHANGED)) {
                    RcReleaseNode(node, False);
                    if (same)
                        clearDigest(w.info);
                } else
                    unchanged.push_back(node);
                continue;
            }
        }
        if (checkIn) {
            r = w.revision(RCS_CHECKIN, &error);
            bool wasDefault = false;
            // Remembers, before the check-in, whether the node's revision is the back end's
            // default. Afterwards this can no longer be found out, and only then may the default
            // be moved along to the new revision.
            if (r == 0 && RcFindAction(w.place.module, RCS_GET_DEFAULT_VERSION)) {
                char *current = nullptr;
                r = RcActionGetDefaultVersion(w.place, w.info->repository, w.source, &current, nullptr, nullptr,
                                              nullptr);
                wasDefault = current && w.info->revision && !strcmp(current, w.info->revision);
                XtFree(current);
            }
            if (r == 5) {
                stopped = 5;
                XtFree(error);
                break;
            }
            // The check-in receives the address of this string and the new revision is read from
            // it afterwards. Working on a copy leaves the record's own revision untouched if the
            // check-in fails.
            char *version = w.info->revision ? XtNewString(w.info->revision) : nullptr;
            if (r == 0) {
                XtFree(error);
                error = nullptr;
                long ciFlags = 0;
                r = RcActionCheckIn(w.place, w.info->repository, w.source, w.working, &version, nullptr, &ciFlags,
                                    &error);
            }
            if (r != 0) {
                XtFree(version);
                if (r == 2 || r == 5)
                    stopped = r;
                // Without an error text the node is passed over in silence: it stays reserved and
                // result is unchanged. Codes 2 and 5 have already set stopped, so the loop ends in
                // that case too.
                if (error) {
                    failed = true;
                } else
                    continue;
            } else {
                // When the back end has a notion of a default revision, the node follows it;
                // otherwise it takes the revision just created. The old string is freed only once
                // there is a replacement.
                if (RcFindAction(w.place.module, RCS_GET_DEFAULT_VERSION)) {
                    char *current = nullptr;
                    RcActionGetDefaultVersion(w.place, w.info->repository, w.source, &current, nullptr, nullptr,
                                              nullptr);
                    if (current) {
                        XtFree(w.info->revision);
                        w.info->revision = current;
                    }
                    // Moves the default forward if the node stood on it before. For example, with
                    // the default at 1.4 and 1.5 just checked in, a back end still answering 1.4
                    // is told to make 1.5 the default, and the node is set to 1.5 if that
                    // succeeds. A node that was not on the default leaves it alone.
                    if (wasDefault && version && current && strcmp(version, current) &&
                        RcActionSetDefaultVersion(w.place, w.info->repository, w.source, version, nullptr, nullptr) ==
                            0)
                        PrjNodeSetRevision(node, XtNewString(version));
                } else if (version) {
                    XtFree(w.info->revision);
                    w.info->revision = XtNewString(version);
                }
                XtFree(version);
            }
        }
        if (failed) {
            // A single node's error is shown at once, with the log dialog gone and the desk usable
            // again. In a batch the texts are gathered and shown together after the loop.
            if (count == 1) {
                RcHideLogMessageDialog();
                if (desk)
                    XmPrjDeskSetEditable(desk, deskEditable);
                XjtShowPrintfDialog(parentOf(window), RcErrorTitle(w.place.module), XJT_STD_ERROR,
                                    "Can't make ^bcheck-in^b for the node ^b`%s'^b:\n%s", nameOf(node), error);
            } else
                errors.add(format("Can't make check-in for the node `%s':\n", nameOf(node)), error, w.place.module);
            XtFree(error);
            nodes[i] = nullptr;
            result = 1;
            continue;
        }
        XtFree(error);
        bool refresh = RcActionHasFlag(w.place.module, RCS_CHECKIN, RCS_AF_REFRESH_AFTER);
        // Asked only if nothing was checked in, since the refresh below would then overwrite text
        // that is stored nowhere else. After a real check-in that text is in the repository.
        // Declining leaves the node reserved.
        if (!checkIn && refresh &&
            !mayOverwrite(w, window, "Nothing is checked in (the revision is not locked), and Check-In"))
            continue;
        RcReleaseNode(node, False);
        if (refresh)
            RcActionGetDefault(w.place, w.info->repository, w.source, True, nullptr, nullptr);
        // The digest described the file as it was checked out and must not be compared with later
        // contents. Status and tags are read after this, so they reflect the finished check-in.
        clearDigest(w.info);
        RcRefreshNodeStatus(node);
        PrjCollectTagsAfterRc(node);
    }
    window->rcUseForAll = 0;
    RcHideLogMessageDialog();
    // Undone in one call after the loop, so that the unreserve runs once over all unchanged files.
    // A batch that was stopped leaves them reserved. The outcome of this call does not enter the
    // returned result.
    if (!stopped && !unchanged.empty())
        RcUnreserveNodes(unchanged.data(), int(unchanged.size()));
    if (desk)
        XmPrjDeskSetEditable(desk, deskEditable);
    errors.show(window);
    return stopped ? stopped : result;
}

// ---- check-out ----------------------------------------------------------------------

int RcCheckOutNodes(NodeItem **nodes, int count)
{
    ProjectWindow *window = RcProjectOfNodes(nodes, count);
    if (!window || (window->rcFlags & PRJ_RC_CHECKING_OUT))
        return 1;
    // Guards against a nested check-out for the same window, which the test above turns away with
    // 1. The flag is cleared at the end of the function, so no return may be added in between
    // without clearing it.
    window->rcFlags |= PRJ_RC_CHECKING_OUT;
    int result = 0;
    {
        // Running and Errors live in this inner block so that both are finished with the window
        // before its record is checked again below.
        Running running(window, "Checking out sources from Revision Control ...", true);
        RcClearConflicts(window);
        Errors errors;
        for (int i = 0; i < count; i++) {
            NodeItem *node = nodes[i];
            NodeWork w;
            if (!takesPart(node) || !PrjNodeGetRcInfo(node) || !w.prepare(node))
                continue;
            char *error = nullptr;
            int r = w.repository(RCS_CHECKOUT, &error);
            if (r == 0)
                r = w.revision(RCS_GET_STATUS, &error);
            if (r != 0) {
                errors.add(format("Can't make check-out for the node `%s':\n", nameOf(node)), error, w.place.module);
                XtFree(error);
                nodes[i] = nullptr;
                result = 1;
                if (r == 5)
                    break;
                continue;
            }
            long flags = RCS_RF_FULL_STATE;
            if (RCSFileEntry *entry = RcActionGetStatus(w.place, w.info->repository, w.source, &flags, nullptr)) {
                RcUpdateNodeInfo(node, w.info, entry);
                RcActionFreeRepositoryContents(w.place.module, entry);
            }
            // Tested on the freshly read status, so a lock taken by someone since the last refresh
            // is noticed. The node counts as failed and its entry becomes null.
            if (w.info->status & RCS_FE_LOCKED) {
                errors.addWhole(format("Can't make check-out for the node ^b`%s'^b:\nrevision ^b%s^b is already locked by %s",
                                       nameOf(node), w.info->revision, w.info->locker),
                                w.place.module);
                nodes[i] = nullptr;
                result = 1;
                continue;
            }
            // The working file already holds changes, so it goes to the desk without the back end
            // writing over it. The 0xff digest is a mark matching no real file: the next check-in
            // will not take the file for unchanged, and workingFileDiffers makes a full
            // comparison.
            if (w.info->status & RCS_FE_CHANGED) {
                memset(w.info->digest, 0xff, sizeof w.info->digest);
                w.info->digestRecorded = True;
                RcPlaceOnDesk(node, w.info, False);
                continue;
            }
            // In this case the back end is only told that the file is being edited; the file
            // itself is not rewritten. Its digest is recorded now so that RcCheckInNodes can later
            // tell whether anything was changed.
            if (RcCheckAction(w.place.module, RCS_CHECKOUT, w.place.options)) {
                RcActionEdit(w.place, w.info->repository, w.source, nullptr, nullptr);
                if (RcFileMd5(w.working, w.info->digest) == 0)
                    w.info->digestRecorded = True;
                RcPlaceOnDesk(node, w.info, True);
                continue;
            }
            // This has to come before the file is set aside, because the comparison reads it at
            // its working path.
            if (!mayOverwrite(w, window, "Check-Out")) {
                // The changes stay and become the user's to check in.
                if (RcFindAction(w.place.module, RCS_LOCK) &&
                    RcActionLock(w.place, w.info->repository, w.source, w.info->revision, nullptr, &error) != 0) {
                    errors.add(format("Can't make check-out for the node `%s':\n", nameOf(node)), error,
                               w.place.module);
                    XtFree(error);
                    nodes[i] = nullptr;
                    result = 1;
                    continue;
                }
                XtFree(error);
                RcRefreshNodeStatus(node);
                // The refresh may have changed the node's record, so the pointer is fetched again
                // before the digest mark is written into it.
                if ((w.info = PrjNodeGetRcInfo(node))) {
                    memset(w.info->digest, 0xff, sizeof w.info->digest);
                    w.info->digestRecorded = True;
                }
                RcPlaceOnDesk(node, w.info, False);
                RcShowNodeMarks(node);
                continue;
            }
            // Only a working file separate from the source is set aside, and settle() is called
            // after success and failure alike. On success it runs before the digest is taken, so
            // the digest describes the file that finally lies at the working path.
            Aside aside;
            if (w.fileLike() && strcmp(w.working, w.source))
                aside.set(w.working, "co", false);
            r = RcActionCheckOut(w.place, w.info->repository, w.source, w.working, w.info->revision, nullptr, &error);
            if (r == 0) {
                RcActionEdit(w.place, w.info->repository, w.source, nullptr, nullptr);
                aside.settle();
                w.info = PrjNodeGetRcInfo(node);
                if (w.info && RcFileMd5(w.working, w.info->digest) == 0)
                    w.info->digestRecorded = True;
                RcPlaceOnDesk(node, w.info, True);
                RcShowNodeMarks(node);
                PrjCollectTagsAfterRc(node);
            } else {
                if (error) {
                    errors.add(format("Can't make check-out for the node `%s':\n", nameOf(node)), error,
                               w.place.module);
                    nodes[i] = nullptr;
                    result = 1;
                }
                aside.settle();
                if (r == 5) {
                    XtFree(error);
                    break;
                }
            }
            XtFree(error);
        }
        errors.show(window);
    }
    // The window may have gone away while dialogs were open, so its flags are touched only if its
    // record still passes the check.
    if (PrjCheckWindowRecord(window, False))
        window->rcFlags &= ~PRJ_RC_CHECKING_OUT;
    return result;
}

// ---- undo a check-out -----------------------------------------------------------------

int RcUnreserveNodes(NodeItem **nodes, int count)
{
    ProjectWindow *window = RcProjectOfNodes(nodes, count);
    if (!window)
        return 1;
    Running running(window, "Unreserving nodes ...", true);
    Errors errors;
    int result = 0;
    for (int i = 0; i < count; i++) {
        NodeItem *node = nodes[i];
        NodeWork w;
        if (!takesPart(node) || !PrjNodeGetRcInfo(node) || !w.prepare(node))
            continue;
        char *error = nullptr;
        bool needsRevision = RcActionHasFlag(w.place.module, RCS_UNDO, RCS_AF_NEEDS_VERSION);
        int r = w.repository(RCS_UNDO, &error);
        if (r == 0)
            r = w.revision(RCS_UNDO, &error);
        // Asked only when repository and revision were found, and before anything is moved.
        // Keeping the changes leaves this node reserved, and the loop goes on with the next one.
        if (r == 0 && !mayOverwrite(w, window, "Unreserve")) {
            XtFree(error);
            continue;
        }
        Aside source, working;
        bool copyAside = (w.place.module->flags & RCS_MF_COPY_ASIDE) != 0;
        // The times are read before the file is set aside, because afterwards the path may hold no
        // file or a new one.
        struct stat before{};
        bool hadSource = stat(w.source, &before) == 0;
        if (r == 0) {
            if (w.fileLike()) {
                source.set(w.source, "undo", copyAside);
                // If both paths name the same file, it is set aside once; a second attempt would
                // find it already handled.
                if (strcmp(w.working, w.source))
                    working.set(w.working, "undo", copyAside);
            }
            r = RcActionUndo(w.place, w.info->repository, w.source, w.info->revision, nullptr, &error);
        }
        if (r == 0) {
            // The back end has given up the check-out, so the set-aside texts are discarded,
            // together with the changes the user agreed to lose. On failure they are settled
            // instead.
            RcReleaseNode(node, True);
            source.discard();
            working.discard();
            // Modules with this flag need a separate get to have the file back after an undo. The
            // node's exact revision is asked for when the undo works by revision, otherwise the
            // default one.
            if (w.place.module->flags & RCS_MF_RETRIEVE_AFTER_UNDO) {
                Aside get;
                get.set(w.source, "get", false);
                if (needsRevision)
                    RcActionGet(w.place, w.info->repository, w.source, w.info->revision, nullptr, nullptr);
                else
                    RcActionGetDefault(w.place, w.info->repository, w.source, False, nullptr, nullptr);
                get.settle();
            }
            // The revision's own date is preferred, for both access and modification time. If the
            // record has none (0), the times the source had before the undo are put back; if there
            // was no source file either, the times stay as they are.
            if (w.info->date)
                setTimes(w.source, time_t(w.info->date), time_t(w.info->date));
            else if (hadSource)
                setTimes(w.source, before.st_atime, before.st_mtime);
            clearDigest(w.info);
            RcRefreshNodeStatus(node);
        } else {
            if (error) {
                errors.add(format("Can't make undo for the node `%s':\n", nameOf(node)), error, w.place.module);
                result = 1;
            }
            source.settle();
            working.settle();
        }
        XtFree(error);
        if (r == 5)
            break;
    }
    // An offer to give up the local reservation although the back end refused. It covers the nodes
    // of the whole call, not just those that failed, and the back end is not asked again. The
    // result still reports the failure.
    if (!errors.text.empty()) {
        errors.show(window);
        if (condit(parentOf(window), "Question", XJT_CONDIT_QUESTION, "Do you want to unreserve anyway?", nullptr, 0,
                   1, 1) == 1)
            for (int i = 0; i < count; i++)
                if (takesPart(nodes[i]) && PrjNodeGetRcInfo(nodes[i]))
                    RcReleaseNode(nodes[i], False);
    }
    return result;
}

// ---- placing under and removing from revision control ---------------------------------

int RcCreateRepositories(NodeItem **nodes, int count, Boolean initial)
{
    ProjectWindow *window = RcProjectOfNodes(nodes, count);
    if (!window)
        return 1;
    Running running(window, "Creating Revision Control repositories ...", true);
    Errors errors;
    int result = 0;
    // Used to ask which preparations the action needs; the call further down makes the same choice
    // by initial, and the two have to agree.
    int create = initial ? RCS_CREATE_INITIAL : RCS_CREATE;
    for (int i = 0; i < count; i++) {
        NodeItem *node = nodes[i];
        if (!node || node->self != node)
            continue;
        // Taken out of the caller's array, so the version tool is not given them as nodes at the
        // end. Nodes that already have a record stay in the array.
        if (!(node->kind == PRJ_NODE_FILE || (node->kind == PRJ_NODE_FOLDER && node->folderKind == 'M'))) {
            nodes[i] = nullptr;
            continue;
        }
        RCSModuleDescription *module = PrjNodeRcModule(node);
        if (PrjNodeGetRcInfo(node) || !module)
            continue;
        // An empty record is attached before prepare(), which picks it up as w.info; the lookups
        // below then store their results directly in the node. If the creation fails or is
        // declined, dropInfo takes it away again.
        auto *info = reinterpret_cast<NodeRcInfo *>(XtCalloc(1, sizeof(NodeRcInfo)));
        info->module = module;
        PrjNodeSetRcInfo(node, info);
        NodeWork w;
        if (!w.prepare(node))
            continue;
        char *error = nullptr;
        RCSFileEntry *entry = nullptr;
        bool inRepository = false;
        int r = 0;
        // A back end that needs no repository path can say by status alone whether it knows the
        // file. Where a path is needed, the lookup below settles the question and replaces this
        // answer.
        if (!RcActionHasFlag(module, RCS_GET_STATUS, RCS_AF_NEEDS_REPOSITORY)) {
            long flags = 0;
            entry = RcActionGetStatus(w.place, nullptr, w.source, &flags, nullptr);
            inRepository = entry != nullptr;
        }
        if (RcActionHasFlag(module, create, RCS_AF_NEEDS_REPOSITORY) ||
            RcActionHasFlag(module, RCS_GET_STATUS, RCS_AF_NEEDS_REPOSITORY)) {
            long flags = 0;
            r = RcActionGetRepository(w.place, &w.info->repository, w.source, nullptr, nullptr, nullptr, &flags,
                                      &error);
            // A removed name's history takes a new file of that name again.
            inRepository = r == 0 && (flags & RCS_RF_KNOWN) && !(flags & RCS_RF_REMOVED);
        }
        // The file is already under control, so nothing is created and the node is just connected
        // to its history. An entry from the status query spares a second query; without one the
        // default revision is looked up and the status refreshed.
        if (r == 0 && inRepository) {
            RcMarkNode(node, true);
            if (!entry)
                RcActionGetDefaultVersion(w.place, w.info->repository, w.source, &w.info->revision, nullptr, nullptr,
                                          nullptr);
            // A node can be known to the back end while its source is missing from disk; the
            // default revision then supplies the file.
            if (access(w.source, R_OK) != 0)
                RcActionGetDefault(w.place, w.info->repository, w.source, False, nullptr, nullptr);
            if (entry)
                RcUpdateNodeInfo(node, w.info, entry);
            else
                RcRefreshNodeStatus(node);
            RcActionFreeRepositoryContents(module, entry);
            RcShowNodeMarks(node);
            continue;
        }
        RcActionFreeRepositoryContents(module, entry);
        if (r == 0 && w.info->repository) {
            // Makes the directory the repository file will lie in: /rep/src/main.c needs /rep/src.
            // A path without a slash, or with its only slash in front, needs none.
            std::string dir = w.info->repository;
            size_t slash = dir.rfind('/');
            if (slash != std::string::npos && slash > 0)
                PrjMakeDirectories(parentOf(window), window, False, dir.substr(0, slash).c_str(), PrjCreationMode(1));
        }
        // In this mode the user confirms each repository. A refusal removes the provisional record
        // but is no error, so a caller sees result 0 and a node without a record.
        if (r == 0 && window->rcMode == 2 && RcAskCreateRepository(node, nullptr) != 0) {
            dropInfo(node);
            continue;
        }
        if (r == 0) {
            r = initial ? RcActionCreateInitial(w.place, w.info->repository, w.source, nullptr, &error)
                        : RcActionCreate(w.place, w.info->repository, w.source, nullptr, &error);
        }
        if (r == 0) {
            RcMarkNode(node, true);
            RcRefreshNodeStatus(node);
            // Fetched again because the refresh may have changed the record. The revision is
            // replaced only if the back end named one.
            if (NodeRcInfo *now = PrjNodeGetRcInfo(node)) {
                char *version = nullptr;
                if (RcActionGetDefaultVersion(w.place, now->repository, w.source, &version, nullptr, nullptr,
                                              nullptr) == 0 &&
                    version) {
                    XtFree(now->revision);
                    now->revision = version;
                } else
                    XtFree(version);
            }
            RcShowNodeMarks(node);
        } else {
            if (error) {
                errors.add(format("Can't create repository for the node `%s':\n", nameOf(node)), error, module);
                nodes[i] = nullptr;
                result = 1;
            }
            // The node loses its provisional record whether or not there was an error text.
            // Without a text the result stays 0, which is why RcRenameNode also checks that the
            // node has a record.
            dropInfo(node);
        }
        XtFree(error);
        if (r == 5)
            break;
    }
    window->rcUseForAll = 0;
    RcHideLogMessageDialog();
    if (window->w.tree)
        XmPrjTreeSetEditable(window->w.tree, True);
    errors.show(window);
    RcVersionToolAddNodes(nodes, count);
    return result;
}

int RcRemoveRepositories(NodeItem **nodes, int count)
{
    ProjectWindow *window = RcProjectOfNodes(nodes, count);
    if (!window)
        return 1;
    Errors errors;
    int result = 0;
    for (int i = 0; i < count; i++) {
        NodeItem *node = nodes[i];
        NodeWork w;
        if (!takesPart(node) || !PrjNodeGetRcInfo(node) || !w.prepare(node))
            continue;
        char *error = nullptr;
        int r = w.repository(RCS_REMOVE, &error);
        if (r == 0)
            r = RcActionRemove(w.place, w.info->repository, w.source, nullptr, &error);
        if (r != 0 && error) {
            errors.add(format("Can't remove repository for the node `%s':\n", nameOf(node)), error, w.place.module);
            result = 1;
        }
        XtFree(error);
        if (r == 5)
            break;
    }
    errors.show(window);
    // The version tool is told while the nodes still have their records; these are dropped in a
    // loop of their own afterwards. RcRenameNode builds on this: it attaches the old record for
    // this call and finds it gone on return.
    RcVersionToolRemoveNodes(nodes, count);
    for (int i = 0; i < count; i++)
        if (takesPart(nodes[i]) && PrjNodeGetRcInfo(nodes[i]))
            dropInfo(nodes[i]);
    return result;
}

// ---- rename --------------------------------------------------------------------------

int RcRenameNode(NodeItem *node, const char *newPath)
{
    if (!node || node->self != node || !newPath)
        return 1;
    NodeRcInfo *info = PrjNodeGetRcInfo(node);
    bool fileLike = node->kind == PRJ_NODE_FILE || (node->kind == PRJ_NODE_FOLDER && node->folderKind == 'M');
    if (!info || !fileLike)
        return 1;
    ProjectWindow *window = node->window;
    NodeWork w;
    if (!w.prepare(node))
        return 1;
    std::string oldSource = w.source;
    // With a rename of its own the back end keeps the history under the new name, and the node
    // keeps its record.
    if (RcFindAction(w.place.module, RCS_RENAME)) {
        char *error = nullptr;
        if (w.repository(RCS_GET, &error) != 0) {
            XjtShowPrintfDialog(parentOf(window), RcErrorTitle(w.place.module), XJT_STD_ERROR,
                                "Can't get repository for the node ^b`%s'^b:\n%s", nameOf(node),
                                error ? error : "Unknown error");
            XtFree(error);
            return 1;
        }
        int r = RcRenameRepository(w.place.module, w.info->repository, oldSource.c_str(), newPath);
        if (r == 0) {
            // The stored path still belongs to the old name. It is cleared before the new lookup,
            // so if that finds nothing, NodeWork::repository() can ask again later instead of
            // using a stale path.
            XtFree(w.info->repository);
            w.info->repository = nullptr;
            RcActionGetRepository(w.place, &w.info->repository, newPath, nullptr, nullptr, nullptr, nullptr, nullptr);
        }
        return r;
    }
    // Without a rename of its own the back end gets the file under its new
    // name, checked in, and only then loses the old repository file.
    NodeRcInfo *old = copyInfo(info);
    // RcCreateRepositories skips nodes that have a record, so it has to be detached first. The
    // copy made above keeps the old state for going back and for removing the old repository.
    PrjNodeSetRcInfo(node, nullptr);
    renamedNode = node;
    renamedSource = newPath;
    NodeItem *list[1] = {node};
    int r = RcCreateRepositories(list, 1, False);
    // A declined creation returns 0 but leaves no record, so both are tested. The old record and
    // its mark are put back, and the caller gets a nonzero result in either case.
    if (r != 0 || !PrjNodeGetRcInfo(node)) {
        renamedNode = nullptr;
        renamedSource = nullptr;
        PrjNodeSetRcInfo(node, old);
        RcMarkNode(node, true);
        RcShowNodeMarks(node);
        return r ? r : 1;
    }
    // Saved because the check-in below uses a fixed message without asking, and RcCheckInNodes
    // resets rcUseForAll to 0. Only the temporary message is freed; the user's own goes back into
    // the window.
    char *message = window->checkInMessage;
    int useForAll = window->rcUseForAll;
    window->checkInMessage = XtNewString("File name was changed.");
    window->rcUseForAll = 1;
    PrjNodeGetRcInfo(node)->status |= RCS_FE_CHANGED;
    list[0] = node;
    // Forced, because the text is usually unchanged by a rename and the comparison with the
    // recorded digest could otherwise skip the check-in.
    int checkedIn = RcCheckInNodes(list, 1, True);
    XtFree(window->checkInMessage);
    window->checkInMessage = message;
    window->rcUseForAll = useForAll;
    // From here on prepare() must give the node's own paths again, since the removal below is
    // meant for the old file.
    renamedNode = nullptr;
    renamedSource = nullptr;
    // A copy, because the new record is about to be replaced by the old one on the node and has to
    // outlive that.
    NodeRcInfo *renamed = copyInfo(PrjNodeGetRcInfo(node));
    if (checkedIn != 0 || !list[0]) {
        // The old repository stays: it still holds the only history.
        PrjFreeRcInfo(old);
        PrjNodeSetRcInfo(node, renamed);
        RcShowNodeMarks(node);
        return checkedIn ? checkedIn : 1;
    }
    // RcRemoveRepositories works on the record attached to the node, so the old one takes its
    // place for the call. It is dropped there, and the copy of the new record then becomes the
    // node's record.
    PrjNodeSetRcInfo(node, old);
    list[0] = node;
    RcRemoveRepositories(list, 1);
    PrjNodeSetRcInfo(node, renamed);
    RcMarkNode(node, true);
    RcShowNodeMarks(node);
    return 0;
}

Boolean RcPathHasHistory(NodeItem *node, const char *path, char **holder)
{
    NodeWork w;
    *holder = nullptr;
    // The node only supplies the place and the module; it need not be under revision control
    // itself.
    if (!node || node->self != node || !path || !w.prepare(node) || !w.place.module)
        return False;
    char *repository = nullptr;
    long flags = 0;
    // A removed name counts as well, since its history still exists; RCS_RF_REMOVED is not looked
    // at here, unlike in RcCreateRepositories. On True the caller owns *holder, which is the
    // repository path or, if the back end named none, a copy of the path asked about. On False it
    // is null.
    if (RcActionGetRepository(w.place, &repository, path, nullptr, nullptr, nullptr, &flags, nullptr) != 0 ||
        !(flags & RCS_RF_KNOWN)) {
        XtFree(repository);
        return False;
    }
    *holder = repository ? repository : XtNewString(path);
    return True;
}

// ---- retrieving ----------------------------------------------------------------------

int RcRetrieveDefaultRevision(NodeItem *node, const char *target)
{
    NodeWork w;
    if (!takesPart(node) || !PrjNodeGetRcInfo(node) || !target || !w.prepare(node))
        return 1;
    ProjectWindow *window = node->window;
    char *error = nullptr;
    int r = w.repository(RCS_GET, &error);
    const char *pattern = "Can't get repository for the node ^b`%s'^b:\n%s";
    if (r == 0) {
        // A revision already in the node's record is used as it is; the back end's default is
        // looked up only if the record has none. The message pattern follows the step, so that the
        // dialog names the one that failed.
        r = w.revision(RCS_GET, &error);
        pattern = "Can't get default version for the node ^b`%s'^b:\n%s";
    }
    if (r != 0) {
        XjtShowPrintfDialog(parentOf(window), RcErrorTitle(w.place.module), XJT_STD_ERROR, pattern, nameOf(node),
                            error ? error : "Unknown error");
        XtFree(error);
        return 1;
    }
    if (retrieveInto(w, target, &error) != 0) {
        // A failed retrieval is a failure, not an empty result.
        XjtShowPrintfDialog(parentOf(window), RcErrorTitle(w.place.module), XJT_STD_ERROR,
                            "Can't get default version for the node ^b`%s'^b:\n%s", nameOf(node),
                            error ? error : "Unknown error");
        XtFree(error);
        return 1;
    }
    XtFree(error);
    return 0;
}

int RcRetrieveRevision(NodeItem *node, const char *revision, const char *target)
{
    NodeWork w;
    if (!takesPart(node) || !revision || !w.prepare(node) || !w.info)
        return 1;
    char *error = nullptr;
    int r = w.repository(RCS_GET, &error);
    if (r == 0) {
        // The wanted revision is lent to the record for one call, because retrieveInto reads it
        // from there. The record's own string must be back on success and failure alike: the
        // borrowed one belongs to the caller and must not be freed with the record. Target must
        // not be null.
        char *kept = w.info->revision;
        w.info->revision = const_cast<char *>(revision);
        r = retrieveInto(w, target, &error);
        w.info->revision = kept;
    }
    XtFree(error);
    return r == 0 ? 0 : 1;
}

// The result is 0 in every case; failures reach the user through the error dialog only.
int RcFetchNodes(NodeItem **nodes, int count, Boolean fullRelease)
{
    ProjectWindow *window = RcProjectOfNodes(nodes, count);
    if (!window)
        return 0;
    RcClearConflicts(window);
    Errors errors;
    for (int i = 0; i < count; i++) {
        NodeItem *node = nodes[i];
        NodeWork w;
        if (!takesPart(node) || !PrjNodeGetRcInfo(node) || !w.prepare(node))
            continue;
        char *error = nullptr;
        int r = w.repository(RCS_GET, &error);
        if (r != 0) {
            if (error)
                errors.add(format("Can't get repository for the node `%s':\n", nameOf(node)), error, w.place.module);
        } else {
            r = RcActionGetDefault(w.place, w.info->repository, w.source, fullRelease, nullptr, &error);
            if (r == 0) {
                // Like RcReleaseNode, except that the desk state is dropped only for a full
                // release. The digest is cleared because the file now holds fetched text.
                PrjNodeDropReservedEntry(node);
                if (fullRelease)
                    RcDropWorkState(node);
                if (window->model && node->modelId)
                    PdbDropWorkingCopy(window->model, node->modelId);
                clearDigest(w.info);
                RcRefreshNodeStatus(node);
            } else if (error)
                errors.add(format("Can't make fetch for the node `%s':\n", nameOf(node)), error, w.place.module);
        }
        XtFree(error);
        if (r == 5)
            break;
    }
    errors.show(window);
    PrjSetStatusText(nullptr, window);
    return 0;
}

// ---- revisions ---------------------------------------------------------------------

namespace {

int revisionAction(Widget parent, NodeItem *node, const char *revision, int code, const char *message)
{
    NodeWork w;
    if (!takesPart(node) || !PrjNodeGetRcInfo(node) || !revision || !w.prepare(node))
        return 1;
    ProjectWindow *window = node->window;
    char *error = nullptr;
    int result = 0;
    if (w.repository(code, &error) != 0) {
        if (error)
            XjtShowPrintfDialog(parentOf(window), RcErrorTitle(w.place.module), XJT_STD_ERROR,
                                "Can't get repository for the node ^b`%s'^b:\n%s", nameOf(node), error);
        result = 1;
    } else {
        // Starts as a failure, so a code without a case below ends in the error dialog instead of
        // passing for success.
        int r = 1;
        switch (code) {
        case RCS_LOCK:
            r = RcActionLock(w.place, w.info->repository, w.source, revision, nullptr, &error);
            break;
        case RCS_UNLOCK:
            r = RcActionUnlock(w.place, w.info->repository, w.source, revision, nullptr, &error);
            break;
        case RCS_SET_DEFAULT_VERSION:
            // Two questions in this order: first about changes of the user's own, then about
            // replacing a file that merely holds another revision. Refusing the first skips the
            // second. Either refusal returns 1 without an error dialog and before the back end is
            // called.
            if (!mayOverwrite(w, window, "Setting the default revision") ||
                !mayReplaceWorkingFile(w, parent ? parent : parentOf(window), revision)) {
                XtFree(error);
                PrjSetStatusText(nullptr, window);
                return 1;
            }
            r = RcActionSetDefaultVersion(w.place, w.info->repository, w.source, revision, nullptr, &error);
            break;
        case RCS_CHANGE_LOG:
            r = RcActionChangeLog(w.place, w.info->repository, w.source, revision, message, nullptr, &error);
            break;
        }
        if (r != 0) {
            XjtShowStdDialog(parent ? parent : parentOf(window), RcErrorTitle(w.place.module),
                             error ? error : "Unknown error", XJT_STD_ERROR);
            result = 1;
        } else
            RcRefreshNodeStatus(node);
    }
    XtFree(error);
    PrjSetStatusText(nullptr, window);
    return result;
}

} // namespace

int RcSetRevisionLock(Widget parent, NodeItem *node, const char *revision, int code)
{
    // Keeps other action codes out of revisionAction, which would accept them and could start a
    // different operation.
    if (code != RCS_LOCK && code != RCS_UNLOCK)
        return 1;
    return revisionAction(parent, node, revision, code, nullptr);
}

int RcLockNodeRevision(Widget parent, NodeItem *node, const char *revision)
{
    return RcSetRevisionLock(parent, node, revision, RCS_LOCK);
}

int RcUnlockNodeRevision(Widget parent, NodeItem *node, const char *revision)
{
    return RcSetRevisionLock(parent, node, revision, RCS_UNLOCK);
}

int RcSetDefaultRevision(Widget parent, NodeItem *node, const char *revision)
{
    // Unlike lock and unlock this can put questions to the user, and 1 may also mean that the user
    // declined.
    return revisionAction(parent, node, revision, RCS_SET_DEFAULT_VERSION, nullptr);
}

int RcChangeLogMessage(Widget parent, NodeItem *node, const char *revision, const char *message)
{
    return revisionAction(parent, node, revision, RCS_CHANGE_LOG, message);
}

int RcCheckOutProjectFile(ProjectWindow *window, const char *path, Boolean check)
{
    // The meaning of the result depends on check. With check it answers whether the back end keeps
    // the file, 1 for yes and 0 for no, and nothing is checked out. Without it 0 is success and 1
    // failure. Hence an early exit gives 0 in the first case and 1 in the second.
    if (!PrjCheckWindowRecord(window, False) || !path || !*path)
        return check ? 0 : 1;
    auto *module = static_cast<RCSModuleDescription *>(window->rcModule);
    if (!module || !RcFindAction(module, RCS_GET_STATUS) || !RcFindAction(module, RCS_CHECKOUT))
        return check ? 0 : 1;
    std::string directory = path;
    size_t slash = directory.rfind('/');
    // From /prj/a/main.prj this leaves /prj/a. Both /main.prj and a name without a slash leave an
    // empty string, which becomes "/" in the place below.
    directory.erase(slash == std::string::npos ? 0 : slash);
    if (!window->rcOptions) {
        char *fetched = RcGetProjectOptions(module, window->mergedEnvironment ? window->mergedEnvironment
                                                                              : window->environment,
                                            window->stableRoot);
        // An empty string is stored if there are no options, so that the next call does not fetch
        // them again.
        window->rcOptions = fetched ? fetched : XtNewString("");
    }
    // The project file has no node of its own, so the root node stands in and the rest comes from
    // the window. The place points into the local directory string, which has to stay unchanged as
    // long as the place is used.
    RcPlace place{window->rootNode, module, window->rcOptions,
                  window->mergedEnvironment ? window->mergedEnvironment : window->environment, window->name,
                  directory.empty() ? "/" : directory.c_str()};
    char *repository = nullptr, *version = nullptr, *error = nullptr;
    // Every exit from here on goes through this, so the three strings are released once; XtFree
    // accepts null for those not yet set.
    auto done = [&](int result) {
        XtFree(repository);
        XtFree(version);
        XtFree(error);
        return result;
    };
    if (RcActionHasFlag(module, RCS_GET_STATUS, RCS_AF_NEEDS_REPOSITORY) &&
        RcActionGetRepository(place, &repository, path, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
        return done(check ? 0 : 1);
    // Kept by the back end: it knows a revision of the file.
    long flags = RCS_RF_FULL_STATE;
    RCSFileEntry *entry = RcActionGetStatus(place, repository, path, &flags, nullptr);
    // An entry without a revision, or with an empty one, does not count as kept. The revision is
    // copied before the entry is freed, because the check-out below still needs it.
    bool kept = entry && entry->revision && *entry->revision;
    if (entry) {
        version = XtNewString(entry->revision ? entry->revision : "");
        RcActionFreeRepositoryContents(module, entry);
    }
    if (check)
        return done(kept ? 1 : 0);
    if (!kept)
        return done(1);
    // Either the back end is just told about the edit, or it writes the revision to the path
    // itself, which is source and working file in one here.
    int r = RcCheckAction(module, RCS_CHECKOUT, place.options)
                ? RcActionEdit(place, repository, path, nullptr, &error)
                : RcActionCheckOut(place, repository, path, path, version, nullptr, &error);
    // Success of the back end is not enough: the project file must also be writable afterwards,
    // since the caller wants to save to it. In that case there may be no error text.
    if (r != 0 || access(path, W_OK) != 0) {
        Errors errors;
        errors.add(format("Can't check out the project file ^b`%s'^b:\n", path), error, module);
        errors.show(window);
        return done(1);
    }
    return done(0);
}
