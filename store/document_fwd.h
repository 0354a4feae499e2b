#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QDateTime>

#include <functional>

// What a header needs to name the document, its file and the store without
// the whole JSON library; a source that reads or builds a document includes
// "store/document.h".
namespace oskavin {

using Document = nlohmann::ordered_json;

inline constexpr char CLIENT_DATA_FILE[] = "oskavin_client_data.json";

// The wall clock the store stamps its entries with; tests set it.
using WallClock = std::function<QDateTime()>;

class ClientStore;

} // namespace oskavin
