// Formula-level CNF conversion: shape tests, clause extraction, parent
// counting and the conversion of a Formula's root into its clause list.
#include <vector>

#include "core/logger.h"
#include "preprocess/cnfizer.h"

namespace qorv {

Formula* CNFizer::cnfize() {
    cache.clear();
    make_cnf_toplevel(formula->get_root_term());
    formula->end_orig_clauses();
    return formula;
}

bool CNFizer::is_literal(const Term* t) {
    while (t->get_kind() == Term::TERM_NOT) t = t->get_child(0);
    return t->is_atom();
}

// An OR tree of literals, or the negation of an AND tree of literals.
bool CNFizer::is_clause(Term* t, TermMap<bool>& memo) {
    if (is_literal(t)) return true;
    if (const bool* known = memo.find(t)) return *known;

    Term::nodetype_t kind = Term::TERM_OR;
    Term* start = t;
    if (t->get_kind() == Term::TERM_NOT) {
        kind = Term::TERM_AND;
        start = t->get_child(0);
    }
    bool answer = true;
    walk.clear();
    new_walk();
    walk.push_back(start);
    while (!walk.empty()) {
        Term* w = walk.back();
        walk.pop_back();
        if (w->get_kind() == kind) {
            if (first_visit(w))
                for (unsigned i = 0; i < w->get_arity(); ++i) walk.push_back(w->get_child(i));
        } else if (!is_literal(w)) {
            answer = false;
            break;
        }
    }
    memo.assign(t, answer);
    return answer;
}

bool CNFizer::is_ite_clause(Term* t, TermMap<bool>& memo) {
    return t->is_bool_ite() && is_literal(t->get_child(0)) && is_clause(t->get_child(1), memo) &&
           is_clause(t->get_child(2), memo);
}

bool CNFizer::is_cnf() {
    Term* root = formula->get_root_term();
    if (!root) return true;  // no formula: the empty conjunction
    TermMap<bool> memo;
    return is_cnf(root, memo);
}

bool CNFizer::is_cnf(Term* t, TermMap<bool>& memo) {
    TermMap<bool> visited;
    std::vector<Term*> stack{t};
    while (!stack.empty()) {
        Term* w = stack.back();
        stack.pop_back();
        bool& seen = visited[w];
        if (seen) continue;
        seen = true;
        if (w->get_kind() == Term::TERM_AND) {
            for (unsigned i = 0; i < w->get_arity(); ++i) stack.push_back(w->get_child(i));
        } else if (!is_clause(w, memo) && !is_ite_clause(w, memo)) {
            return false;
        }
    }
    return true;
}

// Children are pushed in order, so literals come out right to left:
// OR(a, OR(b, c)) gives c, b, a. An inner node reached twice is walked once.
void CNFizer::get_clause(Term* t, Clause& out) {
    out.clear();
    const bool negated_and = t->get_kind() == Term::TERM_NOT;
    const Term::nodetype_t kind = negated_and ? Term::TERM_AND : Term::TERM_OR;
    walk.clear();
    new_walk();
    walk.push_back(negated_and ? t->get_child(0) : t);
    while (!walk.empty()) {
        Term* w = walk.back();
        walk.pop_back();
        if (w->get_kind() == kind) {
            if (first_visit(w))
                for (unsigned i = 0; i < w->get_arity(); ++i) walk.push_back(w->get_child(i));
        } else if (!negated_and) {
            out.push_back(w);
        } else {
            out.push_back(w->get_kind() == Term::TERM_NOT ? w->get_child(0) : formula->make_not(w));
        }
    }
}

// ite(c, x, y) is (not c or x) and (c or y).
void CNFizer::get_ite_clauses(Term* t, Clause& c1, Clause& c2) {
    Term* c = t->get_child(0);
    get_clause(t->get_child(1), c1);
    c1.push_back(formula->make_not(c));
    get_clause(t->get_child(2), c2);
    c2.push_back(c);
}

void CNFizer::find_parents() {
    std::vector<Term*> stack;
    if (Term* root = formula->get_root_term()) stack.push_back(root);
    while (!stack.empty()) {
        Term* w = stack.back();
        stack.pop_back();
        // The walk's marks ride on the counts (no second map as large).
        const uint32_t entry = parent_counts.get(w);
        if (entry & EXPANDED) continue;
        parent_counts.set(w, entry | EXPANDED);
        if (w->is_atom()) continue;
        for (unsigned i = 0; i < w->get_arity(); ++i) {
            Term* c = w->get_child(i);
            if (!literal_of(c)) stack.push_back(c);
            parent_counts.set(c, parent_counts.get(c) + 1);
        }
    }
}

void CNFizer::make_cnf_toplevel(Term* root) {
    ClauseList& out = formula->get_clauses();
    std::vector<bool>& out_flags = formula->get_clause_flags();
    ClauseList().swap(out);
    std::vector<bool>().swap(out_flags);
    if (!root) return;  // no formula: no clauses
    Logger& log = the_logger();
    TermMap<bool> memo;
    std::vector<Term*> stack{root};

    if (is_cnf(root, memo)) {
        log << loglevel(1) << "The formula is already in CNF" << EndLog;
        // A conjunction reached twice is walked once; its conjuncts are
        // emitted once per conjunction they belong to.
        TermMap<bool> walked;
        while (!stack.empty()) {
            Term* t = stack.back();
            stack.pop_back();
            if (t->get_kind() == Term::TERM_AND) {
                bool& seen = walked[t];
                if (seen) continue;
                seen = true;
                for (unsigned i = 0; i < t->get_arity(); ++i) stack.push_back(t->get_child(i));
            } else if (t->is_bool_ite()) {
                out.emplace_back();
                out.emplace_back();
                get_ite_clauses(t, out[out.size() - 2], out.back());
                out_flags.push_back(true);
                out_flags.push_back(true);
            } else {
                out.emplace_back();
                get_clause(t, out.back());
                out_flags.push_back(true);
            }
        }
        return;
    }

    log << loglevel(1) << "Converting formula to CNF..." << FlushLogInstance;
    find_parents();
    cache.clear();
    while (!stack.empty()) {
        Term* t = stack.back();
        stack.pop_back();
        const bool shared = is_shared(t);
        const bool copy = !always_define && !shared;
        if (t->get_kind() == Term::TERM_AND && !shared) {
            for (unsigned i = 0; i < t->get_arity(); ++i) stack.push_back(t->get_child(i));
        } else if (copy && is_clause(t, memo)) {
            out.emplace_back();
            get_clause(t, out.back());
            out_flags.push_back(true);
        } else if (copy && is_ite_clause(t, memo)) {
            out.emplace_back();
            out.emplace_back();
            get_ite_clauses(t, out[out.size() - 2], out.back());
            out_flags.push_back(true);
            out_flags.push_back(true);
        } else {
            // Definitions go straight to the Formula's lists, then the unit
            // clause of t's literal (again for a shared conjunct met again).
            make_cnf(t, out, out_flags);
            out.push_back({literal_of(t)});
            out_flags.push_back(true);
        }
    }
    log << loglevel(1) << "done" << EndLog;
}

}  // namespace qorv
