(benchmark words
  :logic QF_BV
  :extrafuns ((x BitVec[4]) (y BitVec[4]))
  :formula (and (= (bvudiv x y) bv5[4]) (= x bv12[4]) (= y bv2[4])))
