// The driver of the fuzz targets in the normal (gcc) builds: runs the target's entry once on
// every file named or found below the folders named, so each seed corpus is a regression test
// under every build and sanitizer. An argument "<folder>/<pattern>" whose folder exists takes
// the files below it whose names match the pattern (case ignored); missing ones are skipped,
// which is how the real samples of the field join when they are on the machine.
//
//   fuzzcorpus_<target> [--min N] PATH...    fails when fewer than N inputs were run
#include <fnmatch.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace fs = std::filesystem;

namespace {

void lf_collect(const std::string& arg, std::vector<fs::path>& files)
{
    std::error_code ec;
    const fs::path p(arg);
    if (fs::is_regular_file(p, ec)) {
        files.push_back(p);
        return;
    }
    fs::path folder = p;
    std::string pattern = "*";
    if (!fs::is_directory(p, ec)) {
        folder = p.parent_path();
        pattern = p.filename().string();
        if (!fs::is_directory(folder, ec))
            return;
    }
    std::vector<fs::path> found;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && fnmatch(pattern.c_str(), it->path().filename().c_str(), FNM_CASEFOLD) == 0)
            found.push_back(it->path());
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
}

}  // namespace

int main(int argc, char** argv)
{
    // The target's set-up changes the working folder: the paths are taken before it.
    std::size_t minimum = 1;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--min" && i + 1 < argc)
            minimum = std::strtoul(argv[++i], nullptr, 10);
        else
            lf_collect(fs::absolute(arg).string(), files);
    }
    LLVMFuzzerInitialize(&argc, &argv);
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::printf("%s (%zu bytes)\n", f.c_str(), bytes.size());
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu inputs run\n", files.size());
    if (files.size() < minimum) {
        std::fprintf(stderr, "fewer than %zu inputs\n", minimum);
        return 1;
    }
    return 0;
}
