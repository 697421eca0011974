(benchmark shared_uflia
  :logic QF_UFLIA
  :extrafuns ((x Int) (y Int) (f Int Int))
  :formula (and (not (= (f x) (f y))) (<= x y) (<= y x)))
