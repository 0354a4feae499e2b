#pragma once

// Single-line fields that take long texts. QLineEdit's own maximum of 32767
// UTF-16 units cuts a longer paste without a word, and can cut between the two
// halves of a character. Here the maximum is much larger, and an edit that
// would pass it is refused whole, with a box, before the field shows it.

#include "ui/boxes.h"
#include "ui/guarded.h"

#include <QLineEdit>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QValidator>

#include <limits>

namespace oskavin::ui {

// UTF-16 units one field takes.
inline constexpr qsizetype FIELD_MAX_UNITS = 100'000;

class LongTextLimit : public QValidator {
public:
    LongTextLimit(QLineEdit *field, qsizetype max_units) : QValidator(field), field_(field), max_units_(max_units) {}

    State validate(QString &input, int &) const override
    {
        if (input.size() <= max_units_)
            return Acceptable;
        // The field undoes the edit on return; the box comes after that.
        const QString most = QLocale(QLocale::Vietnamese).toString(max_units_);
        QMetaObject::invokeMethod(field_, [field = field_, most] {
            guarded([&field, &most] {
                if (field)
                    show_warning(field->window(), QStringLiteral(u"Nội dung quá dài"),
                                 QStringLiteral(u"Mỗi ô nhận tối đa %1 ký tự, nên phần vừa nhập không được thêm vào.")
                                     .arg(most));
            });
        }, Qt::QueuedConnection);
        return Invalid;
    }

private:
    QPointer<QLineEdit> field_;
    qsizetype max_units_;
};

// Lifts the field's own cut and refuses, with a box, what passes `max_units`.
inline void take_long_text(QLineEdit *field, qsizetype max_units = FIELD_MAX_UNITS)
{
    field->setMaxLength(std::numeric_limits<int>::max());
    field->setValidator(new LongTextLimit(field, max_units));
}

} // namespace oskavin::ui
