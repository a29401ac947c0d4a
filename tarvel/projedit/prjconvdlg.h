/* The conversions dialogs: the project's conversions between file
 * suffixes (Options > Conversions) and a target's own suffix rules. */
#ifndef TARVEL_PROJEDIT_PRJCONVDLG_H
#define TARVEL_PROJEDIT_PRJCONVDLG_H

#include <string>
#include <vector>

#include "prjwin.h"

/* One conversion of the dialog. */
struct ConversionEntry {
    std::string name;          /* ".c.o" */
    std::string action;        /* commands, lines apart, without leading tabs */
    std::string defaultAction; /* of the configured build rule */
    bool hasDefault = false;
    std::string unchanged;     /* the action when the dialog opened */
    bool configured = false;   /* from the tools' build rules: not deleted */
};
typedef std::vector<ConversionEntry> ConversionList;

/* "Converting from %s to %s (NAME)" with the descriptions of the types of
   the two suffixes, or "*.suffix" for a type named ANY. */
std::string PrjConversionLabel(const char *name);
/* The makefile form of commands (tab-led lines) as the dialog shows them,
   and back. */
std::string PrjActionText(const char *commands);
/* The entries of the project's conversions: its own, and the configured
   ones of its tools. */
ConversionList PrjProjectConversionEntries(ProjectWindow *window);
/* Stores the entries whose action changed; the number stored. The
   project is marked changed and its working makefile written when any was
   (an error is shown). */
int PrjApplyProjectConversions(ProjectWindow *window, const ConversionList &list);
/* The suffix candidates of the "New Conversion" dialog: "DESCRIPTION
   (*.suffix)" labels and their suffixes. */
void PrjSuffixCandidates(std::vector<std::string> *labels, std::vector<std::string> *suffixes);
/* Checks a new conversion FROM -> TO (blanks removed) against LIST: "" and
   in *NAME ".from.to" when it can be added, else the message to show. */
std::string PrjCheckNewConversion(const std::string &from, const std::string &to, const ConversionList &list,
                                  std::string *name);
/* Runs the conversions dialog over LIST; true after OK. */
bool PrjConversionsDialog(Widget parent, ProjectWindow *window, const char *title, ConversionList *list);
/* The "New Conversion" dialog; a new name ".from.to", or "" when
   cancelled. */
std::string PrjNewConversionDialog(Widget parent, const ConversionList &list);
/* Options > Conversions. 1 when something was stored. */
int PrjEditProjectConversions(ProjectWindow *window);
/* The target's own suffix rules after OK, exactly the entries of LIST. */
int PrjApplyTargetConversions(NodeItem *node, const ConversionList &list);

#endif
