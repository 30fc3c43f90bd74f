// The BGL writer of the tests against the real compiler: KTST written from its XML source equals
// the real Prepar3D v5 and v6 files word by word in every field the writer knows.
#include "common/testsupport.h"
#include "tools/lib/bgl/bglwriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>

namespace fs = std::filesystem;

namespace {

uint32_t lf_u32(const std::string& b, std::size_t at)
{
    if (at + 4 > b.size())
        throw std::out_of_range(fmt::format("offset {} beyond {} bytes", at, b.size()));
    return uint32_t{static_cast<unsigned char>(b[at])} | uint32_t{static_cast<unsigned char>(b[at + 1])} << 8 |
           uint32_t{static_cast<unsigned char>(b[at + 2])} << 16 | uint32_t{static_cast<unsigned char>(b[at + 3])} << 24;
}

uint32_t lf_u16(const std::string& b, std::size_t at) { return lf_u32(b, at) & 0xFFFF; }

// The airport record of the first airport section and its subrecords (first of each id).
struct AirportView {
    std::size_t record = 0;
    std::map<uint32_t, std::string> subrecords;
};

AirportView lf_view(const std::string& b)
{
    AirportView v;
    const uint32_t sections = lf_u32(b, 20);
    for (uint32_t i = 0; i < sections; ++i) {
        const std::size_t header = 56 + 20 * i;
        if (lf_u32(b, header) != 3)
            continue;
        v.record = lf_u32(b, lf_u32(b, header + 12) + 8);
        break;
    }
    const std::size_t end = v.record + lf_u32(b, v.record + 2);
    for (std::size_t at = v.record + 60; at < end;) {
        const uint32_t size = lf_u32(b, at + 2);
        v.subrecords.emplace(lf_u16(b, at), b.substr(at, size));
        at += size;
    }
    return v;
}

}  // namespace

TEST(BglWriter, KtstFromItsSourceMatchesTheRealFilesInEveryKnownField)
{
    const fs::path bgl = qlbytest::realdataDir() / "bgl";
    if (!fs::exists(bgl))
        GTEST_SKIP() << "no real samples on this machine";
    for (const char* version : {"v5", "v6"}) {
        SCOPED_TRACE(version);
        const std::string stem = std::string("KTST_TestAirport_") + version;
        const std::string real = qlbytest::readFile(bgl / (stem + (std::string(version) == "v5" ? ".BGL" : ".bgl")));
        const std::string ours = gf_bglBytes(gf_bglFromAirportXml(bgl / (stem + ".xml")));
        ASSERT_FALSE(real.empty());
        EXPECT_EQ(lf_u32(ours, 0), lf_u32(real, 0));  // magic
        EXPECT_EQ(lf_u32(ours, 4), lf_u32(real, 4));  // header size
        EXPECT_EQ(lf_u32(ours, 56), lf_u32(real, 56));  // first section: airports
        EXPECT_EQ(lf_u32(ours, 60), lf_u32(real, 60));  // its flags

        const AirportView r = lf_view(real), o = lf_view(ours);
        EXPECT_EQ(lf_u16(ours, o.record), lf_u16(real, r.record));
        for (std::size_t word : {3, 4, 5, 9})  // longitude, latitude, altitude, magnetic variation
            EXPECT_EQ(lf_u32(ours, o.record + 4 * word), lf_u32(real, r.record + 4 * word)) << "airport word " << word;
        EXPECT_EQ(lf_u32(ours, o.record + 40) >> 5, lf_u32(real, r.record + 40) >> 5);  // the ident above its low 5 bits

        ASSERT_EQ(r.subrecords.count(0x0019), 1u);
        EXPECT_EQ(o.subrecords.at(0x0019), r.subrecords.at(0x0019));  // the name, whole
        // The parking list, whole: items, airline codes and the further word of the 0x00AD form.
        ASSERT_EQ(r.subrecords.count(0x00AD), 1u);
        EXPECT_EQ(o.subrecords.at(0x00AD), r.subrecords.at(0x00AD));

        const std::string& rh = r.subrecords.at(0x0026);
        const std::string& oh = o.subrecords.at(0x0026);
        EXPECT_EQ(oh.size(), rh.size());
        // Longitude, latitude, length, width; the v6 compiler leaves the altitude out and turns a
        // heading of 0 into 358.995.
        std::vector<std::size_t> words{3, 4, 6, 7};
        if (std::string(version) == "v5") {
            words.push_back(5);
            words.push_back(8);
        } else {
            EXPECT_EQ(lf_u32(rh, 32), 0x43B37F54u);
        }
        for (std::size_t word : words)
            EXPECT_EQ(lf_u32(oh, 4 * word), lf_u32(rh, 4 * word)) << "helipad word " << word;
    }
}

TEST(BglWriter, RecordsAreAlignedAndRunToTheEndOfTheFile)
{
    BglFile file;
    for (const char* ident : {"AAAA", "BBBB"}) {
        BglAirport& a = file.airports.emplace_back();
        a.ident = ident;
        a.form = std::string(ident) == "AAAA" ? BglForm::current : BglForm::old;
        a.subrecords = {gf_bglName("Odd"), gf_bglFiller(0x0099, 3)};
        BglParking p;
        p.airlineCodes = {"BAW"};
        a.subrecords.push_back(gf_bglParkingList({p}, a));
    }
    const std::string bytes = gf_bglBytes(file);
    ASSERT_EQ(bytes.size() % 4, 0u);
    std::size_t at = lf_u32(bytes, 56 + 20 + 8);
    EXPECT_EQ(at, 92u);
    for (int airport = 0; airport < 2; ++airport) {
        const std::size_t end = at + lf_u32(bytes, at + 2);
        for (std::size_t sub = at + (airport == 0 ? 60 : 56); sub < end; sub += lf_u32(bytes, sub + 2))
            EXPECT_EQ(sub % 4, 0u);
        at = end;
    }
    EXPECT_EQ(at, bytes.size());
    EXPECT_THROW(gf_bglBytes([] {
                     BglFile f;
                     BglAirport& a = f.airports.emplace_back();
                     BglParking p;
                     p.number = 4096;
                     a.subrecords.push_back(gf_bglParkingList({p}, a));
                     return f;
                 }()),
                 std::invalid_argument);
}
