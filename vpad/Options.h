#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The data register of the port the pad hangs on, as --port names it: exactly 378, 278 or 3BC,
// in any case, with or without 0x. Nothing for anything else.
std::optional<std::uint16_t> ParsePort(std::string_view Text);
