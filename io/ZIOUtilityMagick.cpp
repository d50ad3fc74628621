/*
 * Moves raster images between files and image keys: the Magick helpers do the file decoding and
 * encoding, and the ZC calls store and fetch the pixels. One object registers itself for the same
 * extensions in both directions. Reading builds a format string from the decoded format and the
 * caller's options, then inserts the image with the target key open. Writing takes that string's
 * first word to choose the pixel layout. Once either direction has signalled its start, each
 * return path signals the finish too.
 */
#include "io/ZIOUtilityMagick.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/ZDB.h"
#include "foundation/detail/ZOpenSegment.h"
#include "io/ZIOManager.h"
#include "io/detail/ZIOFileName.h"
#include "io/detail/ZIOMagick.h"
#include "zelvar/zc.h"

namespace {
const char* const kTypes[] = {"jpeg", "jpg", "bmp", "gif", "tif", "tiff", "png", "tga"};
}

ZIOUtilityMagick::ZIOUtilityMagick() {
  ZInputHandler::SetInputOps(4);
  ZOutputHandler::SetOutputOps(4);
}
ZIOUtilityMagick::~ZIOUtilityMagick() {}

void ZIOUtilityMagick::RegisterInputHandlerTypes() {
  for (const char* t : kTypes) ZDB::GetZIOManager()->RegisterInputHandler(t, this);
}
void ZIOUtilityMagick::RegisterOutputHandlerTypes() {
  for (const char* t : kTypes) ZDB::GetZIOManager()->RegisterOutputHandler(t, this);
}

ZFileInputResult ZIOUtilityMagick::FileInputToImageKey(const wchar_t* name, long* imageKey, long key,
                                                       ZInputHandlerOptions* options) {
  if (!name) return InputBadFileName;
  // These early returns leave *imageKey untouched and come before SetStartingInput, so no
  // SetFinishedInput is owed; later failures leave it at -1.
  if (!imageKey || key == 0) return InputFail;
  SetStartingInput();
  *imageKey = -1;
  zv_io::MagickPixels image;
  std::string error;
  if (!zv_io::MagickRead(zv_io::PathOf(name), &image, &error)) {
    ReportInputInformation(error.c_str());
    SetFinishedInput();
    return InputFail;
  }
  std::string format = image.format;
  // Options are appended after a comma, so an rgb image named "image_a" and marked local gives
  // "rgb, name = image_a, local".
  if (options && options->m_pImageName) format += std::string(", name = ") + options->m_pImageName;
  if (options && options->m_bLocalImage) format += ", local";
  {
    zv_detail::ZOpenKey open(key);
    // These two formats hand their data over by move to the compressed insert, so image.data must
    // not be read afterwards.
    if (image.format == "jpeg" || image.format == "tga")
      *imageKey = ZC_Insert_Compressed_Image(0, 0, 0, format.c_str(), image.width, image.height,
                                             std::move(image.data));
    else
      *imageKey = ZC_Insert_Image(0, 0, 0, format.c_str(), image.width, image.height, image.data.data());
  }
  SetFinishedInput();
  return *imageKey != -1 ? InputOK : InputFail;
}

ZFileOutputResult ZIOUtilityMagick::FileOutputFromImageKey(const wchar_t* name, long imageKey,
                                                           ZOutputHandlerOptions*) {
  if (!name) return OutputBadFileName;
  if (imageKey == 0) return OutputFail;
  SetStartingOutput();
  // Failures after SetStartingOutput go through here, so the message is reported and the finish
  // signalled together.
  auto fail = [this](const std::string& text) {
    ReportOutputInformation(text.c_str());
    SetFinishedOutput();
    return OutputFail;
  };
  float x, y, z;
  char text[4096] = "";
  int width = 0, height = 0;
  ZC_Show_Image_Size(imageKey, &x, &y, &z, text, &width, &height);
  std::string format = text;
  // Keeps what precedes the first comma, "rgb" from "rgb, local"; without a comma, find gives npos
  // and the whole text stays.
  format = format.substr(0, format.find(','));
  std::string lower;
  for (char c : format) lower += char(std::tolower(static_cast<unsigned char>(c)));
  while (!lower.empty() && lower.back() == ' ') lower.pop_back();
  if (lower != "grayscale" && lower != "tga" && lower != "jpeg" && lower != "rgb" && lower != "rgba")
    return fail("Error: Export for " + format + " format not implemented\n");
  if (width <= 0 || height <= 0) return fail("Error: Zelvar Image too small to export.\n");
  // Only rgba has a fourth byte: a 10 by 4 image takes 160 bytes, the others 120.
  const int bytes = lower == "rgba" ? 4 : 3;
  // Widening before multiplying keeps the product out of int range limits.
  const size_t count = size_t(width) * size_t(height);
  std::vector<unsigned char> pixels(count * size_t(bytes));
  if (lower == "grayscale") {
    // Grey arrives as one byte per pixel and is tripled for the RGB writer: 7 becomes 7, 7, 7.
    std::vector<unsigned char> grey(count);
    ZC_Show_Partial_Image(imageKey, 0, 0, width, height, grey.data());
    for (size_t i = 0; i < count; ++i) pixels[3 * i] = pixels[3 * i + 1] = pixels[3 * i + 2] = grey[i];
  } else {
    ZC_Show_Partial_Image(imageKey, 0, 0, width, height, pixels.data());
  }
  std::string error;
  if (!zv_io::MagickWrite(zv_io::PathOf(name), width, height, bytes == 4 ? "RGBA" : "RGB", pixels, &error))
    return fail(error);
  SetFinishedOutput();
  return OutputOK;
}
