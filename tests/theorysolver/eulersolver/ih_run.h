// One run of an integer solver over one random system: the solver, the
// constraints of the system's rows and the stack of pushed ids, played in
// stack order with a check after every step.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "ih_kit.h"
#include "ih_system.h"

namespace ih_test {

template <class Solver>
struct SystemRun {
    IhKit k;
    Solver solver{0};
    std::vector<std::unique_ptr<IhConstraint>> constraints;  // by id - 1
    std::vector<unsigned> stack;                             // pushed ids
    std::mt19937& rng;
    const System& sys;

    SystemRun(const System& s, std::mt19937& r) : rng(r), sys(s) {
        for (int i = 1; i <= s.vars; i++) {
            solver.std_vars.resize((size_t)i + 1, nullptr);
            solver.std_vars[i] = k.x((unsigned)i);
        }
        for (const Row& row : s.rows) constraints.emplace_back(make_constraint(k, row));
    }
    ~SystemRun() {
        while (!stack.empty()) pop();
    }
    SystemRun(const SystemRun&) = delete;
    SystemRun& operator=(const SystemRun&) = delete;

    void push(unsigned id) {
        solver.add_constraint(constraints[id - 1].get());
        stack.push_back(id);
    }
    void pop() {
        const unsigned id = stack.back();
        stack.pop_back();
        if (sys.rows[id - 1].equality)
            solver.remove_equality((int)id);
        else
            solver.remove_inequality((int)id);
    }

    // `steps` times: pops one or two (always when every row is pushed,
    // else with chance 1 / pop_odds) or pushes an unused row at random,
    // then calls check(); stops at a fatal failure.
    template <class Check>
    void play(int steps, unsigned pop_odds, Check&& check) {
        for (int step = 0; step < steps; step++) {
            std::vector<unsigned> unused;
            for (const Row& row : sys.rows)
                if (!solver.is_present((int)row.id)) unused.push_back(row.id);
            if (!stack.empty() && (unused.empty() || rng() % pop_odds == 0)) {
                for (int n = 1 + (int)(rng() % 2); n > 0 && !stack.empty(); n--) pop();
            } else {
                push(unused[rng() % unused.size()]);
            }
            check();
            if (testing::Test::HasFatalFailure()) return;
        }
    }
};

}  // namespace ih_test
