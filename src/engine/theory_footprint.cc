// TheoryFootprint: one walk over the atoms, with a union-find over the
// plain terms that equalities join.
#include "engine/theory_footprint.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/term.h"
#include "core/term_map.h"
#include "core/term_table.h"
#include "engine/word_domains.h"

namespace qorv {

namespace {

// What a plain term's occurrences say of it.
enum Role : uint8_t { IN_THEORY = 1, IN_EUF = 2 };

bool arithmetic_operator(uint32_t k) { return k >= Term::TERM_PLUS && k <= Term::TERM_NEGATE; }
bool comparison(uint32_t k) { return k >= Term::TERM_LT && k <= Term::TERM_GEQ; }
bool word_operator(uint32_t k) { return k >= Term::TERM_WORD_NEG && k <= Term::TERM_WORD_POPCOUNT; }
bool word_comparison(uint32_t k) { return k >= Term::TERM_WORD_ULT && k <= Term::TERM_WORD_SLE; }
bool boolean(const Term* t) { return t->get_output_type().is_boolean(); }

// A term both EUF and a theory solver read as it stands.
bool plain(const Term* t) {
    const uint32_t k = t->get_kind();
    return k == Term::TERM_VARIABLE || k == Term::TERM_NUMBER || k == Term::TERM_UIF;
}

const char* const kArithmeticSolvers[] = {"la", "laz", "lazold", "dl", "utvpi"};
const char* const kWordSolvers[] = {"bv", "bvb"};

template <size_t N>
bool has_any(const std::vector<std::string>& names, const char* const (&wanted)[N]) {
    for (const std::string& n : names)
        for (const char* w : wanted)
            if (n == w) return true;
    return false;
}

}  // namespace

class FootprintWalker {
    // Where a term occurs: in the Boolean structure, below an arithmetic or a
    // bit-vector operator or comparison, or as an argument of an application.
    enum Context : uint8_t { SKELETON = 1, ARITH = 2, WORD = 4, EUF = 8 };

public:
    explicit FootprintWalker(TheoryFootprint& out) : out(out) {}

    void run(const std::vector<Term*>& roots) {
        for (Term* r : roots)
            if (r != nullptr) push(r, SKELETON);
        while (!stack.empty()) {
            const auto [t, c] = stack.back();
            stack.pop_back();
            visit(t, c);
        }
        std::vector<uint8_t> classes(parent.size(), 0);
        for (size_t i = 0; i < parent.size(); i++) classes[size_t(find(int(i)))] |= out.roles[i];
        for (uint8_t r : classes)
            if (r == (IN_THEORY | IN_EUF)) out.shared = true;
        // Words of a width EUF crowds share their domain with the
        // bit-vector theory.
        if (words.any_crowded()) out.shared = true;
    }

private:
    void push(Term* t, Context c) {
        uint8_t& seen = visited[t];
        if ((seen & c) != 0) return;
        seen |= c;
        stack.emplace_back(t, c);
    }
    void push_children(Term* t, Context c) {
        for (unsigned i = 0; i < t->get_arity(); i++) push(t->get_child(i), c);
    }

    int leaf(Term* t) {
        int& index = out.term_index[t];
        if (index == 0) {
            parent.push_back(int(parent.size()));
            out.roles.push_back(0);
            index = int(parent.size());
        }
        return index - 1;
    }
    int find(int i) {
        while (parent[size_t(i)] != i) {
            parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
            i = parent[size_t(i)];
        }
        return i;
    }
    void mark(Term* t, uint8_t r) { out.roles[size_t(leaf(t))] |= r; }

    void note_sort(const Term* t) {
        const SimpleDataType s = t->get_output_type();
        out.words = out.words || s.is_word();
        if (s.is_integer()) out.integer = true;
        if (s.is_real()) out.real = true;
    }

    // An application: EUF's own term, its arguments EUF's too.
    void application(Term* t, uint8_t r) {
        out.functions = true;
        words.note(t);
        mark(t, r | IN_EUF);
        push_children(t, EUF);
    }

