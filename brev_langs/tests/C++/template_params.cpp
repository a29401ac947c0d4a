// Template parameters are no classes; the function after them is listed.
template<class T>
T identity(T v)
{
  return v;
}

template <class _Tp, class _Alloc>
  void
  fill(_Tp *p, _Alloc a)
  {
    *p = a;
  }

template<typename K, template<class> class C = std::less>
struct table
{
  K first() { return K(); }
};

template <class T> class box;

template <class T>
class box
{
  T get() { return v; }
  T v;
};

void after() { }

// The third parameter has no name, and its default nests parentheses within the angle brackets;
// the class keyword after the list starts the real head.
template<typename _Tp, typename _Alloc = std::allocator<_Tp>,
         typename = decltype(check(0))>
  class vector
  {
    void push(_Tp x) { }
  };

template<typename T> requires (sizeof(T) > 1)
int wide(T v)
{
  return v > 0;
}

// v is declared as a reference, so decltype(auto) returns _Tp& and no copy is made.
template<typename _Tp>
  decltype(auto)
  forward_it(_Tp& v) noexcept(true)
  { return v; }

static_assert(sizeof(int) == 4, "int");
