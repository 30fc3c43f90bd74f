/*
 * Makes random keys with libsodium, spells them as hex and keeps one in the process environment
 * while a KeyEnvironment lives.
 */
#include "common/datakey.h"

#include <sodium.h>

#include <cstdlib>

namespace qlbytest {

DataKey randomDataKey()
{
    DataKey key;
    randombytes_buf(key.bytes.data(), key.bytes.size());
    return key;
}

std::string hexOf(const DataKey& key)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (unsigned char b : key.bytes) {
        // The high half comes first and leading zeros stay: byte 10 becomes "0a".
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

KeyEnvironment::KeyEnvironment(const DataKey& k) : key(k)
{
    ::setenv("QLBY_DATA_KEY", hexOf(key).c_str(), 1);
    ::unsetenv("QLBY_DATA_KEY_FILE");
}

KeyEnvironment::~KeyEnvironment()
{
    ::unsetenv("QLBY_DATA_KEY");
}

}  // namespace qlbytest
