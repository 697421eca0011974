// The integer solver of "laz" and "lazold". "lazold" gets the integer
// solver over the constraint simplex. "laz" gets, for now, a stand-in that
// takes no constraints and answers every check undecided (consistent)
// without values or conflicts: it then decides by its relaxation, splits,
// cuts and branch and bound alone.
#include "theorysolver/lasolver/integer_solver_seam.h"

#include <string>
#include <vector>

#include "theorysolver/eulersolver/euler_solver_interface.h"

namespace qorv {

namespace {

class UndecidedIntegerSolver : public TheorySolver {
public:
    std::string get_name() const override { return "euler"; }
    void tell_atoms(const std::vector<Term*>&) override {}
    void push_backtrack_point() override {}
    void goto_backtrack_point(int) override {}
    int push_constraints(const std::vector<Lit>&) override { return 0; }
    bool check(bool) override { return true; }
    void get_conflict_set(std::vector<Lit>*) override {}
    bool is_fully_incremental() const override { return true; }
};

}  // namespace

std::unique_ptr<TheorySolver> make_integer_solver(SmtSolver& engine, IntegerSolverKind kind, LinearTermMapper*) {
    if (kind == IntegerSolverKind::CONSTRAINT_SIMPLEX)
        return std::make_unique<EulerSolverInterface>(engine, Euler_Class::IH_CW, nullptr);
    return std::make_unique<UndecidedIntegerSolver>();
}

}  // namespace qorv
