subroutine s(a, &
     & b, c)
  real a, b, c
  if = 3
  end = 5
  assign 10 to label
  x = 1 ! note
  call f(only)
  interface
     module procedure p
  end interface
  y = "open string &
  z = (1 + &
       2)
end
function g(x)
  g = x
