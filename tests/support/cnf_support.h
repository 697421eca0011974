// Test helpers for the SAT core: CNF formulas as literal lists, generators of
// the standard families, a DIMACS reader for the data files, brute force, and
// a checked solve that validates models, assumption conflicts and proofs.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/solver.h"

namespace qorv::test {

struct Cnf {
    int num_vars = 0;
    std::vector<std::vector<Lit>> clauses;
};

Cnf pigeonhole(int holes);                                 // holes+1 pigeons: unsat
Cnf random_3sat(int vars, double ratio, uint32_t seed);    // uniform random 3-SAT
Cnf parity_chains(int inputs, uint32_t seed);              // two xor chains: unsat
Cnf colouring(int nodes, double degree, int colours, uint32_t seed);
Cnf read_dimacs(const std::string& path);                  // gtest failure on bad input

// Loads cnf into s (variables first); false when addClause found it unsat.
bool load(Solver& s, const Cnf& cnf);

bool satisfies(const vec<lbool>& model, const std::vector<Lit>& clause);

// Brute force over all assignments (num_vars <= 24) consistent with assumps.
bool brute_force_sat(const Cnf& cnf, const std::vector<Lit>& assumps);

// Solves with the given assumptions and checks the outcome: a model satisfies
// every clause and assumption; an assumption conflict is made of negated
// assumptions whose own assumptions are unsatisfiable (checked with a fresh
// solver); with proof logging the refutation passes the proof checker.
// Answers the solver's answer.
bool checked_solve(Solver& s, const Cnf& cnf, const std::vector<Lit>& assumps);

}  // namespace qorv::test
