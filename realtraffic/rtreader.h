#pragma once
// The common base of the two RealTraffic readers: the login, the libcurl handle of the login
// requests, the waits the service prescribes and the flags that stop a reader.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json_fwd.hpp>

// An owned libcurl easy handle (released with curl_easy_cleanup).
struct CurlDeleter {
    void operator()(void* handle) const;
};
using CurlHandle = std::unique_ptr<void, CurlDeleter>;
// curl_easy_init; a null handle raises std::runtime_error "<prefix> curl_easy_init() failed".
CurlHandle gf_newCurlHandle(const char* prefix);

// A value written and read as one unit by different threads.
template <class T>
class RtLocked {
public:
    RtLocked() = default;
    explicit RtLocked(T v) : m_value(std::move(v)) {}
    T get() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void set(const T& v)
    {
        std::lock_guard lock(m_mutex);
        m_value = v;
    }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};

// The libcurl write callback of every request: appends size x count bytes to the string.
std::size_t lf_callbackwriter(char* data, std::size_t size, std::size_t count, std::string* answer);

class RTReader {
public:
    RTReader();
    virtual ~RTReader();
    RTReader(const RTReader&) = delete;
    RTReader& operator=(const RTReader&) = delete;

    std::string GUID;                  // the login; written before the threads start
    std::atomic<bool> stopped{false};  // the request loop has ended
    CurlHandle aucurl_;                // the login requests
    std::unique_ptr<nlohmann::json> item;  // the element the record parser reads
    std::string authResponse;
    std::atomic<int> toffset{0};       // minutes
    std::atomic<int> rrl{2000};        // ms between traffic requests
    std::atomic<int> wrrl{2000};       // ms between weather requests
    std::atomic<bool> stopRequest{false};
    // Why the last authenticate failed without a status of the service, in words for the user
    // (the transfer error, an empty or unreadable answer); empty after a success.
    std::string authFailure;

    // The POST options of the login requests on aucurl_, answer in authResponse.
    void setPostOptions(const std::string& path, const std::string& body);
    // Back to the constructed state for a new run; rrl and wrrl keep their values.
    void reset();
    // Sleeps ms in two halves, each skipped once stopRequest is set.
    void rateWait(int ms);
    // Opens the login (Weather Reader's base); false on failure, status then may hold the
    // service's status.
    bool authenticate(int& status);
    // Closes the login held by this reader.
    void deauthenticate();

private:
    std::string m_authBody;  // alive while a login request runs
};

// The member's text when it exists and is a string, else the default.
std::string lf_jsonString(const nlohmann::json& object, const char* key, const std::string& defaultText);

// The account text shown in the window for an account type and its expiry (seconds since 1970),
// seen at nowTicks (100 ns since 1970); days out gives the day count.
std::string gf_rtAccountText(bool professional, long long expirySeconds, long long nowTicks, long long& days);

// Short title and version sent with the login.
inline constexpr const char* RT_SOFTWARE_NAME = "QLBY_P3D";
inline constexpr const char* RT_SOFTWARE_VERSION = "11.2.0";
