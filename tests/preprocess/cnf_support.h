// Helpers of the CNF and polarity tests: Boolean nodes with a chosen child
// order, readable clause lists, a formula evaluator, a small DPLL oracle for
// clause lists and a random Boolean formula generator.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "../core/term_builders.h"
#include "core/formula.h"

namespace qorv::test {

// A connective node with exactly these children, in this order (the
// constructors order symmetric arguments by id, which the examples do not).
inline Term* node(Formula& f, Term::nodetype_t kind, const std::vector<Term*>& kids) {
    if (kind == Term::TERM_ITE)
        return f.make_ternary_operator(kind, kids[0], kids[1], kids[2], SimpleDataType::TYPE_BOOLEAN, 0);
    Term* t = Term::allocate(kind);
    for (unsigned i = 0; i < kids.size(); ++i) t->set_child(i, kids[i]);
    return f.get_term_bank().insert(t);
}

// A literal as text: the alias of a term when it has one, else its symbol
// name; a negation as "-" in front; constants as "T" and "F".
inline std::string show(const Term* t, const std::map<const Term*, std::string>& alias = {}) {
    std::string neg;
    while (t->get_kind() == Term::TERM_NOT) {
        neg += "-";
        t = t->get_child(0);
    }
    auto it = alias.find(t);
    if (it != alias.end()) return neg + it->second;
    if (t->get_kind() == Term::TERM_TRUE) return neg + "T";
    if (t->get_kind() == Term::TERM_FALSE) return neg + "F";
    if (t->get_symbol()) return neg + t->get_symbol()->get_name();
    return neg + "?";
}

// "{-v,c} {v,-c}": the clauses in order, literals in order.
inline std::string show(const std::vector<std::vector<Term*>>& clauses,
                        const std::map<const Term*, std::string>& alias = {}) {
    std::string s;
    for (const auto& c : clauses) {
        if (!s.empty()) s += " ";
        s += "{";
        for (size_t i = 0; i < c.size(); ++i) s += (i ? "," : "") + show(c[i], alias);
        s += "}";
    }
    return s;
}

// Truth values of a Boolean formula under assignments of its inputs. The
// DAG is flattened once (iterative post-order), then each assignment is one
// pass over the flat list.
class Evaluator {
public:
    Evaluator(Term* root, const std::vector<Term*>& inputs) {
        std::unordered_map<const Term*, int> pos;
        for (size_t i = 0; i < inputs.size(); ++i) pos[inputs[i]] = -1 - static_cast<int>(i);
        std::vector<Term*> stack{root};
        while (!stack.empty()) {
            Term* t = stack.back();
            if (pos.count(t)) {
                stack.pop_back();
                continue;
            }
            bool ready = true;
            for (unsigned i = 0; i < t->get_arity(); ++i)
                if (!pos.count(t->get_child(i))) {
                    stack.push_back(t->get_child(i));
                    ready = false;
                }
            if (!ready) continue;
            stack.pop_back();
            Node n{t->get_kind(), t->get_arity(), {0, 0, 0}};
            for (unsigned i = 0; i < t->get_arity() && i < 3; ++i) n.kid[i] = pos.at(t->get_child(i));
            EXPECT_TRUE(t->get_kind() != Term::TERM_VARIABLE) << "variable outside the inputs";
            pos[t] = static_cast<int>(nodes.size());
            nodes.push_back(n);
        }
        root_pos = pos.at(root);
    }

