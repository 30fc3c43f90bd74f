// Writes a scenery BGL file with one airport, from an airport XML source or from a layout of
// data/runways.json, optionally with the faults a reader must survive:
//   bglwrite (--xml FILE | --layouts FILE --airport ICAO) --out FILE [--old-form]
//            [--header-size N] [--section-flags N] [--record-size N] [--helipads-after]
//            [--fillers N] [--trailing N]
#include <algorithm>
#include <cstdio>
#include <string>

#include <fmt/core.h>

#include "tools/lib/bgl/bglwriter.h"
#include "tools/lib/e2e/airportlayout.h"
#include "tools/lib/toolsupport.h"

int main(int argc, char** argv)
{
    std::string xml, layouts, icao, out;
    bool oldForm = false, helipadsAfter = false;
    // The defaults describe a well-formed file: 56 is the header's real length, and flags of 1
    // select the short subsection entry. A recordSize of -1 keeps the true size, so 0 remains
    // usable as a replacement.
    int headerSize = 56, sectionFlags = 1, recordSize = -1, fillers = 0, trailing = 0;
    try {
        for (ToolArgs args(argc, argv); args.next();) {
            const std::string& a = args.option();
            if (a == "--xml")
                xml = args.value();
            else if (a == "--layouts")
                layouts = args.value();
            else if (a == "--airport")
                icao = args.value();
            else if (a == "--out")
                out = args.value();
            else if (a == "--old-form")
                oldForm = true;
            else if (a == "--header-size")
                headerSize = args.wholeNumber();
            else if (a == "--section-flags")
                sectionFlags = args.wholeNumber();
            else if (a == "--record-size")
                recordSize = args.wholeNumber();
            else if (a == "--helipads-after")
                helipadsAfter = true;
            else if (a == "--fillers")
                fillers = args.wholeNumber();
            else if (a == "--trailing")
                trailing = args.wholeNumber();
            else
                throw std::runtime_error(fmt::format("unknown argument {}", a));
        }
        // Both sides being equal means that no source is complete or that two are: neither --xml
        // nor the layout pair, or all three options. With --xml, a lone --airport passes and is
        // ignored.
        if (out.empty() || xml.empty() == (layouts.empty() || icao.empty()))
            throw std::runtime_error(
                "usage: bglwrite (--xml FILE | --layouts FILE --airport ICAO) --out FILE [--old-form] [--header-size N] "
                "[--section-flags N] [--record-size N] [--helipads-after] [--fillers N] [--trailing N]");
        const BglForm form = oldForm ? BglForm::old : BglForm::current;
        BglFile file = xml.empty() ? gf_bglFromLayout(gf_readAirportLayout(layouts, icao), form) : gf_bglFromAirportXml(xml, form);
        // Changes just the value stored in the header; the header itself keeps its length.
        file.headerSize = static_cast<uint32_t>(headerSize);
        file.sectionFlags = static_cast<uint32_t>(sectionFlags);
        file.trailing.assign(static_cast<std::size_t>(trailing), '\0');
        BglAirport& a = file.airports.front();
        // Must come before the fillers go in. The partition is stable, so the name record stays
        // first and name, helipads, parking becomes name, parking, helipads.
        if (helipadsAfter)
            std::stable_partition(a.subrecords.begin(), a.subrecords.end(), [](const BglSubrecord& s) { return s.id != 0x0026; });
        // Both builders add the name record first, so begin() + 1 exists and the fillers land
        // directly behind the name.
        a.subrecords.insert(a.subrecords.begin() + 1, static_cast<std::size_t>(fillers), gf_bglFiller(0x0099));
        // Replaces the stored size alone; the airport's body is still written in full.
        if (recordSize >= 0)
            a.size = static_cast<uint32_t>(recordSize);
        // Writing comes last, so an error in the options or the source leaves the output file
        // untouched.
        gf_writeBgl(file, out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bglwrite: %s\n", e.what());
        return 1;
    }
    return 0;
}
