// The model of the difference and merge program: two files as lines, the
// differences between them as found by the system's `diff`, and the merged
// text built from a choice per difference. Knows nothing of windows.
#pragma once
#include <string>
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

// A file's lines, each with its line end ("\n") as read; the last line may
// lack one. Bytes are kept as they are, NUL bytes included.
typedef std::vector<std::string> DtLines;

// Reads PATH into LINES; "" and "-" are an empty file. Returns false and
// sets ERR (the system's reason) when the file cannot be read.
bool DtReadLines(const std::string &path, DtLines &lines, std::string &err);

// Parses the "normal" output of `diff` (lines like "3,5c3", "7a8,9",
// "2d1"; the quoted lines are skipped) into HUNKS. Returns false on a line
// it cannot read.
bool DtParseNormalDiff(const std::string &output, std::vector<DtHunk> &hunks);

// Runs `diff -a -- LEFT RIGHT` without a shell ("" or "-" compared as an
// empty file) and fills HUNKS. Returns false and sets ERR when diff cannot
// run or reports trouble (exit status 2).
bool DtRunDiff(const std::string &left, const std::string &right, std::vector<DtHunk> &hunks,
               std::string &err);

// The merged text: the lines both files share, and for each hunk the side
// its choice takes (both: left, then right). Every hunk must be decided.
std::string DtMerge(const DtLines &left, const DtLines &right, const std::vector<DtHunk> &hunks);

// Writes TEXT to PATH through a temporary file in the same directory that
// is renamed over PATH after a complete write (the old file's mode kept).
// Returns false and sets ERR when any step fails; PATH is then unchanged.
bool DtWriteFile(const std::string &path, const std::string &text, std::string &err);
