#include "theorysolver/bvsolver/bv_norm_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <unordered_set>

#include "core/term_map.h"

namespace qorv::test::bv {

namespace {

constexpr auto WORD = SimpleDataType::TYPE_WORD;
constexpr auto BOOL = SimpleDataType::TYPE_BOOLEAN;

// ---- the reader ----

struct Reader {
    Formula& f;
    const Vars& vars;
    // Handed to apply_op for operator nodes; constants and variables are made in the same way in
    // both modes.
    bool raw;
    std::vector<std::string> tokens;
    size_t pos = 0;
    // Set by the first error and not cleared again. Later steps test it to unwind without building
    // on null operands.
    bool failed = false;

    // Appends the tokens of text. Anything between white space and parentheses stays in one piece,
    // so #b101 and 5:8 each reach atom as a single token.
    void tokenize(const std::string& text) {
        for (size_t i = 0; i < text.size();) {
            const char c = text[i];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
            } else if (c == '(' || c == ')') {
                tokens.emplace_back(1, c);
                ++i;
            } else {
                size_t j = i;
                while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j])) &&
                       text[j] != '(' && text[j] != ')')
                    ++j;
                tokens.push_back(text.substr(i, j - i));
                i = j;
            }
        }
    }

    // Reports the first error only, since the errors that follow from it while unwinding would
    // just add noise. It returns null so that callers can write return fail(...).
    Term* fail(const std::string& why) {
        if (!failed) ADD_FAILURE() << "bad test term: " << why;
        failed = true;
        return nullptr;
    }

    // Reads a token that is not a parenthesis: a Boolean constant, a word constant or a variable
    // from vars. The constants are tested first, so a variable named true or false could not be
    // reached.
    Term* atom(const std::string& a) {
        if (a == "true") return f.make_true();
        if (a == "false") return f.make_false();
        // The number of digits gives the width, leading zeros included: #b0101 is 5 with width 4.
        if (a.size() > 2 && a[0] == '#' && a[1] == 'b') {
            mpz_class v(a.substr(2), 2);
            return f.make_word_constant(mpq_class(v), static_cast<unsigned>(a.size() - 2));
        }
        const size_t colon = a.find(':');
        if (colon != std::string::npos && std::isdigit(static_cast<unsigned char>(a[0]))) {
            // Value and width around a colon: 5:8 is 5 with width 8. GMP picks the base from the
            // prefix when none is given, so 0x1f:8 is 31 and 010:8 is 8, not 10.
            mpz_class v(a.substr(0, colon));
            return f.make_word_constant(mpq_class(v), static_cast<unsigned>(std::stoul(a.substr(colon + 1))));
        }
        auto it = vars.find(a);
        if (it == vars.end()) return fail("unknown name " + a);
        return it->second;
    }

    unsigned number() {
        // The comma operator runs fail for its effect and yields 0 as the number. The failed flag
        // makes term give up before that 0 is used.
        if (pos >= tokens.size()) return fail("missing number"), 0;
        return static_cast<unsigned>(std::stoul(tokens[pos++]));
    }

    // Reads one term from pos and leaves pos behind it, calling itself for the operands. Once
    // failed is set it returns null, so a null operand does not get as far as apply.
    Term* term() {
        if (failed || pos >= tokens.size()) return fail("unexpected end");
        const std::string tok = tokens[pos++];
        if (tok == ")") return fail("unexpected )");
        if (tok != "(") return atom(tok);
        if (pos >= tokens.size()) return fail("unexpected end");
        const std::string op = tokens[pos++];
        std::vector<unsigned> nums;
        // Indices come before the operand and are plain numbers. In (extract 3 1 x) they are the
        // highest and the lowest bit, giving 3 bits; in (zext 8 x) the number is the full width of
        // the result, unlike the count of added bits that SMT-LIB uses.
        if (op == "extract") {
            nums.push_back(number());
            nums.push_back(number());
        } else if (op == "zext" || op == "sext") {
            nums.push_back(number());
        }
        std::vector<Term*> kids;
        while (!failed && pos < tokens.size() && tokens[pos] != ")") kids.push_back(term());
        // The loop ends at a closing parenthesis, at an error or at the end of the text; the last
        // two leave here. After an earlier error, fail adds no second message.
        if (failed || pos >= tokens.size()) return fail("missing )");
        ++pos;
        return apply(op, nums, kids);
    }

    Term* apply(const std::string& op, const std::vector<unsigned>& n, const std::vector<Term*>& k) {
        Term* t = apply_op(f, op, n, k, raw);
        // Sets the flag directly and does not call fail, because apply_op has already reported the
        // problem.
        if (!t) failed = true;
        return t;
    }
};

