// Quick tour of the library as far as it is built: declare symbols of several
// types, build a few hash-consed terms through a Formula and print them.
#include <iostream>
#include <string>
#include <vector>

#include "core/formula.h"

int main() {
    using qorv::DataType;
    using qorv::Term;
    using T = qorv::SimpleDataType;

    qorv::Formula formula;

    DataType boolean(T::TYPE_BOOLEAN, 0), integer(T::TYPE_INTEGER, 0), real(T::TYPE_REAL, 0),
        word32(T::TYPE_WORD, 32);
    DataType f_type(T::TYPE_INTEGER, 0);  // f : integer * real -> boolean
    f_type.add_type(T::TYPE_REAL, 0);
    f_type.add_type(T::TYPE_BOOLEAN, 0);
    formula.declare_variable("p", boolean);
    formula.declare_variable("x", integer);
    formula.declare_variable("y", real);
    formula.declare_variable("w", word32);
    formula.declare_variable("f", f_type);

    for (const char* name : {"p", "x", "y", "w", "f"}) {
        const qorv::Symbol* s = formula.get_symbol_table().find_symbol(name);
        std::cout << name << " : " << s->get_type()->to_string() << "\n";
    }

    Term* p = formula.make_variable("p");
    Term* x = formula.make_variable("x");
    Term* y = formula.make_variable("y");
    Term* x_plus_1 = formula.make_plus(x, formula.make_number("1"));
    std::vector<Term*> args{x, y};
    Term* fxy = formula.make_UIF("f", args);
    Term* phi = formula.make_and(formula.make_or(p, formula.make_leq(x_plus_1, y)), fxy);
    Term* again = formula.make_and(fxy, formula.make_or(formula.make_leq(x_plus_1, y), p));

    std::cout << "formula: " << phi << "\n";
    std::cout << "built twice, one term: " << (phi == again ? "yes" : "no") << "\n";
    std::cout << "terms in the bank: " << formula.get_term_bank().size() << "\n";
    return 0;
}