    void visit(Term* t, Context c) {
        const uint32_t k = t->get_kind();
        out.words = out.words || t->is_word();
        if (k == Term::TERM_ITE) {
            push(t->get_child(0), SKELETON);
            push(t->get_child(1), c);
            push(t->get_child(2), c);
            return;
        }
        if (c != SKELETON && boolean(t)) {
            // A Boolean argument of an application: a formula of its own.
            if (!t->is_boolean_constant()) {
                out.boolean_arguments = true;
                if (k != Term::TERM_VARIABLE) push(t, SKELETON);
            }
            return;
        }
        switch (c) {
        case SKELETON: return skeleton(t, k);
        case ARITH:
        case WORD: return theory_term(t, k, c);
        default: return euf_term(t, k);
        }
    }

    void skeleton(Term* t, uint32_t k) {
        const bool connective = (k >= Term::TERM_IFF && k <= Term::TERM_NOT) ||
                                ((k == Term::TERM_EQUAL || k == Term::TERM_NOT_EQUAL) && t->get_arity() > 0 &&
                                 boolean(t->get_child(0)));
        // Every other atom but a Boolean variable asks something of a theory.
        if (!connective && k != Term::TERM_VARIABLE && !t->is_boolean_constant()) out.theory_atoms = true;
        if (connective) {
            push_children(t, SKELETON);
        } else if (k == Term::TERM_EQUAL || k == Term::TERM_NOT_EQUAL) {
            equality(t);
        } else if (comparison(k)) {
            out.arithmetic = true;
            push_children(t, ARITH);
        } else if (word_comparison(k)) {
            out.words = true;
            push_children(t, WORD);
        } else if (k == Term::TERM_UIF) {
            out.functions = true;
            push_children(t, EUF);
        } else {
            push_children(t, EUF);
        }
    }

    // Sides that are all plain (if-then-else branches counted as sides):
    // both solvers hold the equality, which joins the sides' classes.
    // Otherwise the sides are the theory's terms. An if-then-else side is
    // judged and joined once per walk, however many equalities share it.
    void equality(Term* t) {
        bool all_plain = true;
        for (unsigned i = 0; i < t->get_arity(); i++) {
            Term* s = t->get_child(i);
            all_plain = all_plain && (s->get_kind() == Term::TERM_ITE ? ite_plain(s) : plain(s));
        }
        const SimpleDataType sort = t->get_child(0)->get_output_type();
        out.words = out.words || sort.is_word();
        if (!all_plain) {
            const Context c = sort.is_word() ? WORD : sort.is_integer() || sort.is_real() ? ARITH : EUF;
            push_children(t, c);
            return;
        }
        int first = -1;
        for (unsigned i = 0; i < t->get_arity(); i++) {
            Term* s = t->get_child(i);
            const int r = s->get_kind() == Term::TERM_ITE ? join_ite(s) : join_plain(s);
            if (r < 0) continue;
            if (first < 0)
                first = find(r);
            else
                parent[size_t(find(r))] = first;
        }
    }

    // Visits the if-then-else nodes of root's branches bottom-up, each once:
    // finish(t) runs when no branch of t is an unfinished if-then-else.
    template <class Done, class Finish>
    void post_order_ites(Term* root, Done done, Finish finish) {
        ite_stack.assign(1, root);
        while (!ite_stack.empty()) {
            Term* t = ite_stack.back();
            if (done(t)) {
                ite_stack.pop_back();
                continue;
            }
            bool ready = true;
            for (unsigned i = 1; i <= 2; i++) {
                Term* b = t->get_child(i);
                if (b->get_kind() == Term::TERM_ITE && !done(b)) {
                    ite_stack.push_back(b);
                    ready = false;
                }
            }
            if (!ready) continue;
            ite_stack.pop_back();
            finish(t);
        }
    }

    // Whether every branch leaf of an if-then-else tree is plain; its
    // conditions go to the skeleton. Memoised per node.
    bool ite_plain(Term* root) {
        post_order_ites(
            root, [this](Term* t) { return ite_state[t] != 0; },
            [this](Term* t) {
                push(t->get_child(0), SKELETON);
                bool ok = true;
                for (unsigned i = 1; i <= 2; i++) {
                    Term* b = t->get_child(i);
                    ok = ok && (b->get_kind() == Term::TERM_ITE ? ite_state[b] == ITE_PLAIN : plain(b));
                }
                ite_state[t] = ok ? ITE_PLAIN : ITE_MIXED;
            });
        return ite_state[root] == ITE_PLAIN;
    }

