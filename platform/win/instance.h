#pragma once
// Named mutex of the single-instance guard: an exclusive flock on a file named after the mutex
// in a per-user folder. The system releases it when the holding process ends, however it ends.
#include <filesystem>
#include <string_view>

class NamedMutex {
public:
    // Creates or opens the mutex "name" (e.g. "Local\$Quillaby_P3D$"). alreadyExisted() tells
    // whether another holder has it. Throws std::system_error when the lock file cannot be made.
    explicit NamedMutex(std::string_view name);
    NamedMutex(std::string_view name, const std::filesystem::path& lockFolder);
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;
    ~NamedMutex();
    bool alreadyExisted() const { return m_alreadyExisted; }
    const std::filesystem::path& lockFile() const { return m_lockFile; }

private:
    int m_fd = -1;
    bool m_alreadyExisted = false;
    std::filesystem::path m_lockFile;
};

// $XDG_RUNTIME_DIR/qlby when set, else <temp>/qlby-<uid>; created with mode 0700.
std::filesystem::path gf_instanceLockFolder();
