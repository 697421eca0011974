// Equality, if-then-else, uninterpreted functions, variables and arrays.
#include <string>

#include "core/error_manager.h"
#include "core/formula.h"

namespace qorv {

namespace {

constexpr uint32_t NUMERIC = SimpleDataType::TYPE_INTEGER | SimpleDataType::TYPE_REAL;

// Asks for the Boolean class exactly, whereas has_class below accepts a type that shares at least
// one of the given bits.
bool only_boolean(const Term* t) {
    return t->get_output_type().get_class() == SimpleDataType::TYPE_BOOLEAN;
}
bool has_class(const SimpleDataType& t, uint32_t bits) { return (t.get_word() & bits) != 0; }

}  // namespace

// x - y against the number 0 (named "0" or "0.0"), in either order.
Term* Formula::simplify_difference(Term* a, Term* b, Term::nodetype_t kind) {
    Term* m;
    Term* n;
    // Afterwards m is the difference and n the number. A null result means that no rewrite applies
    // and the caller builds its own node.
    if (a->get_kind() == Term::TERM_MINUS && b->get_kind() == Term::TERM_NUMBER) {
        m = a;
        n = b;
    } else if (b->get_kind() == Term::TERM_MINUS && a->get_kind() == Term::TERM_NUMBER) {
        m = b;
        n = a;
    } else {
        return nullptr;
    }
    // The test goes by the number's name, not its value, so a zero under another name is left
    // alone.
    const std::string name = n->get_symbol()->get_name();
    if (name != "0" && name != "0.0") return nullptr;
    // (x - y) = 0 becomes x = y. Going back through make_equal lets the new pair simplify again:
    // ((x - y) - 0) = 0 first becomes (x - y) = 0 and then x = y.
    if (kind == Term::TERM_EQUAL) return make_equal(m->get_child(0), m->get_child(1));
    if (kind == Term::TERM_NOT_EQUAL) return make_not_equal(m->get_child(0), m->get_child(1));
    return nullptr;
}

Term* Formula::make_equal(Term* a, Term* b) {
    if (only_boolean(a) && only_boolean(b)) return make_iff(a, b);
    check_equality(a, b);
    // Numbers are compared by value, since 0 and 0.0 have different names and need not be the same
    // term. The pointer test below would miss such a pair.
    if (a->is_number() && b->is_number())
        return *a->to_number() == *b->to_number() ? make_true() : make_false();
    if (a == b) return make_true();
    if (Term* r = simplify_difference(a, b, Term::TERM_EQUAL)) return r;
    return make_binary_operator(Term::TERM_EQUAL, a, b, SimpleDataType::TYPE_BOOLEAN, 0);
}

// Mirrors make_equal with the results negated, but has no IFF route for Booleans. What it builds
// is NOT over EQUAL, never a NOT_EQUAL node, so x = y and x != y rest on the same form.
Term* Formula::make_not_equal(Term* a, Term* b) {
    check_equality(a, b);
    if (a->is_number() && b->is_number())
        return *a->to_number() == *b->to_number() ? make_false() : make_true();
    if (a == b) return make_false();
    if (Term* r = simplify_difference(a, b, Term::TERM_NOT_EQUAL)) return r;
    return make_not(make_binary_operator(Term::TERM_EQUAL, a, b, SimpleDataType::TYPE_BOOLEAN, 0));
}

// Chooses IFF more readily than make_equal: it is enough that both types include the Boolean bit.
Term* Formula::make_equality(Term* a, Term* b) {
    if (has_class(a->get_output_type(), SimpleDataType::TYPE_BOOLEAN) &&
        has_class(b->get_output_type(), SimpleDataType::TYPE_BOOLEAN))
        return make_iff(a, b);
    return make_equal(a, b);
}

// Joins one negated equality per pair, left to right: for a, b, c these are a != b, a != c and b
// != c, and n terms give n(n-1)/2 pairs. With fewer than two terms it returns null, which the
// caller must handle.
Term* Formula::make_distinct(std::vector<Term*>& v) {
    if (v.size() < 2) return nullptr;
    Term* result = nullptr;
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        for (size_t j = i + 1; j < v.size(); ++j) {
            Term* d = make_not(make_equal(v[i], v[j]));
            result = result ? make_and(result, d) : d;
        }
    }
    return result;
}

