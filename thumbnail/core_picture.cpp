/*
 * Passes a UTF-16 path to GetPictureW and hands back both blocks it yields.
 */
#include "thumbnail/core_picture.h"

#include "plugin/susie.h"

namespace thumbnail {

int CallGetPicture(const std::u16string& path, void*& header_block, void*& pixel_block) {
  return GetPictureW(path.c_str(), 0, 0, &header_block, &pixel_block, nullptr, 0);
}

}  // namespace thumbnail
