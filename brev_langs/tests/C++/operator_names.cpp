// Operator names: conversions, the three-way comparison, calls.
struct num
{
  operator int() const { return 1; }
  template<typename _Fp>
  operator _Fp() const { return _Fp(); }
  auto operator<=>(const num &) const = default;
  bool operator==(const num &) const { return true; }
  // The first pair of parentheses belongs to the name operator(), the second holds the parameters;
  // returning *this lets calls be chained.
  num &operator()(int) { return *this; }
  explicit operator bool() const { return true; }
};

num::operator int() const
{
  return 2;
}

bool operator<(const num &, const num &)
{
  return false;
}
