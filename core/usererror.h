#pragma once
#include <stdexcept>
#include <string>

// An error meant for the user. Its message is "{code}: {text}", or the text alone for code 99.
class UserErrorException : public std::runtime_error {
public:
    UserErrorException(int code, const std::string& text);
};
