// x86 assembler (Intel and AT&T families): every label at the start of a
// line is a record that runs to the line before the next label; lines get
// level 1 for instructions, 0 for labels, directives, preprocessor and
// comment lines.  No scope stack: a line state names the label the line
// belongs to, as the one entry of its scope array.
#include "lang_slots.h"
#include "services.h"
#include "template.h"
#include "word_index.h"

#include <string.h>

namespace {

enum {
  CodeCond = 1,
  StringCond = 2,
  CommentCond = 4,
  PreprocessorCond = 5,
  LineCommentCond = 6
};

enum { LabelEntry = 1 };

// looked up in lower case
constexpr const char *registers[] = {
  "ah", "al", "ax", "bh", "bl", "bp", "bx", "ch", "cl", "cr0", "cr1", "cr2", "cr3", "cr4", "cr5",
  "cr6", "cr7", "cr8", "cr9", "cs", "cx", "dh", "di", "dl", "ds", "dx", "eax", "ebp", "ebx",
  "ecx", "edi", "edx", "es", "esi", "esp", "fs", "gs", "mm0", "mm1", "mm2", "mm3", "mm4", "mm5",
  "mm6", "mm7", "si", "sp", "ss", "st", "st0", "st1", "st2", "st3", "st4", "st5", "st6", "st7",
  "tr0", "tr1", "tr2", "tr3", "tr4", "tr5", "tr6", "tr7", "tr8", "tr9"};

constexpr const char *mnemonics[] = {
  "a16", "a32", "aad", "absolute", "adc", "adcb", "adcl", "adcw", "add", "addb", "addl", "addw",
  "align", "alignb", "and", "andb", "andl", "andw", "arpl", "at", "bound", "br", "bsf", "bsfb",
  "bsfl", "bsfw", "bsr", "bsrb", "bsrl", "bsrw", "bswap", "bt", "btb", "btc", "btl", "btr",
  "btrb", "btrl", "btrw", "bts", "btsb", "btsl", "btsw", "btw", "call", "callf", "cbtw", "cbw",
  "cdq", "clc", "cld", "cli", "cltd", "clts", "cmc", "cmov", "cmova", "cmovae", "cmovb",
  "cmovbe", "cmovc", "cmove", "cmovg", "cmovge", "cmovl", "cmovle", "cmovna", "cmovnae",
  "cmovnb", "cmovnbe", "cmovnc", "cmovne", "cmovng", "cmovnge", "cmovnl", "cmovnle", "cmovno",
  "cmovnp", "cmovns", "cmovnz", "cmovo", "cmovp", "cmovs", "cmovz", "cmp", "cmpb", "cmpl",
  "cmps", "cmpsb", "cmpsd", "cmpsl", "cmpsq", "cmpst", "cmpsw", "cmpw", "cmpxchg", "cmpxchg486",
  "cmpxchg8b", "common", "cpuid", "cwd", "cwde", "d", "daa", "das", "db", "dd", "dec", "decb",
  "decl", "decw", "div", "divl", "dq", "dt", "dw", "emms", "endstruc", "eni", "enter", "enterw",
  "equ", "export", "extern", "f2xm1", "fabs", "fadd", "faddl", "faddp", "fadds", "far", "fbld",
  "fbstp", "fchs", "fclex", "fcmovb", "fcmovbe", "fcmove", "fcmovnb", "fcmovnbe", "fcmovne",
  "fcmovnu", "fcmovu", "fcom", "fcomi", "fcomip", "fcomp", "fcompp", "fcos", "fdecstp", "fdisi",
  "fdiv", "fdivl", "fdivp", "fdivr", "fdivrl", "fdivrp", "fdivrs", "fdivs", "ffree", "ffreep",
  "fiadd", "fiaddl", "fiadds", "ficom", "ficoml", "ficomp", "ficompl", "ficomps", "ficoms",
  "fidiv", "fidivl", "fidivr", "fidivrl", "fidivrs", "fidivs", "fild", "fildl", "fildll",
  "fildq", "fimul", "fimull", "fimuls", "fincstp", "finit", "fist", "fistp", "fisub", "fisubl",
  "fisubr", "fisubrl", "fisubrs", "fisubs", "fld", "fld1", "fldcw", "fldenv", "fldenvs", "fldl",
  "fldl2e", "fldl2t", "fldlg2", "fldln2", "fldpi", "flds", "fldt", "fldz", "fmul", "fmull",
  "fmulp", "fmuls", "fnclex", "fndisi", "fninit", "fnop", "fnsave", "fnsaves", "fnstcw",
  "fnstenv", "fnstenvs", "fnstsw", "fpatan", "fprem", "fprem1", "fptan", "frndint", "frstor",
  "frstors", "fsave", "fsaves", "fscale", "fsetpm", "fsin", "fsincos", "fsqrt", "fst", "fstcw",
  "fstenv", "fstenvs", "fstl", "fstp", "fstpl", "fstps", "fstpt", "fsts", "fstsw", "fsub",
  "fsubl", "fsubp", "fsubr", "fsubrl", "fsubrp", "fsubrs", "fsubs", "ftst", "fucom", "fucomi",
  "fucomip", "fucomp", "fucompp", "fwait", "fxam", "fxch", "fxtract", "fyl2x", "fyl2xp1",
  "global", "halt", "hlt", "ibts", "icebp", "idiv", "iend", "import", "imul", "in", "inb", "inc",
  "incb", "incl", "incw", "ins", "insb", "insl", "insw", "int", "int01", "int1", "int3", "into",
  "invd", "invlpg", "iret", "iretd", "iretw", "istruc", "ja", "jae", "jb", "jbe", "jc", "jcxz",
  "je", "jecxz", "jg", "jge", "jl", "jle", "jmp", "jmpi", "jna", "jnae", "jnb", "jnbe", "jnc",
  "jne", "jng", "jnge", "jnl", "jnle", "jno", "jnp", "jns", "jnz", "jo", "jp", "js", "jump",
  "jz", "lahf", "lar", "lcall", "lds", "lea", "leab", "leal", "leave", "leavew", "leaw", "les",
  "lfs", "lgdt", "lgs", "library", "lidt", "ljmp", "lldt", "lmsw", "loadall", "loadall286",
  "lock", "lods", "lodsb", "lodsd", "lodsl", "lodsq", "lodst", "lodsw", "loop", "loope",
  "loopne", "loopnz", "loopz", "lret", "lretw", "lsl", "lss", "ltr", "mov", "movb", "movd",
  "movl", "movq", "movs", "movsb", "movsbl", "movsbw", "movsd", "movsl", "movslb", "movslw",
  "movsw", "movswb", "movswl", "movsx", "movw", "movz", "movzb", "movzbl", "movzbw", "movzl",
  "movzlb", "movzlw", "movzw", "movzwb", "movzwl", "movzx", "mul", "mull", "near", "neg", "negb",
  "negl", "negw", "nop", "not", "notb", "notl", "notw", "o16", "o32", "or", "orb", "org", "orl",
  "orw", "out", "outb", "outs", "outsb", "outsd", "outsl", "outsq", "outst", "outsw", "packssdw",
  "packsswb", "packswb", "packuswb", "packuwb", "paddb", "paddd", "paddsb", "paddsiw", "paddsw",
  "paddusb", "paddusw", "paddw", "pand", "pandn", "paveb", "pcmpeqb", "pcmpeqd", "pcmpeqw",
  "pcmpgtb", "pcmpgtd", "pcmpgtw", "pdistib", "pmachriw", "pmaddwd", "pmagw", "pmulhriw",
  "pmulhrw", "pmulhw", "pmullw", "pmvgezb", "pmvlzb", "pmvnzb", "pmvzb", "pop", "popa", "popad",
  "popaw", "popf", "popfd", "popfl", "popfw", "popl", "por", "pshimd", "pshimq", "pshimw",
  "pslld", "psllq", "psllw", "psrad", "psraw", "psrld", "psrlq", "psrlw", "psubb", "psubd",
  "psubsb", "psubsiw", "psubsw", "psubusb", "psubusw", "psubw", "punpckhbw", "punpckhdq",
  "punpckhwd", "punpcklbw", "punpckldq", "punpcklwd", "push", "pusha", "pushad", "pushal",
  "pushaw", "pushf", "pushfd", "pushfl", "pushfw", "pushl", "pxor", "rcl", "rclb", "rcll",
  "rclw", "rcr", "rcrb", "rcrl", "rcrw", "rdmsr", "rdpmc", "rdtsc", "ref", "rep", "repe",
  "repne", "repnz", "repz", "res", "resb", "resd", "resl", "resq", "rest", "resw", "ret", "retf",
  "retn", "retw", "rol", "rolb", "roll", "rolw", "ror", "rorb", "rorl", "rorw", "rsm", "sahf",
  "sal", "salc", "sar", "sarb", "sarl", "sarw", "sbb", "sbbb", "sbbl", "sbbw", "scas", "scasb",
  "scasd", "scasl", "scasq", "scast", "scasw", "section", "seg", "segment", "seta", "setae",
  "setaeb", "setb", "setbe", "setc", "sete", "setg", "setge", "setl", "setle", "setna", "setnae",
  "setnb", "setnbe", "setnc", "setne", "setng", "setnge", "setnl", "setnle", "setno", "setnp",
  "setns", "setnz", "seto", "setp", "sets", "setz", "sgdt", "shl", "shlb", "shld", "shll",
  "shlq", "shlt", "shlw", "shr", "shrb", "shrd", "shrl", "shrq", "shrt", "shrw", "sidt", "sldt",
  "smi", "smsw", "stc", "std", "sti", "stos", "stosb", "stosd", "stosl", "stosq", "stost",
  "stosw", "str", "struc", "sub", "subb", "subl", "subw", "test", "testb", "testl", "testw",
  "times", "umov", "verr", "verw", "wait", "wbinvd", "wrmsr", "wrt", "xadd", "xbts", "xchg",
  "xchgb", "xchgl", "xchgw", "xchr", "xlat", "xlatb", "xor", "xorb", "xorl", "xorw"};

int Asm_Lex(LangModule *m);
void asmBeginLine(LangModule *m);
void asmCloseScan(LangModule *m);

// The label entries take references, so that a record lives as long as a
// line state names it.
const LangHooks asmHooks = {
  LabelEntry,
  2, // the label the line belongs to (and, for a moment, the one before)
  CodeCond,
  Asm_Lex,
  asmBeginLine,
  asmCloseScan,
  1, // exact compare
  0,
  0,
};

LangModule asm86;

constexpr ScanByteSet nameChars("#$.?@~", true);
constexpr ScanByteSet specialChars("$%&),<=>[]^`{|}'(*+-./:?~");
// the special characters that begin no other token
constexpr ScanByteSet plainSpecials("&),<=>[]^`{|}(*+-:?~");

bool isNameChar(int c) { return nameChars(c); }

bool isBlank(int c) { return c == ' ' || c == '\t'; }

// Colours a token; every class but blanks ends the line's start.
void emit(LangModule *m, int length, int cls)
{
  LangEmit(m, length, cls);
  if (cls != TokenWhiteSpace)
    m->lineStart = 0;
}

// Registers and mnemonics in one index.
constexpr auto reservedWords = [] {
  WordIndex<2048> index;
  for (const char *w : registers)
    index.add(w, 0);
  for (const char *w : mnemonics)
    index.add(w, 0);
  return index;
}();
static_assert(reservedWords.complete, "a register or mnemonic is too long for the index");

// The longest register or mnemonic.
constexpr int longestReserved = [] {
  int longest = 0;
  for (const char *w : registers)
    for (int n = 0; w[n]; n++)
      longest = n + 1 > longest ? n + 1 : longest;
  for (const char *w : mnemonics)
    for (int n = 0; w[n]; n++)
      longest = n + 1 > longest ? n + 1 : longest;
  return longest;
}();
static_assert(longestReserved <= 16, "a register or mnemonic is too long for the index");

// Bytes in lower case.
constexpr struct LowerBytes {
  unsigned char of[256];
  constexpr LowerBytes() : of()
  {
    for (int c = 0; c < 256; c++)
      of[c] = (unsigned char)(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  }
} lowerBytes;

constexpr PackedWord incbin = PackWord("incbin", 6, false);

// Kind of the word of `len` bytes at p (a letter, "$" or "_" first), in
// any letter case: a register or mnemonic, "incbin", or neither.  Every
// register and mnemonic starts with a letter and is at most
// longestReserved bytes.
enum WordKind { PlainWord, ReservedWord, IncbinWord };
WordKind wordKind(const char *p, int len)
{
  const int c = (unsigned char)p[0];
  if (len > longestReserved || c == '$' || c == '_')
    return PlainWord;
  PackedWord w{0, 0};
  for (int i = 0; i < len && i < 8; i++)
    w.lo |= (uint64_t)lowerBytes.of[(unsigned char)p[i]] << (8 * i);
  for (int i = 8; i < len; i++)
    w.hi |= (uint64_t)lowerBytes.of[(unsigned char)p[i]] << (8 * (i - 8));
  for (size_t at = reservedWords.slotOf(w); reservedWords.value[at]; at = (at + 1) & (2048 - 1))
    if (reservedWords.lo[at] == w.lo && reservedWords.hi[at] == w.hi)
      return ReservedWord;
  return w.lo == incbin.lo && w.hi == incbin.hi ? IncbinWord : PlainWord;
}

// A label at the start of a line: the label before it ends on the line
// above; the line's stored state names the new one.
void newLabelFunction(LangModule *m, const char *name, int length)
{
  FunctionRec *f = LangBeginFunction(m);
  if (m->current && m->current != f)
    SetFunctionRange(m->current, 0, m->lineNo - 1);
  SetFunctionRange(f, m->lineNo, 0);
  char buf[256];
  SetFunctionName(f, LangCopyName(buf, sizeof buf, name, length));
  // the line's own state (lines share equal states) with the label on top,
  // then the label before it taken out: the state keeps an array of one
  // entry, as every other line's
  LangAppendToPrevious(m, 0, LabelEntry, f);
  ParserState *p = m->prev;
  if (p && p != m->cur && p->depth == 2 && p->entries[1].function == f) {
    LangReleaseFunction(m, p->entries[0].function); // swept when no state names it
    ScopeEntry *e = LangNewEntries(1);
    e[0] = p->entries[1];
    LangFreeEntries(p->entries);
    p->entries = e;
    p->depth = 1;
  }
  m->depth = 0;
  LangPush(m, 0, LabelEntry, f);
  m->current = f;
}

int endLine(LangModule *m, int cls)
{
  LangEndLine(m, cls, m->lineIndent);
  return -1;
}

// A word at p (letters, "$", "_" first).
int wordToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const int w = ScanSpan(p, end, isNameChar);
  // a label: the name, optional blanks, ":"
  int b = w < avail && isBlank((unsigned char)p[w]) ? ScanSpan(p + w, end, isBlank) : 0;
  if (w + b < avail && p[w + b] == ':') {
    if (m->lineStart) {
      newLabelFunction(m, p, w);
      m->lineIndent = 0;
    }
    emit(m, w, TokenText);
    return w;
  }
  // a macro call at the start of a line: names and blanks, then "(" (the
  // word and the blanks after it are known already); a register or
  // mnemonic begins an instruction ("movq stderr(%rip), %rdi")
  const WordKind kind = wordKind(p, w);
  if (m->lineStart && kind != ReservedWord) {
    int n = w + b + ScanSpan(p + w + b, end, [](int c) { return isNameChar(c) || isBlank(c); });
    if (n < avail && p[n] == '(') {
      m->lineIndent = 0;
      emit(m, n, TokenText);
      return n;
    }
  }
  switch (kind) {
  case ReservedWord:
    emit(m, w, TokenReservedWord);
    return w;
  case IncbinWord:
    emit(m, w, TokenPreprocessor);
    return w;
  case PlainWord:
    break;
  }
  if (m->heap.userKeywords && is_user_keyword(&m->heap, p, w)) {
    emit(m, w, TokenReservedWord);
    return w;
  }
  if (m->lineStart)
    m->lineIndent = 0;
  emit(m, w, TokenText);
  return w;
}

// The number at p: digits, a fraction, an exponent.
int numberToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  int n = ScanSpan(p, end, ScanIsDigit);
  if (n + 1 < avail && p[n] == '.' && ScanIsDigit((unsigned char)p[n + 1]))
    n += 1 + ScanSpan(p + n + 1, end, ScanIsDigit);
  if (n < avail && (p[n] == 'e' || p[n] == 'E')) {
    int s = n + 1 < avail && (p[n + 1] == '+' || p[n + 1] == '-') ? 1 : 0;
    int d = ScanSpan(p + n + 1 + s, end, ScanIsDigit);
    if (d > 0)
      n += 1 + s + d;
  }
  emit(m, n, TokenText);
  return n;
}

