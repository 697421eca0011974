// The values the random oracles draw for each option a library caller may
// set (qorv_set_option): every value an option takes, not only true and
// false: the keywords of a keyword option, numbers over a numeric option's
// range, one level or one per theory solver for the list options. A test
// (OptionDraws.EveryLibraryOptionIsDrawn) reads the library's own option
// table and fails for an option missing here, so a new option is drawn from
// the day it exists.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "core/option_parser.h"
#include "core/options.h"

namespace qorv::test {

struct OptionValues {
    const char* name;
    // The values drawn; for a numeric option with `range`, [low, high]
    // beside these.
    std::vector<const char*> values;
    int low = 0, high = -1;  // a range when low <= high
    // Given twice (a list option: one value per theory solver) at times.
    bool list = false;
};

inline const std::vector<OptionValues>& drawn_options() {
    static const std::vector<OptionValues> table = {
        {"sl", {"0", "1", "2", "3", "4"}, 0, 6},
        {"toplevelprop", {"0", "1", "2"}},
        {"split_eq", {"true", "false"}},
        {"ibliwi", {"true", "false"}},
        {"pure_literal_filter", {"true", "false"}},
        {"restarts", {"normal", "quick", "adaptive"}},
        {"random_decisions", {"true", "false"}},
        {"deduction", {"0", "1", "2", "3"}, 0, 3, true},
        {"dual_rail", {"off", "cnf", "circuit"}},
        {"dyn_ack", {"true", "false"}},
        {"dyn_ack_threshold", {"1", "2", "10"}, 1, 60},
        {"dyn_ack_limit", {"0", "1", "5"}, 0, 200},
        {"ghost_filter", {"true", "false"}},
        {"mixed_cs", {"true", "false"}},
        {"impl_expl_threshold", {"0", "1", "20"}, 0, 40, true},
        {"frequent_reduce_db", {"true", "false"}},
        {"expensive_ccmin", {"true", "false"}},
        {"permanent_theory_lemmas", {"true", "false"}},
        {"aep", {"true", "false"}},
        {"conservative_memory_usage", {"0", "1", "2"}, 0, 5},
    };
    return table;
}

// The options a library caller may set, from the library's own table.
inline std::vector<std::string> library_option_names() {
    OptionParser parser;
    set_options(parser, true);
    std::vector<std::string> names;
    for (const auto& [key, option] : parser.options) names.push_back(option.name);
    return names;
}

// One option call of a draw.
struct DrawnOption {
    std::string name, value;
};

// Each option of the table set with the chance `percent` (a list option at
// times twice), in an order drawn too.
inline std::vector<DrawnOption> draw_options(std::mt19937& rng, int percent) {
    auto below = [&](int n) { return int(rng() % uint32_t(n)); };
    std::vector<DrawnOption> out;
    for (const OptionValues& o : drawn_options()) {
        if (below(100) >= percent) continue;
        for (int k = o.list && below(4) == 0 ? 2 : 1; k > 0; k--) {
            const int listed = int(o.values.size());
            const bool ranged = o.low <= o.high && below(3) == 0;
            out.push_back({o.name, ranged ? std::to_string(o.low + below(o.high - o.low + 1))
                                          : std::string(o.values[size_t(below(listed))])});
        }
    }
    std::shuffle(out.begin(), out.end(), rng);
    return out;
}

inline std::string options_text(const std::vector<DrawnOption>& options) {
    std::string t;
    for (const DrawnOption& o : options) t += (t.empty() ? "" : " ") + o.name + "=" + o.value;
    return t.empty() ? "no option" : t;
}

// The value a draw gives an option last ("" when it gives none).
inline std::string drawn_value(const std::vector<DrawnOption>& options, const std::string& name) {
    std::string v;
    for (const DrawnOption& o : options)
        if (o.name == name) v = o.value;
    return v;
}

}  // namespace qorv::test
