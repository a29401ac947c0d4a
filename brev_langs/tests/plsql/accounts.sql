-- Accounts package: header and body
CREATE OR REPLACE PACKAGE accounts IS
  PROCEDURE deposit(acct NUMBER, amount NUMBER);
  FUNCTION balance(acct NUMBER) RETURN NUMBER;
  overdrawn EXCEPTION;
END accounts;
/

CREATE OR REPLACE PACKAGE BODY accounts IS
  PROCEDURE deposit(acct NUMBER, amount NUMBER) IS
    old_total NUMBER := 0;
  BEGIN
    SELECT total INTO old_total
      FROM ledger
     WHERE id = acct;
    IF amount < 0 THEN
      RAISE overdrawn;
    ELSIF amount = 0 THEN
      NULL;
    ELSE
      UPDATE ledger SET total = old_total + amount WHERE id = acct;
    END IF;
  EXCEPTION
    WHEN no_data_found THEN
      INSERT INTO ledger VALUES (acct, amount);
    WHEN OTHERS THEN
      RAISE;
  END deposit;

  FUNCTION balance(acct NUMBER) RETURN NUMBER IS
    result NUMBER;
  BEGIN
    /* a block comment
       over two lines */
    FOR r IN (SELECT total FROM ledger WHERE id = acct) LOOP
      result := r.total;
    END LOOP;
    RETURN result;
  END balance;
END accounts;
/
