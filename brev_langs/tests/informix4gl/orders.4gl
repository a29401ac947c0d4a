# Orders report
DATABASE stores
GLOBALS
  DEFINE g_total DECIMAL(10,2)
END GLOBALS

MAIN
  CALL load_orders(10)
  DISPLAY "Total: ", g_total USING "###.##"
END MAIN

FUNCTION load_orders(p_count)
  DEFINE p_count INTEGER,
         l_rec RECORD LIKE orders.*   -- whole row
  DECLARE c_ord CURSOR FOR
    SELECT * FROM orders WHERE order_num < p_count
  FOREACH c_ord INTO l_rec.*
    LET g_total = g_total + l_rec.amount
  END FOREACH
  IF g_total IS NULL THEN LET g_total = 1.5 END IF
END FUNCTION

function helper()
  return 'it''s', "say ""hi"""
end   function
endfunction
