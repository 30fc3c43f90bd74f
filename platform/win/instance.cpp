/*
 * Holds a non-blocking exclusive flock for as long as the object keeps its descriptor open;
 * closing it in the destructor gives the lock up.
 */
#include "platform/win/instance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

fs::path gf_instanceLockFolder()
{
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run)
        return fs::path(run) / "qlby";
    return fs::temp_directory_path() / ("qlby-" + std::to_string(::getuid()));
}

NamedMutex::NamedMutex(std::string_view name) : NamedMutex(name, gf_instanceLockFolder()) {}

NamedMutex::NamedMutex(std::string_view name, const fs::path& lockFolder)
{
    std::string file;
    // Separators would create subfolders, so "Local\App" becomes the file "Local_App.lock".
    for (char c : name)
        file += (c == '\\' || c == '/' || c == '\0') ? '_' : c;
    file += ".lock";
    std::error_code ec;
    fs::create_directories(lockFolder, ec);
    if (ec)
        throw std::system_error(ec, "cannot create " + lockFolder.string());
    struct stat st{};
    // lstat does not follow a symbolic link, so a link in place of the folder is refused, as is a
    // folder of another user.
    if (::lstat(lockFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        throw std::system_error(EACCES, std::generic_category(), "lock folder not owned: " + lockFolder.string());
    ::chmod(lockFolder.c_str(), 0700);
    m_lockFile = lockFolder / file;
    m_fd = ::open(m_lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot open " + m_lockFile.string());
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means that another holder has the lock, which is a normal outcome and not an
        // error.
        if (errno != EWOULDBLOCK) {
            int err = errno;
            ::close(m_fd);
            // The destructor does not run when the constructor throws, hence the close before
            // this; errno was saved because close may change it.
            throw std::system_error(err, std::generic_category(), "cannot lock " + m_lockFile.string());
        }
        m_alreadyExisted = true;
    }
}

NamedMutex::~NamedMutex()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
