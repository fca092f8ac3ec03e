// The one feed of bytes to the chosen digests.
#include "engine/digest_feed.h"

#include "digest/crc32.h"

void feedDigests(const DigestFeed& feed, const uint8_t* bytes, size_t length) {
    if (feed.sha1) feed.sha1->update(bytes, length);
    if (feed.md5) md5Update(*feed.md5, bytes, length);
    if (feed.crc32) crc32Update(*feed.crc32, bytes, length);
}
