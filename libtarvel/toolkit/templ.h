/* Text templates: $@, $(@D), $(@F) and named macros with procedures. */
#ifndef TOOLKIT_TEMPL_H
#define TOOLKIT_TEMPL_H

#ifdef __cplusplus
extern "C" {
#endif

/* Expansion of a macro for ARGUMENT (already expanded) and the caller's
   USERARG: a new string (malloc) that the expander frees; NULL is a
   failure. */
typedef char *(*templ_proc)(const char *argument, void *userArg);

/* One macro of a list (malloc); name and description are not copied. */
typedef struct templ_macro {
    const char *name;
    const char *description;
    templ_proc procedure;
    struct templ_macro *next;
} templ_macro;

/* Puts a new macro at the front of *LIST; returns the previous first. */
templ_macro *templ_add(templ_macro **list, const char *name, const char *description,
                       templ_proc procedure);
/* Adds the built-in macros USER, HOST, DATE, TIME, upper, lower,
   capitalize, identifier, basename and suffix. */
void templ_init(templ_macro **list);
/* Frees the macros of *LIST (not their texts) and sets it to NULL. */
void templ_free(templ_macro **list);
/* Expands TEMPLATE for FILENAME. Returns 0 and stores a new string
   (malloc; the caller frees it) in *RESULT, or the 1-based number of the
   line that failed, storing nothing. */
int templ_expand(templ_macro *list, const char *fileName, const char *templateText,
                 char **result, void *userArg);

#ifdef __cplusplus
}
#endif
#endif
