%{
#include <stdio.h>
%}
%token NUM
%left '+' '-'
%%
expr: expr '+' expr %prec '+'
    | NUM
    ;
%%
int yyerror(const char *s)
{
    return fprintf(stderr, "%s\n", s);
}
<<<<<<< mine
int a;
=======
int b;
>>>>>>> theirs
