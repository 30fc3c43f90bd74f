/*
 * Redirects the process-wide current folder, settings path and log into a temporary folder, so two
 * of these must not overlap in one process.
 */
#include "common/workfolder.h"

#include "core/folders.h"
#include "core/log.h"
#include "core/parameters.h"

namespace qlbytest {

WorkFolder::WorkFolder() : m_previous(std::filesystem::current_path())
{
    std::filesystem::current_path(path());
    g_programDataFolder = path() / "programdata";
    std::filesystem::create_directories(g_programDataFolder);
    g_parametersXmlPath = (g_programDataFolder / "parameters.xml").string();
    gf_openLogAt(path() / "Log.txt");
    gf_loadParameters();
}

WorkFolder::~WorkFolder()
{
    // The log closes and the old folder returns before the base class removes the directory.
    gf_closeLog();
    std::error_code ec;
    std::filesystem::current_path(m_previous, ec);
}

std::string WorkFolder::log() const
{
    return readFile(path() / "Log.txt");
}

std::string WorkFolder::parameters() const
{
    return readFile(g_parametersXmlPath);
}

}  // namespace qlbytest
