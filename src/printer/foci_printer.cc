#include "printer/foci_printer.h"

#include <vector>

#include "core/number_text.h"
#include "core/symbol.h"
#include "printer/formula_printer.h"
#include "core/term_index.h"

namespace qorv::printer {

namespace {

// A term body is a script of steps: each writes its text and then either
// descends into an argument or ends the body. This keeps the output of a
// depth-first recursive writer with an explicit stack.
struct Step {
    const char* text;
    int arg;  // argument to write next, or END
};
constexpr int END = -1;

constexpr Step IFF_SCRIPT[] = {{"& [ | [ ~ ", 0}, {" ", 1}, {"] | [ ~ ", 1}, {" ", 0}, {"] ]", END}};
constexpr Step XOR_SCRIPT[] = {{"~ & [ | [ ~ ", 0}, {" ", 1}, {"] | [ ~ ", 1}, {" ", 0}, {"] ]", END}};
constexpr Step IMPLIES_SCRIPT[] = {{"| [ ~ ", 0}, {" ", 1}, {"]", END}};
constexpr Step NOT_SCRIPT[] = {{" ~ ", 0}, {"", END}};
constexpr Step EQUAL_SCRIPT[] = {{" = ", 0}, {" ", 1}, {"", END}};
constexpr Step LEQ_SCRIPT[] = {{" <= ", 0}, {" ", 1}, {"", END}};
constexpr Step GEQ_SCRIPT[] = {{" <= ", 1}, {" ", 0}, {"", END}};
constexpr Step GT_SCRIPT[] = {{" ~ <= ", 0}, {" ", 1}, {"", END}};
constexpr Step LT_SCRIPT[] = {{" ~ <= ", 1}, {" ", 0}, {"", END}};
constexpr Step MINUS_SCRIPT[] = {{" + [", 0}, {" * -1 ", 1}, {"]", END}};
constexpr Step TIMES_A_SCRIPT[] = {{" * ", 0}, {" ", 1}, {"", END}};
constexpr Step TIMES_B_SCRIPT[] = {{" * ", 1}, {" ", 0}, {"", END}};
constexpr Step NEG_NUMBER_SCRIPT[] = {{"-", 0}, {" ", END}};
constexpr Step NEG_TERM_SCRIPT[] = {{" * -1 ", 0}, {"", END}};
constexpr Step ITE_SCRIPT[] = {{"& [ | [ ~", 0}, {" ", 1}, {"] | [ ", 0}, {" ", 2}, {"] ]", END}};

// One term being written: its fixed script (or null for the list forms
// "op [ a b ... ]") and the next step.
struct Frame {
    const Term* t;
    const Step* script;
    unsigned step;
};

class FociWriter {
public:
    FociWriter(Formula& f, std::ostream& o, const Term* root)
        : formula(f), os(o), reference(root->get_id()) {}
    bool write(const Term* root);

private:
    // Writes t's label and leaf text, or its reference; pushes a frame when
    // its body has arguments to write. False when t has no FOCI form.
    bool begin(const Term* t);
    // Runs the next step of the top frame: answers the argument to write
    // next, or null when the frame's body is complete (then it is popped).
    const Term* advance();
    // The number of zeros appended to t's id to make its label.
    uint32_t label_zeros(const Term* t);
    void write_label(const Term* t, uint32_t zeros);

