/* The editor's document: lines kept in blocks of 92 records, each line with
 * its text, coloured segments, the language module's state at its start, a
 * stable id, bookmark and collapse depth; the loader and writer of texts;
 * the colouring driver and smart indentation.  Knows nothing of drawing:
 * the views reach it through opaque view pointers and a table of view
 * procedures that the widget installs (BeditorSetViewAccess). */
#ifndef LIBBREV_WIDGET_BEDITOR_DOC_H
#define LIBBREV_WIDGET_BEDITOR_DOC_H

#include "brev_langs/brev_langs.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  BEDITOR_BLOCK_LINES = 92,
  BEDITOR_SEGMENT_MAX_COLUMN = 2000,
  BEDITOR_LINE_MAX_SEGMENTS = 2047 /* more are cut to the first 2046 and the end marker */
};

/* Document flags. */
enum {
  BEDITOR_DOC_SELECTION = 0x01,
  BEDITOR_DOC_BLOCK_SELECTION = 0x02,
  BEDITOR_DOC_MODIFIED = 0x04,
  BEDITOR_DOC_COLOUR_VALID = 0x08,
  BEDITOR_DOC_COLOUR_DONE = 0x10,
  BEDITOR_DOC_CRLF = 0x20,
  BEDITOR_DOC_LOADED = 0x40
};

/* Line flags. */
enum {
  BEDITOR_LINE_REDRAW = 0x01,
  BEDITOR_LINE_REDRAW_REST = 0x02,
  BEDITOR_LINE_RECOLOUR = 0x04,
  BEDITOR_LINE_TYPED = 0x08,       /* text typed by the user, not yet coloured:
                                      the only lines colouring may indent */
  BEDITOR_LINE_CHANGED = 0x10,
  BEDITOR_LINE_INDENT_PENDING = 0x20,
  BEDITOR_LINE_INDENTED = 0x40,
  BEDITOR_LINE_HOLE = 0x80
};

/* Indentation features of the language module (BeditorSetLanguage takes
 * them from its description); re-indentation needs the module's feature
 * and the view's setting of the same name. */
enum {
  BEDITOR_MODULE_SMART_INDENT = 0x01,
  BEDITOR_MODULE_AUTO_INDENT = 0x02
};

/* How the loaded text ended, so that writing gives back the same bytes. */
enum {
  BEDITOR_TAIL_EOL_AFTER_LAST = 0x01, /* no empty line was added after a final newline */
  BEDITOR_TAIL_NO_FINAL_EOL = 0x02    /* the empty last line stands for no final newline */
};

/* Start column in bits 0-10, colour class in bits 11-15. */
typedef unsigned short BeditorSegment;

static inline int BeditorSegmentStart(BeditorSegment s) { return s & 0x7ff; }
static inline int BeditorSegmentClass(BeditorSegment s) { return s >> 11; }
static inline BeditorSegment BeditorMakeSegment(int start, int cls)
{
  if (start >= BEDITOR_SEGMENT_MAX_COLUMN || start < 0)
    start = 0;
  return (BeditorSegment)((start & 0x7ff) | ((cls & 31) << 11));
}

/* A line record, 16 bytes.  A line holds any bytes, NUL included: its text
 * is `length` bytes, followed by a NUL that is not part of it (so that text
 * without NULs may still be read as a C string).  Its segments are stored
 * just before its text, in one piece with it (BeditorLineSegments,
 * BeditorLineSegCount): the start column of the end marker, which stands
 * for the text length anyway, holds their count.  The pieces of loaded lines
 * live in their block's pool, a piece set later is its own malloc'd memory.
 * So text and segments are changed only through the line procedures
 * (BeditorSetLineText, BeditorSetLineSegments, BeditorSetLineContent),
 * never by writing the pointer.  What few lines carry is kept beside the
 * record, made only when used: the old indentation, bookmark, hiding word,
 * collapse depth and the marks of the difference display
 * (BeditorGetOldIndent, BeditorGetBookmark, BeditorGetHideWord,
 * BeditorGetCollapseDepth, BeditorGetLineFlags2, BeditorGetLineFrame), and
 * the line id (BeditorGetLineId).  The language state at the start of the
 * line is kept by its block (BeditorGetLineState): lines mostly share
 * their states with the lines around them. */