    // The value of the root with input i set to bit i of `bits`.
    bool operator()(uint32_t bits) {
        value.resize(nodes.size());
        auto get = [&](int p) -> bool { return p < 0 ? (bits >> (-1 - p)) & 1 : value[p]; };
        for (size_t i = 0; i < nodes.size(); ++i) {
            const Node& n = nodes[i];
            const bool a = n.arity > 0 && get(n.kid[0]);
            bool r = false;
            switch (n.kind) {
                case Term::TERM_TRUE: r = true; break;
                case Term::TERM_FALSE: r = false; break;
                case Term::TERM_NOT: r = !a; break;
                case Term::TERM_AND: r = a && get(n.kid[1]); break;
                case Term::TERM_OR: r = a || get(n.kid[1]); break;
                case Term::TERM_NAND: r = !(a && get(n.kid[1])); break;
                case Term::TERM_XOR: r = a != get(n.kid[1]); break;
                case Term::TERM_IMPLIES: r = !a || get(n.kid[1]); break;
                case Term::TERM_IFF: r = a == get(n.kid[1]); break;
                case Term::TERM_ITE: r = a ? get(n.kid[1]) : get(n.kid[2]); break;
                default: ADD_FAILURE() << "unexpected kind " << n.kind; break;
            }
            value[i] = r;
        }
        return get(root_pos);
    }

private:
    struct Node {
        Term::nodetype_t kind;
        unsigned arity;
        int kid[3];  // >= 0: a node; < 0: input -1 - kid
    };
    std::vector<Node> nodes;
    std::vector<char> value;
    int root_pos = 0;
};

// Satisfiability of a clause list under a fixed assignment of some
// variables, by DPLL with unit propagation. Variables are the atoms of the
// literals; the constants are fixed to their values.
class ClauseOracle {
public:
    // `inputs` get the indices 0 .. inputs.size()-1, in order.
    ClauseOracle(const std::vector<std::vector<Term*>>& clauses, const std::vector<Term*>& inputs) {
        for (Term* x : inputs) index_of(x);
        for (const auto& c : clauses) {
            std::vector<int> lits;
            for (Term* l : c) {
                bool neg = false;
                while (l->get_kind() == Term::TERM_NOT) {
                    neg = !neg;
                    l = l->get_child(0);
                }
                EXPECT_TRUE(l->is_atom()) << "literal over a non-atom";
                lits.push_back(2 * index_of(l) + (neg ? 1 : 0));
            }
            cls.push_back(lits);
        }
    }

    // Whether the clauses are satisfiable with input i set to bit i of `bits`.
    bool sat_with_inputs(size_t num_inputs, uint32_t bits) const {
        std::vector<int8_t> val(vars.size(), -1);
        for (size_t i = 0; i < num_inputs; ++i) val[i] = (bits >> i) & 1;
        for (size_t i = 0; i < vars.size(); ++i) {
            if (vars[i]->get_kind() == Term::TERM_TRUE) val[i] = 1;
            if (vars[i]->get_kind() == Term::TERM_FALSE) val[i] = 0;
        }
        return solve(val);
    }

    size_t num_vars() const { return vars.size(); }

private:
    int index_of(Term* atom) {
        auto it = index.find(atom);
        if (it != index.end()) return it->second;
        index[atom] = static_cast<int>(vars.size());
        vars.push_back(atom);
        return static_cast<int>(vars.size()) - 1;
    }

    bool solve(std::vector<int8_t>& val) const {
        for (bool changed = true; changed;) {
            changed = false;
            for (const auto& c : cls) {
                int open = -1, n_open = 0;
                bool sat = false;
                for (int l : c) {
                    const int8_t v = val[l >> 1];
                    if (v < 0) {
                        open = l;
                        ++n_open;
                    } else if (v == ((l & 1) ? 0 : 1)) {
                        sat = true;
                        break;
                    }
                }
                if (sat) continue;
                if (n_open == 0) return false;
                if (n_open == 1) {
                    val[open >> 1] = (open & 1) ? 0 : 1;
                    changed = true;
                }
            }
        }
        for (size_t i = 0; i < val.size(); ++i) {
            if (val[i] >= 0) continue;
            for (int8_t b : {1, 0}) {
                std::vector<int8_t> copy = val;
                copy[i] = b;
                if (solve(copy)) return true;
            }
            return false;
        }
        return true;
    }

