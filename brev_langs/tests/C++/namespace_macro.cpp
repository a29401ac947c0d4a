// A macro between a namespace's name and its brace: what the namespace
// holds is listed.
namespace std _GLIBCXX_VISIBILITY(default)
{
_GLIBCXX_BEGIN_NAMESPACE_VERSION

  inline int
  clamp(int v)
  {
    return v;
  }

  struct limits
  {
    int low() const { return 0; }
  };

_GLIBCXX_END_NAMESPACE_VERSION
} // namespace std

namespace outer ATTR {
  void inside() { }
}

void after() { }
