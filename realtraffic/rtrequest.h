#pragma once
// The request pattern every RealTraffic request follows: POST of a form body to the server's
// path with the answer collected into a string, a fresh connection each time, certificate and
// host verification on, bounded connect and transfer times.
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

struct RtTransfer {
    int code = 0;        // CURLcode; 0 is success
    std::string error;   // curl_easy_strerror of the code
    bool ok() const { return code == 0; }
};

// Clears the answer, resets the handle when asked, sets every option for server + path and the
// body (which must stay alive until the transfer ends). abortWhenSet, when given, ends a running
// transfer as soon as it is set. A null handle raises "<prefix> curl_easy_init() failed", a
// refused option "<prefix>: failed to set <option>".
void gf_rtSetPostOptions(void* handle, const char* prefix, bool resetFirst, const std::string& path,
                         const std::string& body, std::string& answer, const std::atomic<bool>* abortWhenSet);
RtTransfer gf_rtPerform(void* handle);
// Both of the above.
RtTransfer gf_rtPost(void* handle, const char* prefix, const std::string& path, const std::string& body,
                     std::string& answer, const std::atomic<bool>* abortWhenSet);

// The network stand-in of the fuzz targets and tests. When set, gf_rtPerform does not call
// curl_easy_perform: it hands the request gf_rtSetPostOptions prepared last on this thread to
// the stand-in, whose deliver passes answer bytes through the request's write callback (false
// when the callback refused them, as curl then ends with CURLE_WRITE_ERROR), and returns the
// stand-in's result. Set it before the readers run; the error text is filled in from the code.
struct RtExchange {
    std::string_view path;
    std::string_view body;
    std::function<bool(std::string_view bytes)> deliver;
};
extern std::function<RtTransfer(const RtExchange& request)> g_rtTransport;
