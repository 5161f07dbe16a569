#include "lyrics/DeezerArtistImageClient.h"
#include "lyrics/ITunesArtClient.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

// The two catalogues' search answers from the same bytes. A chosen artwork address never keeps
// the 100 px size marker, and a chosen artist picture is never a placeholder.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto artwork = vorrata::ITunesArtClient::bestArtworkURL(text)) {
        if (artwork->find("100x100bb") != std::string::npos) {
            std::abort();
        }
    }
    if (const auto picture = vorrata::DeezerArtistImageClient::bestImageURL(text)) {
        if (vorrata::DeezerArtistImageClient::isPlaceholder(*picture)) {
            std::abort();
        }
    }
    return 0;
}
