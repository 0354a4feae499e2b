/*
 * Builds the log tab's text: log_line formats one entry, and tail_text walks only the newest
 * entries through an index accessor, so the document form and the store form share one loop.
 */
#include "logview/log_text.h"

#include "store/client_store.h"
#include "ui/shown_text.h"

namespace oskavin {

namespace {

QString member_text(const Document &entry, const char *key)
{
    const auto it = entry.find(key);
    return it == entry.end() ? QString() : shown_value(*it);
}

} // namespace

QString log_line(const Document &entry)
{
    if (!entry.is_object())
        return QStringLiteral(u"[] ") + shown_value(entry);
    return QStringLiteral(u"[") + member_text(entry, "time") + QStringLiteral(u"] ")
        + member_text(entry, "action");
}

namespace {

// Only the tail is touched, however long the log has grown.
template <typename Entry>
QString tail_text(std::size_t count, const Entry &entry)
{
    if (count == 0)
        return QStringLiteral(u"Chưa có nhật ký.");
    QString text;
    // With 1000 entries, first_shown_entry gives 600, so indices 600 to 999 are written, each line
    // ending in a line break.
    for (std::size_t i = first_shown_entry(count); i < count; ++i) {
        text += log_line(entry(i));
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

QString log_text(const Document &doc)
{
    const Document *logs = nullptr;
    if (doc.is_object()) {
        const auto it = doc.find("logs");
        if (it != doc.end() && it->is_array())
            logs = &*it;
    }
    // The explicit return type keeps the lambda returning a reference into the array; without it,
    // each entry would be returned by value.
    return tail_text(logs ? logs->size() : 0, [logs](std::size_t i) -> const Document & { return (*logs)[i]; });
}

QString log_text(const ClientStore &store)
{
    return tail_text(store.log_size(), [&store](std::size_t i) { return store.log_entry(i); });
}

} // namespace oskavin