    std::unordered_map<const Term*, int> index;
    std::vector<Term*> vars;
    std::vector<std::vector<int>> cls;
};

struct Rng {
    uint64_t s;
    uint32_t next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(s >> 33);
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

// Random Boolean formulas over inputs x0 .. x(k-1) with every connective and
// shared sub-formulas. Shapes: a DAG of connectives, a conjunction of
// several pool members (top-level sharing), or a conjunction of clauses,
// negated conjunctions and if-then-else clauses (the already-CNF path).
class RandomFormulaGen {
public:
    RandomFormulaGen(Formula& formula, Rng& r, unsigned k) : f(formula), rng(r) {
        for (unsigned i = 0; i < k; ++i) inputs.push_back(var(f, "x" + std::to_string(i)));
    }

    std::vector<Term*> inputs;

    Term* make() {
        switch (rng.below(4)) {
            case 0: return cnf_shaped();
            case 1: {
                dag(2 + rng.below(25));
                std::vector<Term*> parts;
                for (unsigned n = 2 + rng.below(3); n > 0; --n) parts.push_back(pick());
                return f.make_and(parts);
            }
            default: return dag(1 + rng.below(30));
        }
    }

private:
    Term* literal() {
        Term* x = inputs[rng.below(inputs.size())];
        return rng.below(2) ? f.make_not(x) : x;
    }
    // A clause-shaped term: an OR tree of literals or a negated AND tree.
    Term* clause() {
        const unsigned n = 1 + rng.below(4);
        const bool negated_and = rng.below(3) == 0;
        Term* c = literal();
        for (unsigned i = 1; i < n; ++i) c = negated_and ? f.make_and(c, literal()) : f.make_or(literal(), c);
        return negated_and ? f.make_not(c) : c;
    }
    Term* cnf_shaped() {
        std::vector<Term*> parts;
        for (unsigned n = 1 + rng.below(5); n > 0; --n) {
            if (!parts.empty() && rng.below(5) == 0) {
                parts.push_back(parts[rng.below(parts.size())]);  // a repeated conjunct
            } else if (rng.below(4) == 0) {
                Term* e = clause();  // drawn last to first
                Term* t = clause();
                parts.push_back(f.make_ite(literal(), t, e));
            } else {
                parts.push_back(clause());
            }
        }
        Term* r = parts[0];
        for (size_t i = 1; i < parts.size(); ++i)
            r = rng.below(2) ? f.make_and(r, parts[i]) : f.make_and(parts[i], r);
        return r;
    }
    Term* pick() {
        if (rng.below(2)) return pool[pool.size() - 1 - rng.below(std::min<size_t>(pool.size(), 4))];
        return pool[rng.below(pool.size())];
    }
    Term* dag(unsigned steps) {
        pool.assign(inputs.begin(), inputs.end());
        if (rng.below(8) == 0) pool.push_back(rng.below(2) ? f.make_true() : f.make_false());
        for (unsigned i = 0; i < steps; ++i) {
            Term* a = pick();
            Term* b = pick();
            Term* t = nullptr;
            switch (rng.below(9)) {
                case 0: t = f.make_not(a); break;
                case 1: t = f.make_and(a, b); break;
                case 2: t = f.make_or(a, b); break;
                case 3: t = f.make_nand(a, b); break;
                case 4: t = f.make_xor(a, b); break;
                case 5: t = f.make_implies(a, b); break;
                case 6: t = f.make_iff(a, b); break;
                case 7:
                    // Mostly through the constructor (which folds constant
                    // branches), sometimes raw so constants reach the CNF.
                    t = rng.below(4) ? f.make_ite(a, b, pick()) : node(f, Term::TERM_ITE, {a, b, pick()});
                    break;
                default: t = f.make_and(f.make_or(a, b), pick()); break;
            }
            pool.push_back(t);
        }
        return pool.back();
    }

    Formula& f;
    Rng& rng;
    std::vector<Term*> pool;
};

}  // namespace qorv::test
