DECLARE
  n pls_integer := 0;
  s VARCHAR2(20) := 'it''s';
BEGIN
  WHILE n < 10 LOOP
    n := n + 1;
  END LOOP;
  IF n > 5 AND (n IF 3) THEN
# a hash comment line
    s := "quoted";
  END IF;
END;
/
TYPE BODY point_t AS
  MEMBER FUNCTION norm RETURN NUMBER IS
  BEGIN
    RETURN 0;
  END;
END;
CREATE PROCEDURE callback (PROCEDURE inner_proc) AS external library mylib name "cb";
