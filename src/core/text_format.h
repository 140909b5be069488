// printf into a std::string, for the texts the HUD, the results and the
// series screen compute.
#pragma once
#include <string>

// The whole formatted text, however long.
std::string text_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
