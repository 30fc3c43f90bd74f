// parameters.xml through gf_loadParameters, twice: the second load reads what the first wrote.
// Oracles: the load raises nothing; it reaches a fixed point at once: the second load writes
// the file the first wrote, byte for byte, and reads the same settings from it. The bytes are not
// compared for a document with text content (text between or in elements, which the program
// never writes but keeps): pugixml does not write mixed content so that it reads back the same
// (a carriage return stays raw and reads back as a line feed, a text of blanks is dropped).
#include <cstdint>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "core/folders.h"
#include "core/parameters.h"
#include "core/settings.h"
#include "support/fuzzsupport.h"

namespace {

// Every setting the file holds, as "key=value" lines.
std::string lf_settings()
{
    std::string out;
    for (const CheckboxParameter* p : g_checkboxParameters)
        out += fmt::format("{}={}\n", p->name, p->value.load());
    for (const IntParameter* p :
         {&CUSTOM_PARKING_PERCENTAGE, &MAIN_WINDOW_X, &MAIN_WINDOW_Y, &LATERAL_RANGE, &AIRPORT_RANGE,
          &AUTO_RANGE_ABOVE_HEIGHT, &AIRPORT_HEIGHT, &LAST_EPOCH_TIME, &HOLDING_THRESHOLD_METERS, &MAX_HOLDING_MINUTES,
          &CUSTOM_MAX_PARK, &MAX_LIVE, &P3D_VERSION, static_cast<IntParameter*>(&MATCHING_DEPTH),
          static_cast<IntParameter*>(&RANGE), static_cast<IntParameter*>(&MAX_FIT),
          static_cast<IntParameter*>(&AR_ABOVE_HEIGHT), static_cast<IntParameter*>(&MAX_PARK_SEL),
          static_cast<IntParameter*>(&MAX_LIVE_SEL), static_cast<IntParameter*>(&AIRP_RANGE),
          static_cast<IntParameter*>(&AIRP_HEIGHT), static_cast<IntParameter*>(&TIME_SHIFT_DAYS),
          static_cast<IntParameter*>(&TIME_SHIFT_HOURS), static_cast<IntParameter*>(&TIME_SHIFT_MINS)})
        out += fmt::format("{}={}\n", p->name, p->value.load());
    std::vector<const StringParameter*> texts{&PROGRAM_VERSION, &SIM_INSTALL_PATH};
    texts.insert(texts.end(), g_lfolders.begin(), g_lfolders.end());
    texts.insert(texts.end(), g_afolders.begin(), g_afolders.end());
    texts.insert(texts.end(), {&PROGRAM_INSTALL_PATH, &AIG_VERSION, &DBASE_VERSION, &AIRPORTS_VERSION, &DESTINATION,
                               &BLOCK_CALLSIGN});
    for (const StringParameter* p : texts)
        out += fmt::format("{}=\"{}\"\n", p->name, p->value.get());
    return out;
}

bool lf_hasText(const pugi::xml_node& node)
{
    for (const pugi::xml_node& child : node.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata || lf_hasText(child))
            return true;
    return false;
}

void lf_load()
{
    try {
        gf_loadParameters();
    } catch (...) {
        qlbyfuzz::unexpectedException("gf_loadParameters");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlbyfuzz::setUp("parameters");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path file = g_parametersXmlPath;
    // As an earlier run in this process may have left them.
    for (const auto& folders : {g_lfolders, g_afolders})
        for (StringParameter* p : folders)
            p->value = "D:\\earlier run";
    qlbyfuzz::writeFile(file, qlbyfuzz::bytes(data, size));
    lf_load();
    const std::string firstFile = qlbyfuzz::readFile(file);
    const std::string firstSettings = lf_settings();
    lf_load();
    const std::string secondFile = qlbyfuzz::readFile(file);
    pugi::xml_document input;
    input.load_buffer(data, size);
    qlbyfuzz::check(secondFile == firstFile || lf_hasText(input),
                    fmt::format("the second load changed the file:\n{}\n--- into ---\n{}", firstFile, secondFile));
    qlbyfuzz::check(lf_settings() == firstSettings, "the file the load wrote reads other settings");
    return 0;
}