typedef struct BeditorLine {
  char *text;                 /* length bytes and a NUL, never NULL in use */
  unsigned int length;        /* bytes of text, NULs included */
  unsigned short level;
  unsigned char flags;
  unsigned char startClass : 5; /* colour class in force at the start */
  unsigned char hidden : 1;     /* collapse depth above 0 */
  unsigned char blockState : 2; /* 0 none, 1 collapsed head, 2 expanded head */
} BeditorLine;

/* The number of a line's segments, the last one the end marker (0 for a
 * line not coloured yet: then a zero word stands before its text). */
static inline int BeditorLineSegCount(const BeditorLine *l)
{
  return l->text ? ((const BeditorSegment *)(const void *)l->text)[-1] & 0x7ff : 0;
}

/* The segments of a line (BeditorLineSegCount of them, just before the
 * text).  The start stored in the end marker is the count, not a column:
 * read the text length instead, as for every end marker. */
static inline BeditorSegment *BeditorLineSegments(const BeditorLine *l)
{
  return l->text ? (BeditorSegment *)(void *)l->text - BeditorLineSegCount(l) : (BeditorSegment *)0;
}

/* Whether a line is hidden by a collapsed block (collapse depth above 0). */
static inline int BeditorLineHidden(const BeditorLine *l)
{
  return l->hidden;
}

/* What few lines carry: kept in an array beside the block's records, made
 * when a line of the block first needs it. */
typedef struct BeditorLineExtra {
  char *oldIndent;            /* leading blanks when first coloured, or NULL (see ownIndent) */
  void *hideWord;             /* used by the hiding of lines */
  unsigned short bookmark;    /* bookmark number, 0 = none */
  unsigned char collapse;     /* collapsed blocks hiding the line */
  unsigned char flags2;       /* difference display: 0x01 spread line */
  unsigned char frame;        /* difference display frame mark, 0..4 */
} BeditorLineExtra;

/* A block of line records.  Blocks hold BEDITOR_BLOCK_LINES records,
 * except the last block of a loaded text, which is cut to the lines it
 * holds (capacity); a full block of either kind splits when a line is
 * inserted into it. */
typedef struct BeditorLineBlock {
  struct BeditorLineBlock *next;
  struct BeditorLineBlock *prev;
  unsigned short count;
  unsigned short hidden;
  unsigned short capacity;    /* records the block has room for */
  unsigned short looseSince;  /* pieces made outside the pool since the last tidy */
  unsigned int poolSize;      /* bytes in textPool */
  unsigned int ordinal;       /* place in the document's line index (the store's own) */
  char *textPool;             /* segments and texts of the block's lines, end to end */
  unsigned char *packed;      /* the pool and the line records deflated while the block is away from
                                 every view, or NULL: then textPool and lines are NULL; the store's
                                 line procedures give out lines only of blocks that are not packed
                                 (BeditorPackFarBlocks) */
  BeditorLineExtra *extra;    /* BEDITOR_BLOCK_LINES entries, or NULL */
  unsigned int *ids;          /* line ids, BEDITOR_BLOCK_LINES entries, or NULL */
  void **states;              /* the language states of the lines, each once (the store's own);
                                 NULL while they are packed */
  unsigned char *packedStates; /* while the block is packed and the module packs states: its
                                  stateCount states as the module's bytes, deflated, or NULL */
  unsigned char stateCount;   /* entries of states in use, some perhaps by no line */
  unsigned char stateRoom;    /* entries states has room for */
  unsigned char stateOwner;   /* 1 + the one line that holds the last entry, 0 unknown */
  unsigned char unpackable;   /* packing was tried and not worth it; cleared when the block changes */
  unsigned char clearedFlags; /* line flags cleared while packed: taken off the records at unpacking */
  unsigned char stateAt[BEDITOR_BLOCK_LINES]; /* per line: 1 + its entry in states, 0 none */
  unsigned char ownIndent[(BEDITOR_BLOCK_LINES + 7) / 8]; /* per line (bit): its old indentation is its
                                                             own leading blanks, not copied yet */
  BeditorLine *lines;         /* capacity records (BeditorNewRecords), NULL while packed */
} BeditorLineBlock;

