/*
 * Builds the message: code 5 gives "5: text", 99 the bare text.
 */
#include "core/usererror.h"

#include <fmt/format.h>

UserErrorException::UserErrorException(int code, const std::string& text)
    : std::runtime_error(code == 99 ? text : fmt::format("{}: {}", code, text))
{
}
