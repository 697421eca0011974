# Names between single quotes: any characters, a backslash before an inner
# single quote or backslash.
VAR 'a b', 'say"hi' : BOOLEAN 'it\'s' : INTEGER 'x
y' : INTEGER
'f i' : INTEGER -> INTEGER '\\' : BOOLEAN 'été' : REAL
FORMULA ('a b' | 'say"hi') & 'f i'('it\'s') = 'x
y' & '\\' & 'été' > 1
