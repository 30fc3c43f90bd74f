#pragma once
// The stand the user aircraft stands on, for readers on any thread.
#include <string>

// The stand name at the position of the last user data, "" when there is none: a copy of
// g_lastUserStandName, which the traffic manager keeps.
std::string gf_userStandName();
