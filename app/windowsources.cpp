// The window's reads of the traffic manager's and the airport files' state.
#include "app/windowsources.h"

#include "scenery/parkairport.h"
#include "scenery/trafficweek.h"
#include "traffic/staticparking.h"

// Gives the window thread its own copies or single atomic values of the park airport's state, so
// it holds no reference into data that other threads change.
WindowParkAirport gf_windowParkAirport()
{
    WindowParkAirport park;
    // Without a park airport the three texts stay empty.
    if (std::optional<Airport> airport = gf_parkAirportCopy()) {
        park.code = airport->code;
        park.displayName = airport->airportDisplayName();
        park.userStand = gf_userStandCopy();
    }
    return park;
}

bool gf_windowStaticParkingBusy()
{
    return g_staticParkingBusy.load();
}

bool gf_windowParkFileLoaded()
{
    return g_parkFileLoaded.load();
}

int gf_windowRtTrafficWeek()
{
    return g_rtTrafficWeek.load();
}
