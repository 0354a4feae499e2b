#pragma once

// The program's widgets as a test finds them: by the object names the
// screens give them, under the main window or under one tab. Each returns
// null when the screen shown has no such widget, and says which one in the
// test's log, so a test checks with QVERIFY before it uses one. The tabs'
// pages that make their widgets when first shown make them first, as the
// user's first look at each would.

#include "ui/lazy_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVariant>
#include <QWidget>

#include <cstdint>

namespace oskavin::test {

// Makes the widgets of `root`, if it is a page that makes them when first
// shown, and of every such page under it.
inline void build_pages(const QWidget *root)
{
    if (!root)
        return;
    if (auto *page = qobject_cast<ui::LazyPage *>(const_cast<QWidget *>(root)))
        page->build();
    for (ui::LazyPage *page : root->findChildren<ui::LazyPage *>())
        page->build();
}

// The widget of type T named `name`: `root` itself, or one under it.
template <typename T>
T *named(const QWidget *root, const char *name)
{
    if (!root)
        return nullptr;
    build_pages(root);
    const QString object_name = QString::fromLatin1(name);
    if (auto *self = qobject_cast<T *>(const_cast<QWidget *>(root)); self && root->objectName() == object_name)
        return self;
    T *found = root->findChild<T *>(object_name);
    if (!found)
        qInfo("No %s named \"%s\" under %s", T::staticMetaObject.className(), name, root->metaObject()->className());
    return found;
}

// The main screen's tabs, and the page of one with its widgets made.
inline QTabWidget *tabs(const QWidget *root) { return named<QTabWidget>(root, "tabs"); }
inline QWidget *tab_page(const QWidget *root, int index)
{
    QTabWidget *all = tabs(root);
    return all ? all->widget(index) : nullptr;
}

// The subscriptions tab.
inline QLineEdit *service_entry(const QWidget *root) { return named<QLineEdit>(root, "service_entry"); }
inline QLineEdit *expiry_entry(const QWidget *root) { return named<QLineEdit>(root, "expiry_entry"); }
inline QLineEdit *note_entry(const QWidget *root) { return named<QLineEdit>(root, "note_entry"); }
inline QTableView *subs_tree(const QWidget *root) { return named<QTableView>(root, "subs_tree"); }
inline QPushButton *add_button(const QWidget *root) { return named<QPushButton>(root, "add_button"); }
inline QPushButton *delete_button(const QWidget *root) { return named<QPushButton>(root, "delete_button"); }
inline QPushButton *renew_button(const QWidget *root) { return named<QPushButton>(root, "renew_button"); }
inline QMenu *renew_menu(const QWidget *root) { return named<QMenu>(root, "renew_menu"); }

// The break reminder tab, and its state as its properties tell it.
inline QLineEdit *minutes_entry(const QWidget *root) { return named<QLineEdit>(root, "minutes_entry"); }
inline QLabel *countdown_label(const QWidget *root) { return named<QLabel>(root, "countdown_label"); }
inline QPushButton *timer_button(const QWidget *root) { return named<QPushButton>(root, "timer_button"); }
inline QCheckBox *repeat_box(const QWidget *root) { return named<QCheckBox>(root, "repeat_box"); }
inline bool timer_running(const QWidget *root)
{
    const QWidget *tab = named<QWidget>(root, "timer_tab");
    return tab && tab->property("timer_running").toBool();
}
inline std::int64_t time_left(const QWidget *root)
{
    const QWidget *tab = named<QWidget>(root, "timer_tab");
    return tab ? tab->property("time_left").toLongLong() : 0;
}

// The log tab.
inline QPlainTextEdit *logs_text(const QWidget *root) { return named<QPlainTextEdit>(root, "logs_text"); }

// The agreement screen; agree_var() is false where it is not shown.
inline QLabel *heading(const QWidget *root) { return named<QLabel>(root, "heading"); }
inline QPlainTextEdit *text_area(const QWidget *root) { return named<QPlainTextEdit>(root, "text_area"); }
inline QCheckBox *agree_box(const QWidget *root) { return named<QCheckBox>(root, "agree_box"); }
inline QPushButton *accept_button(const QWidget *root) { return named<QPushButton>(root, "accept_button"); }
inline bool agree_var(const QWidget *root)
{
    const QWidget *screen = named<QWidget>(root, "eula_screen");
    return screen && screen->property("agree_var").toBool();
}

} // namespace oskavin::test
