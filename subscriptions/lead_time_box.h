#pragma once

#include <QDialog>

class QPushButton;
class QSpinBox;

namespace oskavin {

// The small box that sets how many days ahead of its due date one package
// warns: its name, a spin box of days, "Lưu" and "Hủy". Return saves,
// Escape leaves the package as it was.
class LeadTimeBox : public QDialog {
    Q_OBJECT
public:
    LeadTimeBox(const QString &service, int days, QWidget *parent);

    int days() const;

private:
    QSpinBox *days_;
};

} // namespace oskavin
