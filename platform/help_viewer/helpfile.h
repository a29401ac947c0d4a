/* The help file of the installation ($(TARVEL)/tarvel.help), as the help
   viewer reads it.

   Plain text, one page after another:

     @page NAME          starts a page; NAME is what windows ask for (it may
                         hold blanks); several @page lines in a row give the
                         one page several names
     @title TEXT         the page's title (its first name when absent)
     @anchor NAME        a place in the page that a reference may name
     @comment TEXT       ignored

   Any other line is the page's text. In the text, [[TARGET]] or
   [[TARGET|TEXT]] is a link: TARGET is "PAGE", "PAGE#ANCHOR" or "#ANCHOR"
   (a place in the same page); it shows TEXT, else the target page's title.
   A line beginning with "@@" shows a line beginning with "@". */
#ifndef HELP_VIEWER_HELPFILE_H
#define HELP_VIEWER_HELPFILE_H

#include <map>
#include <string>
#include <vector>

struct HelpLink {
    std::string page;   /* target page ("" for the same page) */
    std::string anchor; /* target anchor, "" for the top */
    std::string text;   /* what the link shows */
    long start = 0;     /* offset of the shown text in the page's text */
    long end = 0;
};

struct HelpPage {
    std::vector<std::string> names;
    std::string title;
    std::string text;                  /* the shown text, links resolved */
    std::map<std::string, long> anchors; /* anchor -> offset in text */
    std::vector<HelpLink> links;
};

struct HelpFile {
    std::vector<HelpPage> pages;

    /* The page named NAME, or NULL. */
    const HelpPage *find(const std::string &name) const;
    /* Pages whose title or text holds WORD, ignoring case; title hits
       first. */
    std::vector<const HelpPage *> search(const std::string &word) const;
};

/* Reads PATH into FILE. False, with a reason in ERROR, when it cannot be
   read. */
bool HelpFileRead(const std::string &path, HelpFile *file, std::string *error);
/* Parses the help file's TEXT. */
HelpFile HelpFileParse(const std::string &text);
/* Offset of the first match of WORD in TEXT at or after FROM, ignoring
   case; -1 when none. */
long HelpFind(const std::string &text, const std::string &word, long from);

#endif
