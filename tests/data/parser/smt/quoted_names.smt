(benchmark quoted
:extrafuns (('a b' Int) ('f x' Int Int) ('x
y' Int) ('été' Real))
:extrapreds (('p q') ('\\') ('it\'s' Int))
:formula (and 'p q' (= ('f x' 'a b') 'x
y') '\\' ('it\'s' 3) (< 'été' 1)))
