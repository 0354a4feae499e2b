// Any bytes as a data file: the reader never crashes, a document it accepts
// writes the same bytes again after a round trip through the file, and the
// records' members read from their texts are those of the plain reading.
#include "store/client_store.h"
#include "store/record_texts.h"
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
    // Each record's members, read from its written text, are the plain
    // reading's; a member it lacks is found in none.
    if (const RecordTexts *records = store.subscriptions()) {
        const Document &list = plain["subscriptions"];
        for (std::size_t i = 0; i < records->size(); ++i) {
            const RecordView view = records->view(i);
            const Document &record = list.at(i);
            if (view.is_object() != record.is_object())
                std::abort();
            for (const char *key : {"expiry", "service", "price"})
                if (bool(view.member(key)) != (record.is_object() && record.contains(key)))
                    std::abort();
            if (!record.is_object())
                continue;
            for (const auto &[key, value] : record.items()) {
                // Of the type its written form reads as: "-0" is written,
                // and so kept, as 0.
                const Member read = view.member(key);
                if (!read || read->type() != Document::parse(value.dump()).type() || *read != value)
                    std::abort();
            }
        }
    }
    if (!doc)
        return 0;
    const std::string first = write_client_data(*doc);
    auto again = read_client_data(first);
    if (!again || write_client_data(*again) != first)
        std::abort();
    return 0;
}
