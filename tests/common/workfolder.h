#pragma once
// A temporary working folder for tests of code that uses the program's relative paths (input/,
// output/, versions.json, Log.txt): the process changes into it for the test's lifetime, the
// settings file and the log are placed in it, and every setting is loaded with its default.
#include "common/testsupport.h"

#include <filesystem>
#include <string>

namespace qlbytest {

class WorkFolder : public TempDir {
public:
    WorkFolder();
    ~WorkFolder();
    // Everything the log holds so far.
    std::string log() const;
    // parameters.xml as it stands.
    std::string parameters() const;

private:
    std::filesystem::path m_previous;
};

}  // namespace qlbytest
