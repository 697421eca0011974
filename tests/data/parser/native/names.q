VAR g : INTEGER * REAL -> BOOLEAN "q r" : BOOLEAN a::b : INTEGER
FORMULA g(1, 2.5) & "q r" & a::b != 3
