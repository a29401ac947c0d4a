// MD5 against RFC 1321, both CRC-32s, the translation hook.
#include "base/checksum.h"
#include "base/i18n.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef TARVEL_HAVE_ZLIB
uint32_t ZlibCrc32Of(const char *text);  // zlib_crc_probe.cc
#endif

namespace {

const struct {
  const char *text, *digest;
} kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890123456789012345678901234567890123456789012345678901234567890"
     "1234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

std::string hexOf(const unsigned char *digest) {
  char hex[33];
  return md5_convert_to_hex(digest, hex);
}

TEST(BaseChecksum, Md5MatchesRfc1321OverMemoryAndStreams) {
  for (const auto &row : kRfc1321) {
    SCOPED_TRACE(row.text);
    unsigned char digest[16];
    EXPECT_EQ(hexOf(static_cast<unsigned char *>(md5_buffer(row.text, strlen(row.text), digest))),
              row.digest);

    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    fputs(row.text, f);
    rewind(f);
    EXPECT_EQ(md5_stream(f, digest), 0);
    EXPECT_EQ(hexOf(digest), row.digest);
    fclose(f);

    unsigned char back[16];
    md5_convert_to_digest(row.digest, back);
    EXPECT_EQ(hexOf(back), row.digest);
  }
}

// Inputs around the 64-byte block and the 4096-byte stream block, fed in
// odd pieces, give the same digest as one md5_buffer call.
TEST(BaseChecksum, Md5PiecesAndLongStreamsAgreeWithOneBuffer) {
  for (size_t len : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 4095u, 4096u, 4097u, 10000u}) {
    SCOPED_TRACE(len);
    std::string data;
    for (size_t i = 0; i < len; ++i)
      data += static_cast<char>('a' + i % 23);
    unsigned char whole[16], pieces[16], streamed[16];
    md5_buffer(data.data(), data.size(), whole);

    md5_ctx ctx;
    md5_init_ctx(&ctx);
    for (size_t at = 0, step = 1; at < len; at += step, step = step * 2 + 1)
      md5_process_bytes(data.data() + at, std::min(step, len - at), &ctx);
    md5_finish_ctx(&ctx, pieces);
    EXPECT_EQ(hexOf(pieces), hexOf(whole));

    FILE *f = tmpfile();
    fwrite(data.data(), 1, data.size(), f);
    rewind(f);
    EXPECT_EQ(md5_stream(f, streamed), 0);
    fclose(f);
    EXPECT_EQ(hexOf(streamed), hexOf(whole));
  }
  // "a" times 1,000,000: a published long vector.
  std::string million(1000000, 'a');
  unsigned char digest[16];
  md5_buffer(million.data(), million.size(), digest);
  EXPECT_EQ(hexOf(digest), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(BaseChecksum, Crc32Variants) {
  EXPECT_EQ(crc32("abc", 3), 0x2C17398Cu);
  EXPECT_EQ(crc32b("abc", 3), 0xCA6598D0u);
  // The published CRC-32/POSIX check value 0x765E7680 is this CRC of
  // "123456789" with the final complement.
  EXPECT_EQ(crc32("123456789", 9), ~0x765E7680u);
  EXPECT_EQ(crc32("", 0), 0u);
  EXPECT_EQ(crc32b("", 0), 0u);
  EXPECT_EQ(crc32("abc", -1), 0u);
}

#ifdef TARVEL_HAVE_ZLIB
// The library must not take the place of zlib's crc32 (which libpng and
// zlib itself call) in a process that links both.
TEST(BaseChecksum, ZlibCrc32IsNotReplacedByOurs) {
  EXPECT_EQ(ZlibCrc32Of("abc"), 0x352441C2u);
  EXPECT_EQ(crc32("abc", 3), 0x2C17398Cu);
}
#endif

TEST(BaseChecksum, TranslationReturnsTheText) {
  tvi18n_init();
  const char *text = "Can't open %s";
  EXPECT_EQ(tvi18n_gettext(text), text);
}

}  // namespace
