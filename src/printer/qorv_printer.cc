/*
 * Supplies the native-language text for the pieces that print_formula_dag asks for. Two tables
 * give the operators written infix or prefix, and a switch covers constants, symbols and the kinds
 * with a shape of their own. No state is kept between calls: a definition's name is derived from
 * its term id, and the driver hands it back as an argument text when a parent is printed. Symbol
 * names pass through quote_native_name both in declarations and in uses, so the two spellings
 * match.
 */
#include "printer/qorv_printer.h"

#include "core/number_text.h"
#include "core/symbol.h"

namespace qorv::printer {

namespace {

// Operator text of the kinds written infix as "(a op b)"; null otherwise.
const char* infix_operator(Term::nodetype_t k) {
    // Integer and word kinds can share a text, as TERM_LT and TERM_WORD_ULT do with "<", so the
    // output relies on the operand sorts to tell them apart. A leading "~" marks the signed word
    // form where an unsigned or logical one has the plain text: "~/" beside "/", "~>>" beside
    // ">>".
    switch (k) {
        case Term::TERM_IFF: return "<->";
        case Term::TERM_IMPLIES: return "->";
        case Term::TERM_OR: return "|";
        case Term::TERM_XOR: return "XOR";
        case Term::TERM_AND: return "&";
        case Term::TERM_NAND: return "NAND";
        case Term::TERM_EQUAL: return "=";
        case Term::TERM_NOT_EQUAL: return "!=";
        case Term::TERM_LT: return "<";
        case Term::TERM_LEQ: return "<=";
        case Term::TERM_GT: return ">";
        case Term::TERM_GEQ: return ">=";
        case Term::TERM_PLUS: return "+";
        case Term::TERM_MINUS: return "-";
        case Term::TERM_TIMES: return "*";
        case Term::TERM_EXP: return "EXP";
        case Term::TERM_DIVIDE: return "/";
        case Term::TERM_WORD_ULT: return "<";
        case Term::TERM_WORD_SLT: return "~<";
        case Term::TERM_WORD_ULE: return "<=";
        case Term::TERM_WORD_SLE: return "~<=";
        case Term::TERM_WORD_ADD: return "+";
        case Term::TERM_WORD_SUB: return "-";
        case Term::TERM_WORD_MUL: return "*";
        case Term::TERM_WORD_UDIV: return "/";
        case Term::TERM_WORD_SDIV: return "~/";
        // The escapes yield two backslash characters in the output.
        case Term::TERM_WORD_SMOD: return "\\\\";
        case Term::TERM_WORD_UREM: return "%";
        case Term::TERM_WORD_SREM: return "~%";
        case Term::TERM_WORD_LSL: return "<<";
        case Term::TERM_WORD_LSR: return ">>";
        case Term::TERM_WORD_ASR: return "~>>";
        case Term::TERM_WORD_OR: return "||";
        case Term::TERM_WORD_AND: return "&&";
        case Term::TERM_WORD_XOR: return "^^";
        case Term::TERM_WORD_CONCAT: return "::";
        default: return nullptr;
    }
}

// Operator text of the kinds written "op(a)"; null otherwise.
const char* prefix_operator(Term::nodetype_t k) {
    switch (k) {
        case Term::TERM_NOT: return "!";
        case Term::TERM_NEGATE: return "-";
        case Term::TERM_WORD_NEG: return "-";
        case Term::TERM_WORD_NOT: return "~~";
        case Term::TERM_WORD_POPCOUNT: return "popcount";
        default: return nullptr;
    }
}

// Both constant kinds are brought to one rational type so that they share the formatting below. A
// word carries its width in front of the value: 255 at width 8 becomes (0d8_255).
void write_number(std::ostream& os, const Term* t) {
    mpq_class v;
    if (t->get_kind() == Term::TERM_NUMBER)
        v = *t->to_number();
    else
        v = t->get_unsigned_val();
    if (t->is_word())
        os << "(0d" << t->get_width() << '_' << string_from_number(v) << ')';
    else
        os << '(' << string_from_number(v) << ')';
}

}  // namespace

namespace {

// A keyword of the reader, which takes each in upper or in lower case.
bool is_keyword(const std::string& name) {
    static const char* const words[] = {
        "VAR",     "DEFINE", "CONST", "FORMULA", "INTEGER", "WORD", "BOOLEAN", "REAL",
        "OBJECT",  "IMPLIES", "IFF",  "AND",     "OR",      "NOT",  "XOR",     "NAND",
        "TRUE",    "FALSE",  "ITE",   "FRAC"};
    for (const char* w : words) {
        std::string lower(w);
        // The arithmetic holds only for the letters A to Z, so an entry with any other character
        // could not go into the table. Mixed case is no keyword: VAR and var match, Var does not.
        for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
        if (name == w || name == lower) return true;
    }
    return name == "write" || name == "read";
}

// The reader's double-quoted name token, which keeps its quotes: a double
// quote, no double quote or line feed, a double quote.
bool is_double_quoted_name(const std::string& name) {
    if (name.size() < 2 || name.front() != '"' || name.back() != '"') return false;
    // The search starts after the opening quote, so the first hit must be the closing one. In
    // "a"b" it stops at index 2 instead of 4 and the name is refused; the bare pair "" passes with
    // a hit at index 1.
    return name.find_first_of("\"\n", 1) == name.size() - 1;
}

}  // namespace

std::string quote_native_name(const std::string& name) {
    // Returning early for the empty name also protects the read of name[0] below.
    if (name.empty() || is_double_quoted_name(name)) return name;
    bool bare = is_ascii_letter(name[0]) || name[0] == '_';
    for (char c : name) bare = bare && (is_word_char(c) || c == '.');
    return bare && !is_keyword(name) ? name : quoted_name(name);
}

bool QorvPrinter::print_declaration(std::ostream& os, const Symbol* s) {
    os << "VAR " << quote_native_name(s->get_name()) << " : " << s->get_type()->to_string() << '\n';
    return true;
}

bool QorvPrinter::term_name(const Term* t, std::string& name) {
    // The result holds only letters, digits and "_" and is no keyword, which is why
    // begin_definition can write it without quoting.
    name = unused_name(formula, "def_" + std::to_string(t->get_id()));
    return true;
}

bool QorvPrinter::begin_definition(std::ostream& os, const std::string& name, const Term*) {
    os << "DEFINE " << name << " := ";
    return true;
}

bool QorvPrinter::print_term(std::ostream& os, const Term* t, const ArgTexts& args) {
    const Term::nodetype_t k = t->get_kind();
    if (const char* op = infix_operator(k)) {
        // The outer parentheses keep the nesting explicit, so no operator precedence has to be
        // considered when leaf texts are put in.
        os << '(' << args[0] << ' ' << op << ' ' << args[1] << ')';
        return true;
    }
    if (const char* op = prefix_operator(k)) {
        os << op << '(' << args[0] << ')';
        return true;
    }
    switch (k) {
        case Term::TERM_FALSE: os << "false"; return true;
        case Term::TERM_TRUE: os << "true"; return true;
        case Term::TERM_NUMBER:
        case Term::TERM_UNSIGNED: write_number(os, t); return true;
        case Term::TERM_VARIABLE: os << quote_native_name(t->get_symbol()->get_name()); return true;
        case Term::TERM_UIF: {
            // An application without arguments is a leaf for the driver and comes out inline as
            // f(), with the parentheses kept.
            os << quote_native_name(t->get_symbol()->get_name()) << '(';
            for (size_t i = 0; i < args.size(); ++i) os << (i ? ", " : "") << args[i];
            os << ')';
            return true;
        }
        case Term::TERM_WORD_ZEXT: os << "WORD[" << t->get_width() << "](" << args[0] << ')'; return true;
        case Term::TERM_WORD_SEXT: os << "~WORD[" << t->get_width() << "](" << args[0] << ')'; return true;
        // The bounds are read from the child terms because their argument texts carry the
        // parentheses of write_number. Bounds 7 and 0 on x give x[7:0].
        case Term::TERM_WORD_SELECT:
            os << args[0] << '[' << t->get_child(1)->get_unsigned_val() << ':'
               << t->get_child(2)->get_unsigned_val() << ']';
            return true;
        case Term::TERM_ITE:
            os << "ITE(" << args[0] << ", " << args[1] << ", " << args[2] << ')';
            return true;
        // Answering false makes the driver stop at once, with the DEFINE prefix of this term
        // already in the stream.
        default: return false;  // array terms and unknown codes
    }
}

bool QorvPrinter::end_definition(std::ostream& os, const Term*) {
    os << '\n';
    return true;
}

bool QorvPrinter::print_root(std::ostream& os, const std::string& text, const Term*) {
    // For a leaf root the text is the leaf itself, so a formula that is just true gives FORMULA
    // true with no DEFINE line before it.
    os << "FORMULA " << text << '\n';
    return true;
}

}  // namespace qorv::printer
