// Memory for slots read from a file a block at a time.
#ifndef COMANDO_BLOQUES_HPP
#define COMANDO_BLOQUES_HPP

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace comando {

// Room for `largo` bytes read from offset `desde` of a file: placed at the
// same offset within a memory page as they have in the file, so that the
// kernel copies from the page cache page by page. Offsets that differ by a
// few bytes make that copy twice as slow.
inline unsigned char* colocar(std::vector<unsigned char>& memoria, std::size_t largo, std::int64_t desde) {
    constexpr std::size_t pagina = 4096;
    memoria.resize(largo + 2 * pagina);
    void* inicio = memoria.data();
    std::size_t espacio = memoria.size();
    auto* alineado = static_cast<unsigned char*>(std::align(pagina, largo + pagina, inicio, espacio));
    return alineado + static_cast<std::size_t>(desde) % pagina;
}

} // namespace comando

#endif
