/*
 * Writes a formula as an SMT-LIB 1 benchmark. Each compound term becomes a let or flet binding
 * whose scope stays open, so that all later definitions and the root are nested inside it.
 * begin_definition counts these scopes in open_bindings and print_footer closes them, together
 * with the benchmark opened by print_header. Operator, number and symbol texts all come from
 * smtlib_operator_name, while print_term adds the parentheses and handles the kinds that need
 * indices or a negated form.
 */
#include "printer/smtlib_printer.h"

#include "core/symbol.h"

namespace qorv::printer {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Read by the reader's symbol token: a letter or "_", then letters, digits,
// ".", "_" and "'".
bool is_symbol_text(const std::string& name) {
    if (name.empty() || !(is_ascii_letter(name[0]) || name[0] == '_')) return false;
    for (char c : name)
        if (!(is_word_char(c) || c == '.' || c == '\'')) return false;
    return true;
}

// An empty remainder answers false, so a bare prefix is not taken for a constant: bv stays an
// ordinary symbol while bv12 is reserved.
bool all_of_from(const std::string& s, size_t from, bool (*pred)(char)) {
    if (from >= s.size()) return false;
    for (size_t i = from; i < s.size(); ++i)
        if (!pred(s[i])) return false;
    return true;
}

// A symbol-shaped text that the reader's lexicon takes for a keyword, a
// sort or a bit-vector constant.
bool is_reserved(const std::string& name) {
    static const char* const words[] = {
        "concat", "extract", "bvadd", "bvsub", "bvule", "bvleq", "bvult", "bvlt", "bvsle",
        "bvugt", "bvgt", "bvuge", "bvgeq", "bvslt", "bvsgt", "bvsge", "bvnot", "bvmul",
        "bvudiv", "bvurem", "bvsdiv", "bvsrem", "shift_right0", "shift_left0", "bvand", "bvor",
        "bvxor", "bvlshr", "bvashr", "bvshl", "zero_extend", "sign_extend", "bvneg", "store",
        "select", "and", "benchmark", "distinct", "exists", "false", "flet", "forall",
        "if_then_else", "iff", "implies", "ite", "let", "logic", "not", "or", "sat", "theory",
        "true", "unknown", "unsat", "xor", "Int", "Real", "BitVec", "U", "Array", "bit0", "bit1"};
    for (const char* w : words)
        if (name == w) return true;
    // Comparing from position 0 is valid for names shorter than the prefix too; they just compare
    // unequal. bvbin01 is reserved, bvbin and bvbin2 are not.
    if (name.compare(0, 5, "bvbin") == 0 && all_of_from(name, 5, [](char c) { return c == '0' || c == '1'; }))
        return true;
    if (name.compare(0, 5, "bvhex") == 0 &&
        all_of_from(name, 5, [](char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }))
        return true;
    return name.compare(0, 2, "bv") == 0 && all_of_from(name, 2, is_ascii_digit);
}

bool is_boolean(const Term* t) { return t->get_output_type().is_boolean(); }

// Text of a number or unsigned constant: bv<value>[<width>] for a word,
// else n, (/ n d), wrapped in (~ ...) when negative.
std::string number_text(const Term* t) {
    mpq_class v;
    if (t->get_kind() == Term::TERM_NUMBER)
        v = *t->to_number();
    else
        v = t->get_unsigned_val();
    // Words return before the sign and fraction handling: 255 at width 8 gives bv255[8].
    if (t->is_word()) return "bv" + v.get_num().get_str() + "[" + std::to_string(t->get_width()) + "]";
    const mpz_class n = abs(v.get_num());
    std::string text = n.get_str();
    // The fraction is wrapped before the sign, so -3/4 becomes (~ (/ 3 4)) and -5 becomes (~ 5).
    if (v.get_den() != 1) text = "(/ " + text + " " + v.get_den().get_str() + ")";
    if (sgn(v) < 0) text = "(~ " + text + ")";
    return text;
}

// The word sort is built in scratch and the returned pointer refers into it, so the text must be
// used before scratch is changed or destroyed. print_declaration writes each sort out before
// asking for the next. Sorts that match none of the tests become U.
const char* sort_text(const SimpleDataType& t, std::string& scratch) {
    if (t.is_integer()) return "Int";
    if (t.is_real()) return "Real";
    if (t.is_word()) {
        scratch = "BitVec[" + std::to_string(t.get_width()) + "]";
        return scratch.c_str();
    }
    return "U";
}

}  // namespace

