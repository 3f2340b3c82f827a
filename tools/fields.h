// The record kinds the record tool knows and the named fields of each, in
// the order of their offsets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class FieldType { Byte, Bool, Char, I16, U16, I32, U32, Real, Text };

struct Field {
    std::string name;    // as the record layout names it, e.g. "KeyMacros[3]"
    std::size_t offset;  // from the start of the file
    FieldType type;
    std::size_t capacity;  // characters of a Text field
    std::size_t Width() const;
};

// An indexed family of fields, for telling "no such entry" from "no such
// field".
struct FieldArray {
    std::string base;
    int first, last;
};

struct RecordKind {
    std::string name;  // config, doorinfo, node, strings
    std::string description;
    std::size_t defaultSize;  // bytes written when the text names no Size
    bool countsRecords;       // strings: "Records = K" gives the size
    std::size_t recordSize;   // 256 for strings, the file size otherwise
    std::vector<Field> fields;
    std::vector<FieldArray> arrays;
};

// The kind of that name, or nullptr.
const RecordKind* FindRecordKind(std::string_view name);
const std::vector<const RecordKind*>& RecordKinds();