typedef struct BeditorSelection {
  int startLine, endLine;
  unsigned short startColumn, endColumn;
  int leftX, rightX;
} BeditorSelection;

struct BeditorLineIndex;

typedef struct BeditorDoc {
  BeditorLineBlock *first;
  struct BeditorLineIndex *lineIndex; /* the store's own: line numbers of the blocks */
  BeditorSegment *segBuffer;
  int segCapacity;
  int firstDirty;          /* number of the earliest dirty line, 0 = none */
  int colourFront;         /* the driver's own: where a stopped full run goes on */
  void *collapsed;
  BeditorSelection selection[2];
  int anchorLine;
  unsigned short anchorColumn;
  int goalX;
  void *undo, *redo;
  int undoDepth;
  void **views;
  int viewCount;
  int refCount;
  void *parserContext;
  ParserOutliningProc outliningProc;
  ParserFreeStateProc freeStateProc;
  ParserCompareStateProc compareStateProc;
  ParserLineInfoProc lineInfoProc;
  ParserNavigateProc funcListNavigateProc;
  ParserInitProc initParserProc;
  ParserSwitchProc switchParserProc;
  char *parserParameters;
  ParserDestroyProc destroyParserProc; /* releases the context with the document */
  unsigned char moduleIndent; /* BEDITOR_MODULE_*: indentation the module declares */
  unsigned char viMoving;
  unsigned char flags;
  unsigned char loadTail; /* BEDITOR_TAIL_* */
  unsigned char packAway; /* set by hosts that show the document: a long text is loaded packed
                             past its first lines (see BeditorPackFarBlocks) */
  int unpackedBlocks; /* blocks unpacked since the last packing pass */
  /* the module's packing of line states (BeditorSetLanguage and the widget's
     set-up take it from the description), or NULL: packed blocks then keep
     their states as they are */
  const ServiceStatePackingRec *statePacking;
  /* how the loaded text indents (the loader reads it from the leading white
     space of its lines): columns per level, 0 when the text shows none (the
     view's settings then hold), and whether whole tab stops are tabs */
  unsigned char indentStep;
  unsigned char indentTabs;
} BeditorDoc;

/* What the store needs to know of a view (a widget). */
typedef struct BeditorViewSettings {
  unsigned char contextOutlining, smartIndent, autoIndent, incrementalIndent;
  unsigned char dumbIndent, showTabs, diffModeOn;
  int expandLeadingTabs;
} BeditorViewSettings;

typedef struct BeditorViewAccess {
  void (*getSettings)(void *view, BeditorViewSettings *out);
  /* cursor as a 1-based line number and a 0-based column */
  void (*getCursor)(void *view, int *line, int *column);
  void (*setCursor)(void *view, int line, int column);
} BeditorViewAccess;

/* Installs the view procedures (process-wide); NULL removes them.  Without
 * them every view counts as having all settings off and no cursor. */
void BeditorSetViewAccess(const BeditorViewAccess *access);
/* Settings of a view (all zero without view procedures or view). */
void BeditorGetViewSettings(void *view, BeditorViewSettings *out);

/* Collapsed blocks, a list of the document sorted by first line. */
typedef struct BeditorCollapsedBlock {
  int first, last;   /* 1-based; the head and the last line hidden */
  char label[80];    /* at most 79 characters */
  int collapsed;     /* 1 collapsed, 0 expanded */
  struct BeditorCollapsedBlock *next;
} BeditorCollapsedBlock;
/* Defines the block starting at `first` (or redefines it: last line and
   label); NULL when last is not after first. */
BeditorCollapsedBlock *BeditorDefineBlock(BeditorDoc *doc, int first, int last, const char *label);
/* Collapses (hides the lines after the head) or expands a block. */
void BeditorSetBlockCollapsed(BeditorDoc *doc, BeditorCollapsedBlock *block, int collapse);
/* Follows an insertion (delta 1) before line `number` or the removal
   (delta -1) of that line; blocks left empty are deleted. */
void BeditorShiftBlocks(BeditorDoc *doc, int number, int delta);
void BeditorFreeBlocks(BeditorDoc *doc);

