// MD5 message digest (RFC 1321) and two CRC-32 variants.
#include "base/checksum.h"

#include <cstring>

namespace {

// Computes MD5 digests piece by piece and two CRC-32 variants by table lookup. The MD5 functions
// work on a caller's md5_ctx: md5_init_ctx seeds it, md5_process_bytes passes whole 64-byte blocks
// on to md5Block and keeps the remainder in the buffer, and md5_finish_ctx pads that remainder and
// writes the digest. A context must be initialized again before it takes another message.
// md5_buffer and md5_stream run the whole sequence on a local context. The CRC functions keep no
// state between calls except the shared tables, built on first use.
uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Assembling the word from bytes gives little-endian order on any host and needs no alignment: 01
// 02 03 04 becomes 0x04030201. The casts keep the shift by 24 out of signed int.
uint32_t load32(const unsigned char *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void store32(unsigned char *p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// Per-step sine constants and shift amounts of RFC 1321.
const uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

void md5Block(md5_ctx *ctx, const unsigned char *block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = load32(block + 4 * i);
  uint32_t a = ctx->A, b = ctx->B, c = ctx->C, d = ctx->D;
  // Four rounds of 16 steps, each reading all 16 words in its own order k. Round 1 starts with
  // words 1, 6 and 11, since (5 * 16 + 1) % 16 = 1 and (5 * 17 + 1) % 16 = 6.
  for (int i = 0; i < 64; ++i) {
    int round = i / 16;
    uint32_t f;
    int k;
    switch (round) {
    case 0: f = (b & c) | (~b & d); k = i; break;
    case 1: f = (b & d) | (c & ~d); k = (5 * i + 1) % 16; break;
    case 2: f = b ^ c ^ d; k = (3 * i + 5) % 16; break;
    default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
    }
    // The registers move along one place per step; the old d is saved because it becomes a only
    // after a has been used in the sum.
    uint32_t t = d;
    d = c;
    c = b;
    b = b + rotl(a + f + kT[i] + x[k], kShift[round][i % 4]);
    a = t;
  }
  // The block's result is added to the previous state, which chains the blocks together.
  ctx->A += a;
  ctx->B += b;
  ctx->C += c;
  ctx->D += d;
}

void addTotal(md5_ctx *ctx, size_t len) {
  // The two halves are joined so the carry survives: a low word of 0xFFFFFFF0 plus 0x20 leaves
  // 0x10 and raises the high word by one.
  uint64_t total = (static_cast<uint64_t>(ctx->total[1]) << 32 | ctx->total[0]) + len;
  ctx->total[0] = static_cast<uint32_t>(total);
  ctx->total[1] = static_cast<uint32_t>(total >> 32);
}

struct CrcTables {
  uint32_t msb[256];
  uint32_t lsb[256];
  // Each entry is the effect of eight bit steps on one byte value. For msb[1], seven shifts bring
  // the bit to the top and the eighth yields 0x04C11DB7; lsb[128] reaches 0xEDB88320 the same way.
  CrcTables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t m = i << 24, l = i;
      for (int k = 0; k < 8; ++k) {
        m = (m & 0x80000000u) ? (m << 1) ^ 0x04C11DB7u : m << 1;
        l = (l & 1u) ? (l >> 1) ^ 0xEDB88320u : l >> 1;
      }
      msb[i] = m;
      lsb[i] = l;
    }
  }
};

const CrcTables &crcTables() {
  // A function-local static is constructed once, at the first call, even with several threads.
  static const CrcTables tables;
  return tables;
}

}  // namespace

