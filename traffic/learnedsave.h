#pragma once
// Saving what was learned at the park airport into its learned parking file below
// airports/learned (the folder of the file's publisher). Controller thread, with
// g_trafficTablesMutex held by the caller.

// Writes the learned file of the park airport from the stand table: of a handmade file every stand
// with its whole schedule and the current quality factor, else the learned entries of the stands
// and the stands made by hand or with a changed radius or cargo mark. Shows (and logs) "{}{} '{}'
// saved with {} update{} {}" or "{} saving '{}' did not succeed"; the count of learned changes and
// the changed-settings flag are reset either way.
void lf_saveLearnedFile();
