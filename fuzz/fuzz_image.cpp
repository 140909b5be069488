// Pictures: the input is one image file, read by every reader the game
// has: the texture reader that dispatches on the first word (J6, J7, P3,
// P6, ANIM1 animations, else PNG), the colour and grey readers of the
// terrain's shading and shadows, the RGBA reader of the fonts and the
// 16-bit reader of height pictures. Whatever a reader accepts must hold
// exactly the bytes its size promises.
#include "files/image.h"
#include "files/stream.h"
#include "fuzz_support.h"

#include <cstdint>
#include <string>

namespace {

void check(const ImageBuffer& im, bool with_chain)
{
    if (!image_size_ok(im.width, im.height))
        __builtin_trap();
    size_t want = with_chain ? image_chain_bytes(im.width, im.height, im.channels)
                             : size_t(im.width) * size_t(im.height) * size_t(im.channels);
    if (im.pixels.size() != want)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzPart whole{data, size};
    fuzz_put_file("picture", &whole);

    ImageBuffer im;
    ImageSequence seq;
    switch (image_load_texture("@picture", &im, &seq)) {
    case IMAGE_LOAD_PICTURE:
        check(im, true);
        break;
    case IMAGE_LOAD_SEQUENCE:
        if (seq.images.empty() || seq.frames.empty())
            __builtin_trap();
        for (const ImageBuffer& frame : seq.images)
            check(frame, true);
        for (int tick : {0, 1, 1000, 1 << 30})
            if (size_t(image_sequence_frame_image(seq, tick, 0)) >= seq.images.size())
                __builtin_trap();
        break;
    default:
        break;
    }

    Stream* s = stream_open_memory(data, size, false);
    ImageBuffer colour;
    if (image_read_colour(s, &colour) && colour.channels != 3)
        __builtin_trap();
    if (!colour.pixels.empty())
        check(colour, false);
    stream_close(s);

    s = stream_open_memory(data, size, false);
    ImageBuffer grey;
    if (image_read_grey(s, &grey)) {
        if (grey.channels != 1)
            __builtin_trap();
        check(grey, false);
    }
    stream_close(s);

    ImageBuffer rgba;
    if (image_read_rgba("@picture", &rgba)) {
        if (rgba.channels != 4)
            __builtin_trap();
        check(rgba, false);
    }

    std::vector<uint16_t> samples;
    int w = 0, h = 0;
    s = stream_open_memory(data, size, false);
    if (image_read_png16_stream(s, &samples, &w, &h) &&
        (!image_size_ok(w, h) || samples.size() != size_t(w) * size_t(h)))
        __builtin_trap();
    stream_close(s);
    return 0;
}
