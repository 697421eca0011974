VAR x, y, z : WORD[8] i, j : INTEGER
# comment
FORMULA ~~ x && y + z = z & - x :: y = y :: x & x [7:0] [3:0] = z[3:0]
FORMULA WORD[16](x) = ~WORD[16](y) & x ~< y & x <= y & x || y ^^ z >> x ~>> y << z = x * y / z ~/ x ~% y % z \\ x - y
FORMULA - i ^ 2 = j & i - j - 3 = 0 & ITE(i < j, i, FRAC(1, 2)) > 2.5 & x = 0d8_255 & y = 0h8_10 & z = 0b8_101
