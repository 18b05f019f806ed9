/*
 * Prefixes a count to its noun, singular for exactly 1.
 */
#include "palabras.hpp"

namespace comando {

std::string con_numero(std::int64_t n, const char* singular, const char* plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

} // namespace comando