// How to build an operator in both modes: kind for a raw node, and a constructor otherwise. Just
// one of make1 and make2 is set, the one that matches arity; apply_op picks by arity and does not
// test for null.
struct OpInfo {
    Term::nodetype_t kind;
    unsigned arity;
    Term* (Formula::*make2)(Term*, Term*);
    Term* (Formula::*make1)(Term*);
};

// Operators that need nothing but one or two operands. Those with indices (extract, zext, sext)
// and the three-operand ite are handled in apply_op before it looks here.
const std::map<std::string, OpInfo>& op_table() {
    static const std::map<std::string, OpInfo> table = {
        {"=", {Term::TERM_EQUAL, 2, &Formula::make_equal, nullptr}},
        {"bvult", {Term::TERM_WORD_ULT, 2, &Formula::make_word_ult, nullptr}},
        {"bvule", {Term::TERM_WORD_ULE, 2, &Formula::make_word_ule, nullptr}},
        {"bvslt", {Term::TERM_WORD_SLT, 2, &Formula::make_word_slt, nullptr}},
        {"bvsle", {Term::TERM_WORD_SLE, 2, &Formula::make_word_sle, nullptr}},
        {"bvneg", {Term::TERM_WORD_NEG, 1, nullptr, &Formula::make_word_neg}},
        {"bvadd", {Term::TERM_WORD_ADD, 2, &Formula::make_word_add, nullptr}},
        {"bvsub", {Term::TERM_WORD_SUB, 2, &Formula::make_word_sub, nullptr}},
        {"bvmul", {Term::TERM_WORD_MUL, 2, &Formula::make_word_mul, nullptr}},
        {"bvudiv", {Term::TERM_WORD_UDIV, 2, &Formula::make_word_udiv, nullptr}},
        {"bvsdiv", {Term::TERM_WORD_SDIV, 2, &Formula::make_word_sdiv, nullptr}},
        {"bvurem", {Term::TERM_WORD_UREM, 2, &Formula::make_word_urem, nullptr}},
        {"bvsrem", {Term::TERM_WORD_SREM, 2, &Formula::make_word_srem, nullptr}},
        {"bvsmod", {Term::TERM_WORD_SMOD, 2, &Formula::make_word_smod, nullptr}},
        {"bvshl", {Term::TERM_WORD_LSL, 2, &Formula::make_word_lsl, nullptr}},
        {"bvlshr", {Term::TERM_WORD_LSR, 2, &Formula::make_word_lsr, nullptr}},
        {"bvashr", {Term::TERM_WORD_ASR, 2, &Formula::make_word_asr, nullptr}},
        {"bvnot", {Term::TERM_WORD_NOT, 1, nullptr, &Formula::make_word_not}},
        {"bvand", {Term::TERM_WORD_AND, 2, &Formula::make_word_and, nullptr}},
        {"bvor", {Term::TERM_WORD_OR, 2, &Formula::make_word_or, nullptr}},
        {"bvxor", {Term::TERM_WORD_XOR, 2, &Formula::make_word_xor, nullptr}},
        {"concat", {Term::TERM_WORD_CONCAT, 2, &Formula::make_word_concat, nullptr}},
        {"popcount", {Term::TERM_WORD_POPCOUNT, 1, nullptr, &Formula::make_word_popcount}},
        {"not", {Term::TERM_NOT, 1, nullptr, &Formula::make_not}},
        {"and", {Term::TERM_AND, 2, &Formula::make_and, nullptr}},
        {"or", {Term::TERM_OR, 2, &Formula::make_or, nullptr}},
        {"xor", {Term::TERM_XOR, 2, &Formula::make_xor, nullptr}},
        {"=>", {Term::TERM_IMPLIES, 2, &Formula::make_implies, nullptr}},
    };
    return table;
}

