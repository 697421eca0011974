/*
 * Scores a term by walking its DAG and adding a weight for each distinct node, looked up by node
 * kind. The constructor fills the table; a call then clears the marks and restarts the stack, so
 * no score depends on an earlier one. Marks and stack are members, so calls on one object must not
 * overlap.
 */
#include "theorysolver/bvsolver/atom_classifier.h"

namespace qorv::bv::zsolver {

atom_classifier::atom_classifier() {
    for (Term::nodetype_t k : {Term::TERM_VARIABLE, Term::TERM_ITE, Term::TERM_EQUAL, Term::TERM_WORD_ULT,
                               Term::TERM_WORD_SLT, Term::TERM_WORD_ULE, Term::TERM_WORD_SLE, Term::TERM_WORD_NOT,
                               Term::TERM_WORD_OR, Term::TERM_WORD_AND, Term::TERM_WORD_LSL, Term::TERM_WORD_LSR,
                               Term::TERM_WORD_ASR})
        weights[k] = 1;
    for (Term::nodetype_t k : {Term::TERM_NUMBER, Term::TERM_WORD_ZEXT, Term::TERM_WORD_SEXT,
                               Term::TERM_WORD_SELECT, Term::TERM_WORD_CONCAT})
        weights[k] = 0;
    weights[Term::TERM_WORD_POPCOUNT] = 10;
    for (Term::nodetype_t k : {Term::TERM_WORD_NEG, Term::TERM_WORD_ADD, Term::TERM_WORD_SUB}) weights[k] = 100;
    weights[Term::TERM_WORD_MUL] = 1000;
    for (Term::nodetype_t k : {Term::TERM_WORD_UDIV, Term::TERM_WORD_SDIV, Term::TERM_WORD_SMOD,
                               Term::TERM_WORD_UREM, Term::TERM_WORD_SREM})
        weights[k] = 10000;
}

unsigned atom_classifier::operator()(Term* atom) {
    uint32_t sum = 0;
    visited.clear();
    stack.assign(1, atom);
    while (!stack.empty()) {
        Term* n = stack.back();
        stack.pop_back();
        // A shared node can be pushed several times; the mark set at its first pop keeps it from
        // counting again. With variables x and y, one sum node x + y multiplied by itself costs
        // 1000 + 100 + 1 + 1 = 1102.
        char& seen = visited[n];
        if (seen) continue;
        seen = 1;
        // A kind without an entry adds nothing, but its children are still walked.
        auto w = weights.find(n->get_kind());
        if (w != weights.end()) sum += w->second;
        for (unsigned i = 0, a = n->get_arity(); i < a; ++i) stack.push_back(n->get_child(i));
    }
    return sum;
}

}  // namespace qorv::bv::zsolver
