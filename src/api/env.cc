// Env: construction, reset, configuration and the one-time set-up.
#include "api/env.h"

#include <cstring>

#include "api/api_guard.h"

#include "core/options.h"
#include "core/smtlib_presets.h"

namespace qorv::api {

namespace {

// The SMT-LIB logic whose preset fits the added theories, in the order
// added; "UNKNOWN" when none does.
std::string logic_of(const std::vector<int>& t) {
    // Both tables are indexed by theory code, so the codes from QORV_UF to QORV_LRA must stay
    // consecutive from 0 and in this order.
    static const char* const alone[] = {"QF_UF", "QF_IDL", "QF_RDL", "QF_LIA", "QF_LRA"};
    static const char* const with_uf[] = {nullptr, "QF_UFIDL", "QF_UFRDL", "QF_UFLIA", "QF_UFLRA"};
    if (t.size() == 1 && t[0] >= QORV_UF && t[0] <= QORV_LRA) return alone[t[0]];
    // UF has to be added first: UF then LRA yields QF_UFLRA, while LRA then UF, or any three
    // theories, yields UNKNOWN.
    if (t.size() == 2 && t[0] == QORV_UF && t[1] >= QORV_IDL && t[1] <= QORV_LRA) return with_uf[t[1]];
    return "UNKNOWN";
}

bool has(const std::vector<int>& t, int code) {
    for (int c : t)
        if (c == code) return true;
    return false;
}

}  // namespace

const char* Env::theory_solver_name(int code) {
    static const char* const names[NUM_THEORIES] = {"euf", "dl", "dl", "laz", "la", "bv", "utvpi"};
    return code >= 0 && code < NUM_THEORIES ? names[code] : nullptr;
}

// Does the set-up that needs no engine. An environment made from a creator takes a share in its
// SharedFormula, so the raw `formula` pointer stays valid even when the creator is destroyed
// first.
Env::Env(Env* creator, NoEngine) {
    if (creator == nullptr) {
        owns_formula = true;
        shared = std::make_shared<SharedFormula>();
        shared->formula->set_expand_connectives(true);
    } else {
        shared = creator->shared;
    }
    formula = shared->formula.get();
    // Only an environment that owns its Formula canonizes integer bounds in
    // the normal form with <= only.
    canonizer.reset(new Canonizer(formula, creator == nullptr));
    // Gives the base level its entry in each of these per-level vectors, so index 0 exists before
    // the first push.
    level_formulas.emplace_back();
    level_vocabulary.emplace_back();
    enumeration_names.emplace_back();
    level_groups.emplace_back();
    register_options();
    ackermanizer = Ackermanizer(formula);
    serial = EnvRegistry::add(this);
}

// The object counts as constructed once the delegated constructor returns, so if make_engine
// throws, the destructor still runs and unregisters the serial.
Env::Env(Env* creator) : Env(creator, NoEngine{}) { make_engine(); }

Env::~Env() {
    if (serial != 0) EnvRegistry::remove(serial);
    // The model and the engine read the Formula while they shut down: they
    // go first.
    model_store.reset();
    classifier.reset();
    solver.reset();
}

Term* Env::canonize_atom(Term* atom) { return canonizer->canonize_atom(atom); }

void Env::make_engine() {
    solver.reset(new SmtSolver(options, formula));
    // The engine is given the address of this member, so the map must outlive the engine and be
    // cleared in place, as reset does.
    solver->polarity_map = &atom_polarities;
    solver->open_atom_level();  // the base level
}

void Env::register_options() {
    option_parser = OptionParser();
    set_options(option_parser, true);
}

Term* Env::fresh_bool_var(const char* prefix) {
    Symbol* s = formula->get_symbol_table().add_new_symbol(
        prefix, DataType(SimpleDataType::TYPE_BOOLEAN, 0), nullptr);
    return formula->make_variable(s);
}

void Env::reset() {
    options.reset();
    model_store.reset();
    model_basis.reset();
    answer_sat = false;
    model_withheld = false;
    // A tcc environment has no engine and gets none here. Otherwise the solver names are cleared
    // first, so the new engine starts without the old theories.
    if (solver) {
        solver.reset();
        options.tsolver.clear();
        make_engine();
    }
    interpolation = false;
    classifier.reset();
    level_group_vars.clear();
    level_instances.clear();
    itp_slots.clear();
    slot_groups.clear();
    itp_group = 0;
    // One empty entry is left rather than none, for the base level; the other assign(1, ...) calls
    // below do the same.
    level_groups.assign(1, std::vector<int>());
    group_activations.clear();
    unsat_basis = UnsatBasis::NONE;
    atom_polarities.clear();
    level_formulas.assign(1, std::vector<Term*>());
    level_vocabulary.assign(1, TheoryVocabulary());
    enumeration_names.assign(1, {});
    footprint_roots.clear();
    footprint_of_roots = TheoryFootprint();
    level_assumptions.clear();
    allsat_selector = nullptr;
    allsat_atoms.clear();
    allsat_atoms_given = false;
    setup_done = false;
    theories.clear();
    queued_options.clear();
    register_options();
    ackermanizer = Ackermanizer(formula);
}

// ---- configuration ----------------------------------------------------------------------------

int Env::add_theory(int code) {
    const char* name = theory_solver_name(code);
    // A code without a solver name is not a theory: refused like a duplicate.
    if (name == nullptr || has(theories, code)) return -1;
    theories.push_back(code);
    if (tracer) tracer->trace_add_theory(ApiTracer::theory_name(code));
    keep_model_basis();
    if (solver) solver->tsolver_names.emplace_back(name);
    options.tsolver.emplace_back(name);
    return 0;
}

// Checks the name only: the value waits as command-line text until setup_options parses it, so 0
// does not mean that the value was accepted. For a Boolean option x, "true" becomes -x, "false"
// becomes -no_x and "1" becomes -x=1.
int Env::set_option(const char* name, const char* value) {
    if (setup_done) return -1;
    OptionType type;
    if (!option_parser.has_option(name, &type)) return -1;
    std::string text;
    if (type == OPT_BOOL && std::strcmp(value, "true") == 0)
        text = std::string("-") + name;
    else if (type == OPT_BOOL && std::strcmp(value, "false") == 0)
        text = std::string("-no_") + name;
    else  // any other Boolean value is queued as a value, which the parser refuses
        text = std::string("-") + name + "=" + value;
    queued_options.push_back(text);
    return 0;
}

void Env::setup_options() {
    if (setup_done) return;
    // These three may be set before the set-up runs. They are read ahead of options.reset() and
    // written back after the preset, so neither of the two can change them.
    int32_t proof_mode = options.use_proof_logging;
    const int32_t la_itp_mode = options.la_itp_mode;
    const bool itp_proof_manip = options.itp_proof_manip;
    if (proof_mode != 0 && itp_proof_manip) proof_mode = 2;

    std::vector<std::string> tsolver;
    tsolver.swap(options.tsolver);
    options.reset();
    options.tsolver.swap(tsolver);
    options.print_model = model_wanted;

    const std::string logic = logic_of(theories);
    if (smtlib::logic_supported(logic)) {
        // The preset's solver list is never read: the engine creates its
        // solvers from its own list, filled by add_theory.
        smtlib::set_options(logic, &options);
    } else {
        // Without a preset the switches follow from the added theories. With LIA then UF and proof
        // logging on, ibliwi is true, restarts is 0 and split_eq is set.
        const bool has_dl = has(theories, QORV_IDL) || has(theories, QORV_RDL);
        options.ibliwi = has(theories, QORV_UF) || has_dl;
        options.deduction = 2;
        options.pure_literal_filter = false;
        options.random_decisions = true;
        options.restarts = has(theories, QORV_RDL) ? 1 : 0;
        if (proof_mode != 0 && theories.size() >= 2 && (has_dl || has(theories, QORV_LIA)))
            options.split_eq = true;
    }

    // Set after the preset so that the environment's combination mode wins over it.
    options.ack = theory_combination == QORV_COMB_ACK;
    options.dtc = theory_combination == QORV_COMB_DTC;

    options.use_proof_logging = proof_mode;
    options.la_itp_mode = la_itp_mode;
    options.itp_proof_manip = itp_proof_manip;
    options.incr_tsolvers = true;
    setup_done = true;

    // The first slot stands where a command line has the program name, so size 1 means nothing was
    // queued. The pointers borrow from queued_options, which must not change during the parse.
    // Parsing comes last so that queued options can override the values above.
    std::vector<const char*> argv{""};
    for (const std::string& s : queued_options) argv.push_back(s.c_str());
    if (argv.size() > 1)
        parse_cmdline(option_parser, static_cast<int>(argv.size()), argv.data(), &options, nullptr);
}

}  // namespace qorv::api
