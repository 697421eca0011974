// A scratch directory of stand-in programs for z3 (shell scripts), which the
// harness tests put in z3's place; removed after, with what the programs and
// tests run in it wrote (capped/ of capped cases).
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace qorv::test {

class FakePrograms {
public:
    FakePrograms() {
        std::string pattern = ::testing::TempDir() + "qorv_fake_z3_XXXXXX";
        dir_ = mkdtemp(&pattern[0]) != nullptr ? pattern : "";
    }
    ~FakePrograms() {
        if (!dir_.empty()) remove_tree(dir_, 2);
    }
    FakePrograms(const FakePrograms&) = delete;
    FakePrograms& operator=(const FakePrograms&) = delete;

    // Writes the program `name` with the shell `body`; its path.
    std::string make(const std::string& name, const std::string& body) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0700);
        return path;
    }
    const std::string& dir() const { return dir_; }

private:
    // Removes `path` and what it holds, `depth` levels down.
    static void remove_tree(const std::string& path, int depth) {
        if (DIR* d = opendir(path.c_str())) {
            while (const dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name == "." || name == "..") continue;
                const std::string inner = path + "/" + name;
                if (unlink(inner.c_str()) != 0 && depth > 1) remove_tree(inner, depth - 1);
            }
            closedir(d);
        }
        rmdir(path.c_str());
    }

    std::string dir_;
};

}  // namespace qorv::test
