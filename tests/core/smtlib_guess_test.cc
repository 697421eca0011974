/*
 * Checks which solver options guess_options picks for a formula, given its logic name and its
 * shape. Each table row builds a formula, runs the guess on a default option record, and compares
 * the outcome with a second default record edited by common and then by the row's expect function.
 * An option that the guess changes but the row doesn't mention therefore shows up as a difference.
 * Rows come in neighbouring sizes or shapes to pin down where one configuration gives way to
 * another. Capturing the log swaps process-wide state, so guesses must not run at the same time as
 * other output.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/formula_kit.h"
#include "core/logger.h"
#include "core/smtlib_presets.h"
#include "options_compare.h"
#include "preprocess/formula_info.h"
#include "support/child_process.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using K = Term::nodetype_t;
using S = SimpleDataType;
using Kit = test::FormulaKit;

// Runs guess_options on a default record at verbosity 2 and answers the log.
std::string guess(Formula* f, const std::string& logic, SmtOptions* o) {
    std::ostringstream log;
    // rdbuf hands back the previous buffer. It must be put back before this function ends, because
    // log is destroyed here and std::cout would be left pointing at it.
    std::streambuf* saved = std::cout.rdbuf(log.rdbuf());
    const int32_t verbosity = the_logger().verbosity;
    // The expected log lines are those shown at verbosity 2. The old level is restored afterwards
    // so that other tests are unaffected.
    the_logger().verbosity = 2;
    smtlib::guess_options(f, logic, o);
    the_logger().verbosity = verbosity;
    std::cout.rdbuf(saved);
    return log.str();
}

// What every guess sets before its logic's branch.
void common(SmtOptions& o) {
    // Applied to the default record before a row's own settings, so a row may override these
    // values, as the UF row without functions does with sl = 4.
    o.sl = 2;
    o.canonize = true;
    o.toplevelprop = 1;
}

// Names are the prefix followed by the index, from 0 to n - 1. Any sort other than TYPE_REAL
// yields integer variables.
std::vector<Term*> vars(Kit& k, const std::string& prefix, int n, S::type_t t) {
    std::vector<Term*> v;
    for (int i = 0; i < n; ++i) {
        const std::string name = prefix + std::to_string(i);
        v.push_back(t == S::TYPE_REAL ? k.realv(name) : k.intv(name));
    }
    return v;
}

// A conjunction of `atoms` distinct difference atoms v_i < v_j over `n`
// variables (i < j, pairs in order), so dag size = 2 * atoms - 1 + n.
Term* difference_conj(Kit& k, int n, int atoms, S::type_t t = S::TYPE_INTEGER) {
    std::vector<Term*> v = vars(k, "v", n, t);
    std::vector<Term*> conj;
    // Pairs are taken by distance: first the n - 1 neighbours, which already use each variable,
    // then those two apart, and so on. For the size formula to hold, atoms must be at least n - 1
    // and at most n * (n - 1) / 2; beyond that the loops simply run out of pairs. With n = 1002
    // and 1999 atoms, distance 1 gives 1001 and distance 2 the other 998.
    for (int gap = 1; gap < n && static_cast<int>(conj.size()) < atoms; ++gap)
        for (int i = 0; i + gap < n && static_cast<int>(conj.size()) < atoms; ++i)
            conj.push_back(k.lt(v[i], v[i + gap]));
    return k.conj(conj);
}

// x < y <-> y < z over the given sort: no Boolean variable, not in CNF.
Term* iff_of_atoms(Kit& k, S::type_t t) {
    std::vector<Term*> v = vars(k, "x", 3, t);
    return k.iff(k.lt(v[0], v[1]), k.lt(v[1], v[2]));
}

struct GuessCase {
    const char* what;
    const char* logic;
    std::function<Term*(Kit&)> build;
    const char* log;  // what the logger shows at verbosity 2
    std::function<void(SmtOptions&)> expect;  // beyond the common settings
};

void check(const std::vector<GuessCase>& cases) {
    for (const GuessCase& c : cases) {
        // A fresh kit for each row keeps the terms of one formula from mixing with those of the
        // next.
        Kit k;
        Formula* f = k.root(c.build(k));
        SmtOptions got, want;
        const std::string log = guess(f, c.logic, &got);
        // The order matters: common first, then the row's settings on top.
        common(want);
        c.expect(want);
        // The difference is compared as text, so a failure names what differs. Expectations rather
        // than assertions let the remaining rows run.
        EXPECT_EQ(test::options_diff(got, want), "") << c.what;
        EXPECT_EQ(log, c.log) << c.what;
    }
}

TEST(GuessOptions, DifferenceLogic) {
    // The lambdas here build on each other: a row calls a base and then overwrites single fields.
    // A change to a base therefore reaches each row and lambda that calls it.
    auto rdl = [](SmtOptions& o) {
        o.tsolver = {"dl"};
        o.ibliwi = true;
        o.restarts = 1;
    };
    auto idl = [](SmtOptions& o) {
        o.tsolver = {"dl"};
        o.ibliwi = o.split_eq = true;
        o.deduction = 2;
        o.restarts = 1;
    };
    // Overrides two values of idl: deduction goes from 2 to 3 and restarts from 1 to 0.
    auto idl_cnf_no_bools = [idl](SmtOptions& o) {
        idl(o);
        o.check_daisy_csp = true;
        o.deduction = 3;
        o.toplevelprop = 2;
        o.restarts = 0;
    };
    // Expected only when the formula has fewer than 2000 atoms and a dag size under 5000. The last
    // three IDL rows show this: 1999 atoms with 4999 nodes qualify, while 2000 atoms or 5000 nodes
    // do not.
    auto idl_small = [idl_cnf_no_bools](SmtOptions& o) {
        idl_cnf_no_bools(o);
        o.impl_expl_threshold = 1;
        o.frequent_reduce_db = true;
        o.permanent_theory_lemmas = false;
    };
    check({
        {"RDL in CNF without Boolean variables", "QF_RDL",
         [](Kit& k) { return difference_conj(k, 4, 3, S::TYPE_REAL); },
         "Configuration: RDL 2\n",
         [rdl](SmtOptions& o) {
             rdl(o);
             o.restarts = 0;
             // Takes back the true that rdl has just set.
             o.ibliwi = false;
             o.deduction = 1;
             o.split_eq = true;
             o.impl_expl_threshold = 1;
         }},
        {"large RDL", "QF_RDL",
         [](Kit& k) {
             // 6000 atoms x_i - x_j < c over 1000 variables, beside p.
             std::vector<Term*> v = vars(k, "v", 1000, S::TYPE_REAL);
             // The Boolean variable p keeps this conjunction away from the row above, which needs
             // a formula without Boolean variables.
             std::vector<Term*> conj{k.boolv("p")};
             // The two indices differ by 6i + 1 modulo 1000, which is odd and so never 0: no atom
             // subtracts a variable from itself. Variable pairs repeat after 1000 rounds, but the
             // constant i differs each time, so the 6000 atoms are distinct.
             for (int i = 0; i < 6000; ++i)
                 conj.push_back(k.lt(k.node(K::TERM_MINUS, v[i % 1000], v[(i * 7 + 1) % 1000]),
                                     k.number(std::to_string(i), S::TYPE_REAL)));
             return k.conj(conj);
         },
         "Configuration: large RDL\n",
         [rdl](SmtOptions& o) {
             rdl(o);
             // The size replaces the difference solver by the linear arithmetic one.
             o.tsolver = {"la"};
             o.deduction = 0;
             o.pure_literal_filter = o.ghost_filter = true;
         }},
        {"RDL otherwise", "QF_RDL", [](Kit& k) { return iff_of_atoms(k, S::TYPE_REAL); },
         "Configuration: RDL\n",
         [rdl](SmtOptions& o) {
             rdl(o);
             o.split_eq = true;
             o.deduction = 2;
         }},
        {"IDL not in CNF", "QF_IDL", [](Kit& k) { return iff_of_atoms(k, S::TYPE_INTEGER); },
         "Configuration: IDL\n", idl},
        {"IDL in CNF with a Boolean variable", "QF_IDL",
         [](Kit& k) { return k.conj({k.boolv("p"), difference_conj(k, 3, 2)}); },
         "Configuration: IDL\n",
         [idl](SmtOptions& o) {
             idl(o);
             // One Boolean variable is enough to keep deduction at 2 and restarts at 1, the values
             // set by idl.
             o.check_daisy_csp = true;
         }},
        {"IDL: 1999 atoms, dag 4999", "QF_IDL", [](Kit& k) { return difference_conj(k, 1002, 1999); },
         "Configuration: IDL\n", idl_small},
        {"IDL: 2000 atoms", "QF_IDL", [](Kit& k) { return difference_conj(k, 100, 2000); },
         "Configuration: IDL\n", idl_cnf_no_bools},
        {"IDL: 1999 atoms, dag 5000", "QF_IDL",
         [](Kit& k) { return difference_conj(k, 1003, 1999); }, "Configuration: IDL\n",
         idl_cnf_no_bools},
    });
}

TEST(GuessOptions, SizesOfTheThresholdFormulas) {
    // The IDL threshold cases above rely on these sizes.
    const struct {
        // The dag size adds atoms, conjunction nodes and variables: 1999 + 1998 + 1002 = 4999. One
        // more variable gives 5000, and 2000 + 1999 + 100 gives 4099, so that row can leave the
        // small configuration only through its atom count.
        int vars, atoms;
        uint32_t dag;
    } sizes[] = {{1002, 1999, 4999}, {1003, 1999, 5000}, {100, 2000, 4099}};
    for (const auto& c : sizes) {
        Kit k;
        FormulaInfo info(k.root(difference_conj(k, c.vars, c.atoms)), "");
        EXPECT_EQ(info.num_atoms, static_cast<uint32_t>(c.atoms));
        EXPECT_EQ(info.dag_size, c.dag);
        // Being in CNF without Boolean variables is also needed for those rows to reach the branch
        // under test.
        EXPECT_TRUE(info.is_cnf);
        EXPECT_EQ(info.num_bool_vars, 0u);
    }
}

TEST(GuessOptions, UninterpretedFunctions) {
    // The settings for a formula with functions in CNF; the other two rows state only how they
    // depart from it.
    auto uf = [](SmtOptions& o) {
        o.tsolver = {"euf"};
        o.deduction = 3;
        o.dyn_ack = true;
        o.dyn_ack_threshold = 10;
        o.frequent_reduce_db = o.ghost_filter = true;
    };
    check({
        {"no function symbol", "QF_UF", [](Kit& k) { return k.boolv("p"); },
         "Configuration: UF\n",
         [uf](SmtOptions& o) {
             uf(o);
             o.sl = 4;
         }},
        {"functions, in CNF", "QF_UF",
         [](Kit& k) { return k.apply("P", {k.objv("a")}, S::TYPE_BOOLEAN); }, "Configuration: UF\n",
         uf},
        {"functions, not in CNF", "QF_UF",
         [](Kit& k) { return k.iff(k.apply("P", {k.objv("a")}, S::TYPE_BOOLEAN), k.boolv("q")); },
         "Configuration: UF\n",
         [uf](SmtOptions& o) {
             uf(o);
             // dyn_ack is switched off, but the threshold of 10 set by uf remains and is still
             // compared.
             o.dyn_ack = o.frequent_reduce_db = o.aep = false;
             o.deduction = 2;
         }},
    });
}

// An atom whose variable-occurrence count is `n`: v0 + ... + v(n-1) < 0.
Term* sum_atom(Kit& k, const std::string& prefix, int n) {
    // n must be at least 1, since the sum starts from v[0]. The constant on the right is not a
    // variable, so it adds nothing to the count.
    std::vector<Term*> v = vars(k, prefix, n, S::TYPE_REAL);
    Term* s = v[0];
    for (int i = 1; i < n; ++i) s = k.plus(s, v[i]);
    return k.lt(s, k.number("0", S::TYPE_REAL));
}

TEST(GuessOptions, LinearRealArithmetic) {
    // Rows that call lra directly leave both filters at their defaults; plain is the variant that
    // turns them on.
    auto lra = [](SmtOptions& o) {
        o.tsolver = {"la"};
        o.deduction = 2;
    };
    auto plain = [lra](SmtOptions& o) {
        lra(o);
        o.pure_literal_filter = o.ghost_filter = true;
    };
    check({
        {"in CNF", "QF_LRA", [](Kit& k) { return k.lt(k.realv("x"), k.realv("y")); },
         "Configuration: LRA\n",
         [plain](SmtOptions& o) {
             plain(o);
             o.split_eq = true;
             o.impl_expl_threshold = 1;
         }},
        {"no Boolean variables, few theory variables", "QF_LRA",
         [](Kit& k) { return iff_of_atoms(k, S::TYPE_REAL); },
         "Configuration: LRA dual rail circuit\n",
         [lra](SmtOptions& o) {
             lra(o);
             o.dual_rail = 2;
             // Replaces the single solver set by lra with three.
             o.tsolver = {"euf", "dl", "la"};
         }},
        {"no Boolean variables, 1000 theory variables", "QF_LRA",
         [](Kit& k) {
             // The first 999 atoms link v0 to v999 in a chain, giving exactly 1000 variables. The
             // extra atom reuses the two end names, and the equivalence keeps the formula out of
             // CNF.
             return k.iff(difference_conj(k, 1000, 999, S::TYPE_REAL),
                          k.lt(k.realv("v0"), k.realv("v999")));
         },
         "Configuration: LRA dual rail cnf\n",
         [lra](SmtOptions& o) {
             lra(o);
             o.dual_rail = 1;
         }},
        {"no ite, an atom with 26 occurrences", "QF_LRA",
         [](Kit& k) { return k.iff(k.boolv("p"), sum_atom(k, "w", 26)); }, "",
         [lra](SmtOptions& o) {
             lra(o);
             o.split_eq = true;
             o.dual_rail = 2;
             o.pure_literal_filter = true;
         }},
        {"an atom with 25 occurrences", "QF_LRA",
         [](Kit& k) { return k.iff(k.boolv("p"), sum_atom(k, "w", 25)); }, "Configuration: LRA\n",
         plain},
        {"51 Boolean variables", "QF_LRA",
         [](Kit& k) {
             std::vector<Term*> conj;
             // The 50 variables made here and q below add up to 51.
             for (int i = 0; i < 50; ++i) conj.push_back(k.boolv("p" + std::to_string(i)));
             conj.push_back(k.lt(k.realv("x"), k.realv("y")));
             return k.iff(k.boolv("q"), k.conj(conj));
         },
         "Configuration: LRA dual rail cnf\n",
         [lra](SmtOptions& o) {
             lra(o);
             o.dual_rail = 1;
         }},
        {"31 ites, four occurrences at most, many single ones", "QF_LRA",
         [](Kit& k) {
             Term* p = k.boolv("p");
             Term* x = k.realv("x");
             Term* y = k.realv("y");
             std::vector<Term*> conj{sum_atom(k, "w", 4)};
             // The ites share condition p and first branch x and differ only in the constant, so
             // there are 31 distinct ones. The sum over four variables supplies the atom with the
             // most occurrences.
             for (int i = 0; i < 31; ++i)
                 conj.push_back(
                     k.lt(k.ite(p, x, k.number(std::to_string(i), S::TYPE_REAL)), y));
             return k.iff(k.boolv("q"), k.conj(conj));
         },
         "Configuration: LRA dual rail circuit\n",
         [lra](SmtOptions& o) {
             lra(o);
             o.tsolver = {"euf", "la"};
             o.dual_rail = 2;
             // Raises the deduction level of 2 that lra sets.
             o.deduction = 3;
         }},
        {"plain", "QF_LRA",
         [](Kit& k) { return k.iff(k.boolv("p"), k.lt(k.realv("x"), k.realv("y"))); },
         "Configuration: LRA\n", plain},
    });
}

TEST(GuessOptions, LinearIntegerArithmetic) {
    // Shared by the first two rows, which then differ only in their solver list. The third row
    // does not call it.
    auto lia = [](SmtOptions& o) {
        o.split_eq = o.ibliwi = o.pure_literal_filter = o.ghost_filter = true;
        o.deduction = 2;
        o.permanent_theory_lemmas = false;
        o.impl_expl_threshold = 1;
        o.toplevelprop = 2;
    };
    check({
        {"in CNF", "QF_LIA", [](Kit& k) { return k.lt(k.intv("x"), k.intv("y")); },
         "Configuration: LIA\n",
         [lia](SmtOptions& o) {
             lia(o);
             o.tsolver = {"laz"};
         }},
        {"Boolean variables", "QF_LIA",
         [](Kit& k) { return k.iff(k.boolv("p"), k.lt(k.intv("x"), k.intv("y"))); },
         "Configuration: LIA\n",
         [lia](SmtOptions& o) {
             lia(o);
             o.tsolver = {"euf", "laz"};
         }},
        {"no Boolean variables, not in CNF", "QF_LIA",
         [](Kit& k) { return iff_of_atoms(k, S::TYPE_INTEGER); }, "Configuration: LIA\n",
         [](SmtOptions& o) {
             // Starts from the common settings alone, so the filters, ibliwi and the lemma setting
             // keep their defaults here.
             o.tsolver = {"euf", "laz"};
             o.split_eq = true;
             o.deduction = 2;
             o.dyn_ack_threshold = 0;  // a value the option parser refuses
             o.toplevelprop = 2;
             o.dual_rail = 2;
         }},
    });
}

TEST(GuessOptions, CombinedLogics) {
    auto ufidl = [](SmtOptions& o) {
        o.tsolver = {"euf", "dl"};
        o.ack = o.dtc = o.split_eq = o.ibliwi = o.dyn_ack = true;
        o.deduction = 3;
        o.dyn_ack_threshold = 5;
        o.restarts = 2;
        o.ghost_filter = o.pure_literal_filter = true;
    };
    // Removing the functions undoes part of ufidl: the equality solver, ack, dtc and both filters
    // go. toplevelprop falls to 0, below the common value of 1.
    auto no_functions = [ufidl](SmtOptions& o) {
        ufidl(o);
        o.dtc = o.ack = false;
        o.tsolver = {"dl"};
        o.toplevelprop = 0;
        o.ghost_filter = o.pure_literal_filter = false;
    };
    // Uses the functions f, g and P, one ite and an equivalence at the root, which keeps it out of
    // CNF. The UFIDL and UFLIA rows share it, so a change here affects both.
    auto three_functions = [](Kit& k) {
        Term* x = k.intv("x");
        Term* y = k.intv("y");
        Term* a2 = k.lt(k.apply("f", {x}, S::TYPE_INTEGER), k.ite(k.lt(x, y), x, y));
        Term* a3 = k.eq(k.apply("g", {y}, S::TYPE_INTEGER), y);
        return k.iff(k.apply("P", {x}, S::TYPE_BOOLEAN), k.conj({a2, a3}));
    };
    auto uflia = [](SmtOptions& o) {
        o.tsolver = {"euf", "laz"};
        o.ack = o.dtc = o.split_eq = o.pure_literal_filter = o.ghost_filter = true;
        o.deduction = 2;
        o.toplevelprop = 2;
        o.frequent_reduce_db = o.random_decisions = true;
        o.impl_expl_threshold = 20;
        o.permanent_theory_lemmas = false;
        o.sl = 3;
    };
    auto uflra = [](SmtOptions& o) {
        o.tsolver = {"euf", "la"};
        o.ack = o.dtc = o.pure_literal_filter = o.ghost_filter = true;
        o.deduction = 2;
        o.toplevelprop = 2;
    };
    check({
        {"UFIDL with one function", "QF_UFIDL",
         [](Kit& k) { return k.lt(k.apply("f", {k.intv("x")}, S::TYPE_INTEGER), k.intv("y")); },
         "Configuration: UFIDL\n", ufidl},
        {"UFIDL with three functions and an ite", "QF_UFIDL", three_functions,
         "Configuration: UFIDL\n",
         [ufidl](SmtOptions& o) {
             ufidl(o);
             o.tsolver = {"euf", "laz"};
             // Two entries, as many as there are solvers in the list above.
             o.deduction_per_solver = {2, 3};
             o.toplevelprop = 2;
             o.ghost_filter = o.pure_literal_filter = false;
             o.dual_rail = 2;
         }},
        {"UFIDL without functions, in CNF", "QF_UFIDL",
         [](Kit& k) { return k.lt(k.intv("x"), k.intv("y")); }, "Configuration: UFIDL\n",
         [no_functions](SmtOptions& o) {
             no_functions(o);
             o.sl = 0;
             o.restarts = 1;
         }},
        {"UFIDL without functions", "QF_UFIDL", [](Kit& k) { return iff_of_atoms(k, S::TYPE_INTEGER); },
         "Configuration: UFIDL\n", no_functions},
        {"UFRDL takes the UFIDL configuration", "QF_UFRDL",
         [](Kit& k) { return k.lt(k.realv("x"), k.realv("y")); }, "Configuration: UFIDL\n",
         [no_functions](SmtOptions& o) {
             // The formula is over reals, yet the settings are the same as in the UFIDL row in CNF
             // without functions.
             no_functions(o);
             o.sl = 0;
             o.restarts = 1;
         }},
        {"UFLIA", "QF_UFLIA", three_functions, "", uflia},
        {"UFLRA", "QF_UFLRA", [](Kit& k) { return k.boolv("p"); }, "", uflra},
    });
}

// Word terms for the bit-vector cases.
struct Words {
    // Only a reference, so the kit must outlive this helper. The returned terms don't depend on
    // the helper, which is why a temporary Words{k} is enough.
    Kit& k;
    Term* var(int i) { return k.wordv("w" + std::to_string(i)); }
    Term* op(K kind, Term* a, Term* b) { return k.node(kind, a, b); }
    Term* ult(Term* a, Term* b) { return k.node(K::TERM_WORD_ULT, a, b); }
    // Atoms (w_i * w_i+1) <u w_0, one per product, and `sdivs` atoms
    // (w_i sdiv w_i+1) <u w_0.
    std::vector<Term*> atoms(int muls, int sdivs, int first = 1) {
        // Products and divisions count from the same first index, so they share operand words:
        // atoms(3, 3) uses w1 to w4 for both kinds, with w0 on the right of each comparison.
        std::vector<Term*> v;
        for (int i = 0; i < muls; ++i)
            v.push_back(ult(op(K::TERM_WORD_MUL, var(first + i), var(first + i + 1)), var(0)));
        for (int i = 0; i < sdivs; ++i)
            v.push_back(ult(op(K::TERM_WORD_SDIV, var(first + i), var(first + i + 1)), var(0)));
        return v;
    }
};

// `n` distinct term-level ites over words, each in an atom ite <u w0.
std::vector<Term*> word_ites(Kit& k, int n) {
    Words w{k};
    std::vector<Term*> v;
    // One condition serves all the ites; the second branch, w200 and up, makes them distinct.
    // These numbers stay clear of the operand words the products and divisions use.
    Term* c = w.ult(w.var(100), w.var(101));
    for (int i = 0; i < n; ++i) v.push_back(w.ult(k.ite(c, w.var(0), w.var(200 + i)), w.var(0)));
    return v;
}

TEST(GuessOptions, BitVectors) {
    auto bv = [](SmtOptions& o) {
        o.tsolver = {"euf", "bv"};
        o.bv_preproc = true;
        o.deduction = 3;
        o.pure_literal_filter = o.ghost_filter = true;
    };
    // tier, lazy and plain each extend bv. The first two expect a single entry in the bv list,
    // plain expects four.
    auto tier = [bv](SmtOptions& o) {
        bv(o);
        o.bv_tier = 4;
        o.bv_simp = true;
        o.bv = {test::bv_step(0)};
    };
    auto lazy = [bv](SmtOptions& o) {
        bv(o);
        o.dual_rail = 2;
        // Switches off again what bv has just turned on; the pure literal filter stays.
        o.ghost_filter = false;
        o.bv_simp = o.bv_lazy_tier = true;
        o.bv = {test::bv_step(0)};
    };
    auto plain = [bv](SmtOptions& o) {
        bv(o);
        o.bv_simp = o.bv_lazy_tier = true;
        o.bv = {test::bv_step(30), test::bv_step(30, true), test::bv_step(30, false, true),
                test::bv_step(0, false, false, true)};
    };
    check({
        {"products, Boolean variables and ites", "QF_BV",
         [](Kit& k) {
             std::vector<Term*> v = Words{k}.atoms(1, 0);
             v.push_back(k.boolv("p"));
             // Adds exactly one term-level ite, which separates this row from the next one, where
             // sl becomes 0.
             v.push_back(word_ites(k, 1)[0]);
             return k.conj(v);
         },
         "", tier},
        {"one product, no ite", "QF_BV", [](Kit& k) { return k.conj(Words{k}.atoms(1, 0)); }, "",
         [tier](SmtOptions& o) {
             tier(o);
             o.sl = 0;
         }},
        {"two products and a Boolean variable, no ite", "QF_BV",
         [](Kit& k) {
             std::vector<Term*> v = Words{k}.atoms(2, 0);
             // Without an ite, a second product and a Boolean variable lead to the lazy
             // configuration instead of the tier one.
             v.push_back(k.boolv("p"));
             return k.conj(v);
         },
         "", lazy},
        {"three products, three signed divisions", "QF_BV",
         [](Kit& k) { return k.conj(Words{k}.atoms(3, 3)); }, "", lazy},
        {"a division blocks the product cases", "QF_BV",
         [](Kit& k) {
             std::vector<Term*> v = Words{k}.atoms(1, 0);
             Words w{k};
             // A single unsigned remainder beside the product is enough to end up in the plain
             // configuration.
             v.push_back(w.ult(w.op(K::TERM_WORD_UREM, w.var(7), w.var(8)), w.var(0)));
             return k.conj(v);
         },
         "", plain},
        {"16 ites, an atom with 11 occurrences, no product", "QF_BV",
         [](Kit& k) {
             Words w{k};
             std::vector<Term*> v = word_ites(k, 16);
             Term* s = w.var(1);
             // The left side adds up eleven words, w1 to w11; w50 stands alone on the right.
             for (int i = 2; i <= 11; ++i) s = w.op(K::TERM_WORD_ADD, s, w.var(i));
             v.push_back(w.ult(s, w.var(50)));
             return k.conj(v);
         },
         "",
         [bv](SmtOptions& o) {
             bv(o);
             // No theory solver remains, since this configuration relies on bit_blast. Both
             // filters from bv go off as well.
             o.tsolver.clear();
             o.pure_literal_filter = o.ghost_filter = false;
             o.bit_blast = true;
         }},
        {"five products, seven signed divisions, 45 ites", "QF_BV",
         [](Kit& k) {
             std::vector<Term*> v = Words{k}.atoms(5, 7);
             // The next row has the same products and divisions and only 40 ites. The five extra
             // ones here are what moves the result from the plain to the tier configuration.
             std::vector<Term*> ites = word_ites(k, 45);
             v.insert(v.end(), ites.begin(), ites.end());
             return k.conj(v);
         },
         "",
         [tier](SmtOptions& o) {
             tier(o);
             o.ibliwi = true;
         }},
        {"five products, seven signed divisions, 40 ites", "QF_BV",
         [](Kit& k) {
             std::vector<Term*> v = Words{k}.atoms(5, 7);
             std::vector<Term*> ites = word_ites(k, 40);
             v.insert(v.end(), ites.begin(), ites.end());
             return k.conj(v);
         },
         "", plain},
        {"no product", "QF_BV",
         [](Kit& k) {
             Words w{k};
             // A sum is neither a product nor a division, so this formula reaches the plain
             // settings without either.
             return w.ult(w.op(K::TERM_WORD_ADD, w.var(1), w.var(2)), w.var(0));
         },
         "", plain},
    });
}

TEST(GuessOptions, UnknownLogicEndsTheProcess) {
    // The call is expected to abort, so it runs in a child process; the verbosity set there does
    // not reach this one.
    auto r = test::run_in_child([] {
        Kit k;
        SmtOptions o;
        the_logger().verbosity = 1;
        smtlib::guess_options(k.root(k.boolv("p")), "QF_AX", &o);
    });
    // The end must come from SIGABRT, not from an ordinary exit.
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_EQ(r.out, "Unknown configuration: `QF_AX'\n");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the error stream may carry more text after the message, while standard output must match
    // exactly.
    EXPECT_EQ(r.err.rfind("Unknown configuration: `QF_AX'\n", 0), 0u);
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
