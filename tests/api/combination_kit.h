// Random formulas of EUF with difference logic for the theory-combination
// tests: one tree built three ways (terms of an environment, SMT-LIB 2 text
// for the reference solver, and an evaluation under the model that also
// checks that applications are functionally consistent).
#pragma once

#include <gmpxx.h>

#include <cctype>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "api_kit.h"

namespace qorv::test {

// NONE: qorv_set_theory_combination never called.
enum class Mode { ACK, DTC, EMULATION, NONE };

inline const char* mode_name(Mode m) {
    return m == Mode::ACK ? "ack" : m == Mode::DTC ? "dtc" : m == Mode::EMULATION ? "emulation" : "none";
}

// An environment of EUF with difference logic in one combination mode. The
// emulation is delayed combination with proof logging.
struct CombEnv : ApiEnv {
    // arith: the arithmetic theory; difference logic of the sort by default.
    // itp: interpolation on (always for the emulation).
    // words: bit-vectors added beside them, which the formulas do not use.
    CombEnv(Mode mode, bool real, qorv_theory arith = QORV_UF, const char* rail = "off", bool itp = false,
            bool words = false) {
        if (mode == Mode::EMULATION || itp) {
            EXPECT_EQ(qorv_init_interpolation(e), 0);
        }
        EXPECT_EQ(qorv_set_option(e, "dual_rail", rail), 0);
        EXPECT_EQ(qorv_add_theory(e, QORV_UF), 0);
        if (arith == QORV_UF) arith = real ? QORV_RDL : QORV_IDL;
        EXPECT_EQ(qorv_add_theory(e, arith), 0);
        if (words) {
            EXPECT_EQ(qorv_add_theory(e, QORV_WORD), 0);
        }
        if (mode != Mode::NONE) qorv_set_theory_combination(e, mode == Mode::ACK ? QORV_COMB_ACK : QORV_COMB_DTC);
    }
};

struct Node {
    // LIN: 2 kids[0] - 3 kids[1] + kids[2] <= index.
    enum Kind { VAR, NUM, APP, LEQ, LT, LIN, EQ, PRED, NOT, AND, OR } kind;
    int index = 0;  // variable, function (0 f, 1 g) or the number
    std::vector<std::shared_ptr<Node>> kids;
};
using NodeP = std::shared_ptr<Node>;

// Which atoms a generator makes: both theories, or one of them alone (EUF:
// equalities and predicates; arithmetic: comparisons, and equalities without
// applications).
enum class Vocabulary { BOTH, EUF, ARITH };

class CombGen {
public:
    // linear: atoms with coefficients too (linear arithmetic).
    CombGen(std::mt19937& rng, int constants, bool real, bool linear = false)
        : n(constants), rng(rng), real(real), linear(linear) {}

    // Atoms of one vocabulary only, over the constants first .. first +
    // count - 1 (formulas over disjoint vocabularies).
    void restrict(Vocabulary v, int first, int count) {
        vocabulary = v;
        first_var = first;
        num_vars = count;
    }

