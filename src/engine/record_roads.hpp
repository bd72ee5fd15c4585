// The record roads' second half: everything that changes the engine state once the
// input is converted. It cannot fail, so a record is added whole or not at all.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/metadata_core.hpp"

namespace tovra::engine {

// One entry of add_record's fields, converted: the key and its value strings in order
// (empty strings stand for no value and are skipped).
using FlatField = FieldEntry;

// Appends a record with pre-flattened fields: stores it, indexes "code", "name" and every
// field value as given, adds its search terms and keeps its JoinedFields.
void add_flat_record(MetadataCore& core, std::string_view code, std::string_view name, std::string_view pinyin,
                     const JsonValue& payload, std::span<const FlatField> fields) noexcept;

// Appends a record from a whole payload object: code, name and pinyin from its top-level
// strings, fields from its top-level "market", "asset_type" and "region" strings and from
// the members of "categories" and "attributes"; the whole object is stored.
void add_payload_record(MetadataCore& core, const JsonValue& payload) noexcept;

}  // namespace tovra::engine
