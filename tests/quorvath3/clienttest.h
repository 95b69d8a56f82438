// A temporary working directory for tests of the client's start-up code,
// which reads and writes "config.ini" in the current directory.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

// While alive, a unique directory under the system temporary directory is the current directory;
// the destructor returns to the previous directory and deletes the whole tree. Copying is deleted
// so the tree is removed only once.
class ScopedWorkDir {
public:
    ScopedWorkDir()
    {
        old_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "nqclientunit.XXXXXX").string();
        // mkdtemp fills in the X's in place; if it fails, root_ stays empty and the current_path
        // call below throws.
        if (mkdtemp(pattern.data()))
            root_ = pattern;
        std::filesystem::current_path(root_);
    }
    ~ScopedWorkDir()
    {
        // The error_code overloads keep the destructor from throwing if the old directory is gone
        // or the removal fails.
        std::error_code ignored;
        std::filesystem::current_path(old_, ignored);
        std::filesystem::remove_all(root_, ignored);
    }
    ScopedWorkDir(const ScopedWorkDir&) = delete;
    ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;

    void Write(const std::string& name, const std::string& text) const
    {
        // Names are taken relative to root_, not the current directory, and binary mode writes the
        // text byte for byte.
        std::ofstream(root_ / name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(root_ / name, std::ios::binary);
        // A missing file reads as an empty string.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::filesystem::path& Root() const { return root_; }
    bool Exists(const std::string& name) const { return std::filesystem::exists(root_ / name); }
    void Remove(const std::string& name) const { std::filesystem::remove(root_ / name); }

private:
    std::filesystem::path old_;
    std::filesystem::path root_;
};
