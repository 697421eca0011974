// File helpers of the benchmark drivers that read SMT-LIB 1 files through the
// C API: the .smt files of a directory, a file's text, a formula's top-level
// conjuncts.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quorvex"

namespace qorv::bench {

// The names of the .smt files of dir, sorted.
inline std::vector<std::string> smt_files(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".smt") == 0) names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The conjuncts of t below its top-level conjunctions, left to right.
inline void conjuncts(qorv_term t, std::vector<qorv_term>& out) {
    std::vector<qorv_term> stack{t};
    while (!stack.empty()) {
        qorv_term u = stack.back();
        stack.pop_back();
        if (qorv_term_is_and(u)) {
            for (int i = qorv_term_arity(u); i-- > 0;) stack.push_back(qorv_term_get_arg(u, i));
        } else {
            out.push_back(u);
        }
    }
}

}  // namespace qorv::bench
