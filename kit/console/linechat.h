#pragma once
#include <cstdint>
void LineChat(std::uint8_t mode);
