! Shapes and their areas
module shapes
  implicit none
  type :: point
    real :: x, y
  end type point
contains
  integer function area(w, h)
    integer, intent(in) :: w, h
    area = w * h
  end function area

  subroutine report(n)
    integer :: n, i
    do i = 1, n
      if (i > 2) then
        print *, 'big', i
      else if (i == 2) then
        print *, "two"
      else
        call small(i)
      end if
    end do
    select case (n)
    case (1)
      n = 0
    case default
      n = 1
    end select
  end subroutine report
end module shapes

program main
  use shapes, only: area
  integer :: total
  total = area(3, &
               4)
  write (*, *) total, 12habcdefghijkl, 0h
#ifdef DEBUG
  where (mask) a = b
  where (mask)
    a = 0
  end where
!$omp parallel
  do 10 i = 1, 5
10 continue
end program main
