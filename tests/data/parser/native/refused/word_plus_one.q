VAR w : WORD[8]
FORMULA w + 1 = w
