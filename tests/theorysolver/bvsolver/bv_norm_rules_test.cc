// Every rule of the bit-vector normaliser applied alone to its pattern,
// instantiated in every way over small widths: wherever the rule changes
// the term, the result must equal the input under every assignment.
//
// Patterns are written in the term language of bv_norm_support.h with
// placeholders:
//   x y a b d   any term of the width the context gives (a variable, or 0,
//               1, all ones);
//   c c1 c2 k   a constant (every value of its width);
//   0 1 2 ones  that constant;
//   p           a Boolean (a variable, true or false);
//   (extract H L t), (extract H1 L1 t)  every selection range of t;
//   (zext W t), (sext W t)              extension to the instance width.
// The instance width W runs over 1 to 4 (1 to 3 under the sanitizers, which
// run every test again, far slower). A placeholder may carry a width of
// its own, @A, @B or @C, each running over 1 to 3. Nodes are built as
// written (no constructor simplification or reordering), so patterns the
// constructors never produce (a constant first in an equality) are tried
// as well.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "support/test_scale.h"
#include "theorysolver/bvsolver/bv_norm_support.h"
#include "theorysolver/bvsolver/bv_normaliser.h"

namespace qorv {
namespace {
namespace QORV_UNITY_ID {

using test::bv::apply_op;

// One node of a parsed rule pattern, held as text until an Instantiator turns it into a term. A
// leaf has an empty op and keeps its token in leaf, including a width suffix such as a@A; an
// operator node leaves leaf empty and keeps its operands in kids. The index names of extract, zext
// and sext are ordinary leaf kids, so (extract H L x) has three of them.
struct Pattern {
    std::string op;  // empty for a leaf
    std::string leaf;
    std::vector<Pattern> kids;
};

// Recursive descent over the token list: reads the one term that starts at pos and leaves pos just
// behind it, which is how the caller's loop finds the next operand. The indices are not bounds
// checked, so the parentheses of a pattern must balance.
Pattern parse_pattern(const std::vector<std::string>& tokens, size_t& pos) {
    Pattern p;
    const std::string tok = tokens[pos++];
    if (tok != "(") {
        p.leaf = tok;
        return p;
    }
    // After an opening parenthesis the next token is taken as the operator name, so an operator
    // has to be a plain word and not a nested term.
    p.op = tokens[pos++];
    while (tokens[pos] != ")") p.kids.push_back(parse_pattern(tokens, pos));
    // Steps over the closing parenthesis; without this the enclosing operator would take it for
    // its own end and lose its remaining operands.
    ++pos;
    return p;
}

// Splits the text into tokens and parses the first term. Parentheses end a token and are tokens
// themselves, while white space only separates, so "(concat a@A b@B)" gives the five tokens (
// concat a@A b@B ). The text must hold at least one term, since the parser reads tokens[0]
// straight away.
Pattern parse_pattern(const std::string& text) {
    std::vector<std::string> tokens;
    std::string cur;
    for (char ch : text) {
        if (ch == '(' || ch == ')' || std::isspace(static_cast<unsigned char>(ch))) {
            if (!cur.empty()) tokens.push_back(cur);
            cur.clear();
            if (!std::isspace(static_cast<unsigned char>(ch))) tokens.emplace_back(1, ch);
        } else {
            cur += ch;
        }
    }
    // A pattern that is a lone leaf ends without a parenthesis or space, so its last token is
    // still in cur here.
    if (!cur.empty()) tokens.push_back(cur);
    size_t pos = 0;
    return parse_pattern(tokens, pos);
}

// Enumerates sequences of choices depth first: each instance asks pick(n)
// at its choice points in a fixed order; next() moves to the next sequence.
class Chooser {
public:
    // Replays the recorded choice while pos is inside seq, and otherwise opens a new choice point
    // at 0. On replay the limit passed in is ignored in favour of the recorded one, so building an
    // instance must be deterministic: equal earlier answers have to lead to the same question with
    // the same limit. A limit must be at least 1, and may depend on earlier answers.
    unsigned pick(unsigned limit) {
        if (pos == seq.size()) seq.push_back({0, limit});
        return seq[pos++].first;
    }
    bool next() {
        // Cuts seq to the choices the last instance really asked for, so that the increment below
        // lands on its final choice. This also holds for an instance that was given up half way.
        seq.resize(pos);
        pos = 0;
        while (!seq.empty()) {
            // Counts up like an odometer whose last digit turns fastest. With limits 2 and 3,
            // after (0,2) the last digit is used up and popped, the first becomes 1, and the next
            // build opens the second choice again at 0, giving (1,0). When all digits are popped
            // the enumeration is over and false is returned.
            if (++seq.back().first < seq.back().second) return true;
            seq.pop_back();
        }
        return false;
    }

private:
    // Pairs of the current answer and its limit, in the order in which the questions were asked.
    std::vector<std::pair<unsigned, unsigned>> seq;
    size_t pos = 0;
};

// Largest instance width W: 4 at full test scale, 3 when the scale turns 10 into something
// smaller. Since constants run over all 2^W values, one more bit multiplies the instances of a
// two-constant pattern by four.
unsigned max_width() { return test::scaled(10) >= 10 ? 4 : 3; }

// Builds one instance of a pattern: placeholders bound on first use.
class Instantiator {
public:
    // The chooser is shared by reference and outlives the instance, because it carries the
    // enumeration from one instance to the next; the width and placeholder bindings belong to this
    // instance alone.
    Instantiator(Formula& f, Chooser& ch) : f(f), choose(ch) {}