    NodeP term(int depth) {
        auto t = std::make_shared<Node>();
        unsigned r = rng() % 10;
        if (vocabulary == Vocabulary::ARITH && r > 5) r = 0;
        if (depth == 0 || r < 5) {
            t->kind = Node::VAR;
            t->index = first_var + (int)(rng() % (unsigned)(num_vars > 0 ? num_vars : n));
        } else if (r == 5) {
            t->kind = Node::NUM;
            t->index = (int)(rng() % 3);
        } else {
            t->kind = Node::APP;
            t->index = r < 8 ? 0 : 1;
            t->kids.push_back(term(depth - 1));
            if (t->index == 1) t->kids.push_back(term(depth - 1));
        }
        return t;
    }
    NodeP atom() {
        auto a = std::make_shared<Node>();
        unsigned r = rng() % 10;
        if (vocabulary == Vocabulary::EUF) r = 5 + r % 5;
        if (vocabulary == Vocabulary::ARITH && r == 9) r = 5;
        if (r < 5) {
            a->kind = r < 3 ? Node::LEQ : Node::LT;
            a->index = (int)(rng() % 7) - 3;
            a->kids = {term(1), term(1)};
            // Orderings of two constants: equalities the arithmetic forces.
            if (r < 2) {
                a->kind = Node::LEQ;
                a->index = 0;
                a->kids = {term(0), term(0)};
            } else if (linear && r == 4) {
                a->kind = Node::LIN;
                a->kids.push_back(term(1));
            }
        } else if (r < 9) {
            a->kind = Node::EQ;
            a->kids = {term(2), term(2)};
        } else {
            a->kind = Node::PRED;
            a->kids = {term(1)};
        }
        return a;
    }
    // A conjunction of clauses over a pool of atoms, with some nesting.
    NodeP formula() {
        std::vector<NodeP> pool;
        const int atoms = 3 + (int)(rng() % (unsigned)(n + 4));
        for (int i = 0; i < atoms; i++) pool.push_back(atom());
        NodeP root = std::make_shared<Node>();
        root->kind = Node::AND;
        const int clauses = atoms + (int)(rng() % (unsigned)(atoms + 1));
        for (int c = 0; c < clauses; c++) {
            auto cl = std::make_shared<Node>();
            cl->kind = Node::OR;
            const int len = 1 + (int)(rng() % 3);
            for (int k = 0; k < len; k++) {
                NodeP lit = pool[rng() % pool.size()];
                if (rng() % 2) lit = negate(lit);
                if (rng() % 8 == 0) {
                    auto both = std::make_shared<Node>();
                    both->kind = Node::AND;
                    both->kids = {lit, rng() % 2 ? pool[rng() % pool.size()] : negate(pool[rng() % pool.size()])};
                    lit = both;
                }
                cl->kids.push_back(lit);
            }
            root->kids.push_back(cl);
        }
        return root;
    }

    std::string declarations() const {
        const char* s = real ? "Real" : "Int";
        std::string out;
        for (int i = 0; i < n; i++) out += "(declare-fun x" + std::to_string(i) + " () " + s + ")\n";
        out += std::string("(declare-fun f (") + s + ") " + s + ")\n";
        out += std::string("(declare-fun g (") + s + " " + s + ") " + s + ")\n";
        out += std::string("(declare-fun p (") + s + ") Bool)\n";
        return out;
    }
    static std::string smt2(const NodeP& t) {
        switch (t->kind) {
        case Node::VAR: return "x" + std::to_string(t->index);
        case Node::NUM: return std::to_string(t->index);
        case Node::APP: {
            std::string s = t->index == 0 ? "(f" : "(g";
            for (const NodeP& k : t->kids) s += " " + smt2(k);
            return s + ")";
        }
        case Node::LEQ:
        case Node::LT: {
            const std::string k = number(t->index);
            return std::string(t->kind == Node::LEQ ? "(<= " : "(< ") + "(- " + smt2(t->kids[0]) + " " +
                   smt2(t->kids[1]) + ") " + k + ")";
        }
 case Node::LIN:
            return "(<= (+ (* 2 " + smt2(t->kids[0]) + ") (* (- 3) " + smt2(t->kids[1]) + ") " + smt2(t->kids[2]) +
                   ") " + number(t->index) + ")";
        case Node::EQ: return "(= " + smt2(t->kids[0]) + " " + smt2(t->kids[1]) + ")";
        case Node::PRED: return "(p " + smt2(t->kids[0]) + ")";
        case Node::NOT: return "(not " + smt2(t->kids[0]) + ")";
        case Node::AND:
        case Node::OR: {
            std::string s = t->kind == Node::AND ? "(and" : "(or";
            for (const NodeP& k : t->kids) s += " " + smt2(k);
            return s + ")";
        }
        }
        return "";
    }