// The width of a node of `kind` over `k` (0 for Boolean results).
unsigned result_width(Term::nodetype_t kind, const std::vector<Term*>& k) {
    switch (kind) {
        case Term::TERM_EQUAL:
        case Term::TERM_WORD_ULT:
        case Term::TERM_WORD_ULE:
        case Term::TERM_WORD_SLT:
        case Term::TERM_WORD_SLE:
        case Term::TERM_NOT:
        case Term::TERM_AND:
        case Term::TERM_OR:
        case Term::TERM_XOR:
        case Term::TERM_IMPLIES: return 0;
        case Term::TERM_WORD_CONCAT: return k[0]->get_width() + k[1]->get_width();
        // Word operators keep the width of their first operand. That includes popcount, whose
        // count is a word as wide as its operand.
        default: return k[0]->get_width();
    }
}

// Reports misuse of apply_op, which can be called without a Reader and so has no failed flag to
// set.
Term* bad(const std::string& why) {
    ADD_FAILURE() << "bad test term: " << why;
    return nullptr;
}

}  // namespace

// Builds one operator node from indices n and operands k, which must not be null. With raw the
// node has just this kind and these operands; without it the constructor may simplify, so the
// result can be a different kind of term. Returns null after reporting a wrong count, a bad range
// or an unknown name.
Term* apply_op(Formula& f, const std::string& op, const std::vector<unsigned>& n, const std::vector<Term*>& k,
               bool raw) {
    if (op == "extract") {
        // The counts are tested first, so that n[1] and k[0] exist when the range is checked. A
        // selection needs low <= high < operand width.
        if (n.size() != 2 || k.size() != 1 || n[1] > n[0] || n[0] >= k[0]->get_width()) return bad("extract");
        if (!raw) return f.make_word_select(k[0], n[0], n[1]);
        // A selection node carries its two indices as further children behind the word. Code that
        // walks terms has to decide whether to follow them; the evaluator does not.
        Term* hi = f.make_unsigned(n[0]);
        Term* lo = f.make_unsigned(n[1]);
        return raw_node(f, Term::TERM_WORD_SELECT, {k[0], hi, lo}, n[0] - n[1] + 1);
    }
    if (op == "zext" || op == "sext") {
        // Here the index is the full result width, so it may equal the operand's width but not
        // fall below it.
        if (n.size() != 1 || k.size() != 1 || n[0] < k[0]->get_width()) return bad("extension");
        const bool z = op == "zext";
        if (!raw) return z ? f.make_word_zext(k[0], n[0]) : f.make_word_sext(k[0], n[0]);
        return raw_node(f, z ? Term::TERM_WORD_ZEXT : Term::TERM_WORD_SEXT, k, n[0]);
    }
    if (op == "ite") {
        if (k.size() != 3) return bad("ite");
        if (!raw) return f.make_ite(k[0], k[1], k[2]);
        // The result takes its type from the then-branch: its width for a word, or 0, which
        // raw_node turns into Boolean.
        return raw_node(f, Term::TERM_ITE, k, k[1]->is_word() ? k[1]->get_width() : 0);
    }
    auto it = op_table().find(op);
    if (it == op_table().end()) return bad("unknown operator " + op);
    const OpInfo& info = it->second;
    if (k.size() != info.arity) return bad("wrong argument count for " + op);
    if (raw) return raw_node(f, info.kind, k, result_width(info.kind, k));
    return info.arity == 1 ? (f.*info.make1)(k[0]) : (f.*info.make2)(k[0], k[1]);
}

// Parses the whole text as one term over the names in vars. Returns null when anything went wrong,
// after a test failure has been recorded; an empty text counts as an error as well.
Term* read_term(Formula& f, const Vars& vars, const std::string& text, bool raw) {
    Reader r{f, vars, raw, {}, 0, false};
    r.tokenize(text);
    Term* t = r.term();
    // Catches a text such as "x y", where a valid term is followed by more tokens.
    if (!r.failed && r.pos != r.tokens.size()) return r.fail("trailing text in " + text);
    return r.failed ? nullptr : t;
}

// Declares name and returns its variable; width 0 stands for a Boolean, as it does in raw_node and
// in the steps of Program.
Term* declare(Formula& f, const std::string& name, unsigned w) {
    DataType type = w == 0 ? DataType(BOOL, 0) : DataType(WORD, static_cast<int>(w));
    f.declare_variable(name, type);
    return f.make_variable(name);
}

