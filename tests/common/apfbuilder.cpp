/*
 * Gathers the parts of an airport parking XML document through chained calls and renders them when
 * xml() or write() asks for the text. The setters just store what they get, without checking it
 * against the format, so a test can build incomplete or odd files too. Call order fixes the order
 * of new entries in the output, and opt() needs a stand before it. Rendering changes nothing, so a
 * builder can be written, extended and written again.
 */
#include "common/apfbuilder.h"

#include "common/testsupport.h"
#include "core/helpers.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

namespace qlbytest {

namespace {
// Each attribute brings its own leading space, so an empty list adds nothing after the element
// name. Values are escaped, names go out as given.
std::string lf_attributes(const XmlAttributes& attributes)
{
    std::string text;
    for (const auto& [name, value] : attributes)
        text += fmt::format(" {}=\"{}\"", name, gf_xmlEscaped(value));
    return text;
}
}  // namespace

ApfBuilder::ApfBuilder() : m_meta{{"author", "QLBY_P3D"}, {"version", "11.2.0"}, {"date", "Jun 01, 2024"}} {}

ApfBuilder& ApfBuilder::meta(const std::string& name, const std::string& value)
{
    // Replacing in place keeps the entry's position in the file; a new name goes to the end.
    const auto found = std::find_if(m_meta.begin(), m_meta.end(), [&](const auto& e) { return e.first == name; });
    if (found != m_meta.end())
        found->second = value;
    else
        m_meta.emplace_back(name, value);
    return *this;
}

ApfBuilder& ApfBuilder::dropMeta(const std::string& name)
{
    std::erase_if(m_meta, [&](const auto& e) { return e.first == name; });
    return *this;
}

ApfBuilder& ApfBuilder::param(const std::string& name, const char* value)
{
    // Both vectors must grow together, as xml() reads them by one index. The flag tells a null
    // value from an empty one, since both are stored as empty text.
    m_params.emplace_back(name, value ? value : "");
    m_paramHasValue.push_back(value != nullptr);
    return *this;
}

ApfBuilder& ApfBuilder::stand(const std::string& id, double lat, double lon, const XmlAttributes& more)
{
    // Six decimals turn 51.47 into 51.470000. Names in more are not merged with these three, so a
    // repeated id would appear twice.
    XmlAttributes attributes{{"id", id}, {"latitude", fmt::format("{:.6f}", lat)}, {"longitude", fmt::format("{:.6f}", lon)}};
    attributes.insert(attributes.end(), more.begin(), more.end());
    return standAttributes(attributes);
}

ApfBuilder& ApfBuilder::standAttributes(const XmlAttributes& attributes)
{
    m_stands.push_back(Element{attributes, {}});
    return *this;
}

ApfBuilder& ApfBuilder::opt(const XmlAttributes& attributes)
{
    // back() on an empty vector is undefined, so a misplaced call throws instead.
    if (m_stands.empty())
        throw std::logic_error("ApfBuilder::opt before a stand");
    m_stands.back().opts.push_back(attributes);
    return *this;
}

ApfBuilder& ApfBuilder::tail(const std::string& xml)
{
    m_tail += xml;
    return *this;
}

ApfBuilder& ApfBuilder::noParkpositions()
{
    m_parkpositions = false;
    return *this;
}

std::string ApfBuilder::xml() const
{
    std::string xml = "<?xml version=\"1.0\"?>\n<meta>\n";
    for (const auto& [name, value] : m_meta)
        xml += fmt::format("\t<info name=\"{}\" value=\"{}\" />\n", gf_xmlEscaped(name), gf_xmlEscaped(value));
    xml += "</meta>\n<parameters>\n";
    for (std::size_t i = 0; i < m_params.size(); ++i) {
        const auto& [name, value] = m_params[i];
        xml += m_paramHasValue[i] ? fmt::format("\t<parameter name=\"{}\" value=\"{}\" />\n", gf_xmlEscaped(name), gf_xmlEscaped(value))
                                  : fmt::format("\t<parameter name=\"{}\" />\n", gf_xmlEscaped(name));
    }
    xml += "</parameters>\n";
    if (m_parkpositions) {
        xml += "<parkpositions>\n";
        for (const Element& stand : m_stands) {
            // A stand without opts closes itself; otherwise the opts need an enclosing element.
            if (stand.opts.empty()) {
                xml += fmt::format("\t<parkpos{} />\n", lf_attributes(stand.attributes));
                continue;
            }
            xml += fmt::format("\t<parkpos{}>\n", lf_attributes(stand.attributes));
            for (const XmlAttributes& opt : stand.opts)
                xml += fmt::format("\t\t<opt{} />\n", lf_attributes(opt));
            xml += "\t</parkpos>\n";
        }
        xml += "</parkpositions>\n";
    }
    // The tail is added as raw XML, even when the parkpositions element is left out.
    return xml + m_tail;
}

void ApfBuilder::write(const std::filesystem::path& path) const
{
    writeFile(path, xml());
}

}  // namespace qlbytest
