// The readable text form of a record file: one "Name = value" a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/fields.h"

struct TextFormError {
    int line = 0;
    std::string field;  // empty when the line names no field
    std::string problem;
};
// "line N: field X: problem" (or "line N: problem").
std::string DescribeError(const TextFormError& e);

// Largest file the tool reads or writes.
constexpr std::size_t MaxRecordFileSize = 1 << 20;

// Builds the file's bytes from the text; false with the first error. Unset
// fields are zero.
bool ParseRecordText(const RecordKind& kind, std::string_view text, std::vector<std::uint8_t>& bytes,
                     TextFormError& error);
// The text form of a file's bytes; parsing it gives the same bytes.
std::string FormatRecordText(const RecordKind& kind, const std::vector<std::uint8_t>& bytes);
// The same text written into out in place of what it held, keeping out's
// room for a caller that prints one file after another.
void FormatRecordText(const RecordKind& kind, const std::vector<std::uint8_t>& bytes, std::string& out);

// Text values: UTF-8 to code page 437 with the escapes \xNN and \\, and back.
bool DecodeTextValue(std::string_view value, std::string& cp437, std::string& problem);
std::string EncodeTextValue(std::string_view cp437);
