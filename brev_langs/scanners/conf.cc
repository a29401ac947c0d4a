// Config: keys, values, comments and the user's own keywords; no functions
// and one start condition.
#include "services.h"
#include "template.h"

#include <string.h>

namespace {

int conf_Lex(LangModule *m);

const LangHooks confHooks = {
  0, // no function scopes
  1, // no scopes at all
  0, // the one start condition
  conf_Lex,
  nullptr,
  nullptr,
  1, // exact compare: the start condition alone
  0,
  0,
};

LangModule cf;

bool isWordChar(int c)
{
  return ScanIsAlnum(c) || c == '-';
}

bool isSpecial(int c)
{
  static constexpr ScanByteSet specials("-$%&()*+,./:<=>?[]^{|}~@\\!;");
  return specials(c);
}

int token(LangModule *m, const char *p, const char *end)
{
  const int c = (unsigned char)p[0];
  const int avail = (int)(end - p);
  int len = 1, cls = TokenText;
  if (m->bol && ScanIsBlank(c) && c != '\f') {
    len = ScanSpan(p, end, [](int ch) { return ch == ' ' || ch == '\t'; });
  } else if ((m->bol && (c == '!' || c == ';')) || c == '#') {
    len = avail;
    cls = TokenComment;
  } else if (c == '"' || c == '`' || c == '\'') {
    const void *close = memchr(p + 1, c, (size_t)(avail - 1));
    len = close ? (int)((const char *)close - p) + 1 : avail;
    cls = TokenStringConstant;
  } else if (ScanIsAlpha(c)) {
    len = ScanSpan(p, end, isWordChar);
    cls = is_user_keyword(&m->heap, p, len) ? TokenReservedWord : TokenText;
  } else if (isSpecial(c)) {
    cls = TokenSpecialChars;
  }
  LangEmit(m, len, cls);
  return len;
}

int conf_Lex(LangModule *m)
{
  m->shareEarly = 1; // line states change only through LangAppendToPrevious
  return LangScanLine(
    m, [m](const char *p, const char *end, bool) { return token(m, p, end); },
    [m] {
      LangEndLine(m, TokenText, 0);
      return 1;
    });
}

LANG_SLOT_PROCEDURES(conf, cf, confHooks)


} // namespace

extern "C" {
BREV_EXPORT extern const ParserDescription conf_parser_description;
const ParserDescription conf_parser_description = {
  "conf",
  "Config",
  conf_InitParser,
  conf_DestroyParser,
  LangFeaturesFor("conf"),
  conf_LineInfo,
  conf_FreeState,
  conf_CompareState,
  conf_NoOp,
  nullptr,
  conf_Outlining,
  conf_SwitchParser,
};
}
