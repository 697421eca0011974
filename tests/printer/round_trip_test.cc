// Print, read back, compare: random formulas of every sort in SMT-LIB 1 and
// the native language, a generated corpus of SMT-LIB 1 benchmarks, and the
// FOCI and DIMACS texts of the writer read by their readers. Two formulas
// are the same when the read-back root, copied into the original Formula
// through its constructors, is the original root itself (terms are
// hash-consed, so this compares the whole DAG).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "parser/parser_manager.h"
#include "printer_test_util.h"
#include "random_formula.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {
namespace QORV_UNITY_ID {

using Format = ParserManager::format_t;

std::string print(Formula& f, Format format) {
    std::ostringstream os;
    EXPECT_TRUE(Writer::print(f, os, format));
    return os.str();
}

std::unique_ptr<Formula> read(const std::string& text, Format format) {
    auto g = std::make_unique<Formula>();
    EXPECT_TRUE(the_parser_manager().parse_string(g.get(), text, format)) << text;
    return g;
}

// Prints f, reads the text into a fresh Formula, and checks that it holds
// f's root; then the same for the text printed from the formula read back
// (whose symbol table holds the definition names of the first text, and
// whose ids follow the reader's order).
void round_trip(Formula& f, Format format) {
    Term* root = f.get_root_term();
    const std::string first = print(f, format);
    EXPECT_EQ(f.get_root_term(), root);
    EXPECT_EQ(print(f, format), first) << "printing twice";
    std::unique_ptr<Formula> g = read(first, format);
    ASSERT_NE(g->get_root_term(), nullptr);
    EXPECT_EQ(f.make_copy_from(g.get(), g->get_root_term()), root) << first;
    const std::string second = print(*g, format);
    std::unique_ptr<Formula> h = read(second, format);
    EXPECT_EQ(f.make_copy_from(h.get(), h->get_root_term()), root) << second;
}

// Round trips of random formulas, seeds 1 to `seeds`, over the names that
// `names_for(seed)` gives.
void random_round_trips(Format format, uint32_t seeds, test::RandomNames (*names_for)(uint32_t)) {
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        Formula f;
        test::RandomFormula gen(f, seed, format == ParserManager::FORMAT_NATIVE, names_for(seed));
        std::vector<Term*> parts;
        for (int i = 0; i < 3; ++i) parts.push_back(gen.boolean(int(seed % 5) + 1));
        f.set_root_term(f.make_and(parts));
        SCOPED_TRACE("seed " + std::to_string(seed));
        round_trip(f, format);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

class RandomRoundTrip : public ::testing::TestWithParam<Format> {};

TEST_P(RandomRoundTrip, ReadsBackTheSameFormula) {
    // Every other formula names its symbols with reserved words.
    random_round_trips(GetParam(), 150, [](uint32_t seed) {
        return seed % 2 ? test::RandomNames() : test::RandomNames::awkward();
    });
}

TEST_P(RandomRoundTrip, ReadsBackHostileNames) {
    random_round_trips(GetParam(), 50, [](uint32_t) { return test::RandomNames::hostile(); });
}

INSTANTIATE_TEST_SUITE_P(Printers, RandomRoundTrip,
                         ::testing::Values(ParserManager::FORMAT_NATIVE, ParserManager::FORMAT_SMTLIB),
                         [](const ::testing::TestParamInfo<Format>& info) {
                             return info.param == ParserManager::FORMAT_NATIVE ? "Native" : "Smtlib";
                         });

// The forms without a node of their own in SMT-LIB 1 read back as the
// expressions they are written as.
TEST(SmtlibRoundTrip, NandAndDisequalityReadBackAsNegations) {
    Formula f;
    test::worked_example(f, Term::TERM_LT, test::int_type());
    Term* x = f.make_variable("x");
    Term* y = f.make_variable("y");
    Term* p = f.make_variable("p");
    Term* a = f.make_lt(x, y);
    f.set_root_term(f.make_and(test::node(f, Term::TERM_NOT_EQUAL, {x, y}), f.make_nand(a, p)));
    std::unique_ptr<Formula> g = read(print(f, ParserManager::FORMAT_SMTLIB), ParserManager::FORMAT_SMTLIB);
    EXPECT_EQ(f.make_copy_from(g.get(), g->get_root_term()),
              f.make_and(f.make_not(f.make_equal(x, y)), f.make_not(f.make_and(a, p))));
}

// SMT-LIB 1 benchmarks written the way people write them: n-ary operators,
// let and flet, assumptions, comments and constant forms the printer never
// uses.
class SmtlibText {
public:
    explicit SmtlibText(uint32_t seed) : rng(seed) {}

    std::string benchmark() {
        std::ostringstream s;
        s << "(benchmark gen\n:source { generated }\n:status unknown\n:logic QF_AUFBVLIRA\n"
          << ":extrafuns ((i0 Int) (i1 Int) (r0 Real) (f Int Int) (a8 BitVec[8]) (b8 BitVec[8])"
          << " (c4 BitVec[4]))\n:extrapreds ((p0) (p1) (P Int))\n; a comment line\n";
        const int parts = int(below(3)) + 1;
        for (int i = 0; i < parts; ++i)
            s << (i + 1 < parts ? ":assumption " : ":formula ") << formula(4) << '\n';
        s << ")\n";
        return s.str();
    }

private:
    unsigned below(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng); }

    std::string formula(int depth) {
        if (depth == 0) {
            if (!flets.empty() && below(3) == 0) return flets[below(unsigned(flets.size()))];
            return below(2) ? "p0" : "p1";
        }
        const int d = depth - 1;
        // The operands are drawn last to first, one declarator each (in a
        // chain of + the compiler would choose the order).
        switch (below(13)) {
            case 0: {
                const std::string c = formula(d), b = formula(d), a = formula(d);
                return "(and " + a + " " + b + " " + c + ")";
            }
            case 1: {
                const std::string b = formula(d), a = formula(d);
                return "(or " + a + " " + b + ")";
            }
            case 2: return "(not " + formula(d) + ")";
            case 3: {
                const std::string b = formula(d), a = formula(d);
                return "(implies " + a + " " + b + ")";
            }
            case 4: {
                const std::string b = formula(d), a = formula(d);
                return "(iff " + a + " " + b + ")";
            }
            case 5: {
                const std::string b = formula(d), a = formula(d);
                return "(xor " + a + " " + b + ")";
            }
            case 6: {
                const std::string c = formula(d), b = formula(d), a = formula(d);
                return "(if_then_else " + a + " " + b + " " + c + ")";
            }
            case 7: {
                static const char* ops[] = {"<", "<=", ">", ">=", "="};
                const std::string b = arith(d), a = arith(d);
                return std::string("(") + ops[below(5)] + " " + a + " " + b + ")";
            }
            case 8: {
                const std::string c = integer(d), b = integer(d), a = integer(d);
                return "(distinct " + a + " " + b + " " + c + ")";
            }
            case 9: {
                static const char* ops[] = {"bvult", "bvule", "bvslt", "bvsle", "bvugt", "bvuge",
                                            "bvsgt", "bvsge", "="};
                const std::string b = word8(d), a = word8(d);
                return std::string("(") + ops[below(9)] + " " + a + " " + b + ")";
            }
            case 10: return "(P " + integer(d) + ")";
            case 11: {
                const std::string name = "?t" + std::to_string(bindings++);
                const std::string bound = integer(d);
                lets.push_back(name);
                const std::string body = formula(d);
                lets.pop_back();
                return "(let (" + name + " " + bound + ") " + body + ")";
            }
            default: {
                const std::string name = "$f" + std::to_string(bindings++);
                const std::string bound = formula(d);
                flets.push_back(name);
                const std::string body = formula(d);
                flets.pop_back();
                return "(flet (" + name + " " + bound + ") " + body + ")";
            }
        }
    }

    std::string arith(int depth) { return below(2) ? integer(depth) : real(depth); }

    std::string integer(int depth) {
        if (depth == 0) {
            if (!lets.empty() && below(3) == 0) return lets[below(unsigned(lets.size()))];
            switch (below(4)) {
                case 0: return "i0";
                case 1: return "i1";
                case 2: return std::to_string(below(20));
                default: return "(~ " + std::to_string(below(20)) + ")";
            }
        }
        const int d = depth - 1;
        switch (below(7)) {
            case 0: {
                const std::string c = integer(d), b = integer(d), a = integer(d);
                return "(+ " + a + " " + b + " " + c + ")";
            }
            case 1: {
                const std::string c = integer(d), b = integer(d), a = integer(d);
                return "(- " + a + " " + b + " " + c + ")";
            }
            case 2: return "(- " + integer(d) + ")";
            case 3: {
                const std::string b = integer(d);
                return "(* " + std::to_string(below(5)) + " " + b + ")";
            }
            case 4: {
                const std::string e = integer(d), t = integer(d);
                return "(ite " + formula(d) + " " + t + " " + e + ")";
            }
            case 5: return "(f " + integer(d) + ")";
            default: return integer(0);
        }
    }

    std::string real(int depth) {
        if (depth == 0) {
            if (below(2)) return "r0";
            const std::string den = std::to_string(below(4) + 1);
            return "(/ " + std::to_string(below(9)) + " " + den + ")";
        }
        const int d = depth - 1;
        switch (below(4)) {
            case 0: {
                const std::string b = integer(d);
                return "(+ " + real(d) + " " + b + ")";
            }
            case 1: return "(* (/ 1 3) " + real(d) + ")";
            case 2: return "(/ " + real(d) + " 2)";
            default: return real(0);
        }
    }

    std::string word8(int depth) {
        if (depth == 0) {
            switch (below(5)) {
                case 0: return "a8";
                case 1: return "b8";
                case 2: return "bv" + std::to_string(below(256)) + "[8]";
                case 3: return "bvhex" + std::string(1, "0123456789abcdef"[below(16)]) + "F";
                default: return "bvbin0101" + std::string(below(2) ? "1" : "0") + "011";
            }
        }
        const int d = depth - 1;
        switch (below(9)) {
            case 0: {
                const std::string b = word8(d), a = word8(d);
                return "(bvadd " + a + " " + b + ")";
            }
            case 1: {
                const std::string b = word8(d), a = word8(d);
                return "(bvmul " + a + " " + b + ")";
            }
            case 2: return "(bvnot " + word8(d) + ")";
            case 3: {
                const std::string b = word8(d), a = word8(d);
                return "(bvlshr " + a + " " + b + ")";
            }
            case 4: return "(concat c4 (extract[5:2] " + word8(d) + "))";
            case 5: return "(zero_extend[4] c4)";
            case 6: return "(sign_extend[4] (extract[3:0] " + word8(d) + "))";
            case 7: {
                const std::string e = word8(d), t = word8(d);
                return "(ite " + formula(d) + " " + t + " " + e + ")";
            }
            default: return word8(0);
        }
    }

    std::mt19937 rng;
    std::vector<std::string> lets, flets;  // names bound around the current position
    int bindings = 0;                       // a name is bound once per benchmark
};

TEST(SmtlibRoundTrip, GeneratedCorpus) {
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        const std::string text = SmtlibText(seed).benchmark();
        SCOPED_TRACE(text);
        std::unique_ptr<Formula> f = read(text, ParserManager::FORMAT_SMTLIB);
        if (!f->get_root_term()) continue;
        round_trip(*f, ParserManager::FORMAT_SMTLIB);
        if (HasFatalFailure()) return;
    }
}