/* Line store.  Line pointers stay valid only until the next insertion or
 * removal (records move within and between blocks); keep line numbers
 * across edits.  "hint" optionally remembers the block of the last line
 * walked.  A line that is not in the document aborts the process. */
/* The following / preceding line, NULL past either end. */
BeditorLine *NextLine(BeditorDoc *doc, BeditorLine *line, BeditorLineBlock **hint);
BeditorLine *PrevLine(BeditorDoc *doc, BeditorLine *line, BeditorLineBlock **hint);
/* Line by 1-based number / by number among lines with collapse depth 0;
 * NULL out of range. */
BeditorLine *GetLineByNumber(BeditorDoc *doc, int number);
BeditorLine *GetLineByVisibleNumber(BeditorDoc *doc, int number);
/* The next visible line; adds one to *number per line passed and calls
 * visitor for each hidden one; NULL at the end (*number then unchanged). */
typedef void (*BeditorHiddenVisitor)(BeditorDoc *doc, BeditorLine *line, int number, void *arg);
BeditorLine *NextVisibleLine(BeditorDoc *doc, BeditorLine *line, int *number,
                             BeditorLineBlock **hint, BeditorHiddenVisitor visitor, void *arg);
BeditorLine *BeditorLastLine(BeditorDoc *doc);
BeditorLine *BeditorLastVisibleLine(BeditorDoc *doc);
int BeditorLineNumber(BeditorDoc *doc, BeditorLine *line);
int BeditorLineVisibleNumber(BeditorDoc *doc, BeditorLine *line);
int BeditorLineCount(BeditorDoc *doc);
/* Bytes of the line's text (0 for NULL). */
int BeditorGetLineLength(BeditorLine *line);
BeditorLine *BeditorFindLineById(BeditorDoc *doc, int id);
/* Inserts a zeroed record after `after` (first when NULL); a full block is
 * split.  Returns the record, owned by the document. */
BeditorLine *GetFreeLine(BeditorDoc *doc, BeditorLine *after);
/* Removes a record whose text (BeditorFreeString), segments and state the
 * caller has freed; its old indentation is freed here.  An emptied block
 * goes to the process-wide pool. */
void BeditorReleaseLine(BeditorDoc *doc, BeditorLine *line);
/* Adds one to (hide) or takes one from the collapse depth of first..last. */
void BeditorCollapseLines(BeditorDoc *doc, BeditorLine *first, BeditorLine *last, int hide);
/* Number of blocks holding exactly one line. */
int check_blocks(BeditorDoc *doc);
/* Makes a line after `after` (first when NULL) holding a copy of `text` up
 * to its first newline, marked redraw and re-colour (and changed once the
 * document is loaded). */
BeditorLine *BeditorNewLine(BeditorDoc *doc, const char *text, BeditorLine *after);
/* The same with a text of `length` bytes (NULs included) taken whole. */
BeditorLine *BeditorNewLineBytes(BeditorDoc *doc, const char *text, size_t length,
                                 BeditorLine *after);
/* Removes a line: its state goes to freeStateProc with its number, so that
 * the module moves the function ranges below it; then its text, segments
 * and old indentation are freed and the record released. */
void BeditorFreeLine(BeditorDoc *doc, BeditorLine *line);
/* Records the earliest dirty line; NULL clears it. */
void BeditorMarkDirty(BeditorDoc *doc, BeditorLine *line);
/* Numbers all lines from 1. */
void XmBeditorRefreshLineIds(BeditorDoc *doc);
/* Blocks on the process-wide free list (a consistency aid). */
int BeditorFreeBlockCount(void);

/* Replaces a line's segments with `count` copied from `segments` (which may
 * be the line's own); the text stays. */
void BeditorSetLineSegments(BeditorDoc *doc, BeditorLine *line, const BeditorSegment *segments, int count);
/* Replaces a line's segments and text at once (either may be the line's
 * own); flags are left alone. */
void BeditorSetLineContent(BeditorDoc *doc, BeditorLine *line, const BeditorSegment *segments,
                           int count, const char *text, size_t length);
/* The language state stored with a line (NULL for none), and a new one
 * stored in its place; the store never frees a state itself here. */
