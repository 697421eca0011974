// Random QF_UF problems for oracle tests: integer constants, two unary
// functions, one binary function and one unary predicate, nested terms,
// equalities and predicate atoms under Boolean structure. Each problem is a
// list of conjuncts (terms of a Formula) with its SMT-LIB 2 text, and can be
// evaluated under an interpretation given by the test (independently of the
// solver). Small depths only: the walks here are recursive.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/formula.h"
#include "core/symbol.h"
#include "core/term.h"

namespace qorv::test {

// A small deterministic generator (xorshift), the same on every platform.
class Rng {
public:
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    // Uniform in [0, n).
    int below(int n) { return int(next() % uint64_t(n)); }
    bool chance(int percent) { return below(100) < percent; }

private:
    uint64_t s;
};

struct UfShape {
    int min_constants = 10, max_constants = 50;
    int term_depth = 2;
    int clauses_per_constant_percent = 450;  // conjuncts = constants * this / 100
    int predicate_percent = 20;
};

class RandomUf {
public:
    RandomUf(Formula& f, uint64_t seed, const UfShape& shape = UfShape()) : f(f), rng(seed), shape(shape) {
        declare("f1", 1, false);
        declare("f2", 1, false);
        declare("g", 2, false);
        declare("p", 1, true);
        n = shape.min_constants + rng.below(shape.max_constants - shape.min_constants + 1);
        DataType integer(SimpleDataType::TYPE_INTEGER, 0);
        for (int i = 0; i < n; i++) {
            const std::string name = "c" + std::to_string(i);
            f.declare_variable(name, integer);
            constants.push_back(f.make_variable(name));
        }
        const int m = std::max(1, n * shape.clauses_per_constant_percent / 100);
        // Conjuncts that fold to a constant are drawn again: callers hand
        // every conjunct to the engine.
        while (int(conjuncts.size()) < m) {
            Term* c = clause();
            if (!c->is_boolean_constant()) conjuncts.push_back(c);
        }
    }

    // Declarations and one assert per conjunct (from `from`, for `count`).
    std::string smt2(size_t from = 0, size_t count = SIZE_MAX) const {
        std::string out =
            "(declare-fun f1 (Int) Int) (declare-fun f2 (Int) Int) (declare-fun g (Int Int) Int)"
            " (declare-fun p (Int) Bool)\n";
        for (int i = 0; i < n; i++) out += "(declare-fun c" + std::to_string(i) + " () Int)";
        out += "\n";
        for (size_t i = from; i < conjuncts.size() && i - from < count; i++)
            out += "(assert " + text(conjuncts[i]) + ")\n";
        return out;
    }

    static std::string text(const Term* t) {
        switch (t->get_kind()) {
            case Term::TERM_TRUE:
                return "true";
            case Term::TERM_FALSE:
                return "false";
            case Term::TERM_NOT:
                return "(not " + text(t->get_child(0)) + ")";
            case Term::TERM_AND:
            case Term::TERM_OR:
            case Term::TERM_EQUAL: {
                const char* op = t->get_kind() == Term::TERM_AND  ? "and"
                                 : t->get_kind() == Term::TERM_OR ? "or"
                                                                  : "=";
                return std::string("(") + op + " " + text(t->get_child(0)) + " " + text(t->get_child(1)) +
                       ")";
            }
            case Term::TERM_VARIABLE:
                return t->get_symbol()->get_name();
            case Term::TERM_UIF: {
                std::string out = std::string("(") + t->get_symbol()->get_name();
                for (unsigned i = 0; i < t->get_arity(); i++) out += " " + text(t->get_child(i));
                return out + ")";
            }
            default:
                return "unsupported";
        }
    }

    // The truth of a Boolean term, with `atom` giving the truth of atoms.
    static bool eval(const Term* t, const std::function<bool(const Term*)>& atom) {
        switch (t->get_kind()) {
            case Term::TERM_TRUE:
                return true;
            case Term::TERM_FALSE:
                return false;
            case Term::TERM_NOT:
                return !eval(t->get_child(0), atom);
            case Term::TERM_AND:
                return eval(t->get_child(0), atom) && eval(t->get_child(1), atom);
            case Term::TERM_OR:
                return eval(t->get_child(0), atom) || eval(t->get_child(1), atom);
            default:
                return atom(t);
        }
    }

    // Every sub-term below the Boolean structure (atoms' arguments and their
    // sub-terms) and every atom of the first `count` conjuncts, each once.
    void collect(std::vector<Term*>& terms, std::vector<Term*>& atoms, size_t count = SIZE_MAX) const {
        std::map<const Term*, bool> seen;
        std::function<void(Term*, bool)> walk = [&](Term* t, bool boolean) {
            if (seen[t]) return;
            seen[t] = true;
            const uint32_t k = t->get_kind();
            if (boolean && (k == Term::TERM_NOT || k == Term::TERM_AND || k == Term::TERM_OR)) {
                for (unsigned i = 0; i < t->get_arity(); i++) walk(t->get_child(i), true);
                return;
            }
            if (boolean && t->is_boolean_constant()) return;
            (boolean ? atoms : terms).push_back(t);
            for (unsigned i = 0; i < t->get_arity(); i++) walk(t->get_child(i), false);
        };
        for (size_t i = 0; i < conjuncts.size() && i < count; i++) walk(conjuncts[i], true);
    }

    Formula& f;
    Rng rng;
    UfShape shape;
    int n = 0;
    std::vector<Term*> constants;
    std::vector<Term*> conjuncts;

private:
    void declare(const std::string& name, int arity, bool predicate) {
        DataType t;
        for (int i = 0; i < arity; i++) t.add_type(SimpleDataType::TYPE_INTEGER, 0);
        t.add_type(predicate ? SimpleDataType::TYPE_BOOLEAN : SimpleDataType::TYPE_INTEGER, 0);
        f.declare_variable(name, t);
    }
    Term* term(int depth) {
        const int r = rng.below(100);
        if (depth == 0 || r < 60) return constants[rng.below(n)];
        std::vector<Term*> args{term(depth - 1)};
        if (r < 75) return f.make_UIF("f1", args);
        if (r < 88) return f.make_UIF("f2", args);
        args.push_back(term(depth - 1));
        return f.make_UIF("g", args);
    }
    Term* atom() {
        if (rng.chance(shape.predicate_percent)) {
            std::vector<Term*> args{term(shape.term_depth)};
            return f.make_UIF("p", args);
        }
        Term* b = term(shape.term_depth);  // the right operand first, one statement each
        return f.make_equal(term(shape.term_depth), b);
    }
    Term* literal() {
        Term* a = atom();
        if (rng.chance(10)) a = f.make_and(a, atom());  // nesting below the clause
        return rng.chance(45) ? f.make_not(a) : a;
    }
    Term* clause() {
        Term* c = literal();
        for (int k = rng.below(3); k > 0; k--) c = f.make_or(c, literal());
        return c;
    }
};

}  // namespace qorv::test
