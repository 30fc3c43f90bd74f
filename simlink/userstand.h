#pragma once
// The stand the user aircraft stands on, for readers on any thread.
#include <string>

// The stand name at the position of the last user data (gf_standNameAt), "" when there is none.
std::string gf_userStandName();
