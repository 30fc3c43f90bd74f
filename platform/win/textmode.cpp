/*
 * Converts line ends between the program's LF and the CR LF of Windows text files. Two stream
 * buffers sit between a standard stream and a binary file buffer: the output one sets up no buffer
 * of its own and passes everything straight on, the input one converts a block at a time in place.
 * The stream classes own both layers, with the file buffer declared first because the converter
 * keeps a reference to it.
 */
#include "platform/win/textmode.h"

#include "platform/win/paths.h"

#include <cstring>

CrLfOutBuf::int_type CrLfOutBuf::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    if (c == '\n' && m_file.sputc('\r') == traits_type::eof())
        return traits_type::eof();
    return m_file.sputc(traits_type::to_char_type(c));
}

std::streamsize CrLfOutBuf::xsputn(const char* s, std::streamsize n)
{
    // The result counts the caller's characters, not the bytes written: "a\nb" puts four bytes
    // into the file and returns 3.
    std::streamsize done = 0;
    while (done < n) {
        const void* nl = std::memchr(s + done, '\n', static_cast<std::size_t>(n - done));
        std::streamsize chunk = nl ? static_cast<const char*>(nl) - (s + done) : n - done;
        if (chunk > 0) {
            std::streamsize w = m_file.sputn(s + done, chunk);
            done += w;
            if (w != chunk)
                return done;
        }
        if (nl) {
            if (m_file.sputn("\r\n", 2) != 2)
                return done;
            ++done;
        }
    }
    return done;
}

int CrLfOutBuf::sync() { return m_file.pubsync(); }

CrLfInBuf::int_type CrLfInBuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    // A block may hold nothing but the CR of a CR LF pair and so convert to no characters.
    // Returning then would look like the end of the file, so the next block is read.
    for (;;) {
        std::streamsize n = m_file.sgetn(m_buf, sizeof m_buf);
        if (n <= 0)
            return traits_type::eof();
        std::streamsize out = 0;
        for (std::streamsize i = 0; i < n; ++i) {
            char c = m_buf[i];
            if (c == '\r') {
                // When the CR is the last byte of the block, sgetc looks at the next byte without
                // consuming it; an LF found there starts the next block.
                bool lf = (i + 1 < n) ? m_buf[i + 1] == '\n' : m_file.sgetc() == '\n';
                if (lf)
                    continue;
            }
            m_buf[out++] = c;
        }
        if (out > 0) {
            setg(m_buf, m_buf, m_buf + out);
            return traits_type::to_int_type(m_buf[0]);
        }
    }
}

// The base is built before m_conv exists, hence the null buffer first; rdbuf then attaches the
// converter and clears the error state that the null buffer caused.
WinTextOfstream::WinTextOfstream() : std::ostream(nullptr), m_conv(m_file) { rdbuf(&m_conv); }

WinTextOfstream::WinTextOfstream(const std::filesystem::path& path, std::ios::openmode mode) : WinTextOfstream()
{
    open(path, mode);
}

WinTextOfstream::~WinTextOfstream()
{
    if (m_file.is_open())
        m_file.close();
}

void WinTextOfstream::open(const std::filesystem::path& path, std::ios::openmode mode)
{
    // Any mode without app truncates the file.
    std::ios::openmode m = std::ios::out | std::ios::binary | ((mode & std::ios::app) ? std::ios::app : std::ios::trunc);
    if (m_file.open(gf_hostPath(path), m))
        clear();
    else
        setstate(std::ios::failbit);
}

void WinTextOfstream::close()
{
    // Closing flushes the file buffer, so a late write error surfaces here as failbit; the
    // destructor reports none.
    if (!m_file.close())
        setstate(std::ios::failbit);
}

WinTextIfstream::WinTextIfstream() : std::istream(nullptr), m_conv(m_file) { rdbuf(&m_conv); }

WinTextIfstream::WinTextIfstream(const std::filesystem::path& path) : WinTextIfstream() { open(path); }

WinTextIfstream::~WinTextIfstream()
{
    if (m_file.is_open())
        m_file.close();
}

void WinTextIfstream::open(const std::filesystem::path& path)
{
    if (m_file.open(gf_hostPath(path), std::ios::in | std::ios::binary))
        clear();
    else
        setstate(std::ios::failbit);
}

void WinTextIfstream::close()
{
    if (!m_file.close())
        setstate(std::ios::failbit);
}
