/* Another build of the hash library, for the tests that the library beside the program decides:
 * FNV-1a over the text with ASCII capitals taken as small letters, as a game that ignores case
 * might hash. */
#include "oxlib.h"

uint32_t OXLIB_CALL GetHash(const char *name)
{
    uint32_t hash = 0x811C9DC5u;
    for (const unsigned char *p = (const unsigned char *)name; *p != 0; ++p) {
        hash ^= (uint32_t)(*p >= 'A' && *p <= 'Z' ? *p + ('a' - 'A') : *p);
        hash *= 0x01000193u;
    }
    return hash;
}
