// The model of the difference and merge program: two files as lines, the
// differences between them as found by the system's `diff`, and the merged
// text built from a choice per difference. Knows nothing of windows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// One difference: LEFTCOUNT lines of the left file from LEFTSTART stand
// where RIGHTCOUNT lines of the right file from RIGHTSTART do (0-based; a
// count of 0 means the lines are missing on that side and the start is
// the line they would come before).
struct DtHunk {
    int leftStart = 0, leftCount = 0;
    int rightStart = 0, rightCount = 0;
    int choice = 0; // one of DtChoice
};

enum DtChoice { DT_UNDECIDED = 0, DT_LEFT = 1, DT_RIGHT = 2, DT_BOTH = 3 };

// A file's text in one buffer and where its lines start: line I is the
// bytes from STARTS[I] to STARTS[I + 1], its line end ("\n") included; the
// last line may lack one. Bytes are kept as they are, NUL bytes included,
// and one NUL follows the text. Filled in steps by DtOpenFile and
// DtReadSome, or at once by DtReadLines.
struct DtFile {
    char *data = nullptr;     // malloc'd; SIZE bytes read so far, then a NUL
                              // (a reader may free it once it needs only STARTS)
    size_t size = 0, room = 0;
    std::vector<size_t> starts{0};
    int fd = -1;              // open while there is more to read
    off_t expected = 0;       // the file's size when it was opened
    DtFile() = default;
    DtFile(const DtFile &) = delete;
    DtFile &operator=(const DtFile &) = delete;
    DtFile(DtFile &&other) noexcept { *this = std::move(other); }
    DtFile &operator=(DtFile &&other) noexcept;
    ~DtFile();
    size_t lines() const { return starts.size() - 1; }
    std::string_view line(size_t i) const { return {data + starts[i], starts[i + 1] - starts[i]}; }
};

// Opens PATH for reading into FILE (emptied first); "" and "-" are an
// empty file with nothing to read. Reads nothing yet. Returns false and
// sets ERR (the system's reason) when the file cannot be opened.
bool DtOpenFile(const std::string &path, DtFile &file, std::string &err);

// Reads up to MAX more bytes of FILE and finds the lines in them. Returns
// 1 while there is more to read, 0 when the file is read whole (it is then
// closed), -1 with ERR set when reading fails.
int DtReadSome(DtFile &file, size_t max, std::string &err);

// DtOpenFile and DtReadSome until the end.
bool DtReadLines(const std::string &path, DtFile &file, std::string &err);

// The memory, in bytes, that comparing two files of LEFTBYTES and
// RIGHTBYTES holding LINES lines together needs: this program's copy and
// display of both (in the character type's locale), and the `diff` it runs.
uint64_t DtMemoryNeed(uint64_t leftBytes, uint64_t rightBytes, uint64_t lines);

// The memory this process may take: the least of its address space and
// data limits (RLIMIT_AS, RLIMIT_DATA), the memory the system has
// available (MemAvailable of MEMINFO) and TARVEL_DIFF_MEMORY_LIMIT in the
// environment (bytes, or a number with K, M or G), each where it is set.
// WHAT names the one that is least. UINT64_MAX when none is known.
uint64_t DtMemoryLimit(std::string &what, const char *meminfo = "/proc/meminfo");

// The most bytes a side may have for its text window to hold it, where
// the locale's characters take CHARSIZE bytes in the window (1 where they
// are single bytes, else the size of a wide character). The window counts
// characters in an int and keeps CHARSIZE bytes of each, so a side's
// characters times CHARSIZE stay below 2^31 (past that Motif's text
// overflows: a crash in UTF-8 past 2^29 characters, a replace that never
// ends past 2^31 bytes in the C locale); a file's bytes bound its
// characters, and some room is kept.
uint64_t DtTextLimit(unsigned charSize);

// The bytes a character takes in a text window in the current locale.
unsigned DtTextCharSize();

// "" when a side of BYTES fits in the text window's LIMIT; otherwise the
// message that refuses it, naming the file, its size and the limit.
std::string DtTextRefusal(const std::string &path, uint64_t bytes, uint64_t limit);

// "" when the pair fits in LIMIT (named WHAT); otherwise the message that
// refuses it, with both sizes, the memory needed and the limit.
std::string DtMemoryRefusal(const std::string &left, uint64_t leftBytes, const std::string &right,
                            uint64_t rightBytes, uint64_t lines, uint64_t limit, const std::string &what);

// Parses the "normal" output of `diff` (lines like "3,5c3", "7a8,9",
// "2d1"; the quoted lines are skipped) into HUNKS. Returns false on a line
// it cannot read.
bool DtParseNormalDiff(const std::string &output, std::vector<DtHunk> &hunks);

// Starts `diff -a -- LEFT RIGHT` without a shell ("" or "-" compared as an
// empty file) with its output on the pipe *OUT (close-on-exec). Returns
// its process id, or -1 with ERR set.
pid_t DtStartDiff(const std::string &left, const std::string &right, int *out, std::string &err);

// Waits for the diff PID that wrote OUTPUT and fills HUNKS. Returns false
// and sets ERR when diff could not run or reports trouble (exit status 2).
bool DtFinishDiff(pid_t pid, const std::string &output, std::vector<DtHunk> &hunks, std::string &err);

// DtStartDiff, its whole output read, then DtFinishDiff.
bool DtRunDiff(const std::string &left, const std::string &right, std::vector<DtHunk> &hunks,
               std::string &err);

// The merged text: the lines both files share, and for each hunk the side
// its choice takes (both: left, then right). Every hunk must be decided.
std::string DtMerge(const DtFile &left, const DtFile &right, const std::vector<DtHunk> &hunks);

// Writes TEXT to PATH through a temporary file in the same directory that
// is renamed over PATH after a complete write (the old file's mode kept).
// Returns false and sets ERR when any step fails; PATH is then unchanged.
bool DtWriteFile(const std::string &path, const std::string &text, std::string &err);
