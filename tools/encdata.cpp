// encdata: enciphers a plaintext data file (airports.xml, dbase.xml, AIG-regcodes.xml) into the
// .enc form the program reads.
//   encdata --key-file FILE INPUT OUTPUT
//   encdata --key HEX INPUT OUTPUT
// The key is 32 bytes given as 64 hex digits (in FILE: the first line, blanks around it ignored).
#include "core/datafileskey.h"
#include "tools/lib/encdata.h"

#include <fmt/format.h>

#include <exception>
#include <string>
#include <string_view>

int main(int argc, char** argv)
{
    if (argc != 5 || (std::string_view(argv[1]) != "--key-file" && std::string_view(argv[1]) != "--key")) {
        fmt::print(stderr, "usage: encdata (--key-file FILE | --key HEX) INPUT OUTPUT\n");
        return 2;
    }
    try {
        const DataKey key = std::string_view(argv[1]) == "--key" ? gf_parseDataKey(argv[2])
                                                                  : gf_readDataKeyFile(argv[2]);
        gf_encipherFile(key.bytes, argv[3], argv[4]);
        return 0;
    } catch (const std::exception& e) {
        fmt::print(stderr, "encdata: {}\n", e.what());
        return 1;
    }
}
