/*
 * Makes names from outside fit to show in a message. displayName walks a path's UTF-8 bytes and
 * either copies a sequence or writes its code point as text; chunkIdText shows four raw bytes in
 * quotes or as hex.
 */
#include "media/core/display_names.h"

#include <algorithm>
#include <cstdio>

std::string displayName(const std::string& path) {
  std::string out;
  const auto byte = [&](size_t i) { return uint32_t{static_cast<uint8_t>(path[i])}; };
  for (size_t i = 0; i < path.size();) {
    const uint32_t c = byte(i);
    uint32_t code = 0xFFFF;  // nothing to escape: a longer or a broken sequence passes as it is
    size_t length = 1;
    if (c < 0x80) {
      code = c;
    } else if (c >= 0xC2 && c <= 0xDF && i + 1 < path.size()) {
      code = (c & 0x1F) << 6 | (byte(i + 1) & 0x3F);
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF && i + 2 < path.size()) {
      // The bytes E2 80 AE give 0x2000 | 0 | 0x2E = 0x202E, which comes out as <U+202E>.
      code = (c & 0x0F) << 12 | (byte(i + 1) & 0x3F) << 6 | (byte(i + 2) & 0x3F);
      length = 3;
    }
    const bool control = code < 0x20 || (code >= 0x7F && code < 0xA0);
    const bool reorders = code == 0x061C || code == 0x200E || code == 0x200F ||
                          (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
    if (control || reorders) {
      char text[12];
      std::snprintf(text, sizeof text, "<U+%04X>", static_cast<unsigned>(code));
      out += text;
    } else {
      out.append(path, i, length);
    }
    i += length;
  }
  return out;
}

std::string chunkIdText(const uint8_t* id) {
  // Exactly four bytes are read, so the id needs no terminator. "fmt " keeps its blank inside the
  // quotes; 00 01 02 03 becomes 0x00010203.
  if (std::all_of(id, id + 4, [](uint8_t c) { return c >= 0x20 && c <= 0x7E; }))
    return "'" + std::string(reinterpret_cast<const char*>(id), 4) + "'";
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X%02X%02X%02X", id[0], id[1], id[2], id[3]);
  return text;
}
