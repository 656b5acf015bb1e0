#include "name_hash.h"

#include "oxlib.h"

namespace brimvale {

std::uint32_t HashName(const std::string &name)
{
    return GetHash(name.c_str());
}

}  // namespace brimvale
