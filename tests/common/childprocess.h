#pragma once
// Runs a program of the build as a child process: its own working folder, extra environment
// variables, output to a file; waiting with a time limit, signals, exit status.
#include "common/testsupport.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <sys/types.h>

namespace qlbytest {

class ChildProcess {
public:
    // Starts program with args in workingFolder; env entries are added to (or replace those of)
    // this process's environment, an empty value removes the variable. stdout and stderr go to
    // outputFile (appended) when given, else they are discarded.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::filesystem::path& workingFolder, const std::map<std::string, std::string>& env,
                 const std::filesystem::path& outputFile = {});
    ~ChildProcess();  // kills a child that still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The exit code once the child has ended within the limit (128 + n after signal n).
    std::optional<int> wait(std::chrono::milliseconds limit);
    bool running();
    void signal(int sig);
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};


}  // namespace qlbytest