// Puts a node together by hand and so bypasses any simplification or reordering in the
// constructors. The children and the type are set before the node goes into the term bank, and the
// caller gets the pointer the bank returns, not t.
Term* raw_node(Formula& f, Term::nodetype_t kind, const std::vector<Term*>& kids, unsigned w) {
    Term* t = Term::allocate(kind);
    for (unsigned i = 0; i < kids.size(); ++i) t->set_child(i, kids[i]);
    t->set_output_type(w == 0 ? SimpleDataType(BOOL, 0) : SimpleDataType(WORD, static_cast<int>(w)));
    return f.get_term_bank().insert(t);
}

// ---- the evaluator ----

uint64_t mask(unsigned w) { return w >= 64 ? ~uint64_t(0) : (uint64_t(1) << w) - 1; }

namespace {

// The top bit of a word of width w. A width of 0 would shift by a huge amount, which is undefined,
// so callers test for Booleans first.
bool sign(uint64_t v, unsigned w) { return (v >> (w - 1)) & 1; }
// Extends a w-bit word to 64 bits by filling the bits above it with ones when it is negative: 6 at
// width 3 is 110, which becomes -2.
int64_t as_signed(uint64_t v, unsigned w) {
    return sign(v, w) ? static_cast<int64_t>(v | ~mask(w)) : static_cast<int64_t>(v);
}
// Division by zero follows SMT-LIB: the quotient is all ones and the remainder is the dividend.
// Without the test the C++ division would be undefined.
uint64_t udiv(uint64_t a, uint64_t b, unsigned w) { return b == 0 ? mask(w) : a / b; }
uint64_t urem(uint64_t a, uint64_t b) { return b == 0 ? a : a % b; }

// The operands of t: its arguments, without the index terms of a selection.
unsigned operands(const Term* t) { return t->get_kind() == Term::TERM_WORD_SELECT ? 1 : t->get_arity(); }

// Calls visit(t) once for every distinct node under the roots, after its
// operands; `done` holds the nodes visited (also by earlier calls).
template <class Visit>
void post_order(const std::vector<Term*>& roots, std::unordered_set<const Term*>& done, Visit visit) {
    // An explicit stack replaces recursion, so deep terms do not use up the call stack. The roots
    // go on in reverse order, which puts the first root on top and has its nodes visited first.
    std::vector<Term*> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        Term* t = stack.back();
        // A shared node can be on the stack several times; the first copy to be finished does the
        // work and the rest are dropped here.
        if (done.count(t)) {
            stack.pop_back();
            continue;
        }
        bool pushed = false;
        for (unsigned i = 0; i < operands(t); ++i) {
            // The node stays on the stack below its unfinished operands and is looked at again
            // once they are done. As the last operand pushed is on top, the operands of (bvadd x
            // y) are visited with y before x.
            if (!done.count(t->get_child(i))) {
                stack.push_back(t->get_child(i));
                pushed = true;
            }
        }
        if (pushed) continue;
        stack.pop_back();
        done.insert(t);
        visit(t);
    }
}

}  // namespace

// Flattens the terms under all roots into one list of steps, with shared nodes appearing once.
// Because post_order delivers operands first, the step numbers a step refers to are smaller than
// its own, and a single forward pass can compute all values.
Program::Program(const std::vector<Term*>& roots) {
    TermMap<uint32_t> index;
    std::unordered_set<const Term*> done;
    post_order(roots, done, [&](Term* t) {
        const unsigned n = operands(t);
        Step s{t->get_kind(), t->is_word() ? t->get_width() : 0, 0, 0, 0, 0, 0, 0};
        // The three operand slots of a step; ite is the kind that fills them all. Slots that are
        // not used keep the index 0.
        uint32_t* args[3] = {&s.a, &s.b, &s.c};
        for (unsigned i = 0; i < n; ++i) *args[i] = *index.find(t->get_child(i));
        // Comparisons, sign extension and concatenation need the operand's width, which cannot be
        // told from the width of their result.
        if (n > 0) s.awidth = t->get_child(0)->get_width();
        switch (t->get_kind()) {
            case Term::TERM_NUMBER:
                if (!t->is_word() || t->get_width() > 64) ADD_FAILURE() << "constant out of range";
                // The value field has three uses: the number itself for a constant, the position
                // in the assignment for a variable, and the lowest bit for a selection.
                s.value = low_u64(t->to_number()->get_num());
                break;
            case Term::TERM_VARIABLE:
                s.value = vars.size();
                vars.push_back(t);
                // A Boolean variable counts as one bit, so bits() is the size of the space to
                // search as a power of two.
                var_widths.push_back(t->is_word() ? t->get_width() : 1);
                total_bits += var_widths.back();
                break;
            case Term::TERM_WORD_SELECT:
                s.hi = t->get_child(1)->get_unsigned_val();
                s.value = t->get_child(2)->get_unsigned_val();
                break;
            default: break;
        }
        if (s.width > 64) ADD_FAILURE() << "word wider than 64 bits";
        // The number is taken before the push, so it is the position at which the step is about to
        // land.
        index.assign(t, static_cast<uint32_t>(steps.size()));
        steps.push_back(s);
    });
    for (Term* r : roots) root_steps.push_back(*index.find(r));
    values.resize(steps.size());
}

