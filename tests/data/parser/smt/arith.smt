(benchmark b
 :logic QF_LIA
 :status unsat
 :extrasorts (S)
 :extrafuns ((a Int) (b Int) (c S) (r Real) (f Int Int))
 :extrapreds ((p) (P Int))
 :notes "a \" note"
 :source { text \} }
 :assumption (let (?x (+ a b c)) (flet ($f (P ?x)) (and $f (<= ?x (- a 1 2)))))
 :formula (or (distinct a b 3) (= (f a) (ite p (* 2 a) (~ b))) (iff p (implies p (xor p (not p)))) (if_then_else p (> r (/ a 2)) (>= a b)) (p :weight {3}))
)