    Formula& formula;
    std::ostream& os;
    TermIndex reference;  // label zeros + 1 of the terms written so far
    std::vector<Frame> stack;
};

bool is_list_kind(const Term* t) {
    const uint32_t k = t->get_kind();
    return k == Term::TERM_OR || k == Term::TERM_AND || k == Term::TERM_NAND ||
           k == Term::TERM_PLUS || k == Term::TERM_UIF;
}

// The script of a compound body with a fixed shape; null for the list forms
// and for kinds without a FOCI form (told apart by is_list_kind).
const Step* script_of(const Term* t) {
    switch (t->get_kind()) {
        case Term::TERM_IFF: return IFF_SCRIPT;
        case Term::TERM_XOR: return XOR_SCRIPT;
        case Term::TERM_IMPLIES: return IMPLIES_SCRIPT;
        case Term::TERM_NOT: return NOT_SCRIPT;
        case Term::TERM_EQUAL: return EQUAL_SCRIPT;
        case Term::TERM_LEQ: return LEQ_SCRIPT;
        case Term::TERM_GEQ: return GEQ_SCRIPT;
        case Term::TERM_GT: return GT_SCRIPT;
        case Term::TERM_LT: return LT_SCRIPT;
        case Term::TERM_MINUS: return MINUS_SCRIPT;
        case Term::TERM_TIMES: return t->get_child(0)->is_number() ? TIMES_A_SCRIPT : TIMES_B_SCRIPT;
        case Term::TERM_NEGATE:
            return t->get_child(0)->is_number() ? NEG_NUMBER_SCRIPT : NEG_TERM_SCRIPT;
        case Term::TERM_ITE: return t->is_bool_ite() ? ITE_SCRIPT : nullptr;
        default: return nullptr;
    }
}

uint32_t FociWriter::label_zeros(const Term* t) {
    std::string n = std::to_string(t->get_id());
    const SymbolTable& st = formula.get_symbol_table();
    uint32_t zeros = 0;
    for (; st.find_symbol("#" + n) || st.find_symbol("@" + n); ++zeros) n += '0';
    return zeros;
}

void FociWriter::write_label(const Term* t, uint32_t zeros) {
    os << t->get_id();
    for (uint32_t i = 0; i < zeros; ++i) os << '0';
}

bool FociWriter::begin(const Term* t) {
    if (const uint32_t r = reference.get(t)) {
        os << '@';
        write_label(t, r - 1);
        return true;
    }
    if (is_compound(t)) {
        const uint32_t zeros = label_zeros(t);
        reference.set(t, zeros + 1);
        os << " #";
        write_label(t, zeros);
        os << ' ';
    }
    // FOCI terms are reals: no bit-vector variable, constant or operator
    // (a compound one fails after its label, like every kind without a form).
    if (t->is_word()) return false;
    switch (t->get_kind()) {
        case Term::TERM_FALSE: os << "false"; return true;
        case Term::TERM_TRUE: os << "true"; return true;
        case Term::TERM_NUMBER: os << string_from_number(*t->to_number()); return true;
        case Term::TERM_UNSIGNED: os << t->get_unsigned_val(); return true;
        case Term::TERM_VARIABLE: os << quote_foci_name(t->get_symbol()->get_name()); return true;
        default: break;
    }
    const Step* script = script_of(t);
    if (!script && !is_list_kind(t)) return false;
    stack.push_back({t, script, 0});
    return true;
}

const Term* FociWriter::advance() {
    Frame& f = stack.back();
    const Term* t = f.t;
    const unsigned n = t->get_arity();
    int next;
    if (f.script) {
        const Step& s = f.script[f.step];
        os << s.text;
        next = s.arg;
    } else if (f.step == 0) {
        // Head of a list form: " op [" or, for an application, its name.
        switch (t->get_kind()) {
            case Term::TERM_OR: os << " | ["; break;
            case Term::TERM_AND: os << " & ["; break;
            case Term::TERM_NAND: os << " ~ & ["; break;
            case Term::TERM_PLUS: os << " + ["; break;
            default:
                if (t->get_output_type().is_boolean()) os << " = TRUE ";
                os << quote_foci_name(t->get_symbol()->get_name()) << " [";
                break;
        }
        next = n > 0 ? 0 : END;
        if (next == END) os << ']';
    } else {
        // Every argument is followed by a blank.
        os << ' ';
        next = f.step < n ? int(f.step) : END;
        if (next == END) os << ']';
    }
    ++f.step;
    if (next != END) return t->get_child(unsigned(next));
    if (n > 0) os << '\n';
    stack.pop_back();
    return nullptr;
}

bool FociWriter::write(const Term* root) {
    if (!begin(root)) return false;
    while (!stack.empty())
        if (const Term* a = advance())
            if (!begin(a)) return false;
    return true;
}

}  // namespace

std::string quote_foci_name(const std::string& name) {
    if (name.empty()) return name;
    bool bare = is_ascii_letter(name[0]) || name[0] == '_';
    for (char c : name) bare = bare && is_word_char(c);
    return bare && name != "true" && name != "false" ? name : quoted_name(name);
}

bool write_foci(Formula& f, std::ostream& os) {
    root_from_clauses(f);
    const Term* root = f.get_root_term();
    if (!root) return false;
    return FociWriter(f, os, root).write(root);
}

}  // namespace qorv::printer
