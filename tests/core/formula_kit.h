// A Formula with short builders for tests that need formulas of a given
// shape: variables of each sort, numbers, function applications and nodes of
// any kind built without simplification.
#pragma once

#include <string>
#include <vector>

#include "core/formula.h"
#include "core/term_builders.h"

namespace qorv::test {

struct FormulaKit {
    using K = Term::nodetype_t;
    using S = SimpleDataType;

    Formula f;

    static DataType sort(S::type_t t, int width = 0) { return DataType(t, width); }

    Term* boolv(const std::string& n) { return var(f, n, bool_type()); }
    Term* intv(const std::string& n) { return var(f, n, int_type()); }
    Term* realv(const std::string& n) { return var(f, n, sort(S::TYPE_REAL)); }
    Term* wordv(const std::string& n, int w = 8) { return var(f, n, word_type(w)); }
    Term* objv(const std::string& n) { return var(f, n, sort(S::TYPE_OBJECT)); }
    Term* number(const std::string& text, S::type_t t = S::TYPE_INTEGER) {
        return num(f, text, sort(t));
    }
    // f(args) with argument sorts taken from the arguments and result `out`.
    Term* apply(const std::string& name, const std::vector<Term*>& args, S::type_t out,
                int width = 0) {
        DataType type;
        for (Term* a : args) type.add_type(static_cast<S::type_t>(a->get_output_type().get_class()),
                                           static_cast<int>(a->get_output_type().get_width()));
        type.add_type(out, width);
        return app(f, name, type, args);
    }

    Term* node(K k, Term* a) { return f.make_unary_operator(k, a, S::TYPE_BOOLEAN, 0); }
    // A node of `k` whose output sort is that of `a` (Boolean for the
    // Boolean kinds, where the builder ignores it).
    Term* node(K k, Term* a, Term* b) {
        const SimpleDataType t = a->get_output_type();
        return f.make_binary_operator(k, a, b, static_cast<S::type_t>(t.get_class()),
                                      static_cast<int>(t.get_width()));
    }
    Term* ite(Term* c, Term* a, Term* b) {
        const SimpleDataType t = a->get_output_type();
        return f.make_ternary_operator(K::TERM_ITE, c, a, b, static_cast<S::type_t>(t.get_class()),
                                       static_cast<int>(t.get_width()));
    }
    Term* lt(Term* a, Term* b) { return node(K::TERM_LT, a, b); }
    Term* eq(Term* a, Term* b) { return node(K::TERM_EQUAL, a, b); }
    Term* plus(Term* a, Term* b) { return node(K::TERM_PLUS, a, b); }
    Term* iff(Term* a, Term* b) { return node(K::TERM_IFF, a, b); }
    Term* neg(Term* a) { return node(K::TERM_NOT, a); }
    // Right-nested chains of `k` over a non-empty list.
    Term* chain(K k, const std::vector<Term*>& v) {
        Term* t = v.back();
        for (size_t i = v.size() - 1; i-- > 0;) t = node(k, v[i], t);
        return t;
    }
    Term* conj(const std::vector<Term*>& v) { return chain(K::TERM_AND, v); }
    Term* disj(const std::vector<Term*>& v) { return chain(K::TERM_OR, v); }

    Formula* root(Term* t) {
        f.set_root_term(t);
        return &f;
    }
};

}  // namespace qorv::test