// Computes one step from the values of earlier steps. Words are kept below 2^width and Booleans as
// 0 or 1; cases whose result could leave that range mask it, and the others rely on their operands
// being in range.
uint64_t Program::eval(const Step& s) const {
    // Loads all three operands whether or not the kind has them. Unused slots point at step 0,
    // which exists, so the reads stay in bounds and their values are ignored.
    const uint64_t A = values[s.a], B = values[s.b], C = values[s.c];
    const unsigned w = s.width;
    const uint64_t m = mask(w);
    const bool sa = w > 0 && sign(A, w), sb = w > 0 && sign(B, w);
    // Magnitudes for the signed operators, taken as unsigned words. The smallest value is its own
    // magnitude: at width 4, 8 stands for -8 and (0 - 8) & 15 is 8 again, which is right when read
    // as unsigned.
    const uint64_t ma = sa ? (0 - A) & m : A, mb = sb ? (0 - B) & m : B;
    switch (s.kind) {
        case Term::TERM_FALSE: return 0;
        case Term::TERM_TRUE: return 1;
        case Term::TERM_IFF: return A == B;
        case Term::TERM_IMPLIES: return !A || B;
        case Term::TERM_OR: return A || B;
        case Term::TERM_XOR: return A != B;
        case Term::TERM_AND: return A && B;
        case Term::TERM_NAND: return !(A && B);
        case Term::TERM_NOT: return !A;
        case Term::TERM_EQUAL: return A == B;
        case Term::TERM_WORD_ULT: return A < B;
        case Term::TERM_WORD_ULE: return A <= B;
        // The result is Boolean with width 0, so the sign bit has to be found with the operand's
        // width.
        case Term::TERM_WORD_SLT: return as_signed(A, s.awidth) < as_signed(B, s.awidth);
        case Term::TERM_WORD_SLE: return as_signed(A, s.awidth) <= as_signed(B, s.awidth);
        case Term::TERM_WORD_NEG: return (0 - A) & m;
        case Term::TERM_WORD_ADD: return (A + B) & m;
        case Term::TERM_WORD_SUB: return (A - B) & m;
        case Term::TERM_WORD_MUL: return (A * B) & m;
        case Term::TERM_WORD_UDIV: return udiv(A, B, w);
        case Term::TERM_WORD_UREM: return urem(A, B);
        case Term::TERM_WORD_SDIV: {
            const uint64_t q = udiv(ma, mb, w);
            // Rounds towards zero: at width 4, 9 is -7, and divided by 2 the magnitudes give 3,
            // negated to 13, which is -3. For a zero divisor q is all ones, which stays so for a
            // dividend that is not negative and turns into 1 for a negative one.
            return sa == sb ? q : (0 - q) & m;
        }
        case Term::TERM_WORD_SREM: {
            const uint64_t r = urem(ma, mb);
            // The remainder takes the sign of the dividend: -7 by 2 at width 4 leaves 1, returned
            // as 15, which is -1.
            return sa ? (0 - r) & m : r;
        }
        case Term::TERM_WORD_SMOD: {
            const uint64_t u = urem(ma, mb);
            // Here the sign follows the divisor. At width 4, -7 by 2 has u = 1 and gives 2 - 1 =
            // 1, while 7 by -2 gives 1 + 14 = 15, which is -1. A zero divisor makes u the
            // magnitude of A, and the sign cases then turn it back into A.
            if (u == 0 || (!sa && !sb)) return u;
            if (sa && !sb) return (B - u) & m;
            if (!sa && sb) return (u + B) & m;
            return (0 - u) & m;
        }
        // Shifts by the width or more are settled first, as SMT-LIB defines them but C++ leaves
        // shifts of 64 or more undefined.
        case Term::TERM_WORD_LSL: return B >= w ? 0 : (A << B) & m;
        case Term::TERM_WORD_LSR: return B >= w ? 0 : A >> B;
        case Term::TERM_WORD_ASR:
            if (B >= w) return sa ? m : 0;
            // Fills the vacated high bits of a negative word with ones. At width 4, 12 shifted by
            // 1 gives 6, the fill is 15 & ~7 = 8, and the result is 14: -4 has become -2.
            return sa ? ((A >> B) | (m & ~(m >> B))) : A >> B;
        case Term::TERM_WORD_ZEXT: return A;
        // Sets the bits between the old and the new width when the operand is negative: 2 at width
        // 2, extended to width 4, is 2 | 12 = 14, still -2.
        case Term::TERM_WORD_SEXT: return sign(A, s.awidth) ? (A | (m & ~mask(s.awidth))) : A;
        case Term::TERM_WORD_NOT: return ~A & m;
        case Term::TERM_WORD_OR: return A | B;
        case Term::TERM_WORD_AND: return A & B;
        case Term::TERM_WORD_XOR: return A ^ B;
        // Moves the lowest selected bit to position 0 and cuts off those above the highest: bits 2
        // to 1 of 13 (1101) are (13 >> 1) & 3 = 2.
        case Term::TERM_WORD_SELECT: return (A >> s.value) & mask(s.hi - static_cast<unsigned>(s.value) + 1);
        // The first operand forms the high part; w - s.awidth is the width of the second one,
        // below which the two cannot overlap.
        case Term::TERM_WORD_CONCAT: return (A << (w - s.awidth)) | B;
        case Term::TERM_WORD_POPCOUNT: return static_cast<uint64_t>(__builtin_popcountll(A)) & m;
        case Term::TERM_ITE: return A ? B : C;
        case Term::TERM_NUMBER: return s.value;
        case Term::TERM_VARIABLE: return assignment[s.value];
        default: ADD_FAILURE() << "no evaluation for kind " << s.kind; return 0;
    }
}

