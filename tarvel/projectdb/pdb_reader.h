/* The makefile reader: turns a project makefile (annotated or plain GNU
 * make) into the macros, suffix rules, targets, VPATH entries and folders
 * of a PdbProject.
 *
 * Layers: a line reader (carriage returns, conditionals, "define" blocks,
 * annotation lines), the annotation reader, a lexer with start states that
 * also resolves "include" lines, and the parser whose actions create the
 * objects. The reader's state is process-wide: one makefile is read at a
 * time. Reading never writes a file and never runs a command.
 */
#ifndef TARVEL_PROJECTDB_PDB_READER_H
#define TARVEL_PROJECTDB_PDB_READER_H

#include <stdio.h>

#include "projectdb/pdb_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the project and the opened makefile current and resets the lexer
 * (start state, conditional stack, include depth, line number, finished
 * includes) and the pending annotation state. The file stays the caller's:
 * it is read, never closed, by the reader. */
void PdbStartReader(PdbProject *project, FILE *file);

/* Reads the whole input started with PdbStartReader. 0 when everything was
 * read; 1 on failure with pdbError set (512 for a syntax error, the errno
 * value of a mandatory include that could not be opened, 519 when the
 * interrupt procedure asked to stop) and the error detail holding the file
 * and line. The objects read so far stay in the project. */
int PdbParseMakefile(void);

/* The next token for the parser (token numbers below); its text is
 * available through PdbTokenText until the next call. 0 at the end of the
 * input. */
int PdbLexMakefile(void);
const char *PdbTokenText(void);

/* The lexer's input function: places at most one line of file (after the
 * conditionals, define blocks and annotations were handled) into buffer;
 * the number of characters placed, 0 at the end of the file. */
int PdbReadLine(char *buffer, int size, FILE *file);

/* Interprets one annotation line (with its newline): acts at once or keeps
 * a pending value for the next definition. */
void PdbReadAnnotation(const char *line);

/* Frees the pending texts, clears names and commands and the definition
 * counter. */
void PdbResetPending(void);

/* 1 when the two arguments of an ifeq/ifneq line (the text after the
 * keyword) are equal after expansion with the project's macros and removal
 * of all white space; 0 otherwise (also for a malformed argument). */
int PdbCompareCondition(PdbProject *project, const char *text);

/* Convenience for callers that hold a path: opens the file, reads it with
 * PdbStartReader and PdbParseMakefile, closes it. 0, 1 as
 * PdbParseMakefile; 1 with the errno value in pdbError when the file
 * cannot be opened. Does nothing after the parse (no folder resolution, no
 * VPATH expansion): that is the opener's job. */
int PdbReadMakefile(PdbProject *project, const char *path);

/* Line number of the line the reader handed on last (1 for the first line
 * of the current file) and the path of the current file ("" for the
 * makefile given as an open file without a name). */
int PdbReaderLine(void);

/* 1 when DIR may be the project's working directory: it lies inside the
 * project directory (links resolved), it is the program's own default
 * working directory of the project (pdbEditorHooks.defaultWorkingDir), or
 * the user agreed to it when asked (once per reading); else 0. */
int PdbWorkingDirAgreed(PdbProject *project, const char *dir);
const char *PdbReaderFile(void);

/* Token numbers. */
enum PdbMakefileToken {
    PDB_TOK_ERR = 257,
    PDB_TOK_VPATH_EXT = 258,
    PDB_TOK_VPATH_END = 259,
    PDB_TOK_VPATH_PATTERN = 260,
    PDB_TOK_WORD = 261,
    PDB_TOK_LINE = 262,
    PDB_TOK_LINE_LIST = 263,
    PDB_TOK_LINE_LIST_STOP = 264,
    PDB_TOK_MACRO_LINE = 265,
    PDB_TOK_CREATE_MACROS = 266,
    PDB_TOK_ADD_TO_MACROS = 267,
    PDB_TOK_DOUBLE_COLON = 268,
    PDB_TOK_COLON = 269,
    PDB_TOK_CONTINUE = 270,
    PDB_TOK_NL = 271,
    PDB_TOK_TARGET = 272,
    PDB_TOK_MACROS = 273,
    PDB_TOK_MACRO_EXPR = 274,
    PDB_TOK_SUFFIXES = 275,
    PDB_TOK_FOLDER = 276,
    PDB_TOK_FOLDER_NAME = 277,
    PDB_TOK_VPATH_DIR = 278
};

/* Include nesting limit. */
#define PDB_MAX_INCLUDE_DEPTH 56

#ifdef __cplusplus
}
#endif

#endif
