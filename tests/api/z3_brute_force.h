// The reference of the all-sat oracles, decided without the library: for
// each full assignment of an enumeration's atoms, whether it extends to a
// model of the formula. The formula's Boolean structure, read with the
// assignment's values and every other atom unknown (three-valued), rules
// out what it makes false; every other assignment is a z3 script (the
// formula and the assignment's literals, or the literals alone when the
// structure makes the formula true whatever the other atoms say). The
// scripts are written when the enumeration is added (its terms die with
// its environment); the scripts of a whole test go to z3 in one batch
// after its cases, each distinct script once.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/term.h"
#include "support/smt2_oracle.h"
#include "support/smt2_writer.h"

namespace qorv::test {

class Z3BruteForce {
public:
    // Adds the assignments over `atoms` (bit i: the value of atoms[i]) of
    // formula f; the index to read them by.
    size_t add(Term* f, const std::vector<Term*>& atoms) {
        Query q;
        q.assignments = 1u << atoms.size();
        const std::vector<const Term*> free = free_booleans(f, atoms);
        for (unsigned m = 0; m < q.assignments; m++) {
            std::unordered_map<const Term*, bool> values;
            for (size_t i = 0; i < atoms.size(); i++) values[atoms[i]] = (m >> i & 1u) != 0;
            const Truth structure = free.size() <= kFreeBooleans ? exists_completion(f, free, values)
                                                                 : truth(f, values);
            if (structure == Truth::no) continue;
            q.open[m] = script_index(script(structure == Truth::yes ? nullptr : f, atoms, m));
        }
        queries.push_back(q);
        return queries.size() - 1;
    }

    // Decides every script added so far; z3 must decide `bounds.z3_decided`
    // of them.
    void decide(const OracleBounds& bounds) {
        if (scripts.empty()) return;
        answers = z3_check(scripts, bounds, z3_options("ALL", kBudgetMs * kZ3RlimitPerMs));
        answers.resize(scripts.size(), "unknown");
    }

    // The assignments of query `q` that are models; false when z3 left one
    // of them undecided.
    bool models(size_t q, std::set<unsigned>* out) const {
        out->clear();
        for (const auto& [m, s] : queries[q].open) {
            const std::string& a = answer(s);
            if (a == "sat") out->insert(m);
            else if (a != "unsat") return false;
        }
        return true;
    }

    // What decided assignment m of query q, for a failure message: z3's
    // answer and its script, or the Boolean structure.
    std::string why(size_t q, unsigned m) const {
        auto it = queries[q].open.find(m);
        if (it == queries[q].open.end()) return "the Boolean structure makes the formula false";
        return "z3 answers " + answer(it->second) + " to\n" + scripts[it->second];
    }

    // Empty when `covered` is the set of models of query q (or z3 left one
    // of its assignments undecided); else the first assignment in which
    // they differ, and why it is a model or not.
    std::string mismatch(size_t q, const std::set<unsigned>& covered) const {
        std::set<unsigned> models;
        if (!this->models(q, &models) || covered == models) return "";
        for (unsigned m = 0; m < queries[q].assignments; m++) {
            const bool model = models.count(m) != 0;
            if (model == (covered.count(m) != 0)) continue;
            return "assignment " + std::to_string(m) + " (bit i: atom i) is " + (model ? "a model" : "no model") +
                   (model ? " the cubes leave out: " : " the cubes cover: ") + why(q, m);
        }
        return "";
    }

private:
    static constexpr int kBudgetMs = 10000;

    enum class Truth { no, yes, open };
    struct Query {
        unsigned assignments = 0;
        std::map<unsigned, size_t> open;  // assignment -> script
    };

    const std::string& answer(size_t s) const {
        static const std::string none = "unknown";
        return s < answers.size() ? answers[s] : none;
    }

    size_t script_index(const std::string& text) {
        auto [it, fresh] = index.emplace(text, scripts.size());
        if (fresh) scripts.push_back(text);
        return it->second;
    }

    // f (when not null) and the literals of the atoms as m gives them.
    static std::string script(Term* f, const std::vector<Term*>& atoms, unsigned m) {
        std::set<std::string> declarations;
        auto declare = [&](Term* t) {
            const std::string text = smt2_declarations(t);
            for (size_t at = 0, end; at < text.size(); at = end + 1) {
                end = text.find('\n', at);
                declarations.insert(text.substr(at, end - at + 1));
            }
        };
        // The literals alone are small: written out in full.
        Smt2Dag dag(f != nullptr);
        std::string asserts;
        if (f != nullptr) {
            declare(f);
            asserts += "(assert " + dag.name(f) + ")\n";
        }
        for (size_t i = 0; i < atoms.size(); i++) {
            declare(atoms[i]);
            const std::string a = dag.name(atoms[i]);
            asserts += (m >> i & 1u) ? "(assert " + a + ")\n" : "(assert (not " + a + "))\n";
        }
        std::string text;
        for (const std::string& d : declarations) text += d;
        return text + dag.text + asserts;
    }

    // At most this many Boolean variables outside the atoms are tried with
    // both values.
    static constexpr size_t kFreeBooleans = 4;

