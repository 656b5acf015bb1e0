/*
 * Forwards both overloads to GetHash, neither copying nor altering the name.
 */
#include "name_hash.h"

#include "oxlib.h"

namespace brimvale {

std::uint32_t HashName(const std::string &name)
{
    return GetHash(name.c_str());
}

std::uint32_t HashName(const char *name)
{
    return GetHash(name);
}

}  // namespace brimvale
