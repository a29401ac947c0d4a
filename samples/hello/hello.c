/*
 * Prints GREETING with the newline that puts adds, then returns success.
 */
#include <stdio.h>
#include "hello.h"

int main(void)
{
    puts(GREETING);
    return 0;
}
