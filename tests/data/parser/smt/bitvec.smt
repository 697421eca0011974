(benchmark bv
 :logic QF_AUFBV
 :extrafuns ((x BitVec[8]) (y BitVec[8]) (m Array[4:8]) (i BitVec[4]))
 :formula (and (= x (bvadd bv5[8] (bvsub (bvmul x y) (bvudiv x (bvurem y x)))))
  (= (concat bvbin0101 bvhexF) (bvsdiv (bvsrem x y) (bvneg (bvnot x))))
  (= bv5 (zero_extend[24] (bvlshr x (bvashr y (bvshl x y)))))
  (bvule x y) (bvslt x y) (bvsge x y) (bvugt x y)
  (= bvhexfff (sign_extend[4] (bvand x (bvor y (bvxor x y)))))
  (= (concat bit1 (extract[7:4] x)) (concat bit0 (extract[3:0] (select m i))))
  (= m (store m i x)))
)
(theory T :sorts (Int) :funs ((tf Int Int)) :preds ((tp Int)) :definition "d" :axioms "x")
(logic L :theory T :language "l" :extensions "e" :notes "n")
