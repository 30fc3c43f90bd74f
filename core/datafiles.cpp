// The update check of the data files, and the decryption and removal helpers their readers use.
#include "core/datafiles.h"

#include "core/folders.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/version.h"
#include "platform/win/paths.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace {

// Holds pointers, so a row reads the name and path as they are at the time of use, and a version
// stored through it reaches the setting itself.
struct DataFile {
    const char* key;              // member of versions.json
    const std::string* fileName;  // name on the server
    const FsPath* path;           // local path
    StringParameter* setting;     // installed version
};

// The order matters: gf_readVersionsJson fills its result by this index and gf_updateDataFiles
// reads it back by the same one.
std::array<DataFile, 3> lf_dataFiles()
{
    return {{{"airports", &g_airportsEncName, &g_airportsEncPath, &AIRPORTS_VERSION},
             {"aig", &g_aigRegcodesEncName, &g_aigRegcodesEncPath, &AIG_VERSION},
             {"dbase", &g_dbaseEncName, &g_dbaseEncPath, &DBASE_VERSION}}};
}

std::int32_t lf_versionField(const nlohmann::json& member, const char* key, const char* field)
{
    const auto it = member.find(field);
    if (it == member.end())
        throw std::runtime_error(fmt::format("{}: \"{}\" missing", key, field));
    // A value such as 2.0 or "2" is rejected too, as JSON keeps it as a float or a string.
    if (!it->is_number_integer())
        throw std::runtime_error(fmt::format("{}: \"{}\" is not an integer", key, field));
    // An unsigned number beyond the signed 64-bit range would wrap to a negative one.
    const bool wraps = it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max());
    const auto v = it->get<std::int64_t>();
    // 18446744073709551615 arrives in v as -1, which lies inside the 32-bit range, so only wraps
    // catches it; 3000000000 is caught by the upper limit.
    if (wraps || v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        throw std::runtime_error(fmt::format("{}: \"{}\" out of range", key, field));
    return static_cast<std::int32_t>(v);
}

}  // namespace

std::array<std::optional<VersionData>, 3> gf_readVersionsJson(std::istream& in)
{
    nlohmann::json doc;
    in >> doc;  // the first complete value; what follows it is ignored
    std::array<std::optional<VersionData>, 3> remote;
    const auto files = lf_dataFiles();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const char* key = files[i].key;
        // A document that is no object, such as [], gives three empty entries and no error.
        if (!doc.is_object() || !doc.contains(key))
            continue;
        const nlohmann::json& member = doc[key];
        // A key that is present with null ends here as well. The exception discards the entries
        // already read, so one bad member invalidates the whole list.
        if (!member.is_object())
            throw std::runtime_error(fmt::format("{} is not an object", key));
        remote[i] = VersionData(lf_versionField(member, key, "major"), lf_versionField(member, key, "minor"),
                                lf_versionField(member, key, "patch"));
    }
    return remote;
}

namespace {

// Replaces the data file by a downloaded copy once the copy decrypts completely.
bool lf_installVerified(const DataFile& file)
{
    // The copy lies beside the installed file, so the rename below stays within one folder and
    // replaces the file in one step.
    FsPath incoming = *file.path;
    incoming += ".new";
    if (!gf_downloadNamedFile(*file.fileName, incoming))
        return false;
    try {
        // The decryption is only a test: the plaintext is wiped at once and the enciphered copy
        // gets installed. A missing key or a failed rename also ends in the handler below, which
        // keeps the installed file.
        std::string plain = gf_streamDecryptToMemory(gf_dataKey(), incoming);
        gf_wipeText(plain);
        std::filesystem::rename(gf_hostPath(incoming), gf_hostPath(*file.path));
        return true;
    } catch (const std::exception& e) {
        gf_logAlert(fmt::format("Downloaded '{}' is not a valid data file, kept the installed one: {}",
                                file.fileName->c_str(), e.what()));
        gf_removeFile(incoming);
        return false;
    }
}

}  // namespace

