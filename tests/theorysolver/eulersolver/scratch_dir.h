// A fresh working directory for the length of a test, removed with what
// the test left in it.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

    // The paths of the files here whose names start with `stem`.
    std::vector<std::string> files(const std::string& stem = "") const {
        std::vector<std::string> found;
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != ".." && name.rfind(stem, 0) == 0) found.push_back(path + "/" + name);
            }
            closedir(d);
        }
        return found;
    }

    static std::string read(const std::string& name) {
        std::ifstream in(name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Points the temporary directory (TEMP) at `dir` while it lives; the
// earlier setting comes back afterwards.
struct ScopedTempDir {
    bool had;
    std::string old;
    explicit ScopedTempDir(const std::string& dir) {
        const char* t = std::getenv("TEMP");
        had = t != nullptr;
        old = had ? t : "";
        setenv("TEMP", dir.c_str(), 1);
    }
    ~ScopedTempDir() {
        if (had)
            setenv("TEMP", old.c_str(), 1);
        else
            unsetenv("TEMP");
    }
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;
};

}  // namespace ih_test