void *BeditorGetLineState(BeditorDoc *doc, BeditorLine *line);
void BeditorSetLineState(BeditorDoc *doc, BeditorLine *line, void *state);
/* Bookmark number of a line, 0 for none. */
int BeditorGetBookmark(BeditorDoc *doc, BeditorLine *line);
void BeditorSetBookmark(BeditorDoc *doc, BeditorLine *line, int bookmark);
/* Stable id of a line (24 bits), 0 for none. */
int BeditorGetLineId(BeditorDoc *doc, BeditorLine *line);
void BeditorSetLineId(BeditorDoc *doc, BeditorLine *line, int id);
/* Number of collapsed blocks that hide a line (BeditorCollapseLines). */
int BeditorGetCollapseDepth(BeditorDoc *doc, BeditorLine *line);
/* Marks of the difference display: flags2 (0x01 spread line) and the frame
 * mark (0 none, 1 top, 2 bottom, 3 single-line frame, 4 middle). */
int BeditorGetLineFlags2(BeditorDoc *doc, BeditorLine *line);
void BeditorSetLineFlags2(BeditorDoc *doc, BeditorLine *line, int flags2);
int BeditorGetLineFrame(BeditorDoc *doc, BeditorLine *line);
void BeditorSetLineFrame(BeditorDoc *doc, BeditorLine *line, int frame);
/* Segment arrays of other users: realloc / malloc family; the first
 * argument is not used. */
BeditorSegment *AllocateSegments(BeditorDoc *doc, BeditorSegment *segments, int count, int oldCount);
void ShiftSegments(BeditorDoc *doc, BeditorSegment *segments, int by, int count);
void ReleaseSegments(BeditorDoc *doc, BeditorSegment *segments);
/* Strings (malloc family), for texts on their way into lines.  A line's own
 * text is changed only through the line procedures above and below.  The
 * pieces of a block's lines are repacked into its pool when lines are set,
 * coloured, inserted or removed: like line pointers, text pointers of other
 * lines are not kept across such a change. */
char *BeditorGetString(BeditorDoc *doc, size_t size);
/* A malloc'd copy of `length` bytes of text (NULs included) and a NUL;
 * NULL for NULL text. */
char *BeditorDupString(BeditorDoc *doc, const char *text, size_t length);
/* Resizes a line text to `size` bytes, keeping what fits of the old bytes. */
char *BeditorReallocString(BeditorDoc *doc, char *text, size_t size);
void BeditorFreeString(BeditorDoc *doc, char *text);
/* Old indentation of a line (NULL until made, see smart indentation)
 * and the word used by the hiding of lines; owned by the document. */
char *BeditorGetOldIndent(BeditorDoc *doc, BeditorLine *line);
/* Whether a line's old indentation is its own leading blanks (an unchanged
   line: BeditorGetOldIndent would give a copy of them). */
int BeditorHasOwnOldIndent(BeditorDoc *doc, BeditorLine *line);
void *BeditorGetHideWord(BeditorDoc *doc, BeditorLine *line);
void BeditorSetHideWord(BeditorDoc *doc, BeditorLine *line, void *word);
/* Replaces a line's text with a copy of `length` bytes (NULs included):
 * two plain segments, flags redraw and re-colour (and changed once the
 * document is loaded).  It does not mark the line typed: the editing
 * actions that stand for typing add BEDITOR_LINE_TYPED themselves. */
void BeditorSetLineText(BeditorDoc *doc, BeditorLine *line, const char *text, size_t length);
/* Frees every line (text, segments, old indentation, state) and pools all
 * blocks; the document then has no line record. */
void FreeDocHeaps(BeditorDoc *doc);
/* Allocations that also count the requested bytes, reallocations and frees
 * process-wide (first argument not used); freed with BeditorFree. */
void *BeditorMalloc(void *context, size_t size);
void *BeditorCalloc(void *context, size_t count, size_t size);
void *BeditorRealloc(void *context, void *p, size_t size);
void BeditorFree(void *context, void *p);
char *BeditorStrdup(void *context, const char *text);
/* Prints nothing and returns 0. */
int PrintHeapStatistic(void);

/* Loader. */
typedef struct BeditorLoader BeditorLoader;
/* Starts loading at the first record: the lines the document had are freed
 * (it is normally empty); the loader is freed by BeditorStopLoad. */
