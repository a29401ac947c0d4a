// The tags-mode search of the search window: the pattern matched against
// the tags of the project's tags files.
#include "grep.h"

int GrepSearchTags(GrepTool *tool, const char *pattern)
{
    regex_t *re = new regex_t;
    int flags = REG_NOSUB | ((tool->flags & GREP_IGNORE_CASE) ? REG_ICASE : 0);
    if (regcomp(re, pattern, flags) != 0) {
        delete re;
        return 0;
    }
    tool->tagPattern = re;
    regfree(re);
    delete re;
    tool->tagPattern = nullptr;
    return 1;
}
