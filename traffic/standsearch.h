#pragma once
// Stand search on the park airport's stand table.
#include <string>
#include <vector>

#include "core/geodesy.h"
#include "records/stand.h"

struct AcRecord;

// The nearest free stand that fits the aircraft within radiusNm of the position, or g_stands.end().
std::vector<Stand>::iterator findFreeStand(const Lalo& position, const AcRecord& aircraft, double radiusNm,
                                           bool stationary);
// The name of the stand nearest to the position within 55 m; empty when none.
std::string gf_standNameAt(const Lalo& position);
// The first stand with exactly that name, or g_stands.end().
std::vector<Stand>::iterator gf_findStandByName(const std::string& name);