// A directive (".text"), or a local label (".L3:"), at p: "." and a letter
// or a second ".".
int dotToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  int n = 1 + ScanSpan(p + 1, end, isNameChar);
  int b = ScanSpan(p + n, end, isBlank);
  if (!(n + b < avail && p[n + b] == ':')) {
    if (m->lineStart)
      m->lineIndent = 0;
    emit(m, n, TokenPreprocessor);
    return n;
  }
  return wordToken(m, p, end); // a local label
}

int codeToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const int c = (unsigned char)p[0];
  int blanks = 0; // before a comment that follows them
  if (!m->bol) {
    // the common tokens inside a line, which no rule below takes before
    // its own: words, directives, blanks (unless a comment follows them),
    // numbers, plain signs
    if (ScanIsAlpha(c) || c == '$')
      return wordToken(m, p, end);
    if (isBlank(c)) {
      int n = ScanSpan(p, end, isBlank);
      if (!(n + 1 < avail && p[n] == '/' && p[n + 1] == '*')) {
        emit(m, n, TokenWhiteSpace);
        return n;
      }
      blanks = n;
    } else if (c == '.') {
      if (avail > 1 && (ScanIsAlpha((unsigned char)p[1]) || p[1] == '.'))
        return dotToken(m, p, end);
      emit(m, 1, TokenSpecialChars);
      return 1;
    } else if (ScanIsDigit(c)) {
      return numberToken(m, p, end);
    } else if (plainSpecials(c) || (c == '%' && avail > 1 && ScanIsAlpha((unsigned char)p[1]))) {
      emit(m, 1, TokenSpecialChars); // "%" before a register's name too
      return 1;
    }
  } else {
    int b = isBlank(c) ? ScanSpan(p, end, isBlank) : 0;
    if (b < avail && (p[b] == '!' || p[b] == ';')) {
      m->lineIndent = 0;
      m->condition = LineCommentCond; // over every piece of a long line
      emit(m, avail, TokenComment);
      return avail;
    }
    if (b > 0) {
      // the blanks that begin a line, or a comment after them
      if (b + 1 < avail && p[b] == '/' && p[b + 1] == '*') {
        blanks = b;
      } else {
        emit(m, b, TokenWhiteSpace);
        return b;
      }
    } else if (c == '#' && !(avail > 1 && ScanIsDigit((unsigned char)p[1]))) {
      m->lineIndent = 0;
      m->condition = PreprocessorCond;
      emit(m, 1, TokenPreprocessor);
      return 1;
    } else if (c == '%') {
      int n = 1;
      if (avail > 1 && p[1] == '%')
        n = 2 + ScanSpan(p + 2, end, isNameChar);
      bool parameter = avail > 1 && ScanIsDigit((unsigned char)p[1]);
      if (!parameter) {
        m->lineIndent = 0;
        m->condition = PreprocessorCond;
        emit(m, n, TokenPreprocessor);
        return n;
      }
    }
  }
  if (c == '%' && avail > 1 && (ScanIsDigit((unsigned char)p[1]) || p[1] == '%')) {
    int n = p[1] == '%' ? 2 + ScanSpan(p + 2, end, isNameChar) : 2;
    emit(m, n, TokenPreprocessor);
    return n;
  }
  if (blanks + 1 < avail && p[blanks] == '/' && p[blanks + 1] == '*') {
    m->condition = CommentCond;
    emit(m, blanks + 2, TokenComment);
    return blanks + 2;
  }
  if (c == '#' && avail > 1 && ScanIsDigit((unsigned char)p[1])) {
    emit(m, 2, TokenText);
    return 2;
  }
  if (c == '!' || c == ';' || c == '#') {
    m->condition = LineCommentCond;
    emit(m, 1, TokenComment);
    return 1;
  }
  if (c == '\'') {
    const char *q = avail > 1 ? (const char *)memchr(p + 1, '\'', (size_t)(avail - 1)) : nullptr;
    if (q && q - p >= 2) {
      emit(m, (int)(q - p) + 1, TokenStringConstant);
      return (int)(q - p) + 1;
    }
    if (avail > 1) {
      emit(m, 2, TokenText);
      return 2;
    }
  }
  if (c == '"') {
    m->condition = StringCond;
    emit(m, 1, TokenStringConstant);
    return 1;
  }
  if (c == '.' && avail > 1 && (ScanIsAlpha((unsigned char)p[1]) || p[1] == '.'))
    return dotToken(m, p, end);
  if (ScanIsAlpha(c) || c == '$')
    return wordToken(m, p, end);
  if (ScanIsDigit(c))
    return numberToken(m, p, end);
  if (specialChars(c)) {
    emit(m, 1, TokenSpecialChars);
    return 1;
  }
  emit(m, 1, TokenText);
  return 1;
}

