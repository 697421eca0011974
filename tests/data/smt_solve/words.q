VAR x, y : WORD[4]
FORMULA (x / y) = 0d4_5 & x = 0d4_12 & y = 0d4_2
