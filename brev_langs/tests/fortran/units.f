      PROGRAM MAIN
      CALL WORK(1)
      END
      SUBROUTINE WORK(N)
      INTEGER N
      N = N + 1
      RETURN
      ENTRY RESET(N)
      N = 0
      END
      BLOCK DATA INIT
      COMMON /C/ X
      DATA X /1.0/
      END
      FUNCTION F(X)
      F = X
      END FUNCTION F
C     a comment between units
      SUBROUTINE LAST
      END
