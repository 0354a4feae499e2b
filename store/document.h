#pragma once

#include "store/document_fwd.h"

#include <nlohmann/json.hpp>

// The default document.
namespace oskavin {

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
