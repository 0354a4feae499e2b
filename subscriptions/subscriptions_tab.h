#pragma once

#include <QObject>

class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace oskavin {

class ClientStore;
class DayWatch;
class SubscriptionsModel;

// The subscriptions tab: the form that adds a package and the table that
// lists them with their days left. Lives as long as its page.
class SubscriptionsTab : public QObject {
    Q_OBJECT
public:
    SubscriptionsTab(QWidget *page, ClientStore &store);

    void add_subscription();
    void delete_subscription();
    void refresh_subscriptions();

    QLineEdit *service_entry = nullptr;
    QLineEdit *expiry_entry = nullptr;
    QLineEdit *note_entry = nullptr;
    QTableView *subs_tree = nullptr;
    QPushButton *add_button = nullptr;
    QPushButton *delete_button = nullptr;

Q_SIGNALS:
    // The table has just been refilled for a new day.
    void day_changed();

private:
    QWidget *page_;
    ClientStore &store_;
    SubscriptionsModel *model_;
    // Refills the table when the day changes, so days left stay true.
    DayWatch *day_watch_;
};

} // namespace oskavin
