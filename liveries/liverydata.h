#pragma once
// One installed livery as found by the livery scan, and the scan's list of them.
#include <cstdint>
#include <list>
#include <string>

class LiveryData {
public:
    std::string airl;       // ICAO airline code, "PVT" for a private aircraft
    std::string type;       // ICAO type code
    std::string title;      // the [fltsim.N] title the simulator creates the aircraft with
    std::string atcid;      // the one registration of the livery, empty when none or several
    int32_t priority = 0;   // priority of the scanned folder (1 highest); 0 when read back
    bool cargo = false;

    LiveryData() = default;
    LiveryData(std::string airl_, std::string type_, std::string title_, std::string atcid_, int32_t priority_,
               bool cargo_)
        : airl(std::move(airl_)), type(std::move(type_)), title(std::move(title_)), atcid(std::move(atcid_)),
          priority(priority_), cargo(cargo_)
    {
    }

    bool empty() const { return title.empty() && airl.empty() && type.empty() && atcid.empty(); }

    // Equal in title, airline, type, ATC id and cargo flag; the priority does not count.
    friend bool operator==(const LiveryData& a, const LiveryData& b)
    {
        return a.title == b.title && a.airl == b.airl && a.type == b.type && a.atcid == b.atcid &&
               a.cargo == b.cargo;
    }
    // The livery order: airline, then type, then title, as byte strings.
    friend bool operator<(const LiveryData& a, const LiveryData& b)
    {
        if (int c = a.airl.compare(b.airl); c != 0)
            return c < 0;
        if (int c = a.type.compare(b.type); c != 0)
            return c < 0;
        return a.title.compare(b.title) < 0;
    }
};

using LiveryList = std::list<LiveryData>;

// The liveries of the current scan or read-back; controller thread only.
extern LiveryList g_scannedLiveries;

// Writes g_scannedLiveries to output/LiveriesScanned.xml (nothing when the list is empty).
void lf_writeLiveriesScanned();
// Replaces g_scannedLiveries with the sorted records of output/LiveriesScanned.xml.
// Throws UserErrorException 51, 52, 533 or 999.
void lf_readLiveriesScanned();
