// The table of names carried in line states (see cfamily.h).
#include "cfamily.h"

#include <stdlib.h>
#include <string.h>

namespace {

enum { BucketCount = 4096, NameRoom = 64, MaxNames = 1 << 16 };

struct NameNode {
  NameNode *next;
  unsigned id;
  char text[NameRoom];
};

NameNode *buckets[BucketCount];
int nameCount;

unsigned hashName(const char *s, int n)
{
  unsigned h = 2166136261u;
  for (int i = 0; i < n; i++)
    h = (h ^ (unsigned char)s[i]) * 16777619u;
  h = (h ^ (h >> CARRIED_NAME_BITS)) & CARRIED_NAME_MASK;
  return h ? h : 1;
}

} // namespace

unsigned CarriedNameId(const char *name, int length)
{
  if (length <= 0)
    return 0;
  if (length > NameRoom - 1)
    length = NameRoom - 1;
  unsigned id = hashName(name, length);
  for (NameNode *n = buckets[id % BucketCount]; n; n = n->next)
    if (n->id == id)
      return strncmp(n->text, name, (size_t)length) == 0 && n->text[length] == '\0' ? id : 0;
  if (nameCount >= MaxNames)
    return 0;
  NameNode *n = (NameNode *)malloc(sizeof(NameNode));
  if (!n)
    return 0;
  n->id = id;
  CopyName(n->text, NameRoom, name, length);
  n->next = buckets[id % BucketCount];
  buckets[id % BucketCount] = n;
  nameCount++;
  return id;
}

const char *CarriedNameText(unsigned id)
{
  id &= CARRIED_NAME_MASK;
  if (id)
    for (NameNode *n = buckets[id % BucketCount]; n; n = n->next)
      if (n->id == id)
        return n->text;
  return "";
}
