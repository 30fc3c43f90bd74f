#pragma once
// Where an airport's parking file is: the user's folders airports/my_thirdparty and
// airports/my_ORBX (a file ICAO.xml or a redirect ICAO.txt naming one), else the stock file on
// the download server (archive/stock/ICAO.xml below gf_downloadsUrl()).
#include <string>
#include <string_view>

std::string gf_icaoXmlPath(std::string_view icao);  // "ICAO.xml"
std::string gf_icaoTxtPath(std::string_view icao);  // "ICAO.txt"
// The first line of a redirect file, cut after the first ".xml"; false when the file does not
// exist, has no line or the line holds no ".xml" (or is shorter than 4 characters).
bool gf_readApfRedirect(const std::string& redirectPath, std::string& outPath);
// Whether the server has the stock file (downloaded to ICAO.xml in the working folder, which is
// removed again).
bool gf_stockApfOnServer(std::string_view icao);
bool gf_apfExists(std::string_view icao);
// The local path (beginning with "airports") or the server path of the airport's parking file;
// empty when there is none.
std::string gf_findApf(std::string_view icao);
// Downloads gf_downloadsUrl() + serverPath into target; empty on success, else
// "failed to download: '{}'" with the URL (also logged).
std::string gf_downloadApf(const std::string& serverPath, const std::string& target);
