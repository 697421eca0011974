VAR x, y : INTEGER
VAR f : INTEGER -> INTEGER
FORMULA !(f(x) = f(y)) & x <= y & y <= x
