C     Solve a small system
c
cc    another comment
*     star comment
      PROGRAM SOLVE
      INTEGER N, DO
      PARAMETER (N = 3)
      DOUBLE PRECISION A(N, N)
      DO = 5
      DO 10 I = 1, N
         CALL INIT(A, I)
   10 CONTINUE
      IF (END .EQ. 1) GOTO 20
      ASSIGN 20 TO LABEL
      WRITE (*, 100) 12HHELLO, WORLD, 0H
  100 FORMAT (A)
      PRINT *, 'A string that
     &goes on'
   20 STOP
      END PROGRAM SOLVE
      INTEGER FUNCTION TWICE(X)
      INTEGER X
      TWICE = 2 * X
      END FUNCTION
      SUBROUTINE INIT(A, I)
      DOUBLE PRECISION A(*)
#ifdef TRACE
      PRINT *, I
#endif
C$OMP PARALLEL
      A(I) = 1.5D0 + .5
      END
      SUBROUTINE LAST(Y)
      Y = 0
