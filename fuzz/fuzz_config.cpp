// The configuration file as the game reads it, then written and read back:
// whatever the input held, the settings read back from the written text
// must write the very same text again (nothing drifts or breaks a line).
#include "core/bindings.h"
#include "files/config.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    config_reset_defaults();
    config_load_text(std::string(reinterpret_cast<const char*>(data), size));
    Binding bindings[BIND_COUNT];
    bindings_reset_defaults(bindings);
    bindings_from_config(bindings);
    bindings_to_config(bindings);
    std::string written = config_text_all();

    config_reset_defaults();
    config_load_text(written);
    if (config_text_all() != written)
        __builtin_trap();
    return 0;
}
