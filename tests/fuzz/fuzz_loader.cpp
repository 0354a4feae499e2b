// Any bytes as a data file: the reader never crashes, and a document it
// accepts writes the same bytes again after a round trip through the file.
#include "store/client_store.h"
#include "store/written_form.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace oskavin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    auto doc = read_client_data(bytes);

    // The store, which takes a log in the program's own form as text, reads
    // the same document and shows the same entries.
    ClientStore store("/nonexistent/oskavin_client_data.json");
    store.read_document(std::string(bytes));
    const Document &plain = doc ? *doc : DEFAULT_CLIENT_DATA();
    if (store.log_size() != (plain["logs"].is_array() ? plain["logs"].size() : 0))
        std::abort();
    for (std::size_t i = store.log_size() > 3 ? store.log_size() - 3 : 0; i < store.log_size(); ++i)
        if (store.log_entry(i) != plain["logs"][i])
            std::abort();
    if (store.document() != plain)
        std::abort();
    if (!doc)
        return 0;
    const std::string first = write_client_data(*doc);
    auto again = read_client_data(first);
    if (!again || write_client_data(*again) != first)
        std::abort();
    return 0;
}
