// Conference data: CONFCFG.<node>, <group>.NFO and CONFDATA.<node>.
#pragma once
#include <cstdint>
#include "kit/util/counted.h"
Str255 ConfName(std::uint8_t conf);
Str255 ConfDir(std::uint8_t conf);
std::uint8_t LastDirNumber(std::uint8_t conf);
std::int16_t GroupConfIndex(std::uint8_t conf);
