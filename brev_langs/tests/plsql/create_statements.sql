-- A CREATE statement at the start of a line ends the units still open:
-- functions whose body another dialect closes ("AS $$ ... $$;") do not
-- hold the ones after them.
CREATE OR REPLACE FUNCTION first() RETURNS text LANGUAGE SQL
AS $$ SELECT 'first'::text $$;
CREATE OR REPLACE FUNCTION second() RETURNS text LANGUAGE C
AS '$libdir/second';
CREATE OR REPLACE PROCEDURE third IS
BEGIN
  NULL;
END;
/
CREATE TABLE t (a NUMBER);