    int n;

private:
    static std::string number(int k) { return k < 0 ? "(- " + std::to_string(-k) + ")" : std::to_string(k); }
    static NodeP negate(const NodeP& a) {
        auto t = std::make_shared<Node>();
        t->kind = Node::NOT;
        t->kids = {a};
        return t;
    }
    std::mt19937& rng;
    bool real;
    bool linear;
    Vocabulary vocabulary = Vocabulary::BOTH;
    int first_var = 0;
    int num_vars = 0;  // 0: all n constants
};

// Reads the SMT-LIB 2 text that CombGen::smt2 writes back into a tree (for
// tables of small formulas).
class CombReader {
public:
    explicit CombReader(const std::string& text) : s(text) {}
    NodeP read() {
        skip();
        auto t = std::make_shared<Node>();
        if (s[pos] != '(') {
            const std::string w = word();
            if (w[0] == 'x') {
                t->kind = Node::VAR;
                t->index = std::stoi(w.substr(1));
            } else {
                t->kind = Node::NUM;
                t->index = std::stoi(w);
            }
            return t;
        }
        pos++;
        const std::string op = word();
        static const std::map<std::string, Node::Kind> kinds = {
            {"f", Node::APP},  {"g", Node::APP}, {"=", Node::EQ},  {"p", Node::PRED}, {"not", Node::NOT},
            {"and", Node::AND}, {"or", Node::OR}, {"<=", Node::LEQ}, {"<", Node::LT}};
        auto kind = kinds.find(op);
        // Sums, products and differences (only below comparisons): NUM with
        // the operator's position in "-+*" + 1 as index.
        t->kind = kind != kinds.end() ? kind->second : Node::NUM;
        t->index = kind != kinds.end() ? (op == "g" ? 1 : 0) : (int)std::string("-+*").find(op) + 1;
        while (skip(), s[pos] != ')') t->kids.push_back(read());
        pos++;
        if (t->kind == Node::NUM && t->index == 1 && t->kids.size() == 1) {
            t->index = -t->kids[0]->index;  // (- 3)
            t->kids.clear();
        } else if (t->kind == Node::LEQ || t->kind == Node::LT) {
            const NodeP lhs = t->kids[0];
            t->index = t->kids[1]->index;
            if (lhs->index == 2) {
                // (+ (* 2 a) (* (- 3) b) c)
                t->kind = Node::LIN;
                t->kids = {lhs->kids[0]->kids[1], lhs->kids[1]->kids[1], lhs->kids[2]};
            } else {
                t->kids = lhs->kids;
            }
        }
        return t;
    }

private:
    void skip() {
        while (pos < s.size() && std::isspace((unsigned char)s[pos])) pos++;
    }
    std::string word() {
        skip();
        const size_t start = pos;
        while (pos < s.size() && !std::isspace((unsigned char)s[pos]) && s[pos] != '(' && s[pos] != ')') pos++;
        return s.substr(start, pos - start);
    }
    const std::string s;
    size_t pos = 0;
};

// Builds the tree in one environment and evaluates it under its model.
class CombTerms {
public:
    CombTerms(CombEnv& env, int constants, bool real) : a(env) {
        const qorv_type s = real ? QORV_REAL : QORV_INT;
        for (int i = 0; i < constants; i++) vars.push_back(a.var(("x" + std::to_string(i)).c_str(), s));
        qorv_type one[] = {s}, two[] = {s, s};
        f = qorv_declare_uif(a.e, "f", s, 1, one);
        g = qorv_declare_uif(a.e, "g", s, 2, two);
        p = qorv_declare_uif(a.e, "p", QORV_BOOL, 1, one);
    }

    // The kids built last to first (the order the seeds in use were found
    // with): the terms' creation order is the formula's.
    qorv_term build(const NodeP& t) {
        switch (t->kind) {
        case Node::VAR: return vars[(size_t)t->index];
        case Node::NUM: return a.num(std::to_string(t->index).c_str());
        case Node::APP: {
            std::vector<qorv_term> args;
            for (const NodeP& k : t->kids) args.push_back(build(k));
            return qorv_make_uif(a.e, t->index == 0 ? f : g, args.data());
        }
        case Node::LEQ:
        case Node::LT: {
            const qorv_term y = build(t->kids[1]), x = build(t->kids[0]);
            qorv_term d = qorv_make_minus(a.e, x, y);
            qorv_term k = a.num(std::to_string(t->index).c_str());
            return t->kind == Node::LEQ ? qorv_make_leq(a.e, d, k) : qorv_make_lt(a.e, d, k);
        }
        case Node::LIN: {
            const qorv_term x = build(t->kids[0]);
            qorv_term s = qorv_make_times(a.e, a.num("2"), x);
            const qorv_term y = build(t->kids[1]);
            s = qorv_make_minus(a.e, s, qorv_make_times(a.e, a.num("3"), y));
            s = qorv_make_plus(a.e, s, build(t->kids[2]));
            return qorv_make_leq(a.e, s, a.num(std::to_string(t->index).c_str()));
        }
        case Node::EQ: {
            const qorv_term y = build(t->kids[1]), x = build(t->kids[0]);
            return a.eq(x, y);
        }
        case Node::PRED: {
            qorv_term arg = build(t->kids[0]);
            return qorv_make_uif(a.e, p, &arg);
        }
        case Node::NOT: return a.lnot(build(t->kids[0]));
        case Node::AND:
        case Node::OR: {
            qorv_term r = t->kind == Node::AND ? a.t() : a.f();
            for (const NodeP& k : t->kids) r = t->kind == Node::AND ? a.land(r, build(k)) : a.lor(r, build(k));
            return r;
        }
        }
        return a.t();
    }