extern "C" {

struct md5_ctx *md5_init_ctx(struct md5_ctx *ctx) {
  ctx->A = 0x67452301;
  ctx->B = 0xefcdab89;
  ctx->C = 0x98badcfe;
  ctx->D = 0x10325476;
  ctx->total[0] = ctx->total[1] = 0;
  ctx->buflen = 0;
  return ctx;
}

void md5_process_block(const void *data, size_t len, struct md5_ctx *ctx) {
  const auto *p = static_cast<const unsigned char *>(data);
  // Blocks are counted here, so md5_process_bytes adds nothing to the total itself. The input
  // bypasses ctx->buffer, so a direct caller must have no bytes waiting there.
  addTotal(ctx, len);
  for (size_t i = 0; i + 64 <= len; i += 64)
    md5Block(ctx, p + i);
}

void md5_process_bytes(const void *data, size_t len, struct md5_ctx *ctx) {
  const auto *p = static_cast<const unsigned char *>(data);
  // Waiting bytes come first in the message, so they are topped up to a block before new data is
  // hashed. With 60 waiting and 100 arriving, 4 complete the block, 64 are hashed directly and 32
  // are kept.
  if (ctx->buflen) {
    size_t take = 64 - ctx->buflen < len ? 64 - ctx->buflen : len;
    memcpy(ctx->buffer + ctx->buflen, p, take);
    ctx->buflen += static_cast<uint32_t>(take);
    p += take;
    len -= take;
    if (ctx->buflen < 64)
      return;
    md5_process_block(ctx->buffer, 64, ctx);
    ctx->buflen = 0;
  }
  size_t whole = len & ~static_cast<size_t>(63);
  if (whole) {
    md5_process_block(p, whole, ctx);
    p += whole;
    len -= whole;
  }
  // The buffer is empty by now, so the tail of at most 63 bytes goes to its start.
  if (len) {
    memcpy(ctx->buffer, p, len);
    ctx->buflen = static_cast<uint32_t>(len);
  }
}

void *md5_read_ctx(const struct md5_ctx *ctx, void *resbuf) {
  auto *r = static_cast<unsigned char *>(resbuf);
  // Bytes still waiting in the buffer are not reflected in this state.
  store32(r, ctx->A);
  store32(r + 4, ctx->B);
  store32(r + 8, ctx->C);
  store32(r + 12, ctx->D);
  return resbuf;
}

void *md5_finish_ctx(struct md5_ctx *ctx, void *resbuf) {
  uint32_t bytes = ctx->buflen;
  // Waiting bytes enter the total only now. The padding is hashed through md5Block directly so
  // that it is not counted as message.
  addTotal(ctx, bytes);
  // Pad to 56 mod 64 with 0x80 and zeros, then the length in bits.
  size_t size = bytes < 56 ? 64 : 128;
  // The marker and the 8-byte length need 9 bytes, so 56 or more waiting bytes spill into a second
  // block. With 60, size is 128, zeros fill 61 to 119 and the length starts at 120.
  ctx->buffer[bytes] = 0x80;
  memset(ctx->buffer + bytes + 1, 0, size - 8 - bytes - 1);
  uint64_t bits = (static_cast<uint64_t>(ctx->total[1]) << 32 | ctx->total[0]) << 3;
  store32(ctx->buffer + size - 8, static_cast<uint32_t>(bits));
  store32(ctx->buffer + size - 4, static_cast<uint32_t>(bits >> 32));
  for (size_t i = 0; i < size; i += 64)
    md5Block(ctx, ctx->buffer + i);
  ctx->buflen = 0;
  return md5_read_ctx(ctx, resbuf);
}

void *md5_buffer(const char *data, size_t len, void *resblock) {
  md5_ctx ctx;
  md5_init_ctx(&ctx);
  md5_process_bytes(data, len, &ctx);
  return md5_finish_ctx(&ctx, resblock);
}

int md5_stream(FILE *stream, void *resblock) {
  enum { kBlock = 4096 };
  static_assert(kBlock % 64 == 0, "blocks are whole MD5 blocks");
  unsigned char buffer[kBlock];
  md5_ctx ctx;
  md5_init_ctx(&ctx);
  for (;;) {
    size_t n = 0;
    // fread may return less than asked, so the loop refills until the block is full or a read
    // gives nothing; a short block therefore means end of file or an error.
    while (n < kBlock) {
      size_t got = fread(buffer + n, 1, kBlock - n, stream);
      n += got;
      if (got == 0)
        break;
    }
    // Checked before the data is hashed; on an error resblock is left unwritten.
    if (ferror(stream))
      return 1;
    if (n < kBlock) {
      md5_process_bytes(buffer, n, &ctx);
      break;
    }
    // Full blocks never leave bytes waiting, which allows this direct call.
    md5_process_block(buffer, kBlock, &ctx);
  }
  md5_finish_ctx(&ctx, resblock);
  return 0;
}

char *md5_convert_to_hex(const void *digest, char *hex) {
  static const char kDigits[] = "0123456789abcdef";
  const auto *d = static_cast<const unsigned char *>(digest);
  for (int i = 0; i < 16; ++i) {
    // High nibble first: 0xA7 becomes "a7".
    hex[2 * i] = kDigits[d[i] >> 4];
    hex[2 * i + 1] = kDigits[d[i] & 15];
  }
  hex[32] = '\0';
  return hex;
}

void *md5_convert_to_digest(const char *hex, void *digest) {
  auto nibble = [](char c) -> unsigned {
    if (c >= '0' && c <= '9')
      return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
      return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
      return static_cast<unsigned>(c - 'A' + 10);
    // Any other character counts as zero; no error is reported.
    return 0;
  };
  auto *d = static_cast<unsigned char *>(digest);
  for (int i = 0; i < 16; ++i) {
    // Stop at a short text rather than read past its end.
    if (!hex[2 * i] || !hex[2 * i + 1]) {
      // An unpaired digit is dropped: "abc" gives 0xab followed by 15 zero bytes.
      memset(d + i, 0, static_cast<size_t>(16 - i));
      break;
    }
    d[i] = static_cast<unsigned char>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
  }
  return digest;
}

uint32_t tarvel_crc32(const void *data, int len) {
  if (!data || len <= 0)
    return 0;
  const auto &t = crcTables().msb;
  const auto *p = static_cast<const unsigned char *>(data);
  uint32_t crc = 0;
  // The top byte of crc, mixed with the input byte, selects the entry. From 0, a single byte 0x01
  // gives msb[1]; leading zero bytes leave crc at 0, so they do not alter the result.
  for (int i = 0; i < len; ++i)
    crc = (crc << 8) ^ t[((crc >> 24) ^ p[i]) & 0xff];
  return crc;
}

uint32_t crc32b(const void *data, int len) {
  if (!data || len <= 0)
    return 0;
  const auto &t = crcTables().lsb;
  const auto *p = static_cast<const unsigned char *>(data);
  uint32_t crc = 0;
  // The mirror image of tarvel_crc32: the low byte selects the entry and crc shifts right.
  for (int i = 0; i < len; ++i)
    crc = (crc >> 8) ^ t[(crc ^ p[i]) & 0xff];
  return crc;
}

}  // extern "C"
