#include "core/smtlib_presets.h"

#include <algorithm>
#include <iterator>

namespace qorv::smtlib {

namespace {

const char* const kSupported[] = {"QF_UF",    "QF_IDL",   "QF_RDL",   "QF_LRA",   "QF_LIA",
                                  "QF_UFIDL", "QF_UFRDL", "QF_UFLIA", "QF_UFLRA", "QF_BV"};

void set_solvers(SmtOptions* o, std::initializer_list<const char*> names) {
    o->tsolver.clear();
    for (const char* n : names) o->tsolver.emplace_back(n);
}

// The last bit-vector step becomes `timeout` with no flags.
void reset_last_bv_step(SmtOptions* o, int32_t timeout) {
    if (o->bv.empty()) o->bv.emplace_back();
    o->bv.back() = SmtOptions::bv_options{};
    o->bv.back().timeout = timeout;
}

// Rewrites the last step to a plain 30 and appends cluster, horiz and simp.
void set_qf_bv_steps(SmtOptions* o) {
    reset_last_bv_step(o, 30);
    SmtOptions::bv_options s;
    s.timeout = 30;
    s.cluster = true;
    o->bv.push_back(s);
    s.cluster = false;
    s.horiz = true;
    o->bv.push_back(s);
    s.horiz = false;
    s.timeout = 0;
    s.simp = true;
    o->bv.push_back(s);
}

}  // namespace

bool logic_supported(const std::string& logic) {
    return std::find(std::begin(kSupported), std::end(kSupported), logic) != std::end(kSupported);
}

void set_options(const std::string& logic, SmtOptions* o) {
    o->sl = 2;
    o->ack = false;
    o->canonize = true;
    o->restarts = 0;
    o->check_daisy_csp = false;
    o->toplevelprop = 1;
    o->random_decisions = false;
    o->deduction = 2;
    o->split_eq = false;
    o->pure_literal_filter = false;
    o->ghost_filter = false;
    o->dyn_ack = false;
    o->tsolver.clear();

    if (logic == "QF_UF") {
        set_solvers(o, {"euf"});
        o->dyn_ack = true;
    } else if (logic == "QF_IDL") {
        set_solvers(o, {"dl"});
        o->split_eq = true;
        o->ibliwi = true;
    } else if (logic == "QF_RDL") {
        set_solvers(o, {"dl"});
        o->split_eq = true;
        o->restarts = 1;
        o->ibliwi = true;
    } else if (logic == "QF_LRA") {
        set_solvers(o, {"euf", "la"});
        o->pure_literal_filter = true;
    } else if (logic == "QF_LIA") {
        set_solvers(o, {"euf", "laz"});
        o->split_eq = true;
        o->pure_literal_filter = true;
    } else if (logic == "QF_UFIDL" || logic == "QF_UFRDL") {
        set_solvers(o, {"euf", "dl"});
        o->split_eq = true;
        o->ibliwi = true;
        o->dtc = true;
    } else if (logic == "QF_UFLIA") {
        set_solvers(o, {"euf", "laz"});
        o->split_eq = true;
        o->dtc = true;
        o->pure_literal_filter = true;
    } else if (logic == "QF_UFLRA") {
        set_solvers(o, {"euf", "la"});
        o->dtc = true;
        o->pure_literal_filter = true;
    } else if (logic == "QF_BV") {
        set_solvers(o, {"euf", "bv"});
        o->bit_blast = false;
        o->bv_preproc = true;
        o->deduction = 3;
        o->pure_literal_filter = true;
        o->ghost_filter = true;
        o->dual_rail = 0;
        o->bv_tier = 0;
        o->bv_simp = true;
        o->bv_lazy_tier = true;
        set_qf_bv_steps(o);
    }
}

}  // namespace qorv::smtlib
