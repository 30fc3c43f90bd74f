#include "scenery/apffind.h"

#include "core/datafiles.h"
#include "core/folders.h"
#include "core/log.h"
#include "platform/win/paths.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>

namespace {

bool lf_exists(const std::string& path)
{
    return std::filesystem::exists(gf_hostPath(path));
}

}  // namespace

std::string gf_icaoXmlPath(std::string_view icao)
{
    return fmt::format("{}.xml", icao);
}

std::string gf_icaoTxtPath(std::string_view icao)
{
    return fmt::format("{}.txt", icao);
}

bool gf_readApfRedirect(const std::string& redirectPath, std::string& outPath)
{
    std::ifstream in(gf_hostPath(redirectPath));
    std::string line;
    if (!in || !std::getline(in, line))
        return false;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    const auto at = line.find(".xml");
    if (line.size() < 4 || at == std::string::npos)
        return false;
    outPath = line.substr(0, at + 4);
    return true;
}

bool gf_stockApfOnServer(std::string_view icao)
{
    if (gf_downloadServerBase().empty())
        return false;
    const std::string local = gf_icaoXmlPath(icao);
    Downloader downloader;
    if (!downloader.download(gf_downloadsUrl() + "archive/stock/" + local, local, true))
        return false;
    std::filesystem::remove(gf_hostPath(local));
    return true;
}

bool gf_apfExists(std::string_view icao)
{
    for (const std::string& folder : {g_myThirdpartyFolder.string(), g_myOrbxFolder.string()})
        if (lf_exists(folder + "/" + gf_icaoXmlPath(icao)) || lf_exists(folder + "/" + gf_icaoTxtPath(icao)))
            return true;
    return gf_stockApfOnServer(icao);
}

std::string gf_findApf(std::string_view icao)
{
    for (const std::string& folder : {g_myThirdpartyFolder.string(), g_myOrbxFolder.string()}) {
        std::string redirected;
        if (gf_readApfRedirect(folder + "/" + gf_icaoTxtPath(icao), redirected))
            return redirected;
        const std::string xml = folder + "/" + gf_icaoXmlPath(icao);
        if (lf_exists(xml))
            return xml;
    }
    if (gf_stockApfOnServer(icao))
        return "archive/stock/" + gf_icaoXmlPath(icao);
    return {};
}

std::string gf_downloadApf(const std::string& serverPath, const std::string& target)
{
    const std::string url = gf_downloadsUrl() + serverPath;
    Downloader downloader;
    if (downloader.download(url, target, true))
        return {};
    std::string error = fmt::format("failed to download: '{}'", url);
    gf_logLine(error);
    return error;
}
