#pragma once
// A real QR code of a text as image bytes: GIF as the processors send it, or PNG.
#include <string>

namespace processor_sim {

enum class QrFormat { Gif, Png };

inline constexpr int kQrModulePixels = 4;
inline constexpr int kQrQuietModules = 4;

// Empty when the text does not fit a QR code.
std::string QrImageBytes(const std::string& text, QrFormat format);
// The image's width in pixels for a code of that many modules a side.
inline int QrImageSide(int modules) { return (modules + 2 * kQrQuietModules) * kQrModulePixels; }

}  // namespace processor_sim
