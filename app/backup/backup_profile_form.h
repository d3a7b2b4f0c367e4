#pragma once

#include <QFrame>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace vev {

class RozEdereZerodo;

// The backup center's card for a new profile: name, direction, schedule, media-only switch, local folder
// with its picker, OneDrive folder and the add button. It only holds and fills the fields; adding is
// the page's.
class BackupProfileForm : public QFrame {
    Q_OBJECT

public:
    explicit BackupProfileForm(RozEdereZerodo& window);

    // Home folder chosen in a folder dialog; a cancelled dialog changes nothing.
    void _on_pick_bp_local();

    QLineEdit* inp_bp_name = nullptr;
    QComboBox* cmb_bp_dir = nullptr;    // item data: the direction code
    QComboBox* cmb_bp_auto = nullptr;   // item data: the interval in minutes, an int
    QCheckBox* chk_bp_media = nullptr;
    QLineEdit* inp_bp_local = nullptr;
    QLineEdit* inp_bp_remote = nullptr;
    QPushButton* btn_bp_pick_local = nullptr;
    QPushButton* btn_bp_add = nullptr;

private:
    RozEdereZerodo& window_;
};

}  // namespace vev
