// Reading and writing the files the editor server edits, apart from any
// editing widget: only regular files within a size limit are read, and a
// save never leaves a file half written.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

// What a file on disk was at a moment: enough to tell that another
// program wrote, replaced or removed it since.
// Its change time (ctime) is compared too: a program may set the
// modification time back (touch -r, rsync -t) but not the change time.
// Where the bytes themselves were read or written, their digest is kept
// too: a file whose change time alone moved (its mode changed, as a
// check-in does, or a link was made) is the same file when its bytes are.
struct EdfStamp {
  bool exists = false;
  unsigned long long dev = 0, ino = 0;
  long long size = 0, mtime_ns = 0, ctime_ns = 0;
  bool has_digest = false;
  unsigned long long digest = 0;
};

// The stamp of the file PATH now (a symbolic link followed); one that does
// not exist has exists false.
EdfStamp EdfFileStamp(const char *path);
bool EdfSameStamp(const EdfStamp &a, const EdfStamp &b);
// Whether the file PATH, whose stamp is NOW, still holds what KNOWN says:
// the same stamp, or one whose change time alone differs while the bytes
// are those KNOWN's digest was taken of (read again to tell).
bool EdfSameFile(const char *path, const EdfStamp &now, const EdfStamp &known);

// Reads the regular file PATH into *DATA, and its stamp at that moment
// into *STAMP when given. Returns 0, or an errno value with *MESSAGE
// saying why in full ("Can't open PATH: reason"): a directory, a FIFO, a
// device or a socket is refused without being read or waited on, and so
// is a file of more than MAX_BYTES bytes.
int EdfReadFile(const char *path, size_t max_bytes, std::string *data, std::string *message,
                EdfStamp *stamp = nullptr);

// Opens the regular file PATH for reading as EdfReadFile would read it:
// 0 with the descriptor in *FD (the caller closes it) and the file's
// stamp in *STAMP when given, or an errno value with *MESSAGE as
// EdfReadFile gives it.
int EdfOpenFile(const char *path, size_t max_bytes, int *fd, std::string *message, EdfStamp *stamp = nullptr);

// What EdfWriteFile returns when the file on disk no longer matches the
// stamp it was given: another program changed, replaced or removed it
// while the save ran. Nothing was written over.
const int kEdfChangedOnDisk = 10000;

// Saves LEN bytes of DATA as the file PATH so that, whenever the save
// stops (an error, a kill, a power cut), the file holds its old text or
// the new one. The new text is written and synced in a new file beside
// the file ("PATH.tarvel-part.XXXXXX", or ".tarvel-part.XXXXXX" where a
// name that long would not fit), which takes the file's mode and
// owner and is renamed into place. A symbolic link is written through to
// its target. Where a rename would not do (the file has more hard links,
// its owner cannot be kept) the file is rewritten in place, and the
// whole new text waits beside it as "PATH.tarvel-save.IDENTITY.XXXXXX"
// (for a name too long for that, ".tarvel-save.IDENTITY.XXXXXX") until the
// file is whole, IDENTITY telling the file it was made from apart from
// any later one: its device and inode with its birth time, or where the
// file system keeps none its inode's generation; for a file with
// more hard links it waits in the user's state folder as
// "$HOME/.tarvel/saves/.tarvel-save.IDENTITY.XXXXXX" (beside the file
// where that folder cannot take it). A save killed meanwhile leaves that copy for the next
// open to offer (EdfLeftCopies), through any of the file's names. In a directory the user may not write
// the file is rewritten in place too, and its whole copy waits in the
// user's state folder ("$HOME/.tarvel/saves/HASH-NAME.tarvel-save.IDENTITY.XXXXXX",
// HASH naming the file's path) instead; where not even that folder can take
// it, the save is refused and the file left as it was. While the file is
// rewritten in place, from the save's last look at it to the end, another
// program's open of it waits where the kernel lends the file to the save
// alone (a write lease; SIGIO, left at its default, is ignored from then
// on). PATH is created (mode 0666 less the umask)
// when it does not exist. A file on disk of more than MAX_BYTES bytes
// (grown by another program) is refused without being read. The stamp of
// the file as saved goes to *STAMP when given. With EXPECTED, the file is
// looked at again right before it is replaced or rewritten (after the new
// text was written beside it): one that no longer matches EXPECTED is
// left alone and kEdfChangedOnDisk returned. It is looked at once more
// before the save is told done: a file replaced by a rename is exchanged
// with the new one, and put back when another program changed or
// replaced it after the last look; a write by another program while the
// file was rewritten in place (told by its close after writing) is left
// as it is. Both return kEdfChangedOnDisk. So does a save, with EXPECTED
// or not, whose name PATH no longer leads to the file written at its end
// (another file moved onto it, a symbolic link pointed elsewhere), its
// *MESSAGE saying where the text went. Returns 0, or an errno
// value with *MESSAGE ("Can't save PATH: reason").
int EdfWriteFile(const char *path, const char *data, size_t len, size_t max_bytes, std::string *message,
                 EdfStamp *stamp = nullptr, const EdfStamp *expected = nullptr);

// The whole copies of a text left beside the file PATH (or in the user's
// state folder) by saves that were
// stopped while the file was rewritten in place, newest first: the file
// may hold neither text. A copy belongs to the file it was made from, not
// to its name nor its inode number: one left by a save through another
// hard link of it is listed too, in the same folder, in the user's state
// folder or, through the record a save leaves where that folder
// could not take the copy ("$HOME/.tarvel/saves/IDENTITY.tarvel-link.XXXXXX",
// a symbolic link to the name saved through), in any other; one made
// from a file that had PATH's name or its inode number before is not.
// Into *OTHERS (when given) go, newest first, the copies that name PATH
// or its device and inode but were made from another file, or do not
// tell which (left by older saves, or on a file system that keeps
// neither birth times nor generations): they are left as they are.
// Copies of a save still running (in any process) are not listed. Part
// files of stopped saves, which were made while the file was untouched, and
// records that lead to no copy any more, are removed.
std::vector<std::string> EdfLeftCopies(const char *path, std::vector<std::string> *others = nullptr);

// TEXT made fit to show: control characters become blanks, and the text is
// cut to at most MAX bytes (never inside a UTF-8 sequence), "..." marking
// the cut.
std::string EdfBoundedText(const char *text, size_t max);

// The decimal number at the start of TEXT, clamped to [LO, HI]; LO when
// there is none.
long EdfClampNumber(const char *text, long lo, long hi);
