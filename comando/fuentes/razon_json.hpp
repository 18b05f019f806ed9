// The JSON parser's complaints (nlohmann-json's) in one Spanish phrase each,
// for the JSON Lines source.
#ifndef COMANDO_RAZON_JSON_HPP
#define COMANDO_RAZON_JSON_HPP

#include <nlohmann/json.hpp>

#include <string>

namespace comando {

// What the JSON parser found wrong, with at most the column (the byte
// within the line) where it found it: the caller names the line.
std::string razon_json(const nlohmann::json::exception& e);

} // namespace comando

#endif
