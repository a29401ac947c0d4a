/* Attribute macros around the declarator: the name is the declarator's
   identifier, and the macros make no records. */
__fortify_function __nonnull ((1, 2)) __wur ssize_t
__NTH (readlink (const char *__restrict __path, char *__restrict __buf,
		 size_t __len))
{
  return __readlink_alias (__path, __buf, __len);
}

extern __inline __attribute__ ((__gnu_inline__)) int
__NTH (tolower (int __c))
{
  return __c;
}

static void NORETURN PRINTF_STYLE(1,2)
die(const char *fmt, ...)
{
  exit(1);
}

static int WARN_UNUSED
check(int a)
{
  return a;
}

int after(void)
{
  return 0;
}