// Names that are reserved words of one of the languages (SMT-LIB 1: let,
// Int, U, bv5, bit1 ...; native: ITE, write, VAR ...; FOCI: true), begin with
// a digit, or hold characters only some readers take in a name (x', _u),
// through every printer and back as the same symbols.
TEST(NameRoundTrip, AwkwardNamesReadBackAsThemselves) {
    const std::vector<std::string> common = {
        "let", "Int", "U", "bv5", "bit1", "bvbin01", "bvhexA0", "and", "true", "False", "ITE",
        "write", "VAR", "var", "FRAC", "frac", "x'", "_u", "a.b", "x'y'", "extract", "sat", "A1st"};
    for (Format format : {ParserManager::FORMAT_NATIVE, ParserManager::FORMAT_SMTLIB,
                          ParserManager::FORMAT_FOCI}) {
        SCOPED_TRACE(format);
        std::vector<std::string> names = common;
        if (format != ParserManager::FORMAT_SMTLIB) {
            // SMT-LIB 1 has no symbol for these; its printer keeps the
            // mangled forms A1x, A.x.
            names.push_back("1x");
            names.push_back(".x");
        }
        Formula f;
        std::vector<Term*> parts;
        DataType boolean(SimpleDataType::TYPE_BOOLEAN, 0);
        DataType real(SimpleDataType::TYPE_REAL, 0);
        DataType function(SimpleDataType::TYPE_REAL, 0);
        function.add_type(SimpleDataType::TYPE_REAL, 0);
        for (size_t i = 0; i < names.size(); ++i) {
            // Names take turns as Boolean variables, real variables and
            // real functions (FOCI declares terms real).
            const std::string& n = names[i];
            if (i % 3 == 0) {
                f.declare_variable(n, boolean);
                parts.push_back(f.make_variable(n));
            } else if (i % 3 == 1) {
                f.declare_variable(n, real);
                parts.push_back(f.make_leq(f.make_variable(n), f.make_number("1")));
            } else {
                f.declare_variable(n, function);
                std::vector<Term*> args{f.make_number("2")};
                parts.push_back(f.make_equal(f.make_UIF(n, args), f.make_number("0")));
            }
        }
        f.set_root_term(f.make_and(parts));
        const std::string text = print(f, format);
        std::unique_ptr<Formula> g = read(text, format);
        ASSERT_NE(g->get_root_term(), nullptr) << text;
        for (const std::string& n : names) EXPECT_NE(g->get_symbol_table().find_symbol(n), nullptr) << n;
        EXPECT_EQ(f.make_copy_from(g.get(), g->get_root_term()), f.get_root_term()) << text;
    }
}