    Term* build(const Pattern& p) {
        // W is the first question asked and therefore the slowest to change: all instances of
        // width 1 come before those of width 2. It has to be set before the recursive build, which
        // reads it for selections and extensions.
        widths["W"] = choose.pick(max_width()) + 1;
        return build(p, widths["W"]);
    }

private:
    // Looks up a named width, choosing it from 1 to 3 at its first use. Later uses return the same
    // number without asking the chooser, so a@A and d@A in one instance agree in width.
    unsigned width_var(const std::string& name) {
        auto it = widths.find(name);
        if (it != widths.end()) return it->second;
        return widths[name] = choose.pick(3) + 1;
    }

    // Pool of terms of width w: two variables (u before v), 0, all ones,
    // and 1 from width 2 up.
    Term* pool(unsigned w) {
        // At width 1 the constants 1 and all ones are the same value, so the fifth choice is
        // dropped there to avoid trying the same instance twice. A pattern with one pool
        // placeholder, such as (bvult x 0), thus has 4 + 5 + 5 + 5 = 19 instances for widths 1 to
        // 4.
        const unsigned n = w >= 2 ? 5 : 4;
        switch (choose.pick(n)) {
            case 0: return var("u", w);
            case 1: return var("v", w);
            case 2: return f.make_word_constant(0u, w);
            case 3: return f.make_word_constant(mpq_class(-1), w);
            default: return f.make_word_constant(1u, w);
        }
    }

    // The width is part of the name, so u at width 2 and u at width 3 are the separate variables
    // u2 and u3. The formula is shared by all patterns of the test, hence a variable is declared
    // at its first use and looked up afterwards.
    Term* var(const std::string& base, unsigned w) {
        const std::string name = base + std::to_string(w);
        if (!f.get_symbol_table().find_symbol(name)) return test::bv::declare(f, name, w);
        return f.make_variable(name);
    }

    // Turns a leaf token into a term of width ctx, or of the width named after an @. Placeholders
    // are remembered by their name without the suffix, so a repeated x is the same term throughout
    // the instance. Different names are chosen independently and may well get the same term, which
    // lets a pattern like (bvand x y) also cover equal operands.
    Term* leaf(const std::string& tok, unsigned ctx) {
        std::string name = tok;
        unsigned w = ctx;
        const size_t at = tok.find('@');
        if (at != std::string::npos) {
            name = tok.substr(0, at);
            w = width_var(tok.substr(at + 1));
        }
        // The bindings are consulted before any choice is made; asking the chooser again for a
        // bound name would let two occurrences of x differ.
        auto bound = bindings.find(name);
        if (bound != bindings.end()) return bound->second;
        Term* t = nullptr;
        // Literal constants return here without being bound, because the same token can stand at
        // different widths within one pattern.
        if (name == "0") return f.make_word_constant(0u, w);
        if (name == "1") return f.make_word_constant(mpq_class(1), w);
        if (name == "2") return f.make_word_constant(mpq_class(2), w);
        if (name == "ones") return f.make_word_constant(mpq_class(-1), w);
        if (name == "p") {
            const unsigned i = choose.pick(3);
            t = i == 0 ? test::bv::declare(f, "pb", 0) : i == 1 ? f.make_true() : f.make_false();
        } else if (name[0] == 'c' || name[0] == 'k') {
            // Runs over all 2^w values of a constant. For (bvadd c1 c2) that makes 4 + 16 + 64 +
            // 256 = 340 instances over the widths 1 to 4.
            t = f.make_word_constant(choose.pick(1u << w), w);
        } else {
            t = pool(w);
        }
        bindings[name] = t;
        return t;
    }

