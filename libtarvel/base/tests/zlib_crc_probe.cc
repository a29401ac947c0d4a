// Calls zlib's own crc32 from a file that does not see base/checksum.h.
#include <zlib.h>

#include <cstdint>
#include <cstring>

uint32_t ZlibCrc32Of(const char *text) {
  return static_cast<uint32_t>(
      ::crc32(0L, reinterpret_cast<const Bytef *>(text), static_cast<uInt>(strlen(text))));
}
