// What the benchmarks count as a definition when they set a language
// module's records beside the tags of ctags: a tag of what the module keeps
// no records of by design is left out of the agreement, judged by the lines
// of its file.
#pragma once

#include <ctype.h>

#include <string>
#include <vector>

inline std::string BenchLowered(std::string s)
{
  for (char &c : s)
    c = (char)tolower((unsigned char)c);
  return s;
}

// The word at `at` in s (letters, digits, "_"), "" when none.
inline std::string BenchWordAt(const std::string &s, size_t at)
{
  size_t e = at;
  while (e < s.size() && (isalnum((unsigned char)s[e]) || s[e] == '_'))
    e++;
  return s.substr(at, e - at);
}

inline size_t BenchSkipBlanks(const std::string &s, size_t at)
{
  while (at < s.size() && (s[at] == ' ' || s[at] == '\t'))
    at++;
  return at;
}

// Which lines of a Pascal file declare rather than define: those of a
// unit's interface section and those inside the body of a class, object,
// record or interface type (its method headings), read a line at a time
// (the text of comments in braces and after "//" left out).
inline std::vector<bool> BenchPascalDeclarationLines(const std::vector<std::string> &lines)
{
  std::vector<bool> out(lines.size());
  bool interfacePart = false;
  int typeDepth = 0;
  char comment = 0; // '{' or '(' inside a comment of braces or of "(*"
  for (size_t i = 0; i < lines.size(); i++) {
    std::string text;
    const std::string &l = lines[i];
    for (size_t k = 0; k < l.size(); k++) {
      if (comment == '{') {
        comment = l[k] == '}' ? 0 : comment;
        continue;
      }
      if (comment == '(') {
        if (l[k] == '*' && k + 1 < l.size() && l[k + 1] == ')')
          comment = 0, k++;
        continue;
      }
      if (l[k] == '{')
        comment = '{';
      else if (l[k] == '(' && k + 1 < l.size() && l[k + 1] == '*')
        comment = '(', k++;
      else if (l[k] == '/' && k + 1 < l.size() && l[k + 1] == '/')
        break;
      else
        text += (char)tolower((unsigned char)l[k]);
    }
    size_t first = BenchSkipBlanks(text, 0);
    std::string lead = BenchWordAt(text, first);
    if (lead == "interface" && text.find('=') == std::string::npos)
      interfacePart = true, typeDepth = 0;
    else if (lead == "implementation")
      interfacePart = false, typeDepth = 0;
    out[i] = interfacePart || typeDepth > 0;
    // "= class", ": record", "of record" and the like open a body unless
    // they are the whole declaration ("= class;", "= class(E);", "= class
    // of T")
    for (size_t at = text.find_first_of("=:f"); at != std::string::npos; at = text.find_first_of("=:f", at + 1)) {
      if (text[at] == 'f' && !(at >= 1 && text[at - 1] == 'o' && (at < 2 || !isalnum((unsigned char)text[at - 2])) &&
                               at + 1 < text.size() && (text[at + 1] == ' ' || text[at + 1] == '\t')))
        continue;
      size_t w = BenchSkipBlanks(text, at + 1);
      std::string kind = BenchWordAt(text, w);
      if (kind == "packed")
        kind = BenchWordAt(text, w = BenchSkipBlanks(text, w + 6));
      if (kind != "class" && kind != "object" && kind != "record" && kind != "interface" && kind != "dispinterface")
        continue;
      size_t after = BenchSkipBlanks(text, w + kind.size());
      if (after < text.size() && text[after] == '(' && text.find(')', after) != std::string::npos)
        after = BenchSkipBlanks(text, text.find(')', after) + 1);
      if ((after < text.size() && text[after] == ';') || BenchWordAt(text, after) == "of")
        continue;
      typeDepth++;
      out[i] = true;
    }
    // each "end" closes one body (a record may open and end on one line)
    for (size_t at = text.find("end"); at != std::string::npos; at = text.find("end", at + 3))
      if (typeDepth > 0 && (at == 0 || !(isalnum((unsigned char)text[at - 1]) || text[at - 1] == '_')) &&
          BenchWordAt(text, at) == "end")
        typeDepth--;
  }
  return out;
}

// Whether a tag of ctags names a definition of the kinds the module `key`
// records, judged by its file's lines (`decl`: Pascal's declaration lines).
// Pascal: not a declaration of a unit's interface or a type's body.
// JavaScript: a function declared "function NAME" (the module keeps no
// records of function expressions given to variables and properties).
// Rexx: a label followed by PROCEDURE (a plain label is no record).
inline bool BenchCtagsDefinition(const std::string &key, const std::vector<std::string> &lines, const std::vector<bool> &decl,
                     int line, const std::string &name)
{
  if (line < 1 || (size_t)line > lines.size())
    return true;
  const std::string text = BenchLowered(lines[(size_t)line - 1]);
  if (key == "pascal")
    return !decl[(size_t)line - 1];
  if (key == "js") {
    std::string last = BenchLowered(name.substr(name.find_last_of('.') == std::string::npos ? 0 : name.find_last_of('.') + 1));
    for (size_t at = text.find("function"); at != std::string::npos; at = text.find("function", at + 1)) {
      size_t n = BenchSkipBlanks(text, at + 8);
      if (n > at + 8 && BenchWordAt(text, n) == last)
        return true;
    }
    return false;
  }
  if (key == "rexx") {
    size_t colon = text.find(BenchLowered(name) + ":");
    return colon != std::string::npos && BenchWordAt(text, BenchSkipBlanks(text, colon + name.size() + 1)) == "procedure";
  }
  return true;
}
