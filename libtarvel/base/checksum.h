/* MD5 message digest and two table-driven CRC-32 variants. */
#ifndef TARVEL_BASE_CHECKSUM_H
#define TARVEL_BASE_CHECKSUM_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Running state of a digest. */
typedef struct md5_ctx {
  uint32_t A, B, C, D;    /* chaining state */
  uint32_t total[2];      /* bytes processed, low word first */
  uint32_t buflen;        /* bytes waiting in buffer */
  unsigned char buffer[128];
} md5_ctx;

/* Initial state; returns ctx. */
struct md5_ctx *md5_init_ctx(struct md5_ctx *ctx);
/* Adds len bytes. */
void md5_process_bytes(const void *data, size_t len, struct md5_ctx *ctx);
/* Processes whole 64-byte blocks (len a multiple of 64). */
void md5_process_block(const void *data, size_t len, struct md5_ctx *ctx);
/* Pads, finishes and writes the 16-byte digest to resbuf; returns resbuf. */
void *md5_finish_ctx(struct md5_ctx *ctx, void *resbuf);
/* Writes the current state as a digest without finishing; returns resbuf. */
void *md5_read_ctx(const struct md5_ctx *ctx, void *resbuf);
/* Digest of len bytes at data into resblock (16 bytes); returns resblock. */
void *md5_buffer(const char *data, size_t len, void *resblock);
/* Digest of the rest of stream; 0 on success, 1 on a read error. */
int md5_stream(FILE *stream, void *resblock);
/* 32 lower-case hex digits and a NUL into hex (33 bytes); returns hex. */
char *md5_convert_to_hex(const void *digest, char *hex);
/* 32 hex digits back into 16 bytes; returns digest. */
void *md5_convert_to_digest(const char *hex, void *digest);

/* CRC, polynomial 0x04C11DB7 MSB first, initial 0, no complement; 0 for
   len <= 0. The library exports it as tarvel_crc32 and crc32 is an inline
   alias: an exported symbol named crc32 would take the place of zlib's own
   crc32 inside zlib and libpng, which the X libraries load. */
uint32_t tarvel_crc32(const void *data, int len);
static inline uint32_t crc32(const void *data, int len) { return tarvel_crc32(data, len); }
/* CRC, reflected polynomial 0xEDB88320 LSB first, initial 0, no
   complement; 0 for len <= 0. */
uint32_t crc32b(const void *data, int len);

#ifdef __cplusplus
}
#endif

#endif