BeditorLoader *BeditorStartLoad(BeditorDoc *doc, void *view);
/* Appends the lines of one chunk; a line may run over chunk ends, also
 * between the CR and LF of a CR LF. */
void BeditorLoadString(BeditorDoc *doc, const char *text, int length, BeditorLoader *loader);
/* Finishes the last line and frees the loader: the line after a final
 * newline becomes an empty last line; a text without a final newline gets
 * one too, which writing leaves out (no line is added in difference
 * mode).  Records of older contents are dropped; the next colouring run
 * is a full one. */
void BeditorStopLoad(BeditorDoc *doc, BeditorLoader *loader);
/* Loads a whole file in chunks of `chunk` bytes (0: 65536) into an empty
 * document; returns 0, or an errno value. */
int BeditorLoadFile(BeditorDoc *doc, void *view, const char *path, size_t chunk);
/* Writes the text to a file descriptor exactly as loaded (line ends as the
 * CR LF flag says, final newline as loaded); returns 0 or an errno value. */
int BeditorWriteDoc(BeditorDoc *doc, int fd);
/* Writes the text to the file `path` names; returns 0 or an errno value.
 * A file the user may not write (read-only, or another user's) is refused
 * with EACCES, whatever the directory allows.  A file of our own with one
 * name is replaced atomically by a temporary file beside it; a file with
 * several hard links, or of an owner a new file cannot get, is rewritten in
 * place after a complete copy of the new text was made beside it.  A
 * symbolic link stays a link (a dangling one gets its target made).
 * Temporary files are hidden files ".NAME.tarvel-save-XXXXXX"; those that a
 * stopped save left behind are removed by the next save of the file. */
int BeditorSaveFile(BeditorDoc *doc, const char *path);
/* The whole text as one malloc'd string (caller frees with free), its length
 * in *length. */
char *BeditorDocText(BeditorDoc *doc, size_t *length);

/* Documents and views.  A document is freed (lines, parser states, parser
 * context) when its last view leaves and no other reference holds it. */
/* A document shown by `view`: one reference, one empty line. */
BeditorDoc *BeditorCreateDocForView(void *view);
/* A document without view or line, held by its maker (one reference). */
BeditorDoc *XmBeditorCreateDoc(void);
/* Drops the maker's reference; returns the new count. */
int XmBeditorDestroyDoc(BeditorDoc *doc);
/* Adds / removes a view (and a reference); a document without lines gets
 * its first line when shown, and the view's cursor goes to line 1. */
void BeditorAttachView(BeditorDoc *doc, void *view);
void BeditorDetachView(BeditorDoc *doc, void *view);
/* The view after `view` in the list, cyclically; the first when not found. */
void *BeditorNextView(BeditorDoc *doc, void *view);
/* Gives a document without lines its first line; the view's cursor goes
 * to its start. */
void BeditorEnsureLine(BeditorDoc *doc, void *view, const char *text);
void BeditorSetProcs(BeditorDoc *doc, ParserOutliningProc outlining,
                     ParserFreeStateProc freeState, ParserCompareStateProc compare,
                     ParserLineInfoProc lineInfo, ParserNavigateProc navigate,
                     ParserInitProc init, ParserSwitchProc switchParser,
                     char *parameters);
/* Sets the procedures of a description (all NULL for NULL) and, when it has
 * one, makes the document's parser context. */
void BeditorSetLanguage(BeditorDoc *doc, const ParserDescription *d, char *parameters);
/* Frees every line state through freeStateProc (line 0) and clears the
 * colouring flags, so that the next run is full. */
void XmBeditorFreeParserInfo(BeditorDoc *doc);

/* Packing of blocks away from the views: the pool of a block (its lines'
 * segments and texts) is deflated, and so are its lines' language states
 * where the module packs them (statePacking); the block is unpacked again when one
 * of its lines is asked for (NextLine, GetLineByNumber and every other
 * procedure that gives out a line), so callers never see a packed line.
 * A pass packs at most `budget` blocks (0: no limit) that lie more than
 * BeditorPackMargin lines from the lines first..last (1-based) and from
 * every view's cursor; the first and last block stay unpacked.  Run it
 * only where nobody holds line or text pointers (a work procedure): line
 * records stay, but the texts of the blocks it packs move.  Returns 1 while
 * blocks that could be packed are left. */