    // The model store built a model (a formula that folds to true has one
    // without values).
    bool has_model() { return a.env().model().has_model(); }

    // The model store has a model and t holds under it.
    ::testing::AssertionResult model_satisfies(const NodeP& t) {
        if (!has_model()) return ::testing::AssertionFailure() << "no model";
        bool ok = true;
        if (!holds(t, &ok)) return ::testing::AssertionFailure() << "the model falsifies\n" << CombGen::smt2(t);
        return ::testing::AssertionSuccess();
    }

    // The truth of t under the model; terms without a value take 0 (or
    // false). Applications are looked up at their arguments' values, as a function
    // table (so functional consistency is what the table gives).
    bool holds(const NodeP& t, bool* ok) {
        switch (t->kind) {
        case Node::LEQ:
        case Node::LT: {
            const mpq_class y = value(t->kids[1], ok), x = value(t->kids[0], ok);
            return t->kind == Node::LEQ ? x - y <= t->index : x - y < t->index;
        }
        case Node::LIN: {
            const mpq_class z = value(t->kids[2], ok), y = value(t->kids[1], ok), x = value(t->kids[0], ok);
            return 2 * x - 3 * y + z <= t->index;
        }
        case Node::EQ: {
            const mpq_class y = value(t->kids[1], ok), x = value(t->kids[0], ok);
            return x == y;
        }
        case Node::PRED: {
            const qorv_term v = lookup(p, {value(t->kids[0], ok)});
            return v.repr != nullptr && qorv_term_is_true(v);
        }
        case Node::NOT: return !holds(t->kids[0], ok);
        case Node::AND:
            for (const NodeP& k : t->kids)
                if (!holds(k, ok)) return false;
            return true;
        case Node::OR:
            for (const NodeP& k : t->kids)
                if (holds(k, ok)) return true;
            return false;
        default: return false;
        }
    }

private:
    qorv_term lookup(qorv_decl fn, const std::vector<mpq_class>& args) {
        std::vector<qorv_term> nums;
        for (const mpq_class& q : args) nums.push_back(a.num(q.get_str().c_str()));
        return qorv_get_model_value(a.e, qorv_make_uif(a.e, fn, nums.data()));
    }
    mpq_class value(const NodeP& t, bool* ok) {
        if (t->kind == Node::NUM) return t->index;
        qorv_term v;
        if (t->kind == Node::APP) {
            std::vector<mpq_class> args;
            for (const NodeP& k : t->kids) args.push_back(value(k, ok));
            v = lookup(t->index == 0 ? f : g, args);
        } else {
            v = qorv_get_model_value(a.e, build(t));
        }
        // A term the folded formula lost (x - x, say) has no value: any
        // value completes the model.
        if (v.repr == nullptr) return 0;
        mpq_class q(repr(v));
        q.canonicalize();
        return q;
    }

    CombEnv& a;

public:
    // Reads `text`, asserts it and adds it to the conjunction `all`; the
    // assertion's status.
    int assert_text(const char* text, const NodeP& all) {
        all->kids.push_back(CombReader(text).read());
        return a.assert_(build(all->kids.back()));
    }

    std::vector<qorv_term> vars;

private:
    qorv_decl f, g, p;
};

// An empty conjunction, to collect what a test asserts step by step.
inline NodeP empty_conjunction() {
    auto all = std::make_shared<Node>();
    all->kind = Node::AND;
    return all;
}

}  // namespace qorv::test
