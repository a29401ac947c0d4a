// Calls with braced arguments and one-line bodies stay inside their function.


void fill(int *v)
{
    push_back({1, 2});
    EXPECT_FATAL_FAILURE({
        v.clear();
    }, "");
}

void g(void) { puts("a"); }

int proto(int a) __attribute__((x));

char *realpath(const char *name, char *resolved)
{
    return 0;
}

int alias(int) __asm__("x");
size_t fread(void *p, size_t n, size_t m, FILE *f) NOEXCEPT;

size_t fread(void *p, size_t n, size_t m, FILE *f)
{
    return n;
}

SEC("xdp")
int prog(struct ctx *c)
{
    return 0;
}

// In this old-style definition the type of a follows the parameter list, so a semicolon comes
// before the body without ending the head.
int f(a) int a; { return a; }

int last()
{
    return 1;
}

SEC("tc")
my_type_t classify(struct ctx *c)
{
    return 0;
}

int attributed(void) __attribute__((cold))
{
    return 2;
}

int main(argc, argv)
    int argc;
    char **argv;
{
    return 0;
}

// Neither macro call ends in a semicolon, so both run into the head of _IO_fread.
libc_hidden_def (__realpath)
weak_alias (__realpath, realpath)
size_t
_IO_fread (void *buf, size_t size, size_t count, FILE *fp)
{
  return count;
}

// No return type stands before main, only a macro call without a semicolon.
DEFINE_THING(x)
main()
{
  return 0;
}