// Types are checked before anything is folded, so a mismatch is reported even when the condition
// is constant.
Term* Formula::make_ite(Term* c, Term* t, Term* e) {
    check_boolean(c);
    SimpleDataType type = t->get_output_type();
    const SimpleDataType te = e->get_output_type();
    // Integer and real branches may be mixed, and the node is then real. Other differing types,
    // such as words of two widths, are refused.
    if (type != te) {
        if (!has_class(type, NUMERIC) || !has_class(te, NUMERIC)) {
            post_error(AGENT_FORMULA, "types of then '" + type.to_string() + "' and else '" +
                                          te.to_string() + "' arguments to ITE do not match");
        }
        type = SimpleDataType(SimpleDataType::TYPE_REAL, 0);
    }
    if (c->get_kind() == Term::TERM_TRUE) return t;
    if (c->get_kind() == Term::TERM_FALSE) return e;
    if (t == e) return t;
    // With a constant branch the ITE reduces to a connective: ite(c, false, e) is e when c is
    // false and false otherwise, hence not c and e. The three cases below follow the same way.
    if (t->get_kind() == Term::TERM_FALSE) {
        Term* nc = make_not(c);
        return make_and(nc, e);
    }
    if (t->get_kind() == Term::TERM_TRUE) return make_or(c, e);
    if (e->get_kind() == Term::TERM_FALSE) return make_and(c, t);
    if (e->get_kind() == Term::TERM_TRUE) {
        Term* nc = make_not(c);
        return make_or(nc, t);
    }
    return make_ternary_operator(Term::TERM_ITE, c, t, e,
                                 static_cast<SimpleDataType::type_t>(type.get_class()),
                                 static_cast<int>(type.get_width()));
}

// The type of f lists the arguments and then the result, so a binary function has three entries
// and needs two args.
Term* Formula::make_UIF(Symbol* f, std::vector<Term*>& args) {
    const DataType& type = *f->get_type();
    const std::string name = f->get_name();
    if (args.size() + 1 != type.size())
        post_error(AGENT_FORMULA, "wrong number of arguments to '" + name + "'");
    // An integer argument may stand where a real is declared, but not the reverse.
    for (size_t i = 0; i < args.size(); ++i) {
        const SimpleDataType at = args[i]->get_output_type();
        const SimpleDataType& want = type[i];
        if (at == want ||
            (has_class(at, SimpleDataType::TYPE_INTEGER) && has_class(want, SimpleDataType::TYPE_REAL)))
            continue;
        post_error(AGENT_FORMULA, "argument " + std::to_string(i + 1) + " to '" + name +
                                      "' has wrong type '" + at.to_string() + "', expected '" +
                                      want.to_string() + "'");
    }
    Term* t = Term::allocate(Term::TERM_UIF);
    t->set_symbol_ptr(f);
    t->set_uif_arity(static_cast<unsigned>(args.size()));
    for (unsigned i = 0; i < args.size(); ++i) t->set_child(i, args[i]);
    return bank.insert(t);
}

Term* Formula::make_UIF(const std::string& name, std::vector<Term*>& args) {
    Symbol* s = symbol_table.find_symbol(name);
    if (!s) post_error(AGENT_FORMULA, "function '" + name + "' undeclared");
    if (!s->is_UIF()) post_error(AGENT_FORMULA, "'" + name + "' is not an UIF or UIP");
    return make_UIF(s, args);
}

// The symbol alone decides between an array and a plain variable node. It is not checked here; the
// overload by name does that.
Term* Formula::make_variable(Symbol* s) {
    Term* t = Term::allocate(s->is_array() ? Term::TERM_ARRAY_VAR : Term::TERM_VARIABLE);
    t->set_symbol_ptr(s);
    return bank.insert(t);
}

Term* Formula::make_variable(const std::string& name) {
    Symbol* s = symbol_table.find_symbol(name_prefix, name);
    if (!s) post_error(AGENT_FORMULA, "variable/constant '" + name + "' undeclared");
    // A define gets no node of its own: its name stands for the stored term, so this test comes
    // before a variable is built.
    if (s->is_define()) return symbol_table.find_defined_term(s);
    if (s->is_variable() || s->is_constant() || s->is_array()) return make_variable(s);
    post_error(AGENT_FORMULA, "'" + name + "' is not a variable or constant");
}

// The element type comes from the array's symbol; a term without one (a
// read of a write, say) has no element type to give.
Term* Formula::make_array_read(Term* a, Term* i) {
    const Symbol* s = a->get_symbol();
    if (!s) post_error(AGENT_FORMULA, "array read needs an array variable");
    const SimpleDataType& type = s->get_output_type();
    return make_binary_operator(Term::TERM_ARRAY_READ, a, i,
                                static_cast<SimpleDataType::type_t>(type.get_class()),
                                static_cast<int>(type.get_width()));
}

// The node takes the type given by the array's symbol, as a read does. The type of v is not
// compared with it here.
Term* Formula::make_array_write(Term* a, Term* i, Term* v) {
    const Symbol* s = a->get_symbol();
    if (!s) post_error(AGENT_FORMULA, "array write needs an array variable");
    const SimpleDataType& type = s->get_output_type();
    return make_ternary_operator(Term::TERM_ARRAY_WRITE, a, i, v,
                                 static_cast<SimpleDataType::type_t>(type.get_class()),
                                 static_cast<int>(type.get_width()));
}

}  // namespace qorv
