VAR r, s : REAL
FORMULA r + 1 <= s & s <= r
