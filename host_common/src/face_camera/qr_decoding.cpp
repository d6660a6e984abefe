/*
 * Reads the texts of the QR codes in a picture with four bytes a pixel. DecodeQrCodes first lets
 * ZXing search the colours as they are; only if that finds nothing does it search an inverted grey
 * copy, which catches light codes on a dark ground. Unusable input, a failure in the library and a
 * picture without codes all give an empty list.
 */
#include "host_common/face_camera/qr_decoding.h"

#include <ZXing/ReadBarcode.h>

#include <exception>

namespace host {
namespace {

ZXing::DecodeHints QrHints() {
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode)
      .setTryHarder(true)
      .setTryRotate(true)
      .setTryDownscale(true)
      .setIsPure(false)
      .setReturnErrors(false)
      .setBinarizer(ZXing::Binarizer::LocalAverage)
      .setDownscaleThreshold(500)
      .setDownscaleFactor(3)
      .setMinLineCount(2)
      .setMaxNumberOfSymbols(255)
      .setCharacterSet("")
      .setTryCode39ExtendedMode(false)
      .setValidateCode39CheckSum(false)
      .setValidateITFCheckSum(false)
      .setReturnCodabarStartEnd(false)
      .setEanAddOnSymbol(ZXing::EanAddOnSymbol::Ignore);
  return hints;
}

std::vector<std::string> Read(const ZXing::ImageView& view, const ZXing::DecodeHints& hints) {
  std::vector<std::string> texts;
  for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
    if (result.isValid()) texts.push_back(result.text());
  }
  return texts;
}

// The reader's own luminance of RGB, inverted.
std::vector<uint8_t> InvertedLuminance(const uint8_t* pixels, int width, int height) {
  std::vector<uint8_t> lum(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < lum.size(); ++i) {
    const uint8_t* p = pixels + i * 4;
    // The weights add up to 1024, so the shift by 10 divides by their sum, and 0x200 rounds to
    // nearest. White gives 255 and is stored as 0; pure red gives 76 and is stored as 179.
    lum[i] = static_cast<uint8_t>(255 - ((306 * p[0] + 601 * p[1] + 117 * p[2] + 0x200) >> 10));
  }
  return lum;
}

}  // namespace

std::vector<std::string> DecodeQrCodes(const uint8_t* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return {};
  try {
    // Built once, at the first call, and shared by later ones.
    static const ZXing::DecodeHints hints = QrHints();
    std::vector<std::string> texts =
        Read(ZXing::ImageView(pixels, width, height, ZXing::ImageFormat::RGBX, width * 4, 4), hints);
    if (!texts.empty()) return texts;
    const std::vector<uint8_t> inverted = InvertedLuminance(pixels, width, height);
    return Read(ZXing::ImageView(inverted.data(), width, height, ZXing::ImageFormat::Lum, width, 1), hints);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace host