// The tokens of a code line held whole with its newline, from p to end, in
// one loop: the line's end is emitted when the line stays code to its end
// (SCAN_LINE_DONE), else the bytes up to and with the token that began
// another condition are returned.  The common tokens inside a line are
// taken here as codeToken takes them.
int codeLine(LangModule *m, const char *p, const char *end)
{
  const char *const start = p;
  do {
    const int c = (unsigned char)p[0];
    int n;
    if (!m->bol && isBlank(c)) {
      n = ScanSpan(p, end, isBlank);
      if (!(n + 1 < end - p && p[n] == '/' && p[n + 1] == '*')) {
        LangEmit(m, n, TokenWhiteSpace);
        p += n;
        continue;
      }
      n = codeToken(m, p, end);
    } else if (!m->bol && plainSpecials(c)) {
      LangEmit(m, 1, TokenSpecialChars);
      m->lineStart = 0;
      n = 1;
    } else if (!m->bol && (ScanIsAlpha(c) || c == '$')) {
      n = wordToken(m, p, end);
    } else {
      n = codeToken(m, p, end);
    }
    p += n;
    if (m->condition != CodeCond)
      return (int)(p - start);
  } while (p < end);
  return endLine(m, TokenText);
}

int token(LangModule *m, const char *p, const char *end, bool nl)
{
  if (m->condition == CodeCond)
    return nl ? codeLine(m, p, end) : codeToken(m, p, end);
  const int avail = (int)(end - p);
  switch (m->condition) {
  case StringCond: {
    bool closes;
    int n = ScanStringBody(p, end, '"', &closes);
    if (closes)
      m->condition = CodeCond;
    emit(m, n, TokenStringConstant);
    return n;
  }
  case CommentCond:
    for (int i = 0; i + 1 < avail; i++) {
      if (p[i] == '*' && p[i + 1] == '/') {
        m->condition = CodeCond;
        emit(m, i + 2, TokenComment);
        return i + 2;
      }
    }
    emit(m, avail, TokenComment);
    return avail;
  case LineCommentCond:
    emit(m, avail, TokenComment);
    return avail;
  case PreprocessorCond: {
    m->lineIndent = 0;
    if (p[0] == '/' && avail > 1 && p[1] == '/') {
      m->condition = LineCommentCond;
      emit(m, avail, TokenComment);
      return avail;
    }
    if (p[0] == '/' && avail > 1 && p[1] == '*') {
      for (int i = 2; i + 1 < avail; i++) {
        if (p[i] == '*' && p[i + 1] == '/') {
          emit(m, i + 2, TokenComment);
          return i + 2;
        }
      }
    }
    if (p[0] == '\\' && 1 + ScanSpan(p + 1, end, isBlank) == avail && nl) {
      emit(m, avail, TokenPreprocessor);
      endLine(m, TokenPreprocessor); // the next line goes on
      return -1;
    }
    int n = ScanSpan(p, end, [](int ch) { return ch != '/' && ch != '\\'; });
    emit(m, n > 0 ? n : 1, TokenPreprocessor);
    return n > 0 ? n : 1;
  }
  default:
    return codeToken(m, p, end);
  }
}

