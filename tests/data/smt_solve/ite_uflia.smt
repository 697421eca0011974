(benchmark ite_uflia
  :logic QF_UFLIA
  :extrafuns ((x1 Int))
  :formula (= (ite (< x1 6) x1 7) (~ 3)))
