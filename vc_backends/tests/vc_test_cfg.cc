// The tool configuration functions the plug-in resolves from its host, as
// small as the plug-in needs them: copies of tools, clearing, reading an
// options string ("-zLT -newmsg\"Initial Revision\""), looking up a value,
// writing the settings back as an options string.
#include "vc_cfg.h"

#include <X11/Intrinsic.h>
#include <cstring>
#include <string>

namespace {

// Copies the elements byte by byte into Xt memory. Pointers inside them still lead to the source's
// data until the caller replaces them. A null source or a count of 0 or less gives null.
template <class T> T *copyArray(const T *from, long count) {
  if (!from || count <= 0) return nullptr;
  T *to = reinterpret_cast<T *>(XtMalloc(sizeof(T) * count));
  memcpy(to, from, sizeof(T) * count);
  return to;
}

// The old text is freed before the new one is copied, so VALUE must not point into the field
// itself.
void setText(char **field, const char *value) {
  XtFree(*field);
  *field = value ? XtNewString(value) : nullptr;
}

} // namespace

extern "C" {

// Copies the levels that change or are freed later: divisions, items, choices, text and saved.
// Prefixes and option strings stay shared with the template, which must therefore outlive the
// copy.
IDECfgTool *IDECfgNewTool(const IDECfgTool *tmpl) {
  IDECfgTool *tool = copyArray(tmpl, 1);
  tool->divisions = copyArray(tmpl->divisions, tmpl->division_count);
  for (long d = 0; d < tool->division_count; d++) {
    IDECfgDivision &div = tool->divisions[d];
    // Up to here the pointer still leads to the template's items; without this copy, the settings
    // below would be written into the template.
    div.items = copyArray(div.items, div.item_count);
    for (long i = 0; i < div.item_count; i++) {
      IDECfgItem &it = div.items[i];
      it.choices = copyArray(it.choices, it.choice_count);
      it.text = it.text ? XtNewString(it.text) : nullptr;
      it.saved = it.saved ? XtNewString(it.saved) : nullptr;
    }
  }
  return tool;
}

// Mode 24, the one IDECfgStringToTool passes, clears the texts, states and choices; other modes
// change nothing.
void IDECfgUpdateSettings(IDECfgTool *tool, int mode) {
  if (mode != 24) return;
  for (long d = 0; d < tool->division_count; d++)
    for (long i = 0; i < tool->divisions[d].item_count; i++) {
      IDECfgItem &it = tool->divisions[d].items[i];
      setText(&it.text, nullptr);
      setText(&it.saved, nullptr);
      it.state = 0;
      for (long c = 0; c < it.choice_count; c++) it.choices[c].chosen = 0;
    }
}

// The tool is cleared first, so settings that OPTIONS does not name end up unset, and a null
// string only clears. Words that match nothing are ignored.
int IDECfgStringToTool(const char *options, IDECfgTool *tool) {
  IDECfgUpdateSettings(tool, 24);
  const char *p = options;
  while (p && *p) {
    while (*p == ' ' || *p == '\t') p++;
    if (!*p) break;
    std::string word;
    char quote = 0;
    for (; *p && (quote || (*p != ' ' && *p != '\t')); p++) {
      // Quotes are dropped and blanks inside them kept: -newmsg"Initial Revision" becomes one
      // word, -newmsgInitial Revision. The other kind of quote inside a quoted part is ordinary
      // text.
      if (quote && *p == quote) quote = 0;
      else if (!quote && (*p == '"' || *p == '\'')) quote = *p;
      else word += *p;
    }
    IDECfgItem *best = nullptr;
    size_t bestLen = 0;
    for (long d = 0; d < tool->division_count; d++)
      for (long i = 0; i < tool->divisions[d].item_count; i++) {
        IDECfgItem &it = tool->divisions[d].items[i];
        if (it.type == IDECfgCheckButton && it.prefix && word == it.prefix) it.state = 1;
        for (long c = 0; c < it.choice_count; c++)
          if (word == it.choices[c].option) it.choices[c].chosen = 1;
        size_t len = it.prefix ? strlen(it.prefix) : 0;
        // The longest matching prefix wins. With edit boxes for both -new and -newver, the word
        // -newver1 goes to -newver with the text 1. An empty prefix cannot match, since its length
        // must exceed 0.
        if (it.type == IDECfgEditBox && len > bestLen && !word.compare(0, len, it.prefix)) {
          best = &it;
          bestLen = len;
        }
      }
    if (best) setText(&best->text, word.c_str() + bestLen);
  }
  return 1;
}

// Returns 1 when the option is known, even if it is not set and *value stays null, and 0 when it
// is unknown. The value points into the tool and is not a copy, so it must not be freed.
int IDECfgGetValue(IDECfgTool *tool, const char *option, char **value) {
  *value = nullptr;
  for (long d = 0; d < tool->division_count; d++)
    for (long i = 0; i < tool->divisions[d].item_count; i++) {
      IDECfgItem &it = tool->divisions[d].items[i];
      if (it.prefix && !strcmp(it.prefix, option)) {
        if (it.type == IDECfgEditBox) *value = it.text;
        else if (it.type == IDECfgCheckButton && it.state) *value = const_cast<char *>(it.prefix);
        return 1;
      }
      for (long c = 0; c < it.choice_count; c++)
        if (!strcmp(it.choices[c].option, option)) {
          if (it.choices[c].chosen) *value = const_cast<char *>(it.choices[c].option);
          return 1;
        }
    }
  return 0;
}

// What VALUE points to depends on the item: a string for an edit box, otherwise a single char
// holding the state. False means that no item or choice has this option.
Boolean IDECfgSetValue(IDECfgTool *tool, const char *option, const void *value) {
  for (long d = 0; d < tool->division_count; d++)
    for (long i = 0; i < tool->divisions[d].item_count; i++) {
      IDECfgItem &it = tool->divisions[d].items[i];
      if (it.prefix && !strcmp(it.prefix, option)) {
        if (it.type == IDECfgEditBox) setText(&it.text, static_cast<const char *>(value));
        else it.state = *static_cast<const char *>(value);
        return True;
      }
      for (long c = 0; c < it.choice_count; c++)
        if (!strcmp(it.choices[c].option, option)) {
          it.choices[c].chosen = *static_cast<const char *>(value);
          return True;
        }
    }
  return False;
}

// Writes the settings in a form IDECfgStringToTool can read; the caller owns the result and frees
// it with XtFree.
char *IDECfgGetToolOptions(IDECfgTool *tool) {
  std::string out;
  for (long d = 0; d < tool->division_count; d++)
    for (long i = 0; i < tool->divisions[d].item_count; i++) {
      IDECfgItem &it = tool->divisions[d].items[i];
      std::string word;
      if (it.type == IDECfgCheckButton && it.state && it.prefix) word = it.prefix;
      if (it.type == IDECfgEditBox && it.prefix && it.text && *it.text) {
        // Text that contains a double quote is put in single quotes, so the reader does not end
        // the word's quoted part early.
        char quote = strchr(it.text, '"') ? '\'' : '"';
        word = std::string(it.prefix) + quote + it.text + quote;
      }
      // An item yields at most one word; if several choices are chosen, the last one is written.
      for (long c = 0; c < it.choice_count; c++)
        if (it.choices[c].chosen) word = it.choices[c].option;
      if (!word.empty()) out += (out.empty() ? "" : " ") + word;
    }
  return XtNewString(out.c_str());
}

// Frees what IDECfgNewTool copied, from the inside out, because each level is reached through the
// one above. Prefixes and option strings belong to the template and are left alone.
void IDECfgFreeTool(IDECfgTool *tool) {
  if (!tool) return;
  for (long d = 0; d < tool->division_count; d++) {
    for (long i = 0; i < tool->divisions[d].item_count; i++) {
      IDECfgItem &it = tool->divisions[d].items[i];
      XtFree(it.text);
      XtFree(it.saved);
      XtFree(reinterpret_cast<char *>(it.choices));
    }
    XtFree(reinterpret_cast<char *>(tool->divisions[d].items));
  }
  XtFree(reinterpret_cast<char *>(tool->divisions));
  XtFree(reinterpret_cast<char *>(tool));
}

} // extern "C"
