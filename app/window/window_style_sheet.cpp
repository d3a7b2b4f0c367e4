/*
 * Assembles one Qt style sheet from two constant parts with a font family name between them.
 * Selectors with a # match object names, so HeaderCard and StatusFooter must stay equal to the
 * names set when the frame is built.
 */
#include "app/window/window_style_sheet.h"

namespace vev {

namespace {

// Ends right after an opening quote, which the first character of the tail closes. Nothing may be
// added after that quote.
constexpr const char* STYLE_HEAD = R"(QMainWindow, QWidget {
    background-color: #1E1E1E;
    color: #EAEAEA;
    font-family: ")";

// Starts by closing the family's quote and adding fallback families. The first rule gives every
// widget a dark background, so labels and check boxes are made transparent again to let the card
// behind them show. Order matters where selectors weigh the same: the list's hover rule follows
// its selected rule, so a selected row under the pointer takes the hover background but keeps the
// blue border, which the hover rule does not set.
constexpr const char* STYLE_TAIL = R"(", "Roboto", "Noto Sans", sans-serif;
    font-weight: 700;
}
QLabel, QCheckBox {
    background: transparent;
    color: #EAEAEA;
    font-weight: 700;
}
QCheckBox::indicator {
    width: 15px;
    height: 15px;
    border: 1px solid #6E6E6E;
    border-radius: 3px;
    background-color: #1E1E1E;
}
QCheckBox::indicator:checked {
    background-color: #1473E6;
    border-color: #2680EB;
}
QFrame#HeaderCard {
    background-color: #252525;
    border: 1px solid #383838;
    border-radius: 10px;
}
QFrame#SectionCard, QFrame#StatusFooter {
    background-color: #252525;
    border: 1px solid #383838;
    border-radius: 10px;
}
QListWidget {
    background-color: #252525;
    border: 1px solid #383838;
    border-radius: 10px;
    padding: 6px;
    outline: none;
}
QListWidget::item {
    color: #D4D4D4;
    padding: 10px 12px;
    border-radius: 8px;
    margin-bottom: 3px;
    font-weight: 700;
}
QListWidget::item:selected {
    background-color: #1473E6;
    color: #FFFFFF;
    border: 1px solid #2680EB;
    font-weight: 700;
}
QListWidget::item:hover {
    background-color: #2C2C2C;
    color: #FFFFFF;
}
QPushButton {
    background-color: #2C2C2C;
    color: #EAEAEA;
    border: 1px solid #444444;
    border-radius: 8px;
    padding: 6px 12px;
    font-weight: 700;
}
QPushButton:hover {
    background-color: #383838;
    border: 1px solid #2680EB;
    color: #FFFFFF;
}
QLineEdit, QComboBox, QTextEdit, QTableWidget {
    background-color: #1E1E1E;
    alternate-background-color: #252525;
    color: #EAEAEA;
    border: 1px solid #3E3E3E;
    border-radius: 8px;
    padding: 5px 8px;
    gridline-color: #2E2E2E;
    selection-background-color: #1473E6;
    selection-color: #FFFFFF;
    font-weight: 700;
}
QComboBox QAbstractItemView {
    background-color: #252525;
    color: #EAEAEA;
    selection-background-color: #1473E6;
    selection-color: #FFFFFF;
    border: 1px solid #444444;
}
QHeaderView::section {
    background-color: #2C2C2C;
    color: #EAEAEA;
    border: none;
    border-right: 1px solid #3A3A3A;
    border-bottom: 1px solid #444444;
    padding: 6px 8px;
    font-weight: 700;
}
QProgressBar {
    background-color: #1E1E1E;
    border: 1px solid #383838;
    border-radius: 6px;
    text-align: center;
    color: #EAEAEA;
    font-weight: 700;
}
QProgressBar::chunk {
    background-color: #1473E6;
    border-radius: 5px;
}
QMenu {
    background-color: #252525;
    color: #EAEAEA;
    border: 1px solid #444444;
    border-radius: 8px;
    padding: 5px;
    font-weight: 700;
}
QMenu::item {
    padding: 7px 18px;
    border-radius: 5px;
}
QMenu::item:selected {
    background-color: #1473E6;
    color: #FFFFFF;
}
QMenu::separator {
    height: 1px;
    background: #383838;
    margin: 4px 8px;
}
QScrollBar:vertical {
    background: #1E1E1E;
    width: 12px;
    margin: 0;
}
QScrollBar::handle:vertical {
    background: #525252;
    min-height: 36px;
    border-radius: 5px;
    margin: 2px;
}
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical, QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {
    height: 0;
    background: transparent;
}
)";

}  // namespace

QString window_style_sheet(const QString& font_family)
{
    // For the family Inter the joined text reads font-family: "Inter", "Roboto", "Noto Sans",
    // sans-serif. A double quote inside the name would end the string early and break the rule.
    return QString::fromUtf8(STYLE_HEAD) + font_family + QString::fromUtf8(STYLE_TAIL);
}

}  // namespace vev
