// State of the makefile reader shared by its line reader, annotation
// reader, lexer and parser; not for callers.
#ifndef TARVEL_PROJECTDB_READER_INTERNAL_H
#define TARVEL_PROJECTDB_READER_INTERNAL_H

#include <cstdio>
#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "projectdb/pdb.h"
#include "projectdb/pdb_reader.h"

enum ReaderLexState {
    LEX_TOP,
    LEX_RULE_REST,
    LEX_FOLDER_PARENT,
    LEX_COMMANDS,
    LEX_COMMAND_CONT,
    LEX_INCLUDE_FILES,
    LEX_MACRO_VALUE,
    LEX_FOLDER_HEADER,
    LEX_FOLDER_BODY,
    LEX_VPATH_PATTERN,
    LEX_VPATH_DIRS
};

// One open input: the makefile or an included file.
struct ReaderInput {
    FILE *file = nullptr;
    bool owned = false;          // opened by an include, closed when it ends
    std::string path;
    int line = 0;
    std::deque<std::string> ahead; // raw lines read ahead, not yet handed on
    std::string buffer;            // the lexer's current text
    size_t pos = 0;
    int state = LEX_TOP;           // the start state to go back to
    bool ended = false;
    bool evaluated = false;        // the text of an $(eval), read after its line
    bool comment = false;          // the buffer stands for a comment line
    bool continued = false;        // the last line read ends in a backslash that continues it
    bool commentGoesOn = false;    // ... and is (part of) a comment line, which the next line continues
    size_t conditionDepth = 1;     // open conditionals when it began: its own must close in it
};

struct ReaderPending {
    int targetClass = PDB_CLASS_PLAIN;
    bool hasDirs = false;
    std::string sourceDir, includeDir, objectDir;
    PdbSuffixRule *rules = nullptr;
    int ruleCount = 0;
    bool hasStable = false, hasWorking = false;
    std::string stablePath, workingPath;
    bool hasInsert = false, hasDelete = false;
    std::string insertText, deleteText;
    int uniqueId = 0;
    int treeIndex = 0;
    int ideFlags = PDB_IDE_FLAGS_UNSET;
    bool hasType = false;
    std::string typeName;
    int sourceTarget = 0, parentTarget = 0;
    bool shown = false;
    bool includesFolder = false, externalFolder = false;
};

struct ReaderState {
    PdbProject *project = nullptr;
    std::vector<ReaderInput> inputs; // [0] the makefile, then one per open include
    std::vector<std::string> finished;
    std::vector<int> conditions;     // [0] the outer entry; 0 take, 1 skip, 2 skip (branch taken)
    std::vector<bool> elseSeen;      // beside conditions: its "else" was read
    // The lines of the makefile itself (numbered from 1) read as a
    // conditional's directive (ifdef ... else ... endif); a line that
    // begins with a tab is one only outside a rule.
    std::set<int> conditionalLines;
    bool defining = false;
    int defineDepth = 0;
    std::string defineHead, defineValue;
    int definitionCounter = 0;
    int state = LEX_TOP;
    std::string accumulator;
    ReaderPending pending;
    std::string names, commands;
    int lastDefined = -1;
    std::vector<std::string> deferred; // member edit lines met inside a rule, applied when it is complete
    bool seenRule = false;           // a rule of the makefile itself was read
    bool emptyRecipe = false;        // the rule being read has a command line of blanks only (or ";")
    bool commentLine = false;        // the line handed on last stands for a comment (a lone tab)
    bool parsing = false;            // PdbParseMakefile is running
    std::vector<std::string> evalQueue; // $(eval) texts waiting to be read
    std::string fatal;               // the text of an $(error): reading stops
    struct MissingInclude {
        std::string word, path, from; // as written, as looked for, the including file
        int line = 0, error = 0;
    };
    std::vector<MissingInclude> missingIncludes; // judged when the whole makefile was read
    bool askedWorkingDir = false;
    bool workingDirAllowed = false;
    int trace = 0;
};

extern ReaderState pdbReader;

// The current input (the innermost include).
inline ReaderInput &readerInput()
{
    return pdbReader.inputs.back();
}

// Next raw line of the input (CR-LF turned into LF), false at its end.
bool readerRawLine(ReaderInput &in, std::string &line);
// Raw line k (0 = next) ahead of the input without taking it; false when
// the input ends before.
bool readerPeekRaw(ReaderInput &in, size_t k, std::string &line);
// Next line to hand to the lexer, after conditionals, define blocks and
// annotations; false at the end of the current input.
bool readerNextLine(std::string &line);
// Whether an assignment operator follows at (after blanks): make reads
// "else = 1" or "export := x" as the definition of a macro so named.
bool readerAssignsAt(std::string_view line, size_t at);
// Directive keyword of a line (without leading white space), or "" (also
// for a line that assigns to a macro named like one).
std::string readerDirectiveOf(const std::string &line);
// Follows line through conditionals as the reader does, on a stack of its
// own (entry 0 the outer state; 0 take, 1 skip, 2 skip with a branch taken
// already), for a look ahead: true when the line was a conditional.
bool readerFollowConditional(std::vector<int> &stack, const std::string &line);

void readerApplyPendingToTarget(PdbTarget *t);
// Remembers the macros and targets made since the counts were taken as
// defined by an included file (nothing when the makefile itself is read).
void readerNoteIncluded(int macroCount, int targetCount);
// Adds one line to what a rewrite of the makefile cannot keep (once).
void readerNoteLoss(const std::string &what);
// Applies the member edit annotations deferred while a rule was read.
void readerFlushDeferred();
void readerClearPending();

#endif
