// SmtOptions: the configuration record of one environment (theory solvers,
// deduction, restarts, theory combination, proof logging, bit-vector steps,
// preprocessing switches). Filled by reset(), an SMT-LIB logic preset and
// then option strings; the engine reads it live by reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class SmtOptions {
public:
    // One solving step of the bit-vector solver "bv".
    struct bv_options {
        int32_t timeout = 0;
        bool cluster = false;  // works on clusters of atoms
        bool horiz = false;    // solves bit level by bit level
        bool simp = false;     // simplifies by variable elimination
    };

    SmtOptions() : bv(1) {}

    // Back to the defaults: equal to a newly constructed record.
    void reset() { *this = SmtOptions(); }

    int32_t toplevelprop = 0;  // 0 off, 1 standard, 2 aggressive
    bool canonize = false;
    bool split_eq = false;  // x = y as x <= y and x >= y
    bool ibliwi = false;    // higher initial weight of CNF variables
    int32_t deduction = -1; // -1: each solver's own default
    std::vector<int32_t> deduction_per_solver;
    int32_t dual_rail = 0;  // 0 off, 1 cnf, 2 circuit
    bool ack = false;       // combination by Ackermann expansion
    bool pure_literal_filter = false;
    int32_t sl = 0;         // static-learning level
    int32_t restarts = 0;   // 0 normal, 1 quick, 2 adaptive
    bool check_daisy_csp = false;
    bool dtc = false;       // delayed theory combination
    bool random_decisions = false;
    bool allsat = false;
    bool dyn_ack = false;
    int32_t dyn_ack_threshold = 1;
    int32_t dyn_ack_limit = 0;  // 0 unlimited
    bool incr_tsolvers = false;
    bool ghost_filter = false;
    bool mixed_cs = true;
    int32_t impl_expl_threshold = 0;
    std::vector<int32_t> impl_expl_threshold_per_solver;
    bool frequent_reduce_db = false;
    bool expensive_ccmin = true;
    bool keep_satisfied_clauses = false;  // set by no option
    bool permanent_theory_lemmas = true;
    bool print_model = false;
    bool bit_blast = false;
    bool aep = true;  // adaptive early pruning; the engine may switch it off
    int32_t conservative_memory_usage = 0;
    int32_t use_proof_logging = 0;  // 0 off, 1 on, 2 with proof manipulation
    int32_t la_itp_mode = 0;        // 0 orig, 1 new
    bool itp_proof_manip = false;
    bool bv_preproc = false;
    int32_t bv_verbose = 0;
    int32_t bv_tier = 0;
    bool bv_lazy_tier = false;
    bool bv_simp = false;
    std::vector<bv_options> bv;  // tried in order; one default step at start
    std::vector<std::string> tsolver;
};

}  // namespace qorv
