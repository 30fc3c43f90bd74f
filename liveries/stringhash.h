#pragma once
// Transparent string hashing, so maps keyed by std::string are searched with a string_view.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

template <class T>
using StringMap = std::unordered_map<std::string, T, StringHash, std::equal_to<>>;
using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;
