// The cubes an all-sat enumeration reports, kept as (atom, value) lists,
// with an optional check run inside the callback (where the model of the
// cube can be read), and the total assignments the cubes cover.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "api_kit.h"
#include "model_check.h"

namespace qorv::test {

struct CubeLog {
    using Cube = std::vector<std::pair<Term*, bool>>;
    std::vector<Cube> cubes;
    // Runs inside the callback after the cube is recorded.
    std::function<void(const Cube&)> inside;

    static void callback(qorv_term* model, int size, void* user) {
        auto* log = static_cast<CubeLog*>(user);
        Cube cube;
        for (int i = 0; i < size; i++) {
            Term* t = T(model[i]);
            const bool negated = t != nullptr && t->get_kind() == Term::TERM_NOT;
            cube.emplace_back(negated ? t->get_child(0) : t, !negated);
        }
        log->cubes.push_back(cube);
        if (log->inside) log->inside(cube);
    }

    // The assignments over `atoms` (bit i: the value of atoms[i]) that the
    // cubes cover, an atom a cube leaves out taking either value. Empty,
    // with `why` set, when a cube names another term or an atom with both
    // values, or two cubes cover one assignment. (An atom the important
    // list gives with both signs comes once per entry, with one value.)
    std::set<unsigned> covered(const std::vector<Term*>& atoms, std::string* why) const {
        std::set<unsigned> out;
        const unsigned all = 1u << atoms.size();
        for (const Cube& cube : cubes) {
            unsigned fixed = 0, value = 0;
            for (const auto& [atom, truth] : cube) {
                size_t i = 0;
                while (i < atoms.size() && atoms[i] != atom) i++;
                if (i == atoms.size() || ((fixed >> i & 1u) && (value >> i & 1u) != unsigned(truth))) {
                    *why = "a cube names " + repr(atom) + (i == atoms.size() ? ", no important atom" : " with both values");
                    return {};
                }
                fixed |= 1u << i;
                if (truth) value |= 1u << i;
            }
            for (unsigned m = 0; m < all; m++) {
                if ((m & fixed) != value) continue;
                if (!out.insert(m).second) {
                    *why = "two cubes cover the assignment " + std::to_string(m);
                    return {};
                }
            }
        }
        return out;
    }

    // Inside the callback: the model read through the API makes `formula`
    // and every literal of the cube on an atom of the formula true (the
    // model values the variables of the asserted formulas only).
    static void expect_model_of_cube(qorv_env e, qorv_term formula, const Cube& cube) {
        EXPECT_EQ(model_of_cube_problems(e, formula, cube), "");
    }
    // The same as text (empty when the model is one), for a callback that
    // runs while stdout is captured.
    static std::string model_of_cube_problems(qorv_env e, qorv_term formula, const Cube& cube) {
        ApiModelCheck model(e);
        std::string problems;
        if (!model.holds(formula)) problems += "the model makes the formula false; " + model.report();
        const std::set<const Term*> held = atoms_of(T(formula));
        for (const auto& [atom, truth] : cube) {
            if (!held.count(atom)) continue;
            const qorv_term h = handle_of(e, atom);
            if (!model.holds(truth ? h : qorv_make_not(e, h)))
                problems += "the model makes the cube's " + repr(atom) + " " + (truth ? "false" : "true") + "; " +
                            model.report();
        }
        return problems;
    }

    // The atoms under the Boolean connectives of f.
    static std::set<const Term*> atoms_of(const Term* f) {
        std::set<const Term*> atoms, seen;
        std::vector<const Term*> stack{f};
        while (!stack.empty()) {
            const Term* t = stack.back();
            stack.pop_back();
            if (!seen.insert(t).second) continue;
            if (!t->is_boolean_operator()) {
                atoms.insert(t);
                continue;
            }
            for (unsigned i = 0; i < t->get_arity(); i++) stack.push_back(t->get_child(i));
        }
        return atoms;
    }
};

}  // namespace qorv::test
