// InflateZlib natively: zlib, libpng's own inflate.
#include <zlib.h>

#include <algorithm>
#include <climits>

#include "tools/korvadsp/images/inflate.h"

namespace korvadsp {

bool InflateZlib(const std::string& compressed, std::size_t wanted, std::string& out,
                 std::string& error) {
  out.assign(wanted, '\0');
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    error = "out of memory";
    return false;
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  std::size_t in_left = compressed.size();
  std::size_t out_left = wanted;
  int result = Z_OK;
  // zlib counts in uInt: the bytes are handed over in parts it can count.
  while (out_left > 0 && result == Z_OK) {
    if (stream.avail_in == 0) {
      stream.avail_in = static_cast<uInt>(std::min<std::size_t>(in_left, UINT_MAX));
      in_left -= stream.avail_in;
    }
    stream.avail_out = static_cast<uInt>(std::min<std::size_t>(out_left, UINT_MAX));
    const uInt before = stream.avail_out;
    result = inflate(&stream, Z_NO_FLUSH);
    out_left -= before - stream.avail_out;
    // No more input and no progress: the stream ends early.
    if (result == Z_BUF_ERROR && stream.avail_in == 0 && in_left == 0) break;
  }
  const bool damaged = result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR;
  if (damaged)
    error = std::string("its compressed data is damaged (") +
            (stream.msg != nullptr ? stream.msg : "zlib error") + ")";
  inflateEnd(&stream);
  out.resize(wanted - out_left);
  return !damaged;
}

}  // namespace korvadsp