    // A plain side's class (-1 for a number).
    int join_plain(Term* s) {
        words.note(s);
        if (s->get_kind() == Term::TERM_NUMBER) return -1;
        if (s->get_kind() == Term::TERM_UIF) application(s, 0);
        return leaf(s);
    }

    // Joins the plain leaves of an all-plain if-then-else tree into one
    // class, once per node; its class (-1 when every leaf is a number).
    int join_ite(Term* root) {
        post_order_ites(
            root, [this](Term* t) { return ite_class.find(t) != nullptr; },
            [this](Term* t) {
                int joined = -1;
                for (unsigned i = 1; i <= 2; i++) {
                    Term* b = t->get_child(i);
                    const int r = b->get_kind() == Term::TERM_ITE ? *ite_class.find(b) : join_plain(b);
                    if (r < 0) continue;
                    if (joined < 0)
                        joined = find(r);
                    else
                        parent[size_t(find(r))] = joined;
                }
                ite_class[t] = joined;
            });
        return *ite_class.find(root);
    }

    void theory_term(Term* t, uint32_t k, Context c) {
        if (k == Term::TERM_NUMBER || k == Term::TERM_UNSIGNED) return;
        if (c == ARITH) note_sort(t);
        if (arithmetic_operator(k)) {
            out.arithmetic = true;
            push_children(t, ARITH);
        } else if (word_operator(k)) {
            out.words = true;
            push_children(t, WORD);
        } else if (k == Term::TERM_VARIABLE) {
            mark(t, IN_THEORY);
        } else if (k == Term::TERM_UIF) {
            application(t, IN_THEORY);
        } else {
            mark(t, IN_THEORY | IN_EUF);
            push_children(t, EUF);
        }
    }

    void euf_term(Term* t, uint32_t k) {
        if (k == Term::TERM_NUMBER) words.note(t);
        if (k == Term::TERM_NUMBER || k == Term::TERM_UNSIGNED) return;
        if (k == Term::TERM_VARIABLE) {
            words.note(t);
            mark(t, IN_EUF);
        } else if (k == Term::TERM_UIF) {
            application(t, 0);
        } else if (arithmetic_operator(k) || word_operator(k)) {
            // An interpreted term below an application: its value is the
            // theory's, its equalities EUF's.
            out.shared = true;
            theory_term(t, k, arithmetic_operator(k) ? ARITH : WORD);
        } else {
            push_children(t, EUF);
        }
    }

    TheoryFootprint& out;
    TermTable<uint8_t> visited;
    // The words EUF reasons about, by width.
    WordDomains words;
    std::vector<int> parent;  // union-find over out.roles
    std::vector<std::pair<Term*, Context>> stack;
    // Per if-then-else node of an equality side: whether its leaves are all
    // plain, and the class its leaves were joined into.
    enum IteState : uint8_t { ITE_PLAIN = 1, ITE_MIXED = 2 };
    TermMap<uint8_t> ite_state;
    TermMap<int> ite_class;
    std::vector<Term*> ite_stack;
};

TheoryFootprint::TheoryFootprint(const std::vector<Term*>& roots) { FootprintWalker(*this).run(roots); }

bool TheoryFootprint::in_theory_atom(const Term* t) const {
    const int* index = term_index.find(t);
    return index != nullptr && (roles[size_t(*index - 1)] & IN_THEORY) != 0;
}

bool TheoryFootprint::has_arithmetic_solver(const std::vector<std::string>& names) {
    return has_any(names, kArithmeticSolvers);
}

bool TheoryFootprint::has_word_solver(const std::vector<std::string>& names) { return has_any(names, kWordSolvers); }

bool TheoryFootprint::mixes_euf(const std::vector<std::string>& names) {
    return std::find(names.begin(), names.end(), "euf") != names.end() &&
           (has_arithmetic_solver(names) || has_word_solver(names));
}

const char* TheoryVocabulary::missing_theory(const std::vector<std::string>& names) const {
    if (arithmetic && !TheoryFootprint::has_arithmetic_solver(names)) return integer || !real ? "QORV_LIA" : "QORV_LRA";
    if (words && !TheoryFootprint::has_word_solver(names)) return "QORV_WORD";
    if (theory_atoms && names.empty()) return "a theory";
    return nullptr;
}

}  // namespace qorv