    // Builds p bottom up, with ctx as the width for leaves that carry none. Returns null when the
    // chosen widths do not fit together; callers pass the null upwards so that the whole instance
    // is dropped.
    Term* build(const Pattern& p, unsigned ctx) {
        if (p.op.empty()) return leaf(p.leaf, ctx);
        std::vector<unsigned> nums;
        std::vector<Term*> kids;
        if (p.op == "extract") {
            // Only the third kid is built; the names H and L merely mark the places of the two
            // indices. The operand starts from width W, not from ctx, as the width of a selection
            // says nothing about the width of the word selected from.
            Term* t = build(p.kids[2], widths["W"]);
            if (!t) return nullptr;
            // The range is chosen after the operand because its limits need the operand's width.
            // With l at most h, a word of width w yields w(w+1)/2 ranges, so 10 for width 4. A
            // nested selection makes its own choice, within the width the inner one left.
            const unsigned h = choose.pick(t->get_width());
            const unsigned l = choose.pick(h + 1);
            return apply_op(f, "extract", {h, l}, {t}, true);
        }
        if (p.op == "zext" || p.op == "sext") {
            Term* t = build(p.kids[1], ctx);
            // An extension cannot shrink its operand: with A = 3 and W = 2 the instance is
            // dropped. Equal widths pass, so extension by no bits at all is tried too.
            if (!t || t->get_width() > widths["W"]) return nullptr;
            return apply_op(f, p.op, {widths["W"]}, {t}, true);
        }
        // An if-then-else starts with a Boolean that says nothing about the width of its branches,
        // so its operands all take the context's width.
        const bool boolean_first = p.op == "ite";
        for (size_t i = 0; i < p.kids.size(); ++i) {
            // Operands share one width: the first one's, or the context's.
            const unsigned w = boolean_first || kids.empty() || !kids.back()->is_word()
                                   ? ctx
                                   : kids.back()->get_width();
            // In (= (concat a@A b@B) k) the concatenation is built first, and k then gets its
            // width: A = 2 and B = 3 make k a 5-bit constant with 32 values.
            Term* k = build(p.kids[i], w);
            if (!k) return nullptr;
            kids.push_back(k);
        }
        // The last argument asks for raw nodes, so that the rule under test sees the pattern
        // itself and not what a simplifying constructor would make of it.
        return apply_op(f, p.op, nums, kids, true);
    }

