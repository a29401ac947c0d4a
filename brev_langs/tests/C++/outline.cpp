// Calls with braced arguments and one-line bodies stay inside their function.
#include <vector>

void fill(std::vector<int> &v)
{
    v.push_back({1, 2});
    // The block opens and closes inside the macro's parentheses, so its closing brace does not end
    // fill.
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

// The macro call ends without a semicolon, so it runs straight into the head of prog.
SEC("xdp")
int prog(struct ctx *c)
{
    return 0;
}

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

void sorted(std::vector<int> &v)
{
    // The lambda's own braces and return sit inside the argument list.
    std::sort(v.begin(), v.end(), [](int a, int b) { return a < b; });
}
