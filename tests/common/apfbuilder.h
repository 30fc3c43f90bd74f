#pragma once
// Airport parking files for tests: a meta block (author, date, version unless left out), the
// parameters, and parkpos elements with their opt children, as the program writes them.
//
//   ApfBuilder apf;
//   apf.param("airport_name", "Test").param("publisher", "ACME").param("altitude", "83")
//      .stand("A1", 51.47, -0.45, {{"radius", "30"}, {"cargo", "true"}})
//      .opt({{"reg", "G-ABCD"}, {"airl", "BAW"}, {"type", "A320"}, {"day", "1"}, {"hh", "10,11"}});
//   apf.write(work / "airports/my_thirdparty/EGLL.xml");
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qlbytest {

using XmlAttributes = std::vector<std::pair<std::string, std::string>>;

class ApfBuilder {
public:
    ApfBuilder();  // meta author, date and version; no parameters, no stands
    // Sets (or adds) a meta entry; dropMeta leaves one out.
    ApfBuilder& meta(const std::string& name, const std::string& value);
    ApfBuilder& dropMeta(const std::string& name);
    // Appends a parameter; value nullptr writes the element without a value attribute.
    ApfBuilder& param(const std::string& name, const char* value);
    ApfBuilder& param(const std::string& name, const std::string& value) { return param(name, value.c_str()); }
    // Appends a parkpos with id, latitude and longitude (six decimals) and further attributes in
    // order; the stand without position: standAttributes.
    ApfBuilder& stand(const std::string& id, double lat, double lon, const XmlAttributes& more = {});
    ApfBuilder& standAttributes(const XmlAttributes& attributes);
    // Appends an opt to the last parkpos.
    ApfBuilder& opt(const XmlAttributes& attributes);
    // Text placed after the parkpositions element (further top-level elements).
    ApfBuilder& tail(const std::string& xml);
    // Leaves the parkpositions element out altogether.
    ApfBuilder& noParkpositions();

    std::string xml() const;
    void write(const std::filesystem::path& path) const;  // creates the folders

private:
    struct Element {
        XmlAttributes attributes;
        std::vector<XmlAttributes> opts;
    };
    XmlAttributes m_meta;
    XmlAttributes m_params;
    std::vector<bool> m_paramHasValue;
    std::vector<Element> m_stands;
    std::string m_tail;
    bool m_parkpositions = true;
};

}  // namespace qlbytest
