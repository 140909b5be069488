// Font pictures: the input is a picture file, read as the fonts are and
// cut into cells for the main and the digit character sets. Every cell
// lies inside the picture, and measuring and painting strings with the
// result stays inside its buffers.
#include "files/image.h"
#include "files/image_font.h"
#include "fuzz_support.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

void check(const Font& f)
{
    for (int c = 0; c < 256; c++) {
        for (float v : f.glyph[c])
            if (!(v >= 0 && v <= 1))
                __builtin_trap();
        if (!std::isfinite(f.aspect[c]) || f.aspect[c] < 0)
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzPart whole{data, size};
    fuzz_put_file("font.png", &whole);
    Font main, digits;
    bool have_main = font_load(&main, "@font.png", FONT_MAIN_CHARSET);
    bool have_digits = font_load(&digits, "@font.png", FONT_DIGITS_CHARSET);
    if (!have_main && !have_digits)
        return 0;
    check(main);
    check(digits);
    if (!std::isfinite(font_text_width(main, "Lap 3/5\tP1 -1.25\n\tWell done!")))
        __builtin_trap();
    for (int side : {128, 16, 1}) {
        std::vector<uint8_t> buffer(size_t(side) * size_t(side) * 4, 255);
        font_text_into_pixels(digits, main, buffer.data(), side, side, 1, 1, 1, 1, "9870");
        font_text_into_pixels(digits, digits, buffer.data(), side, side, 0.5f, 0.25f, 1, 0.75f, "123456789012");
    }
    return 0;
}
