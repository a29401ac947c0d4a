CREATE OR REPLACE FUNCTION
  split_name(full text)
  RETURNS text LANGUAGE sql
  AS 'SELECT full';

CREATE FUNCTION _hidden_helper(x integer)
  RETURNS integer LANGUAGE sql
  AS 'SELECT x';

CREATE OR REPLACE PROCEDURE
  -- the name comes later
  tidy_up
IS
BEGIN
  NULL;
END tidy_up;
/
ALTER FUNCTION split_name(text) PARALLEL SAFE;
GRANT EXECUTE ON FUNCTION _hidden_helper(integer) TO PUBLIC;
DROP PROCEDURE tidy_up;
CREATE FUNCTION pg_catalog.file_write(text)
  RETURNS bigint AS 'file_write' LANGUAGE C;
CREATE OR REPLACE FUNCTION
  "normalize"(text)
  RETURNS text LANGUAGE internal AS 'normalize';