    // The atoms of f outside `atoms`, when each is a Boolean variable that
    // no atom holds (a value of theirs says nothing of the theories);
    // otherwise more than kFreeBooleans of them.
    static std::vector<const Term*> free_booleans(Term* f, const std::vector<Term*>& atoms) {
        std::set<Term*> leaves, seen;
        std::vector<Term*> stack{f};
        while (!stack.empty()) {
            Term* t = stack.back();
            stack.pop_back();
            if (!seen.insert(t).second) continue;
            if (!t->is_boolean_operator()) {
                leaves.insert(t);
                continue;
            }
            for (unsigned i = 0; i < t->get_arity(); i++) stack.push_back(t->get_child(i));
        }
        auto boolean_variable = [](const Term* t) {
            return t->get_kind() == Term::TERM_VARIABLE && t->get_output_type().is_boolean();
        };
        std::set<const Term*> held;  // Boolean variables inside atoms
        for (Term* leaf : leaves)
            if (!boolean_variable(leaf))
                for_each_subterm(leaf, [&](Term* u) {
                    if (boolean_variable(u)) held.insert(u);
                });
        for (Term* a : atoms)
            for_each_subterm(a, [&](Term* u) {
                if (u != a && boolean_variable(u)) held.insert(u);
            });
        const std::set<const Term*> given(atoms.begin(), atoms.end());
        std::vector<const Term*> free;
        for (Term* leaf : leaves) {
            if (given.count(leaf) || leaf->is_boolean_constant()) continue;
            if (!boolean_variable(leaf) || held.count(leaf)) return std::vector<const Term*>(kFreeBooleans + 1);
            free.push_back(leaf);
        }
        return free;
    }

    // Whether some values of the `free` variables make f true under
    // `values`: yes, no (the structure alone decides), or open.
    static Truth exists_completion(Term* f, const std::vector<const Term*>& free,
                                   std::unordered_map<const Term*, bool> values) {
        for (unsigned c = 0; c < 1u << free.size(); c++) {
            for (size_t i = 0; i < free.size(); i++) values[free[i]] = (c >> i & 1u) != 0;
            const Truth t = truth(f, values);
            if (t != Truth::no) return t;
        }
        return Truth::no;
    }

    static Truth truth(const Term* t, const std::unordered_map<const Term*, bool>& values) {
        std::unordered_map<const Term*, Truth> memo;
        return truth(t, values, memo);
    }

    // The value of t under `values` (the atoms of the assignment), any
    // other atom unknown; Kleene's rules.
    static Truth truth(const Term* t, const std::unordered_map<const Term*, bool>& values,
                       std::unordered_map<const Term*, Truth>& memo) {
        auto v = values.find(t);
        if (v != values.end()) return v->second ? Truth::yes : Truth::no;
        auto known = memo.find(t);
        if (known != memo.end()) return known->second;
        auto child = [&](unsigned i) { return truth(t->get_child(i), values, memo); };
        auto negate = [](Truth x) { return x == Truth::open ? x : x == Truth::yes ? Truth::no : Truth::yes; };
        Truth r = Truth::open;
        switch (t->get_kind()) {
            case Term::TERM_TRUE: r = Truth::yes; break;
            case Term::TERM_FALSE: r = Truth::no; break;
            case Term::TERM_NOT: r = negate(child(0)); break;
            case Term::TERM_AND:
            case Term::TERM_NAND:
            case Term::TERM_OR: {
                const Truth absorbing = t->get_kind() == Term::TERM_OR ? Truth::yes : Truth::no;
                r = negate(absorbing);
                for (unsigned i = 0; i < t->get_arity() && r != absorbing; i++) {
                    const Truth c = child(i);
                    if (c == absorbing || c == Truth::open) r = c;
                }
                if (t->get_kind() == Term::TERM_NAND) r = negate(r);
                break;
            }
            case Term::TERM_IMPLIES: {
                const Truth p = child(0), q = child(1);
                r = p == Truth::no || q == Truth::yes ? Truth::yes
                    : p == Truth::yes && q == Truth::no ? Truth::no
                                                         : Truth::open;
                break;
            }
            case Term::TERM_IFF:
            case Term::TERM_XOR: {
                const Truth p = child(0), q = child(1);
                if (p != Truth::open && q != Truth::open) r = (p == q) == (t->get_kind() == Term::TERM_IFF) ? Truth::yes : Truth::no;
                break;
            }
            case Term::TERM_ITE:
                if (t->get_output_type().is_boolean()) {
                    const Truth c = child(0), a = child(1), b = child(2);
                    r = c == Truth::yes ? a : c == Truth::no ? b : a == b ? a : Truth::open;
                }
                break;
            default: break;
        }
        memo[t] = r;
        return r;
    }

    std::vector<Query> queries;
    std::vector<std::string> scripts;
    std::unordered_map<std::string, size_t> index;
    std::vector<std::string> answers;
};

// An enumeration whose cubes wait for the reference: what it was (the
// setting and the formula, for messages), its query, and the assignments
// the cubes of each of its rounds covered.
struct EnumerationRecord {
    std::string what;
    size_t query = 0;
    std::vector<std::set<unsigned>> rounds;
};

// After Z3BruteForce::decide: each round covers exactly the models.
inline void expect_cubes_cover_models(const Z3BruteForce& reference, const std::vector<EnumerationRecord>& records) {
    for (const EnumerationRecord& r : records)
        for (size_t k = 0; k < r.rounds.size(); k++) {
            const std::string wrong = reference.mismatch(r.query, r.rounds[k]);
            if (!wrong.empty()) ADD_FAILURE() << r.what << "\nround " << k + 1 << ": " << wrong;
        }
}

}  // namespace qorv::test
