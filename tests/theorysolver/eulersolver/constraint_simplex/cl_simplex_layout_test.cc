// The constraint simplex's search is a function of the call sequence alone:
// the same additions and removals, replayed over variables and constraints
// laid out in memory in the opposite order and after a different allocation
// history, give the same outcomes, explanations (in order), pivot counts and
// values.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cl_random_systems.h"
#include "support/case_cap.h"
#include "support/test_scale.h"

namespace {
namespace QORV_UNITY_ID {

// Objects of type T built in the slots of one buffer: the k-th one made goes
// to slot k, or to the k-th slot from the end when `descending`, so that
// address order follows or reverses creation order.
template <class T>
class Slots {
public:
    Slots(size_t count, bool descending)
        : storage(new Storage[count]), count(count), descending(descending) {}
    ~Slots() {
        for (T* p : made) p->~T();
    }
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;

    template <class... Args>
    T* Make(Args&&... args) {
        const size_t k = made.size();
        void* at = &storage[descending ? count - 1 - k : k];
        made.push_back(new (at) T(std::forward<Args>(args)...));
        return made.back();
    }

private:
    struct Storage {
        alignas(T) unsigned char bytes[sizeof(T)];
    };
    std::unique_ptr<Storage[]> storage;
    size_t count;
    bool descending;
    std::vector<T*> made;
};

// Copies sys's variables and constraints into slots (in sys's order), runs a
// random add/remove sequence drawn from `seed`, and answers a line per
// operation: the constraint, its outcome (the values, or the explanation as
// constraint positions in the solver's order) and the pivots so far.
std::string Replay(const cl_test::RandomSystem& sys, uint64_t seed, int num_ops, bool descending) {
    const size_t n = sys.vars.size(), m = sys.constraints.size();
    Slots<ClFloatVariable> var_slots(n, descending);
    Slots<ClLinearInequality> cn_slots(m, descending);
    std::vector<ClVariable> vars;
    for (size_t i = 0; i < n; i++) vars.emplace_back(var_slots.Make(sys.vars[i]->Name()));
    std::vector<ClConstraint*> cns;
    for (const auto& original : sys.constraints) {
        const ClLinearExpression source = original->Expression();
        ClLinearExpression e(source.Constant());
        for (const auto& [v, c] : source.Terms()) {
            const size_t i = std::find(sys.vars.begin(), sys.vars.end(), v) - sys.vars.begin();
            e.AddVariable(vars.at(i), c);
        }
        cns.push_back(cn_slots.Make(e, CN_GREATER_EQUAL, ClLinearExpression(0)));
    }

    std::mt19937_64 rng(seed);
    auto pick = [&](size_t k) { return std::uniform_int_distribution<size_t>(0, k - 1)(rng); };
    std::vector<size_t> held, unheld;
    for (size_t j = 0; j < m; j++) unheld.push_back(j);
    std::ostringstream out;
    ClSimplexSolver solver;
    solver.explanations_on = true;
    for (int op = 0; op < num_ops; op++) {
        if (!unheld.empty() && (held.empty() || pick(100) < 65)) {
            const size_t k = pick(unheld.size()), j = unheld[k];
            out << "add " << j << ":";
            try {
                solver.AddConstraint(cns[j]);
                held.push_back(j);
                unheld.erase(unheld.begin() + k);
                solver.SetExternalVariables();
                for (ClVariable v : vars) out << " " << v->Value();
            } catch (const ExCLRequiredFailureWithExplanation& e) {
                out << " refused by";
                for (const ClConstraint* c : e.explanation())
                    out << " " << (std::find(cns.begin(), cns.end(), c) - cns.begin());
            }
        } else {
            const size_t k = pick(held.size()), j = held[k];
            solver.RemoveConstraint(cns[j]);
            held.erase(held.begin() + k);
            unheld.push_back(j);
            out << "remove " << j << ":";
        }
        out << "; pivots " << solver.Statistics().pivots << "\n";
    }
    return out.str();
}

// The first line where two replays part, with its number.
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream in_a(a), in_b(b);
    std::string line_a, line_b;
    for (int line = 1;; line++) {
        const bool more_a = bool(std::getline(in_a, line_a));
        const bool more_b = bool(std::getline(in_b, line_b));
        if (!more_a && !more_b) return "";
        if (line_a != line_b || more_a != more_b)
            return "operation " + std::to_string(line) + ":\n  " + line_a + "\n  " + line_b;
    }
}

TEST(ClSimplexLayout, SearchAndExplanationsDoNotDependOnAddresses) {
    const int systems = qorv::test::scaled(300);
    int differing = 0, refusals = 0;
    std::vector<std::unique_ptr<char[]>> kept;  // a different allocation history per replay
    for (int i = 0; i < systems; i++) {
        if (!qorv::test::begin_case(i)) continue;
        std::mt19937_64 shape(3000 + i);
        const int n = std::uniform_int_distribution<int>(2, 8)(shape);
        const int m = std::uniform_int_distribution<int>(4, 30)(shape);
        cl_test::RandomSystem sys(900 + i, n, m, 4);
        const std::string ascending = Replay(sys, 40 + i, 2 * m + 4, false);
        for (int b = 0; b < 16; b++) kept.emplace_back(new char[8 + (37 * (b + i)) % 200]);
        const std::string descending = Replay(sys, 40 + i, 2 * m + 4, true);
        for (size_t at = 0; (at = ascending.find("refused", at)) != std::string::npos; at++) ++refusals;
        if (ascending != descending && ++differing <= 3)
            ADD_FAILURE() << "system " << i << " (n=" << n << ", m=" << m << ") replays differently at "
                          << FirstDifference(ascending, descending);
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(refusals, systems / 4);  // explanations were compared
}

}  // namespace QORV_UNITY_ID
}  // namespace