// Gives the bare operator, without parentheses or indices. On false, name is left untouched; this
// is also the answer for TERM_NOT_EQUAL and TERM_NAND, which print_term must therefore handle
// before calling here.
bool smtlib_operator_name(const Term* t, std::string& name) {
    const char* op = nullptr;
    switch (t->get_kind()) {
        case Term::TERM_FALSE: op = "false"; break;
        case Term::TERM_TRUE: op = "true"; break;
        case Term::TERM_IFF: op = "iff"; break;
        case Term::TERM_IMPLIES: op = "implies"; break;
        case Term::TERM_OR: op = "or"; break;
        case Term::TERM_XOR: op = "xor"; break;
        case Term::TERM_AND: op = "and"; break;
        case Term::TERM_NOT: op = "not"; break;
        case Term::TERM_EQUAL: op = "="; break;
        case Term::TERM_LT: op = "<"; break;
        case Term::TERM_LEQ: op = "<="; break;
        case Term::TERM_GT: op = ">"; break;
        case Term::TERM_GEQ: op = ">="; break;
        case Term::TERM_PLUS: op = "+"; break;
        case Term::TERM_MINUS: op = "-"; break;
        case Term::TERM_TIMES: op = "*"; break;
        case Term::TERM_NEGATE: op = "~"; break;
        case Term::TERM_WORD_ULT: op = "bvult"; break;
        case Term::TERM_WORD_SLT: op = "bvslt"; break;
        case Term::TERM_WORD_ULE: op = "bvule"; break;
        case Term::TERM_WORD_SLE: op = "bvsle"; break;
        case Term::TERM_WORD_NEG: op = "bvneg"; break;
        case Term::TERM_WORD_ADD: op = "bvadd"; break;
        case Term::TERM_WORD_SUB: op = "bvsub"; break;
        case Term::TERM_WORD_MUL: op = "bvmul"; break;
        case Term::TERM_WORD_UDIV: op = "bvudiv"; break;
        case Term::TERM_WORD_SDIV: op = "bvsdiv"; break;
        case Term::TERM_WORD_UREM: op = "bvurem"; break;
        case Term::TERM_WORD_SREM: op = "bvsrem"; break;
        case Term::TERM_WORD_LSL: op = "bvshl"; break;
        case Term::TERM_WORD_LSR: op = "bvlshr"; break;
        case Term::TERM_WORD_ASR: op = "bvashr"; break;
        case Term::TERM_WORD_ZEXT: op = "zero_extend"; break;
        case Term::TERM_WORD_SEXT: op = "sign_extend"; break;
        case Term::TERM_WORD_NOT: op = "bvnot"; break;
        case Term::TERM_WORD_OR: op = "bvor"; break;
        case Term::TERM_WORD_AND: op = "bvand"; break;
        case Term::TERM_WORD_XOR: op = "bvxor"; break;
        case Term::TERM_WORD_SELECT: op = "extract"; break;
        case Term::TERM_WORD_CONCAT: op = "concat"; break;
        // SMT-LIB 1 separates the connective between formulas from the one between terms, so the
        // kind alone does not settle the text.
        case Term::TERM_ITE: op = t->is_bool_ite() ? "if_then_else" : "ite"; break;
        case Term::TERM_NUMBER:
        // Numbers and symbols have computed texts, so they fill name directly and skip the
        // assignment from op at the end.
        case Term::TERM_UNSIGNED: name = number_text(t); return true;
        case Term::TERM_UIF:
        case Term::TERM_VARIABLE: name = quote_smtlib_name(t->get_symbol()->get_name()); return true;
        default: return false;
    }
    name = op;
    return true;
}

std::string quote_smtlib_name(const std::string& name) {
    return is_symbol_text(name) && !is_reserved(name) ? name : quoted_name(name);
}

// Replaces each character outside letters, digits, "_" and "." by its code between "_h" and "_".
// The name x' gives x_h39_, 1x gives A1x, and the empty name gives A.
std::string smtlib_label_name(const std::string& name) {
    std::string out;
    out.reserve(name.size() + 1);
    if (name.empty() || !is_ascii_letter(name[0])) out += 'A';
    for (char c : name) {
        if (is_ascii_letter(c) || is_ascii_digit(c) || c == '_' || c == '.') {
            out += c;
        } else {
            out += "_h";
            // Going through signed char makes the number the same whether plain char is signed or
            // not: the byte 0xC3 gives -61 either way.
            out += std::to_string(static_cast<int>(static_cast<signed char>(c)));
            out += '_';
        }
    }
    return out;
}

