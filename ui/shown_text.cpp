#include "ui/shown_text.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace oskavin {

namespace {

constexpr char16_t ELLIPSIS = u'\u2026';
// Characters looked at past the cut, so that the last one shown is whole.
constexpr qsizetype LOOK_AHEAD = 64;

// The first units of `head` that fit `limit` with the ellipsis, up to a grapheme boundary.
QString cut(QStringView head, qsizetype limit)
{
    const qsizetype keep = std::clamp<qsizetype>(limit - 1, 0, head.size());
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, head.data(), head.size());
    graphemes.setPosition(keep);
    qsizetype end = keep;
    if (!graphemes.isAtBoundary()) {
        const qsizetype previous = graphemes.toPreviousBoundary();
        end = previous > 0 ? previous : keep;
    }
    // A single cluster longer than the limit is still never cut inside a pair.
    if (end > 0 && end < head.size() && QChar::isHighSurrogate(head[end - 1].unicode())
        && QChar::isLowSurrogate(head[end].unicode()))
        --end;
    QString shown = head.left(end).toString();
    shown += QChar(ELLIPSIS);
    return shown;
}

} // namespace

QString shown_text(QStringView text, qsizetype limit)
{
    if (text.size() <= limit)
        return text.toString();
    return cut(text.left(std::min(text.size(), limit + LOOK_AHEAD)), limit);
}

QString shown_text(std::string_view utf8, qsizetype limit)
{
    // No more UTF-16 units than bytes.
    if (static_cast<qsizetype>(utf8.size()) <= limit)
        return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // Counts the units of each character by its first byte, up to a little past the limit.
    qsizetype units = 0;
    std::size_t end = 0;
    for (; end < utf8.size(); ++end) {
        const auto byte = static_cast<unsigned char>(utf8[end]);
        if ((byte & 0xC0) == 0x80)
            continue;
        if (units >= limit + LOOK_AHEAD)
            break;
        units += byte >= 0xF0 ? 2 : 1;
    }
    const QString head = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(end));
    if (end == utf8.size() && head.size() <= limit)
        return head;
    return cut(head, limit);
}

QString shown_value(const Document &value)
{
    if (value.is_string())
        return shown_text(std::string_view(value.get_ref<const std::string &>()));
    return shown_text(std::string_view(value.dump(-1, ' ', false, Document::error_handler_t::replace)));
}

} // namespace oskavin