// Evaluates under one value per variable, in the order in which the constructor met the variables,
// and leaves one result per root in out. Values should already fit their widths, as they are not
// masked here.
void Program::run(const std::vector<uint64_t>& vals, std::vector<uint64_t>& out) {
    assignment = vals;
    for (size_t i = 0; i < steps.size(); ++i) values[i] = eval(steps[i]);
    out.clear();
    for (uint32_t r : root_steps) out.push_back(values[r]);
}

// Takes the whole assignment from the bits of n, the first variable in the lowest ones. With
// widths 2 and 3, n = 22 (10110) gives the first variable 2 and the second 5. Variables must be
// narrower than 64 bits, because n is shifted by their widths.
void Program::run_packed(uint64_t n, std::vector<uint64_t>& out) {
    assignment.resize(vars.size());
    for (size_t i = 0; i < vars.size(); ++i) {
        assignment[i] = n & mask(var_widths[i]);
        n >>= var_widths[i];
    }
    for (size_t i = 0; i < steps.size(); ++i) values[i] = eval(steps[i]);
    out.clear();
    for (uint32_t r : root_steps) out.push_back(values[r]);
}

// Compares two terms under all assignments and stops at the first difference, which it describes
// in why if that is not null. Both terms go into one Program, so a variable they share has one
// value and a variable that occurs in just one of them is still run through.
bool equivalent(Term* a, Term* b, std::string* why, unsigned max_bits) {
    Program p({a, b});
    // The work doubles with each bit, so larger cases are refused as a test failure instead of
    // running for ages; callers with wide terms have to use z3.
    if (p.bits() > max_bits) {
        ADD_FAILURE() << "too many bits for an exhaustive check: " << p.bits();
        return false;
    }
    std::vector<uint64_t> out;
    // Without variables this is 1, so two constant terms are still compared once.
    const uint64_t n = uint64_t(1) << p.bits();
    for (uint64_t i = 0; i < n; ++i) {
        p.run_packed(i, out);
        if (out[0] == out[1]) continue;
        if (why) {
            std::ostringstream s;
            // Takes i apart again as run_packed did, lowest bits first, to show the values that
            // led to the difference; the two have to keep the same order.
            uint64_t k = i;
            for (Term* v : p.variables()) {
                const unsigned w = v->is_word() ? v->get_width() : 1;
                s << v << "=" << (k & mask(w)) << " ";
                k >>= w;
            }
            s << "gives " << out[0] << " and " << out[1];
            *why = s.str();
        }
        return false;
    }
    return true;
}

