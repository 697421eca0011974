// A fresh working directory for the length of a test: the integer solver
// writes its model files ("model-*-cluster-*.qorv") into the working
// directory whenever its inequality handler gives up, which the base core
// always does.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ih_test {

struct ScratchDir {
    std::string path, old;
    ScratchDir() {
        char here[4096];
        old = getcwd(here, sizeof here) != nullptr ? here : ".";
        std::string pattern = ::testing::TempDir() + "ihdumpXXXXXX";
        path = mkdtemp(&pattern[0]) != nullptr ? pattern : "";
        EXPECT_FALSE(path.empty());
        EXPECT_EQ(chdir(path.c_str()), 0);
    }
    ~ScratchDir() {
        EXPECT_EQ(chdir(old.c_str()), 0);
        std::error_code error;
        std::filesystem::remove_all(path, error);
        EXPECT_FALSE(error) << error.message();
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    static std::string read(const std::string& name) {
        std::ifstream in(name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

}  // namespace ih_test
