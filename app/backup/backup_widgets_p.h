#pragma once
// Small widget helpers shared by the backup center and the history page.

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QWidget>

namespace vev::backup {

inline const QColor GREEN{QStringLiteral("#34D399")};
inline const QColor BLUE{QStringLiteral("#6CB4FF")};
inline const QColor PURPLE{QStringLiteral("#A78BFA")};
inline const QColor RED{QStringLiteral("#F87171")};

// A modal box with one Ok button whose text is never read as markup: names with "<b>" show as typed.
inline void show_plain_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Menu texts built from names: a lone '&' would turn into a mnemonic and vanish.
inline QString menu_text(const QString& name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

}  // namespace vev::backup
