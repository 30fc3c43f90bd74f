// The stand table stays empty until the park airport's parking file is read by the static
// parking, which brings the search over its stands; on an empty table no stand is found.
#include "traffic/standsearch.h"

#include "traffic/tables.h"

std::vector<Stand>::iterator findFreeStand(const Lalo& position, const AcRecord& aircraft, double radiusNm,
                                           bool stationary) {
    return g_stands.end();
}

std::string gf_standNameAt(const Lalo& position) { return {}; }

std::vector<Stand>::iterator gf_findStandByName(const std::string& name) {
    for (auto it = g_stands.begin(); it != g_stands.end(); ++it)
        if (it->name == name)
            return it;
    return g_stands.end();
}
