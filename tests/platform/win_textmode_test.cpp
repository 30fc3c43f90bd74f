// Text mode files and the single-instance lock.
#include "common/testsupport.h"
#include "platform/win/instance.h"
#include "platform/win/textmode.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Checks text files with Windows line ends and the named lock that lets one holder at a time
// exist. The text mode test writes through WinTextOfstream and compares the raw bytes, then reads
// raw bytes through WinTextIfstream. The lock test creates several NamedMutex objects over one
// folder, in this process and in a forked child, and looks at alreadyExisted.
TEST(WinTextMode, LineFeedsBecomeCrLfAndBack)
{
    qlbytest::TempDir dir;
    {
        WinTextOfstream out(dir / "t.txt");
        ASSERT_TRUE(out.is_open());
        out << "a\nb" << '\n' << std::string(5000, 'x') << "\n\n";
    }
    EXPECT_EQ(qlbytest::readFile(dir / "t.txt"), "a\r\nb\r\n" + std::string(5000, 'x') + "\r\n\r\n");
    {
        WinTextOfstream out(dir / "t.txt", std::ios::app);
        out << "c\n";
    }
    // The first write gave "a\r\nb\r\n" (6 bytes) and 5000 times x, so offset 5006 is where the
    // old line ends stand and the appended text follows.
    EXPECT_EQ(qlbytest::readFile(dir / "t.txt").substr(5006), "\r\n\r\nc\r\n");

    // A CR LF split by the read buffer still reads as LF; a lone CR stays.
    std::string text = std::string(4095, 'y') + "\r\nz\rw\r\n\r";
    // The CR is byte 4095 counted from 0 and its LF byte 4096, so a buffer of 4096 bytes ends
    // exactly between them. The last CR has nothing after it and must not get lost at the end of
    // the file.
    qlbytest::writeFile(dir / "in.txt", text);
    WinTextIfstream in(dir / "in.txt");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, std::string(4095, 'y') + "\nz\rw\n\r");

    WinTextIfstream missing(dir / "none.txt");
    EXPECT_FALSE(missing.is_open());
    EXPECT_TRUE(missing.fail());
    WinTextOfstream bad(dir / "no/dir/x.txt");
    EXPECT_FALSE(bad.is_open());
    EXPECT_TRUE(bad.fail());
}

TEST(WinInstance, OneHolderPerNameUntilItEnds)
{
    qlbytest::TempDir dir;
    {
        NamedMutex first("Local\\$Quillaby_P3D$", dir.path());
        EXPECT_FALSE(first.alreadyExisted());
        EXPECT_EQ(first.lockFile().filename(), "Local_$Quillaby_P3D$.lock");
        NamedMutex second("Local\\$Quillaby_P3D$", dir.path());
        EXPECT_TRUE(second.alreadyExisted());
        NamedMutex other("Local\\Other", dir.path());
        EXPECT_FALSE(other.alreadyExisted());

        // Another process sees it taken.
        pid_t pid = ::fork();
        if (pid == 0) {
            // The child can only report through its exit status, 7 for taken. It leaves by _exit,
            // which runs no destructors, so its copies of first and dir neither release the lock
            // nor remove the folder the parent still uses.
            NamedMutex child("Local\\$Quillaby_P3D$", dir.path());
            ::_exit(child.alreadyExisted() ? 7 : 0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 7);
    }
    // The block above ended all holders, so the same name in the same folder must be free again.
    NamedMutex again("Local\\$Quillaby_P3D$", dir.path());
    EXPECT_FALSE(again.alreadyExisted());
}

}  // namespace
