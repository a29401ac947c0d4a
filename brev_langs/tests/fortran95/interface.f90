module ops
  implicit none
  interface swap
    module procedure swap_int, swap_real
  end interface swap
contains
  subroutine swap_int(a, b)
    integer :: a, b, t
    t = a; a = b; b = t
  end subroutine swap_int

  subroutine swap_real(a, b)
    real :: a, b, t
    t = a; a = b; b = t
  end subroutine swap_real
end module ops

program main
  use ops
  integer :: i = 1, j = 2
  call swap(i, j)
end program main
