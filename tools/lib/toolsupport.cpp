/*
 * Walks command line arguments, reads and replaces whole files, and compares angles. The argument
 * readers share one index: next() steps to an option and remembers it, then value(), wholeNumber()
 * or number() consumes the argument after it. Call next() first, because their error messages
 * quote the remembered option.
 */
#include "tools/lib/toolsupport.h"

#include <cmath>
#include <fstream>
#include <sstream>

bool ToolArgs::next()
{
    if (++m_index >= m_argc)
        return false;
    m_option = m_argv[m_index];
    return true;
}

std::string ToolArgs::value()
{
    if (m_index + 1 >= m_argc)
        throw std::runtime_error(fmt::format("{} needs a value", m_option));
    return m_argv[++m_index];
}

int ToolArgs::wholeNumber()
{
    const std::string v = value();
    std::size_t used = 0;
    int n = -1;
    try {
        n = std::stoi(v, &used);
    } catch (const std::exception&) {
    }
    // Text left over is refused: "12x" gives used 2 against size 3. An empty value passes that
    // test with 0 == 0, but n is still -1.
    if (used != v.size() || n < 0)
        throw std::runtime_error(fmt::format("{} needs a whole number of 0 or more, not '{}'", m_option, v));
    return n;
}

double ToolArgs::number()
{
    const std::string v = value();
    std::size_t used = 0;
    double d = 0;
    try {
        d = std::stod(v, &used);
    } catch (const std::exception&) {
    }
    if (used == 0 || used != v.size())
        throw std::runtime_error(fmt::format("{} needs a number, not '{}'", m_option, v));
    return d;
}

std::string gf_readWholeFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error(fmt::format("cannot open '{}'", file.string()));
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void gf_writeFileReplacing(const std::filesystem::path& file, std::string_view bytes)
{
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    // Lying beside the target, the temporary file can be renamed over it without crossing file
    // systems.
    const std::filesystem::path temp = file.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushing here reveals write errors while the old file is still intact; the stream then
        // closes before the rename.
        if (!out.flush())
            throw std::runtime_error(fmt::format("cannot write '{}'", temp.string()));
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    if (ec)
        throw std::runtime_error(fmt::format("cannot write '{}'", file.string()));
}

// Signed shortest turn, from -180 to 180. From 350 to 10, fmod leaves -340 and adding 360 gives
// 20.
double gf_angleDiffDeg(double from, double to)
{
    double d = std::fmod(to - from, 360.0);
    if (d > 180)
        d -= 360;
    if (d < -180)
        d += 360;
    return d;
}
