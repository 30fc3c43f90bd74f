/*
 * Starts a program with fork and execve and follows it through waitpid polling. wait() is the one
 * place that collects the exit status; running(), signal() and the destructor all go through it.
 * Once collected, the status stays in m_status and the pid is no longer used for system calls.
 */
#include "common/childprocess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qlbytest {

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                           const std::filesystem::path& workingFolder, const std::map<std::string, std::string>& env,
                           const std::filesystem::path& outputFile)
{
    // Everything the child needs is prepared before the fork.
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        auto eq = entry.find('=');
        if (eq != std::string::npos)
            merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [k, v] : env) {
        // An empty value cannot be passed on as such: it removes the inherited variable.
        if (v.empty())
            merged.erase(k);
        else
            merged[k] = v;
    }
    std::vector<std::string> envText;
    for (const auto& [k, v] : merged)
        envText.push_back(k + "=" + v);
    // These pointers refer into the strings of envText, which therefore must not change until
    // execve. The closing null marks the end of the list.
    std::vector<char*> envp;
    for (std::string& s : envText)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText{program.string()};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argText)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::string cwd = workingFolder.string();
    std::string out = outputFile.empty() ? std::string("/dev/null") : outputFile.string();

    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    // The child leaves only through execve or _exit, so it never returns into the parent's code or
    // runs its exit handlers.
    if (m_pid == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        // No PATH search takes place, and a relative program path is resolved after the chdir.
        // Exit code 127 means the start failed, 126 that the folder could not be entered.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
}

ChildProcess::~ChildProcess()
{
    if (running()) {
        kill(m_pid, SIGKILL);
        wait(std::chrono::milliseconds(5000));
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit)
{
    // A child can be reaped only once, so later calls answer from the stored status.
    if (m_status)
        return m_status;
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_status;
        }
        // The check comes after waitpid, so a limit of zero still polls once.
        if (r < 0 || std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        struct timespec ts {0, 10 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
}

bool ChildProcess::running()
{
    return m_pid > 0 && !wait(std::chrono::milliseconds(0));
}

void ChildProcess::signal(int sig)
{
    if (running())
        kill(m_pid, sig);
}

}  // namespace qlbytest
