// Scanning helpers shared by the module scanners.
#include "scan_support.h"

#include <stdlib.h>
#include <string.h>

void ScanReset(ScanInput *in)
{
  in->pos = in->len = in->lineEnd = 0;
  in->hasNewline = 0;
  in->eof = 0;
}

void ScanRelease(ScanInput *in)
{
  free(in->buf);
  in->buf = nullptr;
  ScanReset(in);
}

static int findNewline(ScanInput *in, int from)
{
  const void *nl = memchr(in->buf + from, '\n', (size_t)(in->len - from));
  return nl ? (int)((const char *)nl - in->buf) : -1;
}

int ScanFill(ScanInput *in, ParserReadProc read, void *client)
{
  if (!in->buf) {
    in->buf = (char *)malloc(SCAN_BUFFER_SIZE);
    if (!in->buf)
      abort();
    ScanReset(in);
  }
  int nl = findNewline(in, in->pos);
  int searched = in->len;
  while (nl < 0 && !in->eof) {
    if (in->pos > 0 && (in->len == SCAN_BUFFER_SIZE || in->pos == in->len)) {
      memmove(in->buf, in->buf + in->pos, (size_t)(in->len - in->pos));
      in->len -= in->pos;
      searched -= in->pos;
      in->pos = 0;
    }
    int room = SCAN_BUFFER_SIZE - in->len;
    if (room == 0)
      break;
    int want = room < SCAN_READ_MAX ? room : SCAN_READ_MAX;
    int got = read(client, in->buf + in->len, want);
    if (got <= 0) {
      in->eof = 1;
      break;
    }
    if (got > want)
      got = want;
    in->len += got;
    nl = findNewline(in, searched);
    searched = in->len;
  }
  in->hasNewline = nl >= 0;
  in->lineEnd = nl >= 0 ? nl : in->len;
  return in->lineEnd - in->pos;
}

int ScanFindWord(const char *const *table, int count, const char *word, int length)
{
  int lo = 0, hi = count - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = strncmp(table[mid], word, (size_t)length);
    if (c == 0 && table[mid][length] != '\0')
      c = 1;
    if (c == 0)
      return mid;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}
