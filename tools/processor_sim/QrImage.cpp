/*
 * Draws the code in two stages: the text first becomes a grid of dark and light pixels with the
 * quiet border already in it, and that grid is then written to memory as GIF or PNG. A grid of
 * side 0 carries a failed encoding from the first stage to the second. Failures reach the caller
 * as an empty string, not as an exception.
 */
#include "tools/processor_sim/QrImage.h"

#include <gif_lib.h>
#include <qrencode.h>

#include <QBuffer>
#include <QImage>
#include <memory>
#include <vector>

namespace processor_sim {

namespace {

// Row-major pixels, 1 = dark.
struct Bitmap {
    int side = 0;
    std::vector<uint8_t> dark;
};

Bitmap Render(const std::string& text) {
    // Version 0 lets the library pick the smallest code that holds the text. The text is passed as
    // a C string, so it ends at its first NUL byte.
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), QRcode_free);
    Bitmap bitmap;
    if (!code)
        return bitmap;
    // A code of 21 modules gives (21 + 8) * 4 = 116 pixels a side.
    bitmap.side = QrImageSide(code->width);
    bitmap.dark.assign(size_t(bitmap.side) * bitmap.side, 0);
    for (int y = 0; y < bitmap.side; ++y)
        for (int x = 0; x < bitmap.side; ++x) {
            // Pixels 0 to 15 give -4 to -1, the quiet border; pixel 16 gives module 0. With 21
            // modules, pixel 100 gives 21 and is border again.
            const int mx = x / kQrModulePixels - kQrQuietModules;
            const int my = y / kQrModulePixels - kQrQuietModules;
            // The library keeps the colour in the lowest bit of each module's byte; the other bits
            // must be masked off.
            if (mx >= 0 && my >= 0 && mx < code->width && my < code->width)
                bitmap.dark[size_t(y) * bitmap.side + x] = code->data[my * code->width + mx] & 1;
        }
    return bitmap;
}

// Write callback of the GIF library. It must return the full length, since a smaller count is
// taken as a failed write.
int AppendToString(GifFileType* gif, const GifByteType* bytes, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), size_t(length));
    return length;
}

std::string Gif(const Bitmap& bitmap) {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendToString, &error);
    if (!gif)
        return {};
    // The order matters: the pixel values 0 and 1 are used directly as indexes into this table.
    GifColorType colours[2] = {{255, 255, 255}, {0, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(2, colours);
    bool ok = EGifPutScreenDesc(gif, bitmap.side, bitmap.side, 1, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, bitmap.side, bitmap.side, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> row(size_t(bitmap.side));
    for (int y = 0; ok && y < bitmap.side; ++y) {
        for (int x = 0; x < bitmap.side; ++x)
            row[size_t(x)] = bitmap.dark[size_t(y) * bitmap.side + x];
        ok = EGifPutLine(gif, row.data(), bitmap.side) == GIF_OK;
    }
    // Closing comes first in the condition so that it runs after a failed row too: it frees the
    // encoder, and it writes the end of the file into the string.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(map);
    return ok ? out : std::string();
}

std::string Png(const Bitmap& bitmap) {
    QImage image(bitmap.side, bitmap.side, QImage::Format_Grayscale8);
    for (int y = 0; y < bitmap.side; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < bitmap.side; ++x)
            line[x] = bitmap.dark[size_t(y) * bitmap.side + x] ? 0 : 255;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes.toStdString();
}

}  // namespace

std::string QrImageBytes(const std::string& text, QrFormat format) {
    const Bitmap bitmap = Render(text);
    if (bitmap.side == 0)
        return {};
    return format == QrFormat::Gif ? Gif(bitmap) : Png(bitmap);
}

}  // namespace processor_sim
