#pragma once
// Texts built from names, shown as typed: message boxes that never read markup, menu entries that
// keep every '&'.

#include <QMessageBox>
#include <QString>
#include <QWidget>

namespace vev {

// A modal box with one Ok button; a name holding "<b>" shows as written.
inline void show_plain_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// A Yes/No question in plain text; No is the default, so Enter at once keeps things as they are.
inline bool ask_plain_yes_no(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// A lone '&' in a menu text would turn into a mnemonic and vanish.
inline QString plain_menu_text(const QString& name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

}  // namespace vev
