#pragma once
// Data-file keys for tests: random keys, their hex text, and a key put into the environment.
#include "core/datafileskey.h"

#include <string>

namespace qlbytest {

DataKey randomDataKey();
std::string hexOf(const DataKey& key);

// Sets QLBY_DATA_KEY to the key (a random one unless given) and clears QLBY_DATA_KEY_FILE for its
// lifetime; QLBY_DATA_KEY is cleared again at the end.
class KeyEnvironment {
public:
    KeyEnvironment() : KeyEnvironment(randomDataKey()) {}
    explicit KeyEnvironment(const DataKey& key);
    ~KeyEnvironment();
    KeyEnvironment(const KeyEnvironment&) = delete;
    KeyEnvironment& operator=(const KeyEnvironment&) = delete;
    const DataKey key;
};

}  // namespace qlbytest
