#pragma once
// Data files: the update check against the maker's download server, downloads, and the
// decryption of the enciphered data files (libsodium secret stream, see tools/lib/encdata.h for
// the layout). Paths are the program's path texts (relative to the working folder or Windows
// paths); every access maps them through gf_hostPath.
#include "core/datafileskey.h"
#include "core/version.h"

#include <array>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

// ---- downloads ------------------------------------------------------------------------------

// Owns one libcurl easy handle. A download is written to a temporary file beside the target and
// renamed over it only when the transfer completed; a failed transfer leaves the target as it was.
// Certificate verification stays on; plain http is accepted only for a loopback host.
class Downloader {
public:
    Downloader();
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // True only when the whole body was received with a status below 400 and stored in target.
    // Logs "Could not open output file: {}" when the target cannot be written. binary=false
    // stores the body in the same bytes (a JSON or XML file stays parseable either way).
    bool download(const std::string& url, const std::filesystem::path& target, bool binary);

    void* handle = nullptr;  // CURL*
};

// The configured base address of the download server, ending in '/' (QLBY_DOWNLOAD_SERVER, e.g.
// "https://example.org/downloads/"); empty when none is configured.
std::string gf_downloadServerBase();
// gf_downloadServerBase() + "P3D/": the root of the archived airport parking files.
std::string gf_downloadsUrl();
// Downloads base address + fileName into target (binary) and logs "Downloaded '{}' to '{}'" or
// the alert "Downloading '{}' failed !".
bool gf_downloadNamedFile(const std::string& fileName, const std::filesystem::path& target);

// The update check of the three data files at start-up.
void gf_updateDataFiles();
// The remote versions of the airports, aig and dbase files in versions.json (none for a key the
// list lacks). A member that is not a version object throws std::runtime_error, a text that is
// not JSON nlohmann's exception.
std::array<std::optional<VersionData>, 3> gf_readVersionsJson(std::istream& in);

// ---- decryption -----------------------------------------------------------------------------

// Decrypts a whole enciphered stream. std::runtime_error "Invalid header or key" (short or
// rejected header), "Decryption failed" (a rejected chunk), "Stream ends before its final chunk",
// "Data after the final chunk".
std::string gf_decryptBytes(const DataKey& key, std::string_view enciphered);
// Decrypts encPath into plainPath. The plaintext is written to a temporary file that is renamed
// to plainPath only when the stream verified completely; on every error nothing is left behind.
// Raises "Could not open input file: {}", "Could not open output file: {}" and the errors above.
void gf_streamDecrypt(const DataKey& key, const std::filesystem::path& encPath,
                      const std::filesystem::path& plainPath);
// Decrypts encPath into memory (the same errors, without the output file).
std::string gf_streamDecryptToMemory(const DataKey& key, const std::filesystem::path& encPath);

// With the configured data-file key: true when plainPath holds the complete plaintext; on any
// failure logs "gf_streamDecrypt exception: {}", removes plainPath and returns false.
bool gf_decryptDataFile(const std::filesystem::path& encPath, const std::filesystem::path& plainPath);
// The same into memory, so no plaintext reaches the disk: true and out filled on success; on
// failure logs as above, clears out and returns false.
bool gf_decryptDataFileToMemory(const std::filesystem::path& encPath, std::string& out);

// Overwrites the text's bytes before it is released (plaintext of a data file).
void gf_wipeText(std::string& text);

// Removes the file when it exists; a failure logs the alert
// "Warning: could not remove {}, errorcode: {}" and is not raised.
void gf_removeFile(const std::filesystem::path& path);