int BeditorPackFarBlocks(BeditorDoc *doc, int first, int last, int budget);
/* Clears `flags` on every line; packed blocks stay packed. */
void BeditorClearLineFlags(BeditorDoc *doc, unsigned char flags);
/* Whether enough blocks were unpacked since the last pass for another. */
int BeditorPackingDue(BeditorDoc *doc);
/* Blocks packed now (a consistency and measuring aid). */
int BeditorPackedBlockCount(BeditorDoc *doc);

/* Colouring driver: one run over the document as `view` sees it; returns
 * the number of lines whose end the module reported (lines scanned). */
int BeditorColourDocument(BeditorDoc *doc, void *view);
/* Clears the colouring flags and colours the whole document. */
int BeditorParseDoc(BeditorDoc *doc, void *view);
/* What a view needs first: a full run that is due (with a language module)
 * colours lines 1..last and stops there, to go on as told below; otherwise
 * the same as BeditorColourDocument.  Returns the lines scanned. */
int BeditorColourDocumentUpTo(BeditorDoc *doc, void *view, int last);
/* A stopped full run goes on for about `lines` lines (for a work
 * procedure); returns 1 while some lines are still not coloured. */
int BeditorColourSlice(BeditorDoc *doc, void *view, int lines);
/* The rest of a stopped full run, at once; the store does this before
 * any line is inserted, removed or given new text or segments, the driver
 * before every run, and BeditorSwitchParserContext before it loads the
 * context (so that the module and whoever asks it see every line).
 * `view` may be NULL (the document's first view). */
void BeditorFinishColouring(BeditorDoc *doc, void *view);
/* Colours a stopped full run at least down to line `number` (drawing and
 * cursor placement read the segments of the lines they show). */
void BeditorEnsureColoured(BeditorDoc *doc, void *view, int number);
/* The first line a stopped full run has not coloured yet, 0 when none. */
int BeditorColourFront(BeditorDoc *doc);
/* Clears the colouring flags (and drops a stopped full run): the next run
 * colours the whole document. */
void BeditorRestartColouring(BeditorDoc *doc);
/* For a module's callbacks: the state stored with the run's current line,
 * NULL when the run is done or has no current line. */
void *_XmBeditorGetParserState(void *client);
/* Loads (0) or saves (1) the document's parser context into or from the
 * module, or clears the module (2). */
void BeditorSwitchParserContext(BeditorDoc *doc, int mode);

/* Smart indentation.  Settings come from the document's first view; the
 * tab width (expandLeadingTabs) is passed by the caller. */
/* Re-indents a line to `level`: leading class-7 text is replaced by the
 * level's indentation in the loaded text's own style (indentStep columns a
 * level, tabs for whole tab stops where the text uses them), or, for a text
 * that shows no style, by level tabs or level x tabWidth blanks (or, with
 * incremental indentation, by the previous line's whitespace adjusted).  A
 * line whose leading white space already reaches the level's column keeps
 * its text.  Cursors on the line follow. */
void BeditorIndentLine(BeditorDoc *doc, BeditorLine *line, int level, int tabWidth);
/* Indentation of `width` built from the previous line's whitespace, or
 * NULL when it has none; the caller frees the result with free. */
char *BeditorBuildIndent(BeditorDoc *doc, BeditorLine *line, BeditorLine *prev, int width,
                         char fill, int tabWidth, int current);
void BeditorRemoveIndent(BeditorDoc *doc, BeditorLine *line, int segment);
void BeditorShiftLineCursors(BeditorDoc *doc, BeditorLine *line, int delta);
void BeditorSaveOldIndent(BeditorDoc *doc, BeditorLine *line);
void BeditorRestoreIndent(BeditorDoc *doc, BeditorLine *line);
void BeditorRestoreIndents(BeditorDoc *doc, void *view);
/* indentSelection without a selection: re-indents the lines first..last
 * (1-based, inclusive) to their stored levels when the view's smartIndent
 * is on; returns the number of lines re-indented. */
int BeditorIndentLines(BeditorDoc *doc, void *view, int first, int last);

#ifdef __cplusplus
}
#endif
#endif
