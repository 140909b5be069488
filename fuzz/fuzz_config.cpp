// The configuration file as the game reads it, then saved and read back:
// whatever the input held, once saved the settings must read back to the
// very same text (nothing drifts or breaks a line from one start to the
// next). The first save may differ from the second: a binding the input
// left unreadable is unbound, not saved, and back at its default after.
#include "core/bindings.h"
#include "files/config.h"

#include <cstdint>
#include <string>

namespace {

std::string load_and_save(const std::string& text)
{
    config_reset_defaults();
    config_load_text(text);
    Binding bindings[BIND_COUNT];
    bindings_reset_defaults(bindings);
    bindings_from_config(bindings);
    bindings_to_config(bindings);
    return config_text_all();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string once = load_and_save(load_and_save(std::string(reinterpret_cast<const char*>(data), size)));
    if (load_and_save(once) != once)
        __builtin_trap();
    return 0;
}
