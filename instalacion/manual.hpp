// The man page of a CLI11 command line, in roff (the man macros), written
// from what its help says: its description, its usage lines, every option
// with the text the help gives its value, and the footers.
#ifndef INSTALACION_MANUAL_HPP
#define INSTALACION_MANUAL_HPP

#include <CLI/CLI.hpp>

#include <string>
#include <string_view>

namespace documentos {

// `texto` (UTF-8, one line) as roff text: a backslash, a minus sign and a
// double quote escaped, a leading period or apostrophe made text, and every
// character past ASCII as \[uXXXX], so that the page reads the same whatever
// encoding man takes it to be in. Throws std::runtime_error when `texto` is
// not UTF-8 or holds a control character.
std::string roff(std::string_view texto);

// The page, section 1, of the command `app` at `version`. Its help's text
// becomes paragraphs; a line that begins with a blank is kept as it stands
// (a table, an example); a line that ends in ':' before such lines is their
// heading: in the top-level footer, a section of the page.
std::string manual(const CLI::App& app, const std::string& version);

} // namespace documentos

#endif
