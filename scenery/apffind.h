#pragma once
// Where an airport's parking file is: the user's folders airports/my_thirdparty and
// airports/my_ORBX (a file ICAO.xml or a redirect ICAO.txt naming one), else the stock file on
// the download server (archive/stock/ICAO.xml below gf_downloadsUrl()).
#include <string>
#include <string_view>

std::string lf_icaoXmlName(std::string_view icao);  // "ICAO.xml"
std::string gf_icaoXmlPath(std::string_view icao);  // "ICAO.xml"
std::string lf_icaoTxtPath(std::string_view icao);  // "ICAO.txt"

// A path that a parking file may be read from: a relative local path below airports\ (it begins
// with "airports" and a separator) or a server path below "archive/"; in both no ".." component,
// no ':' (drive), no leading separator and no control character.
bool gf_isLocalApfPath(std::string_view path);
bool gf_isServerApfPath(std::string_view path);
// A server path as it goes into a URL: every byte but letters, digits, "-._~/" and an existing
// "%XX" escape percent-encoded.
std::string gf_percentEncodePath(std::string_view path);

// The first line of a redirect file without its trailing white space, cut after the first ".xml";
// false when the file does not exist, has no line or the line holds no ".xml" (or is shorter than
// 4 characters), and after an alert when the path it names is neither a local nor a server path
// of a parking file.
bool lf_readApfRedirect(const std::string& redirectPath, std::string& outPath);
// Whether the server has the stock file: it is fetched into a temporary file of the system's
// temporary folder, which is removed again (a user's ICAO.xml in the working folder stays
// untouched). A failure to remove it throws the file-system error.
bool lf_stockApfOnServer(std::string_view icao);
bool gf_apfExists(std::string_view icao);
// The local path (beginning with "airports") or the server path of the airport's parking file;
// empty when there is none.
std::string gf_findApf(std::string_view icao);
// Downloads gf_downloadsUrl() + the encoded server path into target; empty on success, else
// "failed to download: '{}'" with the URL (also logged). A path that is no server path of a
// parking file is not fetched and fails the same way.
std::string lf_downloadApf(const std::string& serverPath, const std::string& target);
