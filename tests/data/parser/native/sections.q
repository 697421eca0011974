VAR a, b, c : BOOLEAN
VAR x, y : WORD[8] i, j : INTEGER r : REAL
VAR f : INTEGER * REAL -> INTEGER
CONST k1, k2
DEFINE d := a & !b
DEFINE e : BOOLEAN := c
FORMULA d -> e <-> (a | b XOR c NAND TRUE)
