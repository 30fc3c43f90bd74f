#include "records/stand.h"

#include <cmath>

#include <gsl/gsl>

bool fitsSize(const Stand& stand, double halfSpanNm)
{
    constexpr double metre = 1.0 / 1852.0;
    if (halfSpanNm - stand.radius > 1.8 * metre)
        return false;
    const double step = (halfSpanNm <= 17.8 * metre ? 14.0 : 21.0) * metre;
    const double steps = std::round((stand.radius - halfSpanNm) / step);
    // Checked before the conversion: a NaN or an out-of-range double has no int32 value.
    if (!(steps >= -2147483648.0 && steps <= 2147483647.0))
        throw gsl::narrowing_error();
    return static_cast<int32_t>(steps) == 0;
}