// ---- SMT-LIB 2 ----

namespace {

// The SMT-LIB name of a kind that is written as the name followed by its operands. Null marks the
// others, and Smt2Writer::body deals with NAND, extensions, selections and popcount before asking
// here.
const char* smt2_op(Term::nodetype_t k) {
    switch (k) {
        case Term::TERM_IFF: return "=";
        case Term::TERM_IMPLIES: return "=>";
        case Term::TERM_OR: return "or";
        case Term::TERM_XOR: return "xor";
        case Term::TERM_AND: return "and";
        case Term::TERM_NOT: return "not";
        case Term::TERM_EQUAL: return "=";
        case Term::TERM_WORD_ULT: return "bvult";
        case Term::TERM_WORD_SLT: return "bvslt";
        case Term::TERM_WORD_ULE: return "bvule";
        case Term::TERM_WORD_SLE: return "bvsle";
        case Term::TERM_WORD_NEG: return "bvneg";
        case Term::TERM_WORD_ADD: return "bvadd";
        case Term::TERM_WORD_SUB: return "bvsub";
        case Term::TERM_WORD_MUL: return "bvmul";
        case Term::TERM_WORD_UDIV: return "bvudiv";
        case Term::TERM_WORD_SDIV: return "bvsdiv";
        case Term::TERM_WORD_SMOD: return "bvsmod";
        case Term::TERM_WORD_UREM: return "bvurem";
        case Term::TERM_WORD_SREM: return "bvsrem";
        case Term::TERM_WORD_LSL: return "bvshl";
        case Term::TERM_WORD_LSR: return "bvlshr";
        case Term::TERM_WORD_ASR: return "bvashr";
        case Term::TERM_WORD_NOT: return "bvnot";
        case Term::TERM_WORD_OR: return "bvor";
        case Term::TERM_WORD_AND: return "bvand";
        case Term::TERM_WORD_XOR: return "bvxor";
        case Term::TERM_WORD_CONCAT: return "concat";
        case Term::TERM_ITE: return "ite";
        default: return nullptr;
    }
}

std::string sort_of(const Term* t) {
    return t->is_word() ? "(_ BitVec " + std::to_string(t->get_width()) + ")" : "Bool";
}

// Collects declarations and definitions in two streams, so that a script can put all variables
// ahead of the definitions using them, even when several roots are added one after another. The
// done set lasts across calls of emit and keeps a node shared by two roots from being defined
// twice.
struct Smt2Writer {
    std::ostringstream decls, defs;
    std::unordered_set<const Term*> done;

    // How a term is mentioned inside another. Constants and variables are written in place, other
    // nodes by a name made from their id, so a shared sub-term is spelled out once and the script
    // does not grow exponentially with sharing.
    std::string ref(const Term* t) {
        switch (t->get_kind()) {
            case Term::TERM_TRUE: return "true";
            case Term::TERM_FALSE: return "false";
            case Term::TERM_NUMBER:
                // The indexed decimal form of a constant: 5 at width 8 is written (_ bv5 8).
                return "(_ bv" + t->to_number()->get_num().get_str() + " " + std::to_string(t->get_width()) +
                       ")";
            // The bars quote the symbol, which allows characters that a plain SMT-LIB name may not
            // contain.
            case Term::TERM_VARIABLE: return "|" + t->to_str() + "|";
            default: return "n" + std::to_string(t->get_id());
        }
    }

