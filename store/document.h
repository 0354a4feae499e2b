#pragma once

#include <nlohmann/json.hpp>

// The document the store holds, its data file's name, and its defaults.
namespace oskavin {

using Document = nlohmann::ordered_json;

inline constexpr char CLIENT_DATA_FILE[] = "oskavin_client_data.json";

// A fresh copy each call, so nobody can change the defaults themselves.
inline Document DEFAULT_CLIENT_DATA()
{
    Document doc = Document::object();
    doc["eula_accepted"] = false;
    doc["eula_accepted_at"] = "";
    doc["subscriptions"] = Document::array();
    doc["logs"] = Document::array();
    return doc;
}

} // namespace oskavin