int Asm_Lex(LangModule *m)
{
  return LangScanLine(
    m, [m](const char *p, const char *end, bool nl) { return token(m, p, end, nl); },
    [m]() {
      switch (m->condition) {
      case StringCond:
        endLine(m, TokenStringConstant);
        break;
      case CommentCond:
        endLine(m, TokenComment);
        break;
      case PreprocessorCond:
        m->condition = CodeCond;
        m->lineIndent = 0;
        endLine(m, TokenPreprocessor);
        break;
      default:
        m->condition = CodeCond;
        endLine(m, TokenText);
        break;
      }
      return 1;
    });
}

void asmBeginLine(LangModule *m)
{
  m->shareEarly = 1; // line states change only through LangAppendToPrevious
  m->lineIndent = 1;
  m->lineStart = 1;
}

// At the end of the text the last label runs to the last line.
void asmCloseScan(LangModule *m)
{
  if (!m->stoppedEarly && m->current)
    m->current->end = m->lineNo - 1;
}

LANG_COMMON_SLOTS(Asm, asm86, asmHooks)
int Asm_CompareState(void *s) { return LangCompareState(LANG_BIND(asm86, asmHooks), s); }

// The label the state's line belongs to; the type output is left alone.
char *Asm_LineInfo(void *state, int *start, int *end, int *)
{
  static char empty[1];
  const ParserState *s = (const ParserState *)state;
  if (!s || s->depth < 1 || !s->entries[0].function || !s->entries[0].function->name) {
    empty[0] = '\0';
    return empty;
  }
  *start = s->entries[0].function->start;
  *end = s->entries[0].function->end;
  return s->entries[0].function->name;
}

} // namespace

extern "C" {
BREV_EXPORT extern const ParserDescription Asm_parser_description;
const ParserDescription Asm_parser_description = {
  "asm86",
  "x86 Assembler",
  Asm_InitParser,
  Asm_DestroyParser,
  LangFeaturesFor("asm86"),
  Asm_LineInfo,
  Asm_FreeState,
  Asm_CompareState,
  Asm_NoOp,
  nullptr,
  Asm_Outlining,
  Asm_SwitchParser,
};
}
