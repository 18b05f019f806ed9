// Text folded so that a search or a sort pays no heed to case or accents:
// "Ñandú" and "nandu", "Pérez" and "PEREZ" fold to the same text.
#ifndef COMANDO_PLEGADO_HPP
#define COMANDO_PLEGADO_HPP

#include <string>
#include <string_view>

namespace comando {

// Appends `texto` (UTF-8) folded to `destino`: each letter in lowercase
// (towlower) and then as its transliteration into ASCII where the C
// library has one (iconv's //TRANSLIT under C.UTF-8: é e, ñ n, ß ss, æ ae),
// combining marks dropped, every other character and every byte that is
// not UTF-8 as it is. ASCII is folded byte by byte; any other character's
// folding is looked up once per thread and kept.
void plegar(std::string& destino, std::string_view texto);

// `texto` (UTF-8) in ASCII, each character as iconv's //TRANSLIT writes it
// under C.UTF-8 (é e, ñ n, ¿ ?), for a terminal that shows nothing else.
std::string en_ascii(std::string_view texto);

} // namespace comando

#endif
