#pragma once
// What the window reads of the traffic manager and the airport files, as copies safe to take on
// the window thread.
#include <string>

struct WindowParkAirport {
    std::string code;         // empty when no park airport is set
    std::string displayName;  // code, with " (IATA)" when known
    std::string userStand;    // the user's reserved stand, empty when none
};
WindowParkAirport gf_windowParkAirport();
bool gf_windowStaticParkingBusy();
bool gf_windowParkFileLoaded();
int gf_windowRtTrafficWeek();
