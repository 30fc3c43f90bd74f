#pragma once
// The version step at the start of every run (called by gf_initParameters after the settings
// are loaded): records the running version on the first run and provides the RealTraffic key
// file; after a program update removes what older versions left behind, turns the settings of
// older versions into the current ones and forces both scans; always makes sure a key file
// exists in the working folder.
//
// File-system errors of the existence tests and removals leave the step (and gf_initParameters)
// with the std::filesystem::filesystem_error.
void gf_programVersionStep();

// Writes {"License":"fill in your license here","Name":"unknown"} to RealTraffic.lic in the
// working folder (owner-only access) and logs that it was created.
void gf_createRtLicenseTemplate();

// The migration of an old count setting (CUSTOM_MAX_PARK, MAX_LIVE) to its drop-down value.
int gf_countBucket(int value);
// The migration of AIRPORT_RANGE to AIRP_RANGE.
int gf_airportRangeBucket(int value);