    // The right-hand side of a node's definition, one operator deep, with the operands given by
    // ref. They must have been emitted earlier, and the order of post_order sees to that.
    std::string body(const Term* t) {
        const Term* a = t->get_child(0);
        const unsigned w = t->get_width();
        switch (t->get_kind()) {
            case Term::TERM_NAND: return "(not (and " + ref(a) + " " + ref(t->get_child(1)) + "))";
            case Term::TERM_WORD_ZEXT:
            case Term::TERM_WORD_SEXT:
                // SMT-LIB wants the number of added bits, not the final width: from width 3 to
                // width 8 the index is 5.
                return std::string("((_ ") + (t->get_kind() == Term::TERM_WORD_ZEXT ? "zero" : "sign") +
                       "_extend " + std::to_string(w - a->get_width()) + ") " + ref(a) + ")";
            case Term::TERM_WORD_SELECT:
                return "((_ extract " + std::to_string(t->get_child(1)->get_unsigned_val()) + " " +
                       std::to_string(t->get_child(2)->get_unsigned_val()) + ") " + ref(a) + ")";
            case Term::TERM_WORD_POPCOUNT: {
                // SMT-LIB has no population count here to fall back on, so the bits are selected
                // one by one, zero-extended to width w and added up. A single bit is its own
                // count, and a sum with one operand would not be well formed. The sum cannot wrap,
                // since w is below 2^w.
                if (w == 1) return ref(a);
                std::string s = "(bvadd";
                for (unsigned i = 0; i < w; ++i)
                    s += " ((_ zero_extend " + std::to_string(w - 1) + ") ((_ extract " + std::to_string(i) +
                         " " + std::to_string(i) + ") " + ref(a) + "))";
                return s + ")";
            }
            default: break;
        }
        const char* op = smt2_op(t->get_kind());
        if (!op) {
            // The test has failed at this point; the text returned just lets the writing go on.
            ADD_FAILURE() << "no SMT-LIB 2 form for kind " << t->get_kind();
            return "false";
        }
        std::string s = std::string("(") + op;
        for (unsigned i = 0; i < t->get_arity(); ++i) s += " " + ref(t->get_child(i));
        return s + ")";
    }

    void emit(Term* root) {
        // Variables become declarations and nodes with children become definitions. The remaining
        // leaves, numbers and truth values, need neither, as ref writes them out where they are
        // used.
        post_order({root}, done, [&](Term* t) {
            if (t->get_kind() == Term::TERM_VARIABLE)
                decls << "(declare-fun " << ref(t) << " () " << sort_of(t) << ")\n";
            else if (t->get_arity() > 0)
                defs << "(define-fun " << ref(t) << " () " << sort_of(t) << " " << body(t) << ")\n";
        });
    }
};

}  // namespace

// Asserts that the two terms differ, so an answer of unsat means they are equal under every
// assignment. Both roots go through one writer, which makes them share variables and common nodes.
// The text holds no check-sat command; that is left to the caller.
std::string smt2_distinct(Term* r0, Term* r1) {
    Smt2Writer w;
    w.emit(r0);
    w.emit(r1);
    return w.decls.str() + w.defs.str() + "(assert (distinct " + w.ref(r0) + " " + w.ref(r1) + "))";
}

// Asserts the roots, which must be Boolean, side by side, so the script is satisfiable exactly
// when one assignment makes all of them true.
std::string smt2_assertions(const std::vector<Term*>& roots) {
    Smt2Writer w;
    std::string asserts;
    for (Term* r : roots) {
        w.emit(r);
        asserts += "(assert " + w.ref(r) + ")\n";
    }
    return w.decls.str() + w.defs.str() + asserts;
}

// Counts the distinct nodes under all roots together. It follows all children, including the index
// terms of a selection that the evaluator skips, so (extract 3 1 x) counts as 4: the selection, x
// and the two indices.
size_t dag_size(const std::vector<Term*>& roots) {
    TermMap<bool> seen;
    std::vector<Term*> stack(roots.begin(), roots.end());
    while (!stack.empty()) {
        Term* t = stack.back();
        stack.pop_back();
        // A node is pushed once for each parent that refers to it, so repeats are filtered out
        // when they are popped.
        if (seen.find(t)) continue;
        seen.assign(t, true);
        for (unsigned i = 0; i < t->get_arity(); ++i) stack.push_back(t->get_child(i));
    }
    return seen.size();
}

}  // namespace qorv::test::bv