// Fetches the version list, then handles the files one by one; a failure with one file does not
// stop the others, while a failure with the list ends the check.
void gf_updateDataFiles()
{
    const std::string base = gf_downloadServerBase();
    if (base.empty()) {
        gf_logLine("No download server configured (QLBY_DOWNLOAD_SERVER): data files not checked");
        return;
    }
    {
        Downloader downloader;
        if (!downloader.download(base + g_versionsJsonName.string(), g_versionsJsonName, false)) {
            gf_logAlert("Downloading version info from my web site failed!");
            return;
        }
    }
    std::array<std::optional<VersionData>, 3> remote;
    {
        std::ifstream in(gf_hostPath(g_versionsJsonName), std::ios::binary);
        if (!in) {
            gf_logAlert("Cannot open versions.json");
            return;
        }
        try {
            remote = gf_readVersionsJson(in);
        } catch (const std::exception& e) {
            // A malformed list is a failed download: the installed data stays in use.
            in.close();
            gf_removeFile(g_versionsJsonName);
            gf_logAlert("Downloading version info from my web site failed!");
            gf_logIndented(fmt::format("versions.json is not valid: {}", e.what()));
            return;
        }
    }
    // The block above has closed the stream by now; Windows, for one, refuses to remove a file
    // that is still open this way.
    gf_removeFile(g_versionsJsonName);

    const auto files = lf_dataFiles();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const DataFile& file = files[i];
        if (!remote[i]) {
            gf_logAlert(fmt::format("{} version not found", file.key));
            continue;
        }
        const VersionData installed(file.setting->value.get());
        // Both conditions are needed: with equal versions but a deleted file, the download runs
        // again. An installed version above the remote one is kept.
        if (!(installed < *remote[i]) && std::filesystem::exists(gf_hostPath(*file.path))) {
            gf_logLine(fmt::format("{} version up-to-date", file.key));
            continue;
        }
        if (!lf_installVerified(file))
            continue;
        // Stored only after the new file is in place. If the program stops in between, the old
        // version remains recorded and the next check downloads again; the reverse order would
        // mark an old file as current.
        file.setting->value = remote[i]->toString();
        file.setting->save();
        gf_logLine(fmt::format("{} updated to {}", file.key, remote[i]->toString()));
    }
}

bool gf_decryptDataFile(const std::filesystem::path& encPath, const std::filesystem::path& plainPath)
{
    try {
        gf_streamDecrypt(gf_dataKey(), encPath, plainPath);
        return true;
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("{} exception: {}", "gf_streamDecrypt", e.what()));
        // gf_streamDecrypt removes only its own temporary file, so plaintext from an earlier run
        // would otherwise remain and could be taken for the new one.
        gf_removeFile(plainPath);
        return false;
    }
}

bool gf_decryptDataFileToMemory(const std::filesystem::path& encPath, std::string& out)
{
    // The wipe comes first because the assignment below does not happen when decryption throws;
    // out is then left empty instead of holding old plaintext.
    gf_wipeText(out);
    try {
        out = gf_streamDecryptToMemory(gf_dataKey(), encPath);
        return true;
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("{} exception: {}", "gf_streamDecrypt", e.what()));
        return false;
    }
}

void gf_removeFile(const std::filesystem::path& path)
{
    // With an error code the filesystem calls do not throw. If the existence test itself fails, it
    // returns false and the function leaves without an alert.
    std::error_code ec;
    const auto host = gf_hostPath(path);
    if (!std::filesystem::exists(host, ec))
        return;
    // remove also returns false, with no error set, when the file vanished after the test; that
    // case needs no alert.
    if (!std::filesystem::remove(host, ec) && ec)
        gf_logAlert(fmt::format("Warning: could not remove {}, errorcode: {}", path.string(), ec.message()));
}
