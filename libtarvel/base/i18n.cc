// Message translation hook.
#include "base/i18n.h"

extern "C" {

char *tvi18n_gettext(const char *text) { return const_cast<char *>(text); }

void tvi18n_init(void) {}

}  // extern "C"