    Formula& f;
    Chooser& choose;
    // Chosen widths by name: W from the start, A, B and C once a leaf mentions them.
    std::map<std::string, unsigned> widths;
    // The term each placeholder stands for in this instance, by its name without a width suffix.
    std::map<std::string, Term*> bindings;
};

// The patterns to try for one rule, found by the name its norm_fun reports. A second pattern
// usually widens the first, for example from (bvult x ones) to (bvult x c), so that near misses
// which the rule must leave alone are tried as well.
struct RulePatterns {
    const char* rule;
    std::vector<const char*> patterns;
};

// Rules whose pattern the catalogue does not give, or whose rewrite fails
// at a zero divisor: they never change a term.
const std::set<std::string> NEVER_FIRE = {"rule20", "rule21", "rule22", "rule108", "rule109",
                                          "rule64", "rule66", "rule69", "rule71"};

// The table the test walks through, with one entry per rule name. A rule added to the normaliser
// needs an entry here, since the test compares the number of names on both sides; the order of the
// entries has no effect on the result.
const std::vector<RulePatterns>& catalogue() {
    static const std::vector<RulePatterns> table = {
        // evaluation
        {"eval_eq", {"(= c1 c2)"}},
        {"eval_ult", {"(bvult c1 c2)"}},
        {"eval_ule", {"(bvule c1 c2)"}},
        {"eval_slt", {"(bvslt c1 c2)"}},
        {"eval_sle", {"(bvsle c1 c2)"}},
        {"eval_add", {"(bvadd c1 c2)"}},
        {"eval_add2", {"(bvadd c1 (bvadd c2 y))"}},
        {"eval_sub", {"(bvsub c1 c2)"}},
        {"eval_mul", {"(bvmul c1 c2)"}},
        {"eval_neg", {"(bvneg c)"}},
        {"eval_udiv", {"(bvudiv c1 c2)"}},
        {"eval_sdiv", {"(bvsdiv c1 c2)"}},
        {"eval_urem", {"(bvurem c1 c2)"}},
        {"eval_srem", {"(bvsrem c1 c2)"}},
        {"eval_lsl", {"(bvshl c1 c2)"}},
        {"eval_lsr", {"(bvlshr c1 c2)"}},
        {"eval_select", {"(extract H L c)"}},
        {"eval_concat", {"(concat c1@A c2@B)"}},
        {"eval_and", {"(bvand c1 c2)"}},
        {"eval_or", {"(bvor c1 c2)"}},
        {"eval_xor", {"(bvxor c1 c2)"}},
        {"eval_not", {"(bvnot c)"}},
        {"eval_zext", {"(zext W c@A)"}},
        {"eval_sext", {"(sext W c@A)"}},
        // comparisons
        {"rule1", {"(bvult x 0)"}},
        {"rule2", {"(bvult 0 x)"}},
        {"rule3", {"(bvult x 1)"}},
        {"rule4", {"(bvult ones x)"}},
        {"rule5", {"(bvult x ones)"}},
        {"rule6", {"(bvult x x)"}},
        {"rule7", {"(bvult x y)"}},
        {"rule110",
         {"(bvult c (popcount (bvand (bvadd ones x) x)))", "(bvult c (popcount (bvand (bvadd ones x) y)))"}},
        {"rule8", {"(bvule 0 x)"}},
        {"rule9", {"(bvule x 0)"}},
        {"rule10", {"(bvule ones x)"}},
        {"rule11", {"(bvule x ones)"}},
        {"rule12", {"(bvule x x)"}},
        {"rule13", {"(bvule x y)"}},
        {"rule108", {"(bvule x y)"}},
        {"rule109", {"(bvule x y)"}},
        {"rule14", {"(bvslt x x)"}},
        {"rule15", {"(bvslt x y)"}},
        {"rule16", {"(bvslt x 0)"}},
        {"rule17", {"(bvslt x ones)", "(bvslt x c)"}},
        {"rule18", {"(bvsle x x)"}},
        {"rule19", {"(bvsle x y)"}},
        {"rule20", {"(bvsle x y)"}},
        {"rule21", {"(bvsle x y)"}},
        {"rule22", {"(bvsle x y)"}},
        // equalities
        {"rule23", {"(= (bvadd a b) a)"}},
        {"rule24", {"(= (bvadd a b) b)"}},
        {"rule25", {"(= a (bvadd a b))"}},
        {"rule26", {"(= b (bvadd a b))"}},
        {"rule27", {"(= (bvadd c1 x) c2)"}},
        {"rule28", {"(= c2 (bvadd c1 x))"}},
        {"rule40", {"(= (bvadd c1 x) c2)"}},
        {"rule45", {"(= (bvsub a b) a)"}},
        {"rule46", {"(= (bvsub a b) b)"}},
        {"rule47", {"(= (bvsub x c1) c2)"}},
        {"rule48", {"(= (bvsub c1 x) c2)"}},
        {"rule49", {"(= (bvsub a b) (bvsub b d))"}},
        {"rule50", {"(= (bvsub a b) (bvsub a d))"}},
        {"rule51", {"(= (bvsub a b) (bvsub d a))"}},
        {"rule52", {"(= (bvsub a b) (bvsub d b))"}},
        {"rule53", {"(= (bvadd a b) (bvadd a d))"}},
        {"rule54", {"(= (bvadd a b) (bvadd b d))"}},
        {"rule55", {"(= (bvadd a b) (bvadd d a))"}},
        {"rule56", {"(= (bvadd a b) (bvadd d b))"}},
        {"rule57", {"(= (bvadd c1 x) (bvadd c2 y))"}},
        {"rule58", {"(= (bvadd c1 x) (bvsub c2 y))"}},
        {"rule103", {"(= (bvand a b) ones)"}},
        {"rule104", {"(= (bvor a b) 0)"}},
        {"rule105", {"(= (popcount x) 0)"}},
        {"rule106", {"(= (bvand x (bvadd ones x)) 0)", "(= (bvand x (bvadd ones y)) 0)"}},
        {"rule107", {"(= (bvand (bvadd ones x) x) 0)"}},
        {"rule127", {"(= (bvnot x) c)"}},
        {"rule128", {"(= c (bvnot x))"}},
        {"rule129", {"(= (bvnot x) x)", "(= (bvnot x) y)"}},
        {"rule130", {"(= x (bvnot x))"}},
        {"rule133", {"(= x 0)"}},
        {"rule146", {"(= (concat a@A b@B) (concat d@A x@B))", "(= (concat a@A b@B) (concat d@B x@A))"}},
        {"rule147", {"(= (concat a@A b@B) k)"}},
        {"rule155", {"(= (ite p 1 0) 1)", "(= (ite p x y) 1)"}},
        // arithmetic
        {"rule59", {"(bvneg (bvneg x))"}},
        {"rule29", {"(bvadd 0 x)"}},
        {"rule30", {"(bvadd x 0)"}},
        {"rule31", {"(bvadd x c)"}},
        {"rule32", {"(bvadd x y)"}},
        {"rule33", {"(bvadd (bvadd x c1) c2)"}},
        {"rule34", {"(bvadd c1 (bvadd c2 y))"}},
        {"rule35", {"(bvadd x (bvadd c y))"}},
        {"rule36", {"(bvadd c1 (bvsub x c2))"}},
        {"rule37", {"(bvadd c1 (bvsub c2 x))"}},
        {"rule41", {"(bvadd x x)"}},
        {"rule38", {"(bvsub x x)"}},
        {"rule39", {"(bvsub c1 (bvsub c2 x))"}},
        {"rule42", {"(bvsub x x)"}},
        {"rule43", {"(bvsub x 0)"}},
        {"rule44", {"(bvsub 0 x)"}},
        {"rule60", {"(bvmul 0 x)"}},
        {"rule61", {"(bvmul 1 x)"}},
        {"rule62", {"(bvmul x c)"}},
        {"rule63", {"(bvmul x y)"}},
        {"rule87", {"(bvmul c x)"}},
        {"rule64", {"(bvudiv 0 x)"}},
        {"rule65", {"(bvudiv x 1)"}},
        {"rule66", {"(bvudiv x x)"}},
        {"rule86", {"(bvudiv x c)"}},
        {"rule67", {"(bvurem 0 x)"}},
        {"rule68", {"(bvurem x x)"}},
        {"rule69", {"(bvsdiv 0 x)"}},
        {"rule70", {"(bvsdiv x 1)"}},
        {"rule71", {"(bvsdiv x x)"}},
        {"rule72", {"(bvsrem 0 x)"}},
        {"rule73", {"(bvsrem x x)"}},
        {"rule74", {"(bvshl 0 x)"}},
        {"rule75", {"(bvshl x 0)"}},
        {"rule76", {"(bvshl x c)"}},
        {"rule77", {"(bvshl (bvshl x c1) c2)"}},
        {"rule78", {"(bvlshr 0 x)"}},
        {"rule79", {"(bvlshr x 0)"}},
        {"rule80", {"(bvlshr x c)"}},
        {"rule81", {"(bvlshr (bvlshr x c1) c2)"}},
        {"rule82", {"(bvashr 0 x)"}},
        {"rule83", {"(bvashr ones x)"}},
        {"rule84", {"(bvashr x 0)"}},
        {"rule85", {"(bvashr (bvashr x c1) c2)"}},
        // bitwise operators
        {"rule88", {"(bvnot (bvnot x))"}},
        {"rule131", {"(bvnot (bvand a b))"}},
        {"rule132", {"(bvnot (bvor a b))"}},
        {"rule89", {"(bvand 0 x)"}},
        {"rule90", {"(bvand ones x)"}},
        {"rule91", {"(bvand x x)"}},
        {"rule92", {"(bvand x (bvnot x))", "(bvand x (bvnot y))"}},
        {"rule93", {"(bvand (bvnot x) x)"}},
        {"rule94", {"(bvand x c)"}},
        {"rule95", {"(bvand x y)"}},
        {"rule96", {"(bvand x (bvand x y))"}},
        {"rule97", {"(bvand x (bvand y x))"}},
        {"rule98", {"(bvand (bvand x y) x)"}},
        {"rule99", {"(bvand (bvand y x) x)"}},
        {"rule100", {"(bvand c1 (bvand c2 x))"}},
        {"rule101", {"(bvand x (bvnot x))"}},
        {"rule102", {"(bvand (bvnot x) x)"}},
        {"rule111", {"(bvor 0 x)"}},
        {"rule112", {"(bvor x 0)"}},
        {"rule113", {"(bvor ones x)"}},
        {"rule114", {"(bvor x x)"}},
        {"rule115", {"(bvor x (bvnot x))"}},
        {"rule116", {"(bvor (bvnot x) x)"}},
        {"rule117", {"(bvor x c)"}},
        {"rule118", {"(bvor x y)"}},
        {"rule119", {"(bvor c1 (bvor c2 x))"}},
        {"rule120", {"(bvxor 0 x)"}},
        {"rule121", {"(bvxor ones x)"}},
        {"rule122", {"(bvxor x x)"}},
        {"rule123", {"(bvxor x (bvnot x))"}},
        {"rule124", {"(bvxor (bvnot x) x)"}},
        {"rule125", {"(bvxor x c)"}},
        {"rule126", {"(bvxor x y)"}},
        // selections, concatenations, if-then-else
        {"rule134", {"(extract H L (bvnot x))"}},
        {"rule135", {"(extract H L (bvand a b))"}},
        {"rule136", {"(extract H L (bvor a b))"}},
        {"rule137", {"(extract H L (bvxor a b))"}},
        {"rule138", {"(extract H L (ite p a b))"}},
        {"rule139", {"(extract H L x)"}},
        {"rule140", {"(extract H L (extract H1 L1 x))"}},
        {"rule141", {"(extract H L (concat a@A b@B))"}},
        {"rule142", {"(extract H L (concat a@A b@B))"}},
        {"rule143", {"(extract H L (concat a@A b@B))"}},
        {"rule144", {"(concat c1@A (concat c2@B x@C))", "(concat c1@A (concat x@B y@C))"}},
        {"rule145", {"(concat (concat a@A b@B) x@C)"}},
        {"rule148", {"(ite p x x)", "(ite p x y)"}},
        {"rule149", {"(ite p x y)"}},
        {"rule150", {"(ite p x y)"}},
        {"rule151", {"(ite (= x 1) 1 0)", "(ite (= x y) 1 0)"}},
        {"rule152", {"(ite (= x 1) 0 1)"}},
        {"rule153", {"(ite (= x 0) 0 1)"}},
        {"rule154", {"(ite (= x 0) 1 0)"}},
        // the norm_* rules
        {"norm_addsym", {"(bvadd x c)"}},
        {"norm_add0", {"(bvadd 0 x)", "(bvadd x 0)"}},
        {"norm_sub0", {"(bvsub x 0)"}},
        {"norm_subself", {"(bvsub x x)"}},
        {"norm_mul0", {"(bvmul 0 x)", "(bvmul x 0)"}},
        {"norm_mul1", {"(bvmul 1 x)", "(bvmul x 1)"}},
        {"norm_mul2", {"(bvmul c x)", "(bvmul x c)"}},
        {"norm_udiv1", {"(bvudiv x 1)"}},
        {"norm_sdiv1", {"(bvsdiv x 1)"}},
        {"norm_eq01", {"(= (bvadd a b) a)", "(= (bvadd a b) b)", "(= a (bvadd a b))", "(= b (bvadd a b))"}},
        {"norm_slt01", {"(bvslt x y)"}},
        {"norm_ult01", {"(bvult x y)"}},
        {"norm_slt02", {"(bvslt x 0)"}},
        {"norm_sle01", {"(bvsle 0 x)"}},
        {"norm_ult02", {"(bvult 0 x)"}},
        {"norm_ule01", {"(bvule x 0)"}},
        {"norm_ule02", {"(bvule 0 x)"}},
        {"norm_select", {"(extract H L x)"}},
        {"norm_and01", {"(bvand x y)"}},
        {"norm_or01", {"(bvor x y)"}},
        {"norm_xor01", {"(bvxor x y)"}},
    };
    return table;
}

// Counts over all patterns of one rule: instances that could be built, and those among them the
// rule changed. It is enough if one of several patterns makes the rule fire.
struct Tally {
    size_t instances = 0;
    size_t fired = 0;
};

// Applies `rule` to every instance of `pattern`; checks each change.
void check_pattern(norm_fun& rule, Formula& f, const std::string& pattern, Tally& tally) {
    const Pattern p = parse_pattern(pattern);
    Chooser choose;
    do {
        // A fresh instantiator per round forgets the old bindings, while choose keeps the position
        // in the enumeration.
        Instantiator inst(f, choose);
        Term* t = inst.build(p);
        // In a do-while loop, continue jumps to the condition, so a dropped instance still moves
        // the chooser on to the next one.
        if (!t) continue;
        ++tally.instances;
        Term* r = rule(t);
        // Pointer equality is the sign that the rule left the term alone; such instances need no
        // evaluation and do not count as fired.
        if (r == t) continue;
        ++tally.fired;
        std::string why;
        // A failed check is recorded and the loop goes on, so one run reports all bad instances of
        // a rule, each with an assignment that tells the two terms apart.
        EXPECT_TRUE(test::bv::equivalent(t, r, &why))
            << rule.name() << " on " << t << " gave " << r << ": " << why;
    } while (choose.next());
}

TEST(BvNormRules, EveryRuleAloneKeepsTheValue) {
    Formula f;
    bv_normaliser norm(&f, bv_normaliser::EVAL_AND_REWRITE, false);
    norm.add_builtin_rules();
    // Keying by name stores a rule that appears in several of the lists once.
    std::map<std::string, norm_fun*> by_name;
    for (const auto& list : norm.get_rules())
        for (norm_fun* r : list) by_name[r->name()] = r;
    // 24 eval_ rules, 155 numbered rules and 21 norm_ rules, 200 in all. Two rules sharing a name
    // would merge in the map and make the count fall short. The assertion stops the test before a
    // wrong set of rules is compared with the catalogue.
    ASSERT_EQ(by_name.size(), 24u + 155u + 21u);

    std::set<std::string> covered;
    for (const RulePatterns& rp : catalogue()) {
        auto it = by_name.find(rp.rule);
        // Has to be fatal, as the iterator is dereferenced just below.
        ASSERT_NE(it, by_name.end()) << rp.rule;
        covered.insert(rp.rule);
        Tally tally;
        for (const char* pattern : rp.patterns) check_pattern(*it->second, f, pattern, tally);
        // Guards against a pattern whose instances were all dropped, which would otherwise pass
        // without testing anything.
        EXPECT_GT(tally.instances, 0u) << rp.rule;
        // Both directions are checked: a listed rule that starts to fire must leave NEVER_FIRE,
        // and any other rule that stays silent means its patterns no longer match it.
        if (NEVER_FIRE.count(rp.rule))
            EXPECT_EQ(tally.fired, 0u) << rp.rule << " changed a term";
        else
            EXPECT_GT(tally.fired, 0u) << rp.rule << " never fired";
    }
    // Each covered name was found in by_name above, so equal sizes mean equal sets: no rule of the
    // normaliser is left without patterns.
    EXPECT_EQ(covered.size(), by_name.size());
}

}  // namespace QORV_UNITY_ID
}  // namespace
}  // namespace qorv
