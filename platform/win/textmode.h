#pragma once
// Windows text mode for files: every LF written becomes CR LF; CR LF read becomes LF (a lone CR
// stays). The streams take a program path and map it through gf_hostPath themselves.
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <streambuf>

class CrLfOutBuf : public std::streambuf {
public:
    explicit CrLfOutBuf(std::filebuf& file) : m_file(file) {}

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    std::filebuf& m_file;
};

class CrLfInBuf : public std::streambuf {
public:
    explicit CrLfInBuf(std::filebuf& file) : m_file(file) {}

protected:
    int_type underflow() override;

private:
    std::filebuf& m_file;
    char m_buf[4096];
};

// Output file in text mode. mode: std::ios::trunc (default) or std::ios::app.
class WinTextOfstream : public std::ostream {
public:
    WinTextOfstream();
    explicit WinTextOfstream(const std::filesystem::path& path, std::ios::openmode mode = std::ios::trunc);
    ~WinTextOfstream() override;
    void open(const std::filesystem::path& path, std::ios::openmode mode = std::ios::trunc);
    bool is_open() const { return m_file.is_open(); }
    void close();

private:
    std::filebuf m_file;
    CrLfOutBuf m_conv;
};

// Input file in text mode.
class WinTextIfstream : public std::istream {
public:
    WinTextIfstream();
    explicit WinTextIfstream(const std::filesystem::path& path);
    ~WinTextIfstream() override;
    void open(const std::filesystem::path& path);
    bool is_open() const { return m_file.is_open(); }
    void close();

private:
    std::filebuf m_file;
    CrLfInBuf m_conv;
};
