#pragma once

#include <nlohmann/json.hpp>

// The product's fixed values: its name, version, owners and data file.
namespace oskavin {

using Document = nlohmann::ordered_json;

inline constexpr char16_t APP_NAME[] = u"OSKAVIN Digital Subscription Manager";
inline constexpr char16_t VERSION[] = u"1.0.0";
inline constexpr char16_t RELEASE_DATE[] = u"06/01/2024";
inline constexpr char16_t OWNER_PRIMARY[] = u"Nhóm phát triển OSKAVIN";
inline constexpr char16_t OWNER_CO[] = u"Cộng đồng người dùng OSKAVIN";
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
