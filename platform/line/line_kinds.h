// The kinds of host line, each opened from its settings; nullptr with a
// one-line message.
#pragma once

#include <memory>
#include <string>

#include "platform/line/line.h"

std::unique_ptr<HostLine> OpenSocketLine(const LineSettings& settings, std::string& error);
std::unique_ptr<HostLine> OpenStdioLine(const LineSettings& settings, std::string& error);
std::unique_ptr<HostLine> OpenSerialLine(const LineSettings& settings, std::string& error);
