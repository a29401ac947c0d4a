/* Holds the greeting as a macro that expands to a string literal. */
#define GREETING "hello, world"
