// ".shp" collision shapes: whatever parses has finite, bounded elements
// and a bounding radius that holds every one of them.
#include "physics/shape.h"

#include <cmath>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CollisionShape shape;
    std::string error;
    if (!shape_parse(std::string(reinterpret_cast<const char*>(data), size), &shape, &error)) {
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    if (shape.elements.size() > size_t(SHAPE_MAX_ELEMENTS) || !std::isfinite(shape.bounding_radius))
        __builtin_trap();
    for (const ShapeElement& e : shape.elements) {
        double reach = std::sqrt(double(e.centre[0]) * e.centre[0] + double(e.centre[1]) * e.centre[1] +
                                 double(e.centre[2]) * e.centre[2]) + e.radius;
        if (!(e.radius >= 0) || reach > shape.bounding_radius * (1 + 1e-5) + 1e-5)
            __builtin_trap();
    }
    return 0;
}
