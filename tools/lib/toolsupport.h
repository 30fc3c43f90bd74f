#pragma once
// Small pieces every tool program shares: its command line, whole-file reading and replacing,
// and the signed difference of two angles.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>

// The command line of a tool, read option by option; a value is the argument after its option.
class ToolArgs {
public:
    ToolArgs(int argc, char** argv) : m_argc(argc), m_argv(argv) {}
    // Moves to the next option; false after the last one.
    bool next();
    const std::string& option() const { return m_option; }
    // The option's value; std::runtime_error when the command line ends before it.
    std::string value();
    // The value as a whole number of 0 or more, or as a number; std::runtime_error otherwise.
    int wholeNumber();
    double number();

private:
    int m_argc;
    char** m_argv;
    int m_index = 0;
    std::string m_option;
};

// The file's bytes; std::runtime_error "cannot open '<file>'" when it cannot be read.
std::string gf_readWholeFile(const std::filesystem::path& file);
// parse(text of the file), its errors prefixed with the file's name.
template <class Parse>
auto gf_parseFile(const std::filesystem::path& file, Parse parse) -> decltype(parse(std::string{}))
{
    const std::string text = gf_readWholeFile(file);
    try {
        return parse(text);
    } catch (const std::exception& e) {
        throw std::runtime_error(fmt::format("'{}': {}", file.string(), e.what()));
    }
}
// Replaces the file's content (a temporary file renamed over it; folders are created).
void gf_writeFileReplacing(const std::filesystem::path& file, std::string_view bytes);
// The turn from one heading to another in degrees, -180 to 180.
double gf_angleDiffDeg(double from, double to);
