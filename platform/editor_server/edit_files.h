// Reading and writing the files the editor server edits, apart from any
// editing widget: only regular files within a size limit are read, and a
// save never leaves a file half written.
#pragma once

#include <stddef.h>

#include <string>

// Reads the regular file PATH into *DATA. Returns 0, or an errno value with
// *MESSAGE saying why in full ("Can't open PATH: reason"): a directory, a
// FIFO, a device or a socket is refused without being read or waited on,
// and so is a file of more than MAX_BYTES bytes.
int EdfReadFile(const char *path, size_t max_bytes, std::string *data, std::string *message);

// Writes LEN bytes of DATA to the file PATH in place, so that the file
// keeps its inode, its links, owner and mode; PATH is created (mode 0666
// less the umask) when it does not exist. A file on disk of more than
// MAX_BYTES bytes (grown by another program) is refused without being read.
// Room for the new text is reserved before the file is touched; when a
// write fails all the same the old contents are put back. While the file
// is rewritten a copy of the new text waits beside it as
// "PATH.tarvel-save.XXXXXX" (when there is room for one there), which goes
// once the file is safe; copies left by a save that was killed go with the
// next save. Returns 0, or an errno value with *MESSAGE ("Can't save PATH:
// reason").
int EdfWriteFile(const char *path, const char *data, size_t len, size_t max_bytes,
                 std::string *message);

// TEXT made fit to show: control characters become blanks, and the text is
// cut to at most MAX bytes (never inside a UTF-8 sequence), "..." marking
// the cut.
std::string EdfBoundedText(const char *text, size_t max);

// The decimal number at the start of TEXT, clamped to [LO, HI]; LO when
// there is none.
long EdfClampNumber(const char *text, long lo, long hi);
