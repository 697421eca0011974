(benchmark b :extrafuns ((w BitVec[8]))
:formula (= w bv300[8]))