// FOCI and DIMACS texts of the writer are read by their own readers.
TEST(FociRoundTrip, ReadsBackTheSameFormula) {
    Formula f;
    test::worked_example(f, Term::TERM_LEQ, test::real_type());
    Term* x = f.make_variable("x");
    Term* y = f.make_variable("y");
    Term* p = f.make_variable("p");
    Term* a = f.make_leq(x, y);
    Term* sum = f.make_plus(x, f.make_times(f.make_number("3/2"), y));
    f.set_root_term(f.make_and(f.make_or(a, f.make_not(p)), f.make_or(f.make_equal(sum, x), a)));
    const std::string text = print(f, ParserManager::FORMAT_FOCI);
    std::unique_ptr<Formula> g = read(text, ParserManager::FORMAT_FOCI);
    EXPECT_EQ(f.make_copy_from(g.get(), g->get_root_term()), f.get_root_term()) << text;
}

TEST(DimacsRoundTrip, ReadsBackTheClauses) {
    std::mt19937 rng(3);
    Formula f;
    std::vector<Term*> vars;
    for (int i = 1; i <= 30; ++i) {
        DataType b(SimpleDataType::TYPE_BOOLEAN, 0);
        f.declare_variable("x" + std::to_string(i), b);
        vars.push_back(f.make_variable("x" + std::to_string(i)));
    }
    // Clauses over x1 ... x30 whose first literals meet the variables in
    // order, so the writer's numbering is the variables' own.
    for (int c = 0; c < 80; ++c) {
        Formula::Clause clause;
        const int n = int(rng() % 4) + 1;
        for (int k = 0; k < n; ++k) {
            Term* v = c < 30 && k == 0 ? vars[size_t(c)] : vars[rng() % size_t(std::min(c + 1, 30))];
            clause.push_back(rng() % 2 ? f.make_not(v) : v);
        }
        f.get_clauses().push_back(clause);
    }
    const std::string text = print(f, ParserManager::FORMAT_DIMACS);
    std::unique_ptr<Formula> g = read(text, ParserManager::FORMAT_DIMACS);
    // The reader's conjunction of the same clauses, built in f.
    Term* root = nullptr;
    for (const Formula::Clause& c : f.get_clauses()) {
        Term* d = f.make_or(c);
        root = root ? f.make_and(root, d) : d;
    }
    EXPECT_EQ(f.make_copy_from(g.get(), g->get_root_term()), root) << text;
}

}  // namespace QORV_UNITY_ID
}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
