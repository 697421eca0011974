// Gates, comparators, equality, the ripple-carry adder and negation.
#include "theorysolver/bvsolver/direct/bit_circuits.h"

#include <stdexcept>

namespace qorv::bv {

namespace {
constexpr l_bool T = lb_True;
constexpr l_bool F = lb_False;
}  // namespace

// The circuits read b only at the positions of a, so a longer b is accepted and its extra high
// bits are ignored: with 4 bits in a and 6 in b, bits 4 and 5 of b play no part.
void require_operand(const bit_vector& a, const bit_vector& b) {
    if (b.size() < a.size()) throw std::out_of_range("bit-vector operand shorter than the first");
}

// The folds leave only two unrelated variables for the clauses, so a fresh variable is never spent
// on a result already known.
l_bool make_and_gate(DirectSink& sink, l_bool a, l_bool b, int position, construct_t code) {
    if (a == b) return a;
    if (complementary(a, b)) return F;
    if (a == F || b == F) return F;
    if (a == T) return b;
    if (b == T) return a;
    const l_bool m = sink.newAtom(position, code);
    // The first clause forces m true when both inputs are, the other two force it false when
    // either is false. Both directions are needed because callers may use m under either sign.
    sink.clause(-a, -b, m);
    sink.clause(a, -m);
    sink.clause(b, -m);
    return m;
}

l_bool make_or_gate(DirectSink& sink, l_bool a, l_bool b, int position, construct_t code) {
    if (a == T || b == T) return T;
    if (a == F) return b;
    if (b == F || a == b) return a;
    if (complementary(a, b)) return T;
    const l_bool m = sink.newAtom(position, code);
    sink.clause(-a, m);
    sink.clause(-b, m);
    sink.clause(a, b, -m);
    return m;
}

// A constant input turns the gate into the other input or its negation, so XOR with true costs
// neither a variable nor a clause.
l_bool make_xor_gate(DirectSink& sink, l_bool a, l_bool b, int position, construct_t code) {
    if (a == F) return b;
    if (a == T) return -b;
    if (b == F) return a;
    if (b == T) return -a;
    if (a == b) return F;
    if (complementary(a, b)) return T;
    const l_bool m = sink.newAtom(position, code);
    // Each clause excludes the wrong value of m for one of the four input combinations.
    sink.clause(-a, -b, -m);
    sink.clause(a, b, -m);
    sink.clause(-a, b, m);
    sink.clause(a, -b, m);
    return m;
}

// Folds when c is constant, when the branches are equal, or when they are opposite constants. With
// a single constant branch, as in ite(c, T, e), it still makes a variable and passes the constant
// into the clauses.
l_bool make_ite_gate(DirectSink& sink, l_bool c, l_bool t, l_bool e, int position, construct_t code) {
    if (c == F) return e;
    if (c == T) return t;
    if (t == e) return e;
    if (t == T && e == F) return c;
    if (t == F && e == T) return -c;
    const l_bool m = sink.newAtom(position, code);
    sink.clause(-c, -t, m);
    sink.clause(-c, t, -m);
    sink.clause(c, -e, m);
    sink.clause(c, e, -m);
    return m;
}

// Walks from the lowest bit up, with r telling whether the bits of a read so far are <= those of
// b. A higher bit that differs overrides r, an equal one keeps it. For a = 01 and b = 10, bit 0
// makes r false and bit 1 makes it true again.
bit_vector encode_ule(DirectSink& sink, const bit_vector& a, const bit_vector& b, construct_t code) {
    require_operand(a, b);
    // Starting from true makes equal words satisfy the comparison; encode_ult starts from false
    // for the opposite reason.
    l_bool r = T;
    for (size_t k = 0; k < a.size(); k++) {
        const int i = (int)k;
        const l_bool x = a[k], y = b[k];
        if (x == T) {
            r = make_and_gate(sink, y, r, i, code);
        } else if (x == F) {
            r = make_or_gate(sink, y, r, i, code);
        } else if (y == T) {
            r = make_or_gate(sink, -x, r, i, code);
        } else if (y == F) {
            r = make_and_gate(sink, -x, r, i, code);
        } else {
            const l_bool m = sink.newAtom(i, code);
            // Where x and y agree, m copies r, which takes four clauses; where they differ, the
            // two three-literal clauses settle m without r.
            sink.clause(-x, -y, -r, m);
            sink.clause(-x, -y, r, -m);
            sink.clause(-x, y, -m);
            sink.clause(x, -y, m);
            sink.clause(x, y, -r, m);
            sink.clause(x, y, r, -m);
            r = m;
        }
    }
    return bit_vector{r};
}

bit_vector encode_ult(DirectSink& sink, const bit_vector& a, const bit_vector& b) {
    require_operand(a, b);
    const construct_t code = DirectSink::CONSTRUCT_PLAIN;
    l_bool r = F;
    for (size_t k = 0; k < a.size(); k++) {
        const int i = (int)k;
        const l_bool x = a[k], y = b[k];
        // With x false, a true y makes a smaller whatever the lower bits say, and a false y keeps
        // r. The other constant cases follow the same rule.
        if (x == F) {
            r = make_ite_gate(sink, y, T, r, i, code);
        } else if (x == T) {
            r = make_ite_gate(sink, y, r, F, i, code);
        } else if (y == F) {
            r = make_ite_gate(sink, -x, r, F, i, code);
        } else if (y == T) {
            r = make_ite_gate(sink, x, r, T, i, code);
        } else {
            const l_bool m = sink.newAtom(i, code);
            sink.clause(x, y, r, -m);
            sink.clause(x, y, -r, m);
            sink.clause(x, -y, m);
            sink.clause(-x, y, -m);
            sink.clause(-x, -y, r, -m);
            sink.clause(-x, -y, -r, m);
            r = m;
        }
    }
    return bit_vector{r};
}

// Reuses the unsigned result, which is already right when the signs agree, and corrects it when
// they differ.
bit_vector encode_signed_compare(DirectSink& sink, const bit_vector& a, const bit_vector& b, bool strict) {
    require_operand(a, b);
    if (a.empty()) throw std::out_of_range("signed comparison of empty words");
    bit_vector result = strict ? encode_ult(sink, a, b) : encode_ule(sink, a, b, DirectSink::CONSTRUCT_PLAIN);
    // The sign of b is read at the top position of a, not at the end of b, which may be longer.
    const l_bool x = a.back(), y = b[a.size() - 1], u = result[0];
    const l_bool m = sink.newAtom((int)a.size() - 1, DirectSink::CONSTRUCT_PLAIN);
    sink.clause(-x, -y, -u, m);
    sink.clause(-x, -y, u, -m);
    sink.clause(x, y, -u, m);
    sink.clause(x, y, u, -m);
    // With different signs the negative word is the smaller. For 1111 (-1) and 0001 (1) the
    // unsigned answer is false, but x true and y false force m true.
    sink.clause(-x, y, m);
    sink.clause(x, -y, -m);
    result[0] = m;
    return result;
}

// Chains the bit positions, r being true while all pairs read so far agree.
l_bool encode_equal(DirectSink& sink, const bit_vector& a, const bit_vector& b) {
    require_operand(a, b);
    const construct_t code = DirectSink::CONSTRUCT_PLAIN;
    l_bool r = T;
    for (size_t k = 0; k < a.size(); k++) {
        const int i = (int)k;
        const l_bool x = a[k], y = b[k];
        if (x == T) {
            r = make_and_gate(sink, y, r, i, code);
        } else if (x == F) {
            r = make_and_gate(sink, -y, r, i, code);
        } else if (y == T) {
            r = make_and_gate(sink, x, r, i, code);
        } else if (y == F) {
            r = make_and_gate(sink, -x, r, i, code);
        } else if (x == y) {
            // r unchanged
        } else if (complementary(x, y)) {
            // The loop goes on after this. A later pair of unrelated variables still makes a fresh
            // m, which the clause (r, -m) holds false, so an unequal result need not come back as
            // the constant.
            r = F;
        } else {
            const l_bool m = sink.newAtom(i, code);
            sink.clause(-x, y, -m);
            sink.clause(x, -y, -m);
            // At position 0, r is still the constant true, so the clauses that would mention it
            // are written without it.
            if (i > 0) {
                sink.clause(r, -m);
                sink.clause(-x, -y, -r, m);
                sink.clause(x, y, -r, m);
            } else {
                sink.clause(-x, -y, m);
                sink.clause(x, y, m);
            }
            r = m;
        }
    }
    return r;
}

// Adds bit by bit from the lowest, choosing at each position the cheapest encoding for the inputs
// that are not constant.
bit_vector encode_adder(DirectSink& sink, const bit_vector& a, const bit_vector& b, construct_t code) {
    require_operand(a, b);
    bit_vector sum;
    sum.reserve(a.size());
    l_bool carry = F;
    for (size_t k = 0; k < a.size(); k++) {
        const int i = (int)k;
        const l_bool x = a[k], y = b[k], c = carry;
        // t counts the true inputs among x, y and carry, and n collects the len variable ones;
        // false inputs add nothing and are dropped.
        int t = 0;
        l_bool n[3];
        int len = 0;
        for (const l_bool l : {x, y, c}) {
            if (l == T)
                t++;
            else if (l != F)
                n[len++] = l;
        }
        l_bool s;
        if (len == 0) {
            s = t % 2 == 1 ? T : F;
            carry = t >= 2 ? T : F;
        } else if (len == 1) {
            const l_bool u = n[0];
            // The total is t + u. With t = 1 it is 1 or 2, so the sum bit is -u and the carry is
            // u; with t = 2 it is 2 or 3, so the sum bit is u and the carry is true.
            s = t == 1 ? -u : u;
            carry = t == 0 ? F : (t == 1 ? u : T);
        } else if (len == 2) {
            const l_bool u = n[0], v = n[1];
            // Two equal literals add 0 or 2, so the sum bit depends on t alone and the carry is u.
            if (u == v) {
                s = t == 1 ? T : F;
                carry = u;
            } else if (t == 0) {
                s = make_xor_gate(sink, u, v, i, code);
                carry = make_and_gate(sink, u, v, i, code);
            } else {
                // A true third input flips the sum bit and lets one more true input produce the
                // carry: 1 + 1 + 0 = 2 gives sum 0 and carry 1.
                s = -make_xor_gate(sink, u, v, i, code);
                carry = make_or_gate(sink, u, v, i, code);
            }
        } else {
            s = sink.newAtom(i, code);
            // A full adder: these eight clauses fix s as the parity of the three inputs, one for
            // each combination.
            sink.clause(-x, -y, -c, s);
            sink.clause(-x, -y, c, -s);
            sink.clause(-x, y, -c, -s);
            sink.clause(x, -y, -c, -s);
            sink.clause(-x, y, c, s);
            sink.clause(x, -y, c, s);
            sink.clause(x, y, -c, s);
            sink.clause(x, y, c, -s);
            const l_bool o = sink.newAtom(i, code);
            // The carry is the majority: any two true inputs force o true, any two false ones
            // force it false.
            sink.clause(-x, -y, o);
            sink.clause(-x, -c, o);
            sink.clause(-y, -c, o);
            sink.clause(x, y, -o);
            sink.clause(x, c, -o);
            sink.clause(c, y, -o);
            carry = o;
        }
        sum.push_back(s);
    }
    // The last carry is dropped, which makes the sum wrap around.
    return sum;
}

// Inverts every bit and adds one: 0110 (6) becomes 1001, then 1010 (-6). Zero and the smallest
// value, such as 1000, map to themselves.
bit_vector encode_negation(DirectSink& sink, const bit_vector& a, construct_t code) {
    bit_vector inverted(a.size()), one(a.size(), F);
    for (size_t i = 0; i < a.size(); i++) inverted[i] = -a[i];
    if (!one.empty()) one[0] = T;
    return encode_adder(sink, inverted, one, code);
}

}  // namespace qorv::bv
