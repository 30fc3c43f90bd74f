/*
 * Carries the scanned liveries between g_scannedLiveries and an XML file. The writer stores the
 * list as it stands; the reader replaces the list, checks the required attributes and sorts the
 * result. The folder priority is not stored, so it comes back as 0.
 */
#include "liveries/liverydata.h"

#include "core/folders.h"
#include "core/log.h"
#include "core/meta.h"
#include "core/parameters.h"
#include "core/usererror.h"

#include <fmt/format.h>
#include <pugixml.hpp>

LiveryList g_scannedLiveries;

void lf_writeLiveriesScanned()
{
    // With nothing scanned, a file from an earlier scan stays untouched.
    if (g_scannedLiveries.empty())
        return;
    pugi::xml_document doc;
    gf_writeMeta(doc);
    pugi::xml_node liveries = doc.append_child("liveries");
    for (const LiveryData& livery : g_scannedLiveries) {
        pugi::xml_node liv = liveries.append_child("liv");
        liv.append_attribute("airl").set_value(livery.airl.c_str());
        liv.append_attribute("type").set_value(livery.type.c_str());
        // Optional attributes are written only when they carry something; the reader turns their
        // absence back into false or an empty text.
        if (livery.cargo)
            liv.append_attribute("cargo").set_value("true");
        liv.append_attribute("title").set_value(livery.title.c_str());
        if (!livery.atcid.empty())
            liv.append_attribute("atcid").set_value(livery.atcid.c_str());
    }
    gf_saveXmlDocument(doc, g_liveriesScannedXmlPath);
    gf_logLine(fmt::format("{} liveries in {}", g_scannedLiveries.size(), g_liveriesScannedXmlPath.string()));
}

void lf_readLiveriesScanned()
{
    // Cleared before loading, so a failed read does not leave the former liveries behind.
    g_scannedLiveries.clear();
    const std::string path = g_liveriesScannedXmlPath.string();
    pugi::xml_document doc;
    if (!gf_loadXmlDocument(doc, g_liveriesScannedXmlPath))
        throw UserErrorException(51, fmt::format("File {} not found", path));
    // Each step runs only if the one before succeeded, and a false result does not stop the read.
    if (gf_readMetaInfo(doc, META_AUTHOR) && gf_readMetaInfo(doc, META_DATE))
        gf_readMetaInfo(doc, META_VERSION);
    pugi::xml_node liveries = doc.child("liveries");
    if (!liveries)
        throw UserErrorException(52, fmt::format("{} does not contain a <liveries> section", path));
    for (pugi::xml_node liv : liveries.children("liv")) {
        pugi::xml_attribute airl = liv.attribute("airl");
        pugi::xml_attribute type = liv.attribute("type");
        pugi::xml_attribute title = liv.attribute("title");
        // Tests for presence, not content: an attribute with an empty value passes.
        for (auto [name, attr] : {std::pair{"airl", airl}, std::pair{"type", type}, std::pair{"title", title}})
            if (!attr)
                throw UserErrorException(999, fmt::format("Missing required attribute '{}' in <{}>", name, "liv"));
        g_scannedLiveries.emplace_back(airl.value(), type.value(), title.value(), liv.attribute("atcid").value(), 0,
                                       liv.attribute("cargo").as_bool(false));
    }
    if (g_scannedLiveries.empty())
        throw UserErrorException(533, path + " does not contain liveries");
    // lf_buildLiveryIndex relies on this order, since it groups neighbouring records by airline
    // and type.
    g_scannedLiveries.sort();
    gf_logLine(fmt::format("{} liveries read from {}", g_scannedLiveries.size(), path));
}
