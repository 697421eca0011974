// IhSolverLA with a look into each handler run: before the run's relaxation
// is released, its told bounds, its rows and (when it was checked feasible)
// its model are copied out.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/qnumber.h"
#include "theorysolver/eulersolver/integer_handler/ih_solver_la.h"
#include "theorysolver/lasolver/solver.h"

namespace ih_test {

struct ProbeLA : IhSolverLA {
    struct Bound {
        int var;
        bool upper;
        std::string bound;
    };
    explicit ProbeLA(unsigned verbose) : IhSolverLA(verbose) {}

    int runs_seen = 0;
    int last_max_told_id = 0;
    std::map<int, Bound> told;                   // by constraint id
    std::map<std::string, std::pair<int, int>> rows;  // row text: variable, code
    std::vector<int> std_vars_seen, aux_vars_seen;  // relaxation variable by id
    std::map<int, qorv::QNumber> model;            // by relaxation variable

    void _Clear_Inequalities_Handler() override {
        if (relaxation != nullptr) {
            runs_seen++;
            last_max_told_id = max_told_id;
            told.clear();
            rows.clear();
            model.clear();
            for (const auto& [id, atom] : relaxation->constraints)
                told[id] = Bound{atom.var, atom.kind() == qorv::lasolver::RangeConstraint::UPPER, atom.bound.to_str()};
            for (const auto& [row, var_code] : row_map) rows[row.to_str(false)] = var_code;
            std_vars_seen = std_la_vars;
            aux_vars_seen = aux_la_vars;
            for (int v = 1; v < next_la_var; v++) {
                qorv::QNumber value;
                if (relaxation->get_value(v, value)) model[v] = value;
            }
        }
        IhSolverLA::_Clear_Inequalities_Handler();
    }

    // The relaxation's value of a variable the run had (0 for one it had not).
    mpq_class value_of(const IhVariable* v) const {
        const std::vector<int>& table = v->type == IH_VAR_AUXILIARY ? aux_vars_seen : std_vars_seen;
        if (v->id >= table.size() || table[v->id] == 0) return 0;
        const auto it = model.find(table[v->id]);
        if (it == model.end()) return 0;
        return mpq_class(qorv::qnumber_to_str(it->second));
    }
};

}  // namespace ih_test
