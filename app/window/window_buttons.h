#pragma once

#include <QFont>
#include <QPushButton>
#include <QString>

namespace vev {

// A page button as every page makes them: object name for tests, pointing-hand cursor, the page font.
inline QPushButton* make_button(const QString& name, const QString& text, const QFont& font)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(font);
    return button;
}

}  // namespace vev
