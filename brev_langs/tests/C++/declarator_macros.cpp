// Macros in front of the declarator or around it: the function's name is
// the declarator's identifier.
static void NORETURN PRINTF_STYLE(1,2)
die(const char *fmt, ...)
{
    exit(1);
}

extern int __NTH (toupper (int __c))
{
    return __c;
}

int
UNDEF(attron)(int a)
{
    return a;
}

int attributed(void) __attribute__((cold))
{
    return 2;
}

void checked() noexcept(true)
{
}
