/* Message translation hook: every user-visible text passes through
   tvi18n_gettext. */
#ifndef TARVEL_BASE_I18N_H
#define TARVEL_BASE_I18N_H

#ifdef __cplusplus
extern "C" {
#endif

/* The translated text; today the text itself (not a copy, do not free). */
char *tvi18n_gettext(const char *text);
/* Sets translation up at start-up; today nothing to do. */
void tvi18n_init(void);

#ifdef __cplusplus
}
#endif

#endif
