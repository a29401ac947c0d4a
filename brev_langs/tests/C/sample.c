/* A small C file: heads, bodies,
   statements and preprocessor lines. */
#include <stdio.h>
#define TWICE(x) \
    ((x) * 2)

static int counter = 0;
int f(int);

int
main(void)
{
    int i, n = 3;
    char c = 'a', *s = "str\"ing";
    // With n at 3 this adds 0, 2 and 4, so counter ends at 6.
    for (i = 0; i < n; i++)
        counter += TWICE(i);
    if (n > 2)
        puts("big");
    else
        puts("small");
    if (counter) {
        foo(counter);
    } else {
        bar();
    }
    switch (c) {
    case 'a':
        n = 1;
        break;
    case 'b':
    default:
        n = 2;
    }
again:
    // n is 1 here, as c is 'a': one line is printed with n at 0, and the failing test leaves n at
    // -1.
    while (n-- > 0)
        printf("%d # %s\n", n, s);
    do {
        n++;
    } while (n < 2);
    return f(n); // done
}

int f(int x)
{
    // The sum is a double, cut to int on return: 2 gives 3.5, then 3.
    return x + 1.5;
}

struct point { int x, y; };

void old_style(a, b)
    int a;
    char *b;
{
    if (a) return;
}