bool SmtlibPrinter::print_header(std::ostream& os) {
    // The parenthesis opened here stays open until the last line of print_footer.
    os << "(benchmark unnamed\n:status " << status << '\n';
    if (!logic.empty()) os << ":logic " << logic << '\n';
    os << ":source { printed by Quorvex }\n";
    return true;
}

bool SmtlibPrinter::print_declaration(std::ostream& os, const Symbol* s) {
    const DataType& type = *s->get_type();
    // The result sort is the last entry of the type. A function from two integers to an integer
    // gives :extrafuns ((f Int Int Int)), a predicate on them :extrapreds ((f Int Int)), and a
    // Boolean variable just :extrapreds ((p)).
    const bool predicate = type.get_output_type().is_boolean();
    // A predicate's Boolean result is implied by :extrapreds.
    const size_t written = predicate ? type.size() - 1 : type.size();
    os << (predicate ? ":extrapreds ((" : ":extrafuns ((") << quote_smtlib_name(s->get_name());
    std::string scratch;
    for (size_t i = 0; i < written; ++i) os << ' ' << sort_text(type[i], scratch);
    os << "))\n";
    return true;
}

bool SmtlibPrinter::begin_formula(std::ostream& os) {
    os << "\n:formula\n";
    return true;
}

bool SmtlibPrinter::term_name(const Term* t, std::string& name) {
    // SMT-LIB 1 marks formula variables with "$" and term variables with "?". begin_definition
    // must pick flet or let by the same is_boolean test, or the binder would not fit the name.
    name = unused_name(formula, (is_boolean(t) ? "$def_" : "?def_") + std::to_string(t->get_id()));
    return true;
}

bool SmtlibPrinter::begin_definition(std::ostream& os, const std::string& name, const Term* t) {
    os << '(' << (is_boolean(t) ? "flet" : "let") << " (" << name << ' ';
    ++open_bindings;
    return true;
}

bool SmtlibPrinter::print_term(std::ostream& os, const Term* t, const ArgTexts& args) {
    const Term::nodetype_t k = t->get_kind();
    // These two have no operator of their own here and are written as a negation: a != b becomes
    // (not (= a b)). The double parenthesis at the end closes both levels.
    if (k == Term::TERM_NOT_EQUAL || k == Term::TERM_NAND) {
        os << (k == Term::TERM_NOT_EQUAL ? "(not (=" : "(not (and");
        for (std::string_view a : args) os << ' ' << a;
        os << "))";
        return true;
    }
    std::string name;
    if (!smtlib_operator_name(t, name)) return false;
    // Only compound terms are parenthesised. A variable, a constant or an application without
    // arguments must appear bare, as f and not (f).
    const bool compound = is_compound(t);
    if (compound) os << '(';
    // The bounds go inside the operator's brackets, so they come from the child terms and only
    // args[0] follows: extract[7:0] x. The closing parenthesis pairs with the one written above,
    // which requires this kind to be compound.
    if (k == Term::TERM_WORD_SELECT) {
        os << "extract[" << t->get_child(1)->get_unsigned_val() << ':'
           << t->get_child(2)->get_unsigned_val() << "] " << args[0] << ')';
        return true;
    }
    if (k == Term::TERM_WORD_ZEXT || k == Term::TERM_WORD_SEXT) {
        // The index is the number of bits added, not the final width: extending 8 bits to 16 gives
        // zero_extend[8]. Casting before the subtraction keeps the arithmetic signed.
        const long added = long(t->get_width()) - long(t->get_child(0)->get_width());
        os << name << '[' << added << "] " << args[0] << ')';
        return true;
    }
    os << name;
    for (std::string_view a : args) os << ' ' << a;
    if (compound) os << ')';
    return true;
}

bool SmtlibPrinter::end_definition(std::ostream& os, const Term*) {
    // Closes only the pair of name and value. After (let (?def_5 (+ x y)) the let itself is still
    // open, so ?def_5 is visible in what follows.
    os << ")\n";
    return true;
}

bool SmtlibPrinter::print_root(std::ostream& os, const std::string& text, const Term*) {
    os << '\n' << text << '\n';
    return true;
}

bool SmtlibPrinter::print_footer(std::ostream& os) {
    // With two definitions this writes "))" for the open let or flet scopes, then the parenthesis
    // that ends the benchmark. The count is read but not reset, so a printer object serves a
    // single run.
    os << std::string(size_t(open_bindings), ')') << "\n)\n";
    return true;
}

}  // namespace qorv::printer
