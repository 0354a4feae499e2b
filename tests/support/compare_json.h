#pragma once

#include "store/document.h"

#include <QTest>

#include <string>

namespace oskavin::test {

// Where two documents part, one line for each place (a JSON Pointer with
// what each side holds there), then both documents, each cut to a length a
// test log can show.
inline std::string json_difference(const Document &actual, const Document &expected)
{
    const auto shown = [](const Document &value) {
        std::string text = value.dump();
        constexpr std::size_t most = 300;
        if (text.size() > most)
            text = text.substr(0, most) + "… (" + std::to_string(text.size()) + " bytes)";
        return text;
    };
    std::string text;
    const Document patch = Document::diff(actual, expected);
    constexpr std::size_t most_places = 12;
    for (std::size_t i = 0; i < patch.size() && i < most_places; ++i) {
        const Document &step = patch[i];
        const std::string op = step.at("op").get<std::string>();
        const std::string where = step.at("path").get<std::string>();
        const Document::json_pointer pointer(where);
        text += "\n   at \"" + where + "\": ";
        if (op == "add")
            text += "missing, expected " + shown(step.at("value"));
        else if (op == "remove")
            text += shown(actual.at(pointer)) + ", expected nothing";
        else
            text += shown(actual.at(pointer)) + ", expected " + shown(step.at("value"));
    }
    if (patch.size() > most_places)
        text += "\n   and " + std::to_string(patch.size() - most_places) + " places more";
    // Members of an object are compared in their order too.
    if (patch.empty())
        text += "\n   the same members in another order";
    return text + "\n   Actual: " + shown(actual) + "\n Expected: " + shown(expected);
}

inline bool compare_json(const Document &actual, const Document &expected, const char *actual_text,
                         const char *expected_text, const char *file, int line)
{
    const bool same = actual == expected;
    const std::string statement = std::string(actual_text) + " == " + expected_text;
    const std::string message = same ? std::string() : json_difference(actual, expected);
    return QTest::qVerify(same, statement.c_str(), message.c_str(), file, line);
}

} // namespace oskavin::test

// Two documents compared by value; where they differ, the places are named.
#define COMPARE_JSON(actual, expected)                                                                 \
    do {                                                                                               \
        if (!oskavin::test::compare_json((actual), (expected), #actual, #expected, __FILE__, __LINE__)) \
            return;                                                                                    \
    } while (false)
