#pragma once
// Timer resolution of the multimedia timer. The host's sleeps are fine-grained already, so both
// calls do nothing and report success (0).
inline unsigned gf_timeBeginPeriod(unsigned /*milliseconds*/) { return 0; }
inline unsigned gf_timeEndPeriod(unsigned /*milliseconds*/) { return 0; }
