IMPLEMENTATION MODULE Queue;
(*$R- range checks off *)
FROM Storage IMPORT ALLOCATE;

CONST
  Max = 100;
VAR
  count: CARDINAL;
VAR
  head: CARDINAL;

TYPE
  Action = PROCEDURE (CARDINAL);

PROCEDURE Put (x: CARDINAL);
VAR i: CARDINAL;
BEGIN
  IF count < Max THEN
    INC(count)
  ELSE
    count := 0
  END;
  CASE x OF
    1: count := 1 |
    2: count := 2
  ELSE
    count := 3
  END
END Put;

PROCEDURE Empty (): BOOLEAN;
  (* a comment
     over two lines *)
BEGIN
  REPEAT
    DEC(count)
  UNTIL count = 0;
  RETURN count = 0
END Empty;

BEGIN
  for := 'unterminated
  count := 0
END Queue.
