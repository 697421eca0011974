(benchmark shared_ufbv
  :logic QF_UFBV
  :extrafuns ((x BitVec[4]) (y BitVec[4]) (f BitVec[4] BitVec[4]))
  :formula (and (not (= (f x) (f y))) (bvule x y) (bvule y x)))
