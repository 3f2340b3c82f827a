// The record kinds the record tool knows and the named fields of each, in
// the order of their offsets.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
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
    std::vector<Field> fields;  // in order of offset, none overlapping another
    std::vector<FieldArray> arrays;
    // The field of that name, in any case of its ASCII letters; nullptr
    // when there is none.
    const Field* Find(std::string_view name) const;
    // The same, trying first the field after previous (null: the first
    // field) under exactly that name: a file the record tool printed names
    // its fields in order, as they are written.
    const Field* FindAfter(std::string_view name, const Field* previous) const;

    // Each field's position in fields, by its name in upper case; built
    // once with the table.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> byName;
    std::size_t longestName = 0;
};

// The kind of that name, or nullptr.
const RecordKind* FindRecordKind(std::string_view name);
const std::vector<const RecordKind*>& RecordKinds();
