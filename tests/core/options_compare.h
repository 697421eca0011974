// Field-by-field comparison of two SmtOptions records for tests: the names
// of the fields that differ, empty when the records agree.
#pragma once

#include <sstream>
#include <string>

#include "core/smt_options.h"

namespace qorv::test {

// Order counts: the same steps in another sequence are unequal. The size check must come first,
// since the loop indexes b by the length of a. The four fields compared are the ones bv_step
// fills.
inline bool same_steps(const std::vector<SmtOptions::bv_options>& a,
                       const std::vector<SmtOptions::bv_options>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].timeout != b[i].timeout || a[i].cluster != b[i].cluster ||
            a[i].horiz != b[i].horiz || a[i].simp != b[i].simp)
            return false;
    return true;
}

inline std::string options_diff(const SmtOptions& a, const SmtOptions& b) {
    std::ostringstream out;
// The name printed is the spelling of the member itself. Only operator== is needed of a field, so
// the vector fields go through the same macro as the scalars. The list is kept by hand: a field of
// SmtOptions that is not in it can differ unseen.
#define QORV_CMP(f) \
    if (!(a.f == b.f)) out << #f << ' ';
    QORV_CMP(toplevelprop) QORV_CMP(canonize) QORV_CMP(split_eq) QORV_CMP(ibliwi)
    QORV_CMP(deduction) QORV_CMP(deduction_per_solver) QORV_CMP(dual_rail) QORV_CMP(ack)
    QORV_CMP(pure_literal_filter) QORV_CMP(sl) QORV_CMP(restarts) QORV_CMP(check_daisy_csp)
    QORV_CMP(dtc) QORV_CMP(random_decisions) QORV_CMP(allsat) QORV_CMP(dyn_ack)
    QORV_CMP(dyn_ack_threshold) QORV_CMP(dyn_ack_limit) QORV_CMP(incr_tsolvers)
    QORV_CMP(ghost_filter) QORV_CMP(mixed_cs) QORV_CMP(impl_expl_threshold)
    QORV_CMP(impl_expl_threshold_per_solver) QORV_CMP(frequent_reduce_db)
    QORV_CMP(expensive_ccmin) QORV_CMP(keep_satisfied_clauses) QORV_CMP(permanent_theory_lemmas)
    QORV_CMP(print_model) QORV_CMP(bit_blast) QORV_CMP(aep) QORV_CMP(conservative_memory_usage)
    QORV_CMP(use_proof_logging) QORV_CMP(la_itp_mode) QORV_CMP(itp_proof_manip)
    QORV_CMP(bv_preproc) QORV_CMP(bv_verbose) QORV_CMP(bv_tier) QORV_CMP(bv_lazy_tier)
    QORV_CMP(bv_simp) QORV_CMP(tsolver)
#undef QORV_CMP
    if (!same_steps(a.bv, b.bv)) out << "bv ";
    // Names come out in list order with bv last and a space after each, so records that differ in
    // sl and bv give "sl bv ".
    return out.str();
}

// A bit-vector step from its four fields.
inline SmtOptions::bv_options bv_step(int32_t timeout, bool cluster = false, bool horiz = false,
                                      bool simp = false) {
    // All four are assigned, so the result does not depend on their defaults.
    SmtOptions::bv_options s;
    s.timeout = timeout;
    s.cluster = cluster;
    s.horiz = horiz;
    s.simp = simp;
    return s;
}

}  // namespace qorv::test
